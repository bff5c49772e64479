#pragma once

#include "dsp/Lfo.h"
#include "dsp/ModulationTargets.h"

/** One LFO slot: its oscillator, a ramped overall depth and the ramped depths of its targets. */
struct LfoModulator
{
    /** True when nothing ramps and either the depth or every target depth is exactly 0. */
    bool isIdle() const noexcept;

    void resetRamps (int rampLengthInSamples);

    Lfo lfo;
    juce::SmoothedValue<float> depth;
    ModulationTargets targets;
};

/** One macro slot: its ramped value and the ramped depths of its targets. */
struct MacroModulator
{
    /** True when nothing ramps and either the value or every target depth is exactly 0. */
    bool isIdle() const noexcept;

    void resetRamps (int rampLengthInSamples);

    juce::SmoothedValue<float> value;
    ModulationTargets targets;
};
