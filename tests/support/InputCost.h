#pragma once

#include "support/RealtimeCheck.h"

#include <algorithm>
#include <functional>
#include <pthread.h>
#include <time.h>

// How reading outside input grows with the input, and whether it fits a small stack. Both look only
// at the reading thread itself, so a busy machine changes neither answer.

namespace inputcost
{

/** How much larger the large input of a growth measurement is than the small one. */
constexpr int growthFactor = 8;

/** The most work at 8n may cost against work at n. Linear work costs about 8 times as much, more
    where the larger input no longer fits the caches another process shares; quadratic work costs
    close to 64 times as much once the quadratic part is most of it. The limit sits about three
    times away from both, so a loaded machine's noise passes linear work and still fails quadratic
    work. */
constexpr double linearGrowthLimit = 24.0;

/** How many times a measurement runs its work; it keeps the least time. Work that must read a new
    input every run makes this many. */
constexpr int measuredRuns = 5;

/** The stack of the main thread of a Windows host. */
constexpr size_t smallStackBytes = 1u << 20;

inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The CPU time this thread spends in `work`: the least of a few runs, which leaves out the runs
    another process's interrupts or a cold cache made longer. */
inline double leastCpuSeconds (const std::function<void()>& work, int runs = measuredRuns)
{
    double least = 0.0;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = threadCpuSeconds();
        work();
        const auto spent = threadCpuSeconds() - start;
        least = i == 0 ? spent : std::min (least, spent);
    }
    return least;
}

/** How many times in all a growth above its limit is measured before it counts. */
constexpr int measurementsAboveTheLimit = 3;

/** How much more reading an input of size 8n costs than one of size n. `prepare` makes the input of
    a given size, outside the time measured, and returns the work that reads it.

    The runs at both sizes take turns, so that a stretch of a busy machine (another process in the
    caches, a lower clock) falls on both alike rather than on all the runs of one size. A stretch
    long enough to cover most of them can still push linear work past `limit`: a growth above it is
    measured again, and the least growth measured is the answer. Quadratic work stays above the
    limit in every measurement.

    A sanitizer's allocator and checks change what every step costs, so there the work runs once at
    each size, for the sanitizer to check it, and nothing is measured: the answer is 0. */
inline double growthFromNTo8N (const std::function<std::function<void()> (int)>& prepare, int n,
                               double limit = linearGrowthLimit)
{
    const auto small = prepare (n);
    const auto large = prepare (growthFactor * n);

    if (! rtcheck::isAvailable())
    {
        small();
        large();
        return 0.0;
    }

    const auto measure = [&]
    {
        double leastSmall = 0.0, leastLarge = 0.0;
        for (int i = 0; i < measuredRuns; ++i)
        {
            const auto s = leastCpuSeconds (small, 1), l = leastCpuSeconds (large, 1);
            leastSmall = i == 0 ? s : std::min (leastSmall, s);
            leastLarge = i == 0 ? l : std::min (leastLarge, l);
        }
        return leastLarge / std::max (leastSmall, 1.0e-9);
    };

    auto growth = measure();
    for (int i = 1; i < measurementsAboveTheLimit && growth >= limit; ++i)
        growth = std::min (growth, measure());
    return growth;
}

/** Runs `work` on a thread with a stack of `bytes` and waits for it: work that recurses once per
    level of its input's nesting overflows it and takes the test program down. False when no such
    thread could be made. */
inline bool runOnStackOf (size_t bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, bytes);

    pthread_t thread;
    const auto entry = [] (void* w) -> void*
    {
        (*static_cast<std::function<void()>*> (w))();
        return nullptr;
    };
    const auto made = pthread_create (&thread, &attributes, entry, &work) == 0;
    if (made)
        pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return made;
}

} // namespace inputcost
