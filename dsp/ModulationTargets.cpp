/*
 * Whole-array loops over the per-target depth smoothers. anyRamping() and allAtZero() combine into
 * isIdle(), which holds only when no ramp moves and every current depth is exactly 0.
 */
#include "dsp/ModulationTargets.h"

#include <algorithm>

void ModulationTargets::resetRamps (int rampLengthInSamples)
{
    for (auto& smoother : smoothers)
        smoother.reset (rampLengthInSamples);
}

bool ModulationTargets::anyRamping() const noexcept
{
    return std::any_of (smoothers.begin(), smoothers.end(), [] (const auto& s) { return s.isSmoothing(); });
}

bool ModulationTargets::allAtZero() const noexcept
{
    return std::all_of (smoothers.begin(), smoothers.end(), [] (const auto& s) { return juce::exactlyEqual (s.getCurrentValue(), 0.0f); });
}
