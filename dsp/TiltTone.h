#pragma once

// Finish stage — the tilt tone.
//
// A one-pole split at `shelfHz` into lows and highs with opposite gains of up to 12 dB
// (tilt +1: highs up 12 dB, lows down 12 dB). Single precision; the gains glide linearly across
// each processed buffer so that a tilt change never steps; the split frequency changes at once.

#include <juce_audio_basics/juce_audio_basics.h>

struct TiltTone
{
    static constexpr int maxChannels = 2;

    double sampleRate = 44100.0;
    int numChannels = 2;
    float tilt = 0.0f;
    float shelfHz = 1000.0f;
    float coefficient = 0.0f;
    float lowGain = 1.0f;
    float highGain = 1.0f;
    float lowpassState[maxChannels] {};
    float tiltOfCoefficients = -2.0f;   // the settings the coefficients were computed for
    float shelfOfCoefficients = -1.0f;
    double rateOfCoefficients = -1.0;

    /** Preparation: rate, channel count (clamped to 1..2), cleared state, coefficients. */
    void prepare (double newSampleRate, int channels) noexcept;

    /** Gains from `tilt` and the one-pole coefficient from `shelfHz`. */
    void updateCoefficients() noexcept;

    /** Processes the first min(numChannels, buffer channels) channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};
