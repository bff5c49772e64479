/*
 * Applies the tilt tone in place. prepare sets the rate and channel count and clears the one-pole
 * states. updateCoefficients rebuilds the two gains and the split coefficient only when tilt,
 * shelf or rate has moved. process ramps each gain from its value before that update to the new
 * one across the buffer. The low-pass states carry over from one buffer to the next.
 */
#include "dsp/TiltTone.h"

#include <algorithm>
#include <cmath>

void TiltTone::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, maxChannels);
    std::fill (std::begin (lowpassState), std::end (lowpassState), 0.0f);
    updateCoefficients();
}

void TiltTone::updateCoefficients() noexcept
{
    // Called for every chunk the owner processes: the powers only when their inputs moved.
    if (juce::exactlyEqual (tilt, tiltOfCoefficients) && juce::exactlyEqual (shelfHz, shelfOfCoefficients)
        && juce::exactlyEqual (sampleRate, rateOfCoefficients))
        return;
    tiltOfCoefficients = tilt;
    shelfOfCoefficients = shelfHz;
    rateOfCoefficients = sampleRate;

    const float d = 12.0f * tilt;
    // Example: tilt 0.5 gives d = 6, so lowGain ≈ 0.501 and highGain ≈ 1.995.
    lowGain = -d > -100.0f ? std::pow (10.0f, -d / 20.0f) : 0.0f;
    highGain = d > -100.0f ? std::pow (10.0f, d / 20.0f) : 0.0f;
    // One-pole smoothing coefficient 1 − e^(−2π·f/rate), using the float value of 2π.
    coefficient = 1.0f - std::exp (-6.2831855f * shelfHz / (float) sampleRate);
}

void TiltTone::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const float gL0 = lowGain;
    const float gH0 = highGain;
    updateCoefficients();

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // The gains step before each sample, so the first sample already moves off the old gain and
    // the last one lands near the new gain.
    const float stepL = (lowGain - gL0) / (float) n;
    const float stepH = (highGain - gH0) / (float) n;
    const float c = coefficient;
    const int channels = std::min (numChannels, buffer.getNumChannels());
    if (channels <= 0)
        return;

    // Both channels in one loop: they share the gain ramps.
    float* left = buffer.getWritePointer (0);
    // With one channel this points at channel 0 as well, but it is used only when channels > 1.
    float* right = buffer.getWritePointer (channels - 1);
    float gL = gL0;
    float gH = gH0;
    float lpLeft = lowpassState[0];
    float lpRight = lowpassState[channels - 1];

    for (int i = 0; i < n; ++i)
    {
        gL += stepL;
        gH += stepH;
        lpLeft = lpLeft + (left[i] - lpLeft) * c;
        left[i] = (left[i] - lpLeft) * gH + lpLeft * gL;
        if (channels > 1)
        {
            lpRight = lpRight + (right[i] - lpRight) * c;
            right[i] = (right[i] - lpRight) * gH + lpRight * gL;
        }
    }

    lowpassState[0] = lpLeft;
    if (channels > 1)
        lowpassState[1] = lpRight;
}
