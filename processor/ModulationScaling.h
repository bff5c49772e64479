#pragma once

#include "processor/ParameterTable.h"

#include <array>

namespace korva
{

/** How the engine turns a target's summed modulation depth into movement. The engine applies
    these constants, and the page draws its modulation rings from the same numbers (the page
    table tool writes them out, and the page tests compare the page's copy against them). */
namespace modscale
{
inline constexpr float cutoffOctaves = 9.966f;        // the 20 Hz to 20 kHz range in octaves
inline constexpr float decayReleaseOctaves = 2.0f;
inline constexpr float resonance = 9.9f;              // the whole Q range 0.1..10
inline constexpr float feedback = 0.45f;              // the whole feedback range
inline constexpr float grainSprayMs = 250.0f;         // the whole spray range

/** octaves: value x 2^(perUnit x sum); add: value + perUnit x sum; gain: output gain x (1 + sum). */
enum class Kind { octaves, add, gain };

struct Displayed
{
    const char* parameterId;
    ModTarget target;
    Kind kind;
    float perUnit;
};

/** The targets whose controls carry modulation rings, with the engine's scaling of each. */
inline constexpr std::array<Displayed, 14> displayedTargets {{
    { "cutoff",     ModTarget::Cutoff,    Kind::octaves, cutoffOctaves },
    { "ndRelease",  ModTarget::NdRelease, Kind::octaves, decayReleaseOctaves },
    { "resonance",  ModTarget::Reso,      Kind::add,     resonance },
    { "shTilt",     ModTarget::Tilt,      Kind::add,     1.0f },
    { "grFeedback", ModTarget::GrFb,      Kind::add,     1.0f },
    { "fbAmount",   ModTarget::FbAmount,  Kind::add,     feedback },
    { "amount",     ModTarget::Amount,    Kind::add,     1.0f },
    { "width",      ModTarget::Width,     Kind::add,     1.0f },
    { "ndLevel",    ModTarget::NdLevel,   Kind::add,     1.0f },
    { "grMix",      ModTarget::GrMix,     Kind::add,     1.0f },
    { "grSpray",    ModTarget::GrSpray,   Kind::add,     grainSprayMs },
    { "mix",        ModTarget::Mix,       Kind::add,     1.0f },
    { "otMix",      ModTarget::OttMix,    Kind::add,     1.0f },
    { "volume",     ModTarget::Vol,       Kind::gain,    1.0f },
}};
} // namespace modscale

} // namespace korva
