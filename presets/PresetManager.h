#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace korva
{

/** Factory and user presets, favourites and the current preset. */
class PresetManager
{
public:
    virtual ~PresetManager() = default;
};

} // namespace korva
