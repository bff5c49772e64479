#pragma once

/** Counts heap allocations and blocking lock or wait calls made by the calling thread while armed.
    The test executable interposes malloc and the pthread blocking calls, so this sees JUCE's
    allocations (which go through malloc) as well as operator new. */
namespace rtcheck
{
struct Counts
{
    long allocations = 0;
    long blockingCalls = 0;
};

// A sanitizer build brings its own allocator and interceptors: ours step aside there. Clang says
// so through __has_feature, GCC through these macros.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define RTCHECK_SANITIZED 1
 #endif
#endif
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define RTCHECK_SANITIZED 1
#endif

/** False in an address or thread sanitizer build, where the sanitizer's own interceptors take the
    place of ours. */
constexpr bool isAvailable()
{
   #if defined (RTCHECK_SANITIZED)
    return false;
   #else
    return true;
   #endif
}

void arm() noexcept;
Counts disarm() noexcept;
} // namespace rtcheck
