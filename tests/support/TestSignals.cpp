/*
 * Sample helpers for tests. Two measures work on a channel: the largest jump between neighbouring
 * samples and the RMS over a window. A check looks for non-finite samples across a whole buffer.
 * Fillers write sine, square or seeded noise. Sine and square are identical on every channel,
 * while noise runs one seeded sequence on through the channels. A set of harsh inputs is named and
 * generated by matching switches.
 */
#include "TestSignals.h"

#include <cmath>

namespace testsignals
{

// Fewer than two samples give 0; the samples 0, 0.5, -0.5 give 1.0.
float maxStep (const float* samples, int numSamples)
{
    float step = 0.0f;
    for (int i = 1; i < numSamples; ++i)
        step = std::max (step, std::abs (samples[i] - samples[i - 1]));
    return step;
}

// The window [start, start + num) is not bounds-checked; num of 0 or less gives 0. For example,
// samples 1 and -1 give sqrt(2 / 2) = 1.
double rms (const float* samples, int start, int num)
{
    double sum = 0.0;
    for (int i = start; i < start + num; ++i)
        sum += (double) samples[i] * samples[i];
    return num > 0 ? std::sqrt (sum / num) : 0.0;
}

// Returns false at the first NaN or infinity on any channel.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// The phase comes from the sample index, so every channel starts at zero phase.
void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double hz, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
}

void fillNoise (juce::AudioBuffer<float>& buffer, float level, juce::int64 seed)
{
    // The same seed gives the same buffer; each channel continues the sequence, so the channels
    // differ.
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

// Each period starts with its high half: 100 Hz at 48 kHz has a 480-sample period, 240 samples at
// +level and then 240 at -level.
void fillSquare (juce::AudioBuffer<float>& buffer, double sampleRate, double hz, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, std::fmod (hz * i / sampleRate, 1.0) < 0.5 ? level : -level);
}

const char* describe (HarshSignal signal)
{
    switch (signal)
    {
        case HarshSignal::silence:         return "silence";
        case HarshSignal::fullScaleNoise:  return "full-scale noise";
        case HarshSignal::fullScaleSquare: return "full-scale square";
        case HarshSignal::denormalRange:   return "denormal-range noise";
    }
    // Reached only by a value outside the enum's named cases.
    return "";
}

void fillHarsh (juce::AudioBuffer<float>& buffer, HarshSignal signal, double sampleRate)
{
    switch (signal)
    {
        case HarshSignal::silence:         buffer.clear(); break;
        case HarshSignal::fullScaleNoise:  fillNoise (buffer, 1.0f); break;
        case HarshSignal::fullScaleSquare: fillSquare (buffer, sampleRate, 100.0, 1.0f); break;
        // 1e-39 is below the smallest normal float (about 1.18e-38), so every nonzero sample is
        // subnormal.
        case HarshSignal::denormalRange:   fillNoise (buffer, 1.0e-39f); break;
    }
}

} // namespace testsignals
