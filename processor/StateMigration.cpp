// Upgrading stored states (host chunks and presets) to the current schema.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProp { "id" };
const juce::Identifier valueProp { "value" };
const juce::Identifier schemaVersionProp { "schemaVersion" };

constexpr int currentSchemaVersion = 2;

juce::ValueTree findParamChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child[idProp].toString() == id)
            return child;
    return {};
}

juce::ValueTree makeParam (const juce::String& id, double value)
{
    juce::ValueTree p { paramType };
    p.setProperty (idProp, id, nullptr);
    p.setProperty (valueProp, value, nullptr);
    return p;
}

// Schema 1 kept the LFOs' pull on Amount in their depth knobs; it now lives in ordinary depths.
void migrateLfoAmounts (juce::ValueTree& tree)
{
    if (! tree.isValid() || findParamChild (tree, "lfoToAmount").isValid())
        return;

    const std::pair<const char*, const char*> moves[] { { "lfoDepth", "lfoToAmount" },
                                                        { "lfo2Depth", "lfo2ToAmount" } };
    for (const auto& [oldId, newId] : moves)
    {
        auto old = findParamChild (tree, oldId);
        const auto amount = old.isValid() && old.hasProperty (valueProp)
                              ? (float) (double) old[valueProp] : 0.0f;
        tree.appendChild (makeParam (newId, (double) amount), nullptr);

        if (old.isValid())
            old.setProperty (valueProp, 1.0, nullptr);
    }
}

// The sync division lists grew from 10 to 15 entries; old indexes map onto the new list.
void migrateSyncDivisions (juce::ValueTree& tree)
{
    if (! tree.isValid() || (int) tree.getProperty (schemaVersionProp, 0) >= currentSchemaVersion)
        return;

    static constexpr int newIndexOf[] { 0, 2, 5, 7, 8, 10, 11, 12, 13, 14 };

    for (auto id : { "lfoSyncDiv", "lfo2SyncDiv" })
    {
        auto child = findParamChild (tree, id);
        if (! child.isValid())
            continue;

        const auto rounded = std::nearbyint ((float) (double) child[valueProp]);  // halves to even
        if (rounded >= 0.0f && rounded <= 9.0f)
            child.setProperty (valueProp, (double) newIndexOf[(int) rounded], nullptr);
    }
}

double plainDefaultOf (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return (double) range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getDefaultValue())));
}

// A value that is not a finite number ("nan", "inf" in a damaged project or preset) would reach
// the engine as it is; it takes the parameter's default, as a missing value does, and so is never
// saved back either.
void replaceNonFiniteValues (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& params)
{
    if (! tree.isValid())
        return;

    for (auto child : tree)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueProp) || std::isfinite ((double) child[valueProp]))
            continue;

        for (auto* p : params)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                             && ranged->paramID == child[idProp].toString())
                child.setProperty (valueProp, plainDefaultOf (*ranged), nullptr);
    }
}

void addMissingParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& params)
{
    if (! tree.isValid())
        return;

    juce::StringArray present;
    for (const auto& child : tree)
        if (child.hasType (paramType))
            present.add (child[idProp].toString());

    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || present.contains (ranged->paramID))
            continue;

        tree.appendChild (makeParam (ranged->paramID, plainDefaultOf (*ranged)), nullptr);
    }
}
} // namespace

void KorvaLabAudioProcessor::migrateState (juce::ValueTree& state) const
{
    replaceNonFiniteValues (state, getParameters());
    migrateLfoAmounts (state);
    migrateSyncDivisions (state);
    addMissingParameters (state, getParameters());

    if (state.isValid())
        state.setProperty (schemaVersionProp, currentSchemaVersion, nullptr);
}
