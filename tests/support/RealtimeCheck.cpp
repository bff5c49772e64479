/*
 * Counts the calling thread's heap allocations and blocking calls between arm() and disarm(). It
 * does this by defining malloc, calloc, realloc, the aligned allocators and several pthread,
 * semaphore and sleep calls itself. Each of these bumps a thread_local counter and then hands on,
 * either to glibc's own allocator or to the next definition the dynamic linker finds. Since the
 * counters are thread_local, other threads' calls never count. In sanitizer builds the definitions
 * are left out, and arm and disarm only reset and read counters that nothing bumps.
 */
#include "RealtimeCheck.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <cstddef>

// These are glibc's own allocator entry points, so the replacements below reach the real allocator
// without calling themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// These are kept per thread: arming on one thread leaves every other thread unmeasured.
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long blockingCalls = 0;

inline void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}

inline void noteBlockingCall() noexcept
{
    if (armed)
        ++blockingCalls;
}

// RTLD_NEXT gives the next definition after this object's, the one the replacements below hide.
template <typename Fn>
Fn realFunction (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace rtcheck
{
// The counts are reset before counting is switched on, so a measurement starts at zero.
void arm() noexcept
{
    allocations = 0;
    blockingCalls = 0;
    armed = true;
}

Counts disarm() noexcept
{
    // Counting stops before the counts are read, so the returned values cannot change while they
    // are copied.
    armed = false;
    return { allocations, blockingCalls };
}
} // namespace rtcheck

// A sanitizer build brings its own allocator and lock interceptors; ours would fight them.
#if ! defined (RTCHECK_SANITIZED)
extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

// What these hooks hand out goes back to the same allocator, whatever else replaced free.
void free (void* p)
{
    // Freeing is passed on but not counted.
    __libc_free (p);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    // The static local looks the real function up only on the first call.
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noteBlockingCall();
    return real (m);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    noteBlockingCall();
    return real (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static auto real = realFunction<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
    noteBlockingCall();
    return real (c, m, t);
}

int sem_wait (sem_t* s)
{
    static auto real = realFunction<int (*) (sem_t*)> ("sem_wait");
    noteBlockingCall();
    return real (s);
}

// A sleep counts as a blocking call, like a lock or a wait.
int nanosleep (const struct timespec* req, struct timespec* rem)
{
    static auto real = realFunction<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    noteBlockingCall();
    return real (req, rem);
}
}
#endif
