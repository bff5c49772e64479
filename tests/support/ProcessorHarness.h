#pragma once

#include "processor/PluginProcessor.h"

#include <optional>

/** Drives a processor as a host would: sets plain parameter values, feeds it signals block by
    block and hands back the whole rendered output. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512, int oversamplingIndex = 1,
                               int numChannels = 2);

    KorvaLabAudioProcessor processor;

    void set (const juce::String& id, float plainValue);
    float get (const juce::String& id) const;

    /** Processes the buffer in place in blocks of the harness's size. */
    void render (juce::AudioBuffer<float>& buffer);

    /** Renders `seconds` of a signal made by `fill` (called once for the whole length). */
    juce::AudioBuffer<float> render (double seconds, const std::function<void (juce::AudioBuffer<float>&)>& fill);

    double sampleRate;
    int blockSize;
    int numChannels;
};

/** A play head that reports a fixed tempo and advances its song position with every block. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    TestPlayHead (double bpmToReport, double sampleRate) : bpm (bpmToReport), rate (sampleRate) {}

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) { samples += numSamples; }

    double bpm, rate;
    juce::int64 samples = 0;
    bool playing = true;
};
