#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

/*  Small conversions shared by the sound engine's building blocks.

    The engine works in single precision, so a sample rate handed over as a double is narrowed
    to float before it enters the arithmetic; a float rate passes through unchanged.
*/

/** One-pole coefficient c of a time constant, for the form y += (x - y) * c. */
inline float msToCoefficient (float ms, double sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (ms * 0.001f * (float) sampleRate));
}

/** One-pole coefficient c of a corner frequency, for the form y += (x - y) * c. */
inline float hzToCoefficient (float hz, double sampleRate) noexcept
{
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / (float) sampleRate);
}

/** Length in beats of a tempo-sync division, by its index in the LFO sync choices. */
inline float syncDivisionToBeats (int index) noexcept
{
    // "1/1", "1/2.", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T",
    // "1/16", "1/32", "1/64", "1/128"
    static constexpr std::array<float, 15> beats { 4.0f, 3.0f, 2.0f, 1.5f, 4.0f / 3.0f, 1.0f, 0.75f, 2.0f / 3.0f,
                                                   0.5f, 0.375f, 1.0f / 3.0f, 0.25f, 0.125f, 0.0625f, 0.03125f };

    // An unknown index falls back to one beat rather than stopping the LFO.
    return juce::isPositiveAndBelow (index, (int) beats.size()) ? beats[(size_t) index] : 1.0f;
}
