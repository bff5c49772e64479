#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsignals
{

/** Largest absolute difference between neighbouring samples of a channel. */
float maxStep (const float* samples, int numSamples);

/** Root mean square of a channel, over [start, start + num). */
double rms (const float* samples, int start, int num);

/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** Fills the buffer with a sine of the given frequency and peak level. */
void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double hz, float level);

/** Fills the buffer with reproducible white noise of the given peak level. */
void fillNoise (juce::AudioBuffer<float>& buffer, float level, juce::int64 seed = 1);

} // namespace testsignals
