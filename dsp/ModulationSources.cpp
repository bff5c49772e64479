#include "dsp/ModulationSources.h"

namespace
{
    // A source whose scale or whose target depths are all settled at 0 adds nothing, so the
    // routing may skip its per-sample work until a ramp starts again.
    bool isScaledSourceIdle (const juce::SmoothedValue<float>& scale, const ModulationTargets& targets) noexcept
    {
        if (scale.isSmoothing() || targets.anyRamping())
            return false;

        return targets.allAtZero() || juce::exactlyEqual (scale.getCurrentValue(), 0.0f);
    }
}

bool LfoModulator::isIdle() const noexcept
{
    return isScaledSourceIdle (depth, targets);
}

void LfoModulator::resetRamps (int rampLengthInSamples)
{
    depth.reset (rampLengthInSamples);
    targets.resetRamps (rampLengthInSamples);
}

bool MacroModulator::isIdle() const noexcept
{
    return isScaledSourceIdle (value, targets);
}

void MacroModulator::resetRamps (int rampLengthInSamples)
{
    value.reset (rampLengthInSamples);
    targets.resetRamps (rampLengthInSamples);
}
