#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace korva
{

/** One factory preset as the factory-preset provider delivers it. */
struct FactoryPreset
{
    juce::String uuid;        // the preset key; never empty in a delivered list
    juce::String name;
    juce::String category;    // may be empty
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    juce::String xml;         // the parameter-state element as a complete XML document
};

/** Delivers the factory presets; called once by the preset manager's constructor. */
using FactoryPresetProvider = std::function<std::vector<FactoryPreset>()>;

} // namespace korva
