// The two settings kept outside the parameters: macro names and the oversampling choice.
#include "processor/PluginProcessor.h"

#include "editor/UiSettingsFile.h"
#include "presets/PresetManager.h"

namespace
{
const juce::Identifier uiMetaType { "uiMeta" };
constexpr int numMacros = 3;
constexpr int maxMacroNameLength = 24;

juce::Identifier macroNameKey (int index)
{
    return "macroName" + juce::String (index + 1);
}

bool alreadyHolds (const juce::ValueTree& uiMeta, const juce::Identifier& key, const juce::String& text)
{
    if (! uiMeta.isValid())
        return false;

    return text.isEmpty() ? ! uiMeta.hasProperty (key)
                          : uiMeta.hasProperty (key) && uiMeta[key].toString() == text;
}
} // namespace

juce::String KorvaLabAudioProcessor::getMacroName (int index) const
{
    const auto fallback = "M" + juce::String (index + 1);
    if (! juce::isPositiveAndBelow (index, numMacros))
        return fallback;

    const auto name = parameters.state.getChildWithName (uiMetaType)[macroNameKey (index)].toString();
    return name.isNotEmpty() ? name : fallback;
}

void KorvaLabAudioProcessor::setMacroName (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, numMacros))
        return;

    const auto key = macroNameKey (index);
    const auto text = name.trim().substring (0, maxMacroNameLength);

    // A host thread may be copying or replacing the tree for the state chunk right now; stateLock
    // keeps this edit of the live tree out of the middle of that.
    if (! alreadyHolds (parameters.state.getChildWithName (uiMetaType), key, text))
    {
        const juce::ScopedLock sl (stateLock);
        auto uiMeta = parameters.state.getChildWithName (uiMetaType);
        if (! uiMeta.isValid())
        {
            uiMeta = juce::ValueTree (uiMetaType);
            parameters.state.appendChild (uiMeta, nullptr);
        }

        if (text.isNotEmpty())
            uiMeta.setProperty (key, text, nullptr);
        else
            uiMeta.removeProperty (key, nullptr);
    }

    // Marked even when the name did not change, as the page expects a fresh state after every edit.
    if (presetManager != nullptr)
        presetManager->markModified();
}

int KorvaLabAudioProcessor::loadOversamplingFromUiSettings() const
{
    return korva::intSetting (korva::loadUiSettings(), "oversampling", 1, 0, 2);
}

void KorvaLabAudioProcessor::setOversamplingIndex (int index)
{
    const auto clamped = juce::jlimit (0, 2, index);
    if (clamped == oversamplingIndex)
        return;

    oversamplingIndex = clamped;
    prepareToPlay (preparedSampleRate, preparedBlockSize);
}
