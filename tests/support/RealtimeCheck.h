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

/** False in a thread sanitizer build, where the sanitizer's own interceptors take the place of ours. */
constexpr bool isAvailable()
{
   #if defined (__SANITIZE_THREAD__)
    return false;
   #else
    return true;
   #endif
}

void arm() noexcept;
Counts disarm() noexcept;
} // namespace rtcheck
