// The page's AUTO GAIN: one press sets the output volume that brings the wet signal back to the
// input's level.
#include "processor/PluginProcessor.h"

bool KorvaLabAudioProcessor::applyAutoGain()
{
    // Meters that stopped moving (host stopped, plug-in bypassed) describe a signal that is gone.
    if (! levels.hasFreshReading())
        return false;

    const auto in = levels.inputLevel.load (std::memory_order_relaxed);
    const auto wet = levels.wetLevel.load (std::memory_order_relaxed);

    // Silence or a broken meter gives no level to match.
    if (! std::isfinite (in) || ! std::isfinite (wet) || in < 0.001f || wet < 0.000001f)
        return false;

    const auto gainDb = juce::jlimit (-36.0f, 12.0f, std::max (-100.0f, 20.0f * std::log10 (in / wet)));

    if (auto* volume = parameters.getParameter ("volume"))
    {
        const auto& range = volume->getNormalisableRange();
        volume->beginChangeGesture();
        volume->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (gainDb)));
        volume->endChangeGesture();
    }

    return true;
}
