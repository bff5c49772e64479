#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Rolls new patches or varies the current one, with one level of undo. */
class PatchRandomizer
{
public:
    virtual ~PatchRandomizer() = default;
};
