// The two settings kept outside the parameters: macro names and the oversampling choice.
#include "processor/PluginProcessor.h"

#include "editor/UiSettingsFile.h"
#include "presets/KeptState.h"
#include "presets/PresetManager.h"

namespace
{
const auto& uiMetaType = PublishedMacroNames::uiMetaType;
constexpr int numMacros = PublishedMacroNames::numMacros;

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
    const auto fallback = korva::KeptState::defaultMacroName (index);
    if (! juce::isPositiveAndBelow (index, numMacros))
        return fallback;

    // The published copy, not the live tree: a host thread may be replacing the tree right now.
    const auto name = macroNames.get (index);
    return name.isNotEmpty() ? name : fallback;
}

void KorvaLabAudioProcessor::setMacroName (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, numMacros))
        return;

    const auto key = PublishedMacroNames::keyFor (index);

    // A name field committed unchanged at its default leaves the tree as it was. A state that comes
    // in keeps its names by the same rule, so what is stored is always what a rename would store.
    const auto text = korva::KeptState::storedMacroName (index, name);

    // A host thread may be copying or replacing the tree for the state chunk right now; stateLock
    // keeps both the look and the edit of the live tree out of the middle of that.
    {
        const juce::ScopedLock sl (stateLock);
        auto uiMeta = parameters.state.getChildWithName (uiMetaType);
        if (! alreadyHolds (uiMeta, key, text))
        {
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
    }

    // Every rename counts as an edit of the current preset, even one that keeps the name; the page
    // sends a name only when its field changed it.
    if (presetManager != nullptr)
        presetManager->markModified();
}

int KorvaLabAudioProcessor::loadOversamplingFromUiSettings() const
{
    return korva::intSetting (korva::loadUiSettings(), "oversampling", 1, 0, 2);
}

void KorvaLabAudioProcessor::setOversamplingIndex (int index)
{
    // A host may be preparing on its own thread right now: the prepared rate and size that this
    // reuses, and the index that preparation reads, are only read and changed under the DSP lock
    // (which preparation takes again, as the lock is re-entrant).
    const juce::ScopedLock sl (dspLock);

    const auto clamped = juce::jlimit (0, 2, index);
    if (clamped == oversamplingIndex)
        return;

    oversamplingIndex = clamped;
    prepareToPlay (preparedSampleRate, preparedBlockSize);
}
