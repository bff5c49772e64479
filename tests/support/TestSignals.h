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

/** Fills the buffer with a square wave of the given frequency and peak level, starting high. */
void fillSquare (juce::AudioBuffer<float>& buffer, double sampleRate, double hz, float level);

/** Inputs that every block must survive with finite output. */
enum class HarshSignal { silence, fullScaleNoise, fullScaleSquare, denormalRange };

inline constexpr HarshSignal allHarshSignals[] { HarshSignal::silence, HarshSignal::fullScaleNoise,
                                                 HarshSignal::fullScaleSquare, HarshSignal::denormalRange };

const char* describe (HarshSignal signal);

/** Fills the buffer with one of the harsh signals (the square at 100 Hz, denormals as tiny noise). */
void fillHarsh (juce::AudioBuffer<float>& buffer, HarshSignal signal, double sampleRate);

} // namespace testsignals
