#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/**
    The per-sample depths of one modulation source, one 20 ms linear ramp per target.

    The targets' current values are the depths in use; their targets are the source's depth
    parameters. The order of the targets is the routing's order.
*/
struct ModulationTargets
{
    enum Target { amount, cutoff, reso, ndLevel, fbAmount, drive, width, srHz, vol, mix, numTargets };

    /** Every ramp set to the given length, with its current value jumped to its target. */
    void resetRamps (int rampLengthInSamples);

    bool anyRamping() const noexcept;
    bool allAtZero() const noexcept;

    /** Settled at zero depth everywhere: the source contributes nothing per sample. */
    bool isIdle() const noexcept { return ! anyRamping() && allAtZero(); }

    std::array<juce::SmoothedValue<float>, numTargets> smoothers;
};
