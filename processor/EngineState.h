#pragma once

#include "dsp/BiteFilter.h"
#include "dsp/CombFilter.h"
#include "dsp/MultimodeFilter.h"
#include "dsp/NoiseSource.h"
#include "dsp/NoiseBandFilter.h"
#include "dsp/Waveshaper.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>

/** A linear 20 ms ramp of one engine control. */
using EngineSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** The values the audio thread publishes for the editor's visualisation. Every field is atomic,
    since the editor's timer reads them while the audio thread writes; readers load them with
    std::memory_order_relaxed (each value stands alone, no ordering between them is promised). */
struct VizSnapshot
{
    std::atomic<double> sr { 48000.0 };
    std::atomic<float> cutoff { 1000.0f };
    std::atomic<float> reso { 0.707f };
    std::atomic<float> amount { 0.0f };
    std::atomic<float> modLow { 1000.0f };
    std::atomic<float> modHigh { 1000.0f };
    std::atomic<int> type { 1 };
    std::atomic<float> low { 0.0f }, mid { 0.0f }, high { 0.0f };
    std::atomic<float> hit { 0.0f };   // raised by the audio thread; the reader takes it with exchange (0)
};

/** What the editor's timer reads, copied out of the published values. */
struct FilterDisplaySnapshot
{
    double sampleRate = 48000.0;
    float cutoff = 1000.0f, reso = 0.707f;
    int type = 1;
    float amount = 0.0f, modLow = 1000.0f, modHigh = 1000.0f;
    float low = 0.0f, mid = 0.0f, high = 0.0f;
    float inputLevel = 0.0f, outputLevel = 0.0f;
};

/** The noise that moves the cutoff: sources, band filters, width, sample-rate hold and comb glide. */
struct NoiseCutoffState
{
    std::array<NoiseSource, 2> cutoffNoise;
    std::array<NoiseSource, 2> decayNoise;
    NoiseBandFilter cutoffBand, decayBand;

    float noiseBandLow = -1.0f, noiseBandHigh = -1.0f;
    float cachedWidth = -1.0f, widthCos = 1.0f, widthSin = 0.0f;
    double holdPhase = 0.0;
    bool holdStarted = false;
    std::array<float, 2> heldNoise {};
    double combDelaySamples = -1.0;

    void prepareBandFilters (double sampleRate) noexcept
    {
        for (auto* f : { &cutoffBand, &decayBand })
        {
            f->prepare (sampleRate);
            f->setResonance (0.707f);
        }
    }

    void resetBandFilters() noexcept
    {
        cutoffBand.reset();
        decayBand.reset();
    }
};

/** The transient and envelope detector that shapes the decay noise. */
struct DecayDetector
{
    float decayEnvelope = 0.0f, decayBurst = 0.0f, decayPre = 0.0f, decaySlow = 0.0f;
    float decayFloor = 0.0f, decayPeak = 0.0f;
    bool decayArmed = true;
    int decayHoldCount = 0;

    float decayAttackCoefficient = 0.0f, decayReleaseCoefficient = 0.0f, decayPreCoefficient = 0.0f;
    float decayTriggerAttackCoefficient = 0.0f, decayTriggerReleaseCoefficient = 0.0f;
    float decaySlowCoefficient = 0.0f;
    int decayHoldLength = 0;

    /** One sample of the rectified input through the detector: the envelope in follow mode, the
        burst's level in trigger mode. */
    float next (float x, bool trigger) noexcept;

    void clearState() noexcept
    {
        decayEnvelope = decayBurst = decayPre = decaySlow = decayFloor = decayPeak = 0.0f;
        decayHoldCount = 0;
        decayArmed = true;
    }
};

/** The resonant filter with its drive, feedback path and the cross-fades of its switches. */
struct FilterSectionState
{
    std::array<MultimodeFilter, 2> stageA, stageB;
    std::array<CombFilter, 2> comb;
    BiteFilter bite;
    Waveshaper waveshaper;

    int currentModel = 0, pendingModel = 0;
    int modelFadeCounter = -1, modelFadeLength = 1;
    bool slope24 = false;
    int slopeFadeCounter = -1, slopeFadeLength = 1;

    std::array<float, 2> feedbackLowpass {}, feedbackPrevious {}, feedbackSignal {};
    float feedbackLowpassCoefficient = 0.0f, feedbackDcCoefficient = 0.0f;

    void clearFeedback() noexcept
    {
        feedbackLowpass = {};
        feedbackPrevious = {};
        feedbackSignal = {};
    }

    bool modelFadeRunning() const noexcept { return modelFadeCounter >= 0; }
    bool slopeFadeRunning() const noexcept { return slopeFadeCounter >= 0; }
};

/** On/off handling of the granular stage: ring-out tail and warm-up after a restart. */
struct GranularControl
{
    bool granularWasOn = true;
    int granularTailLength = 0, granularTailCount = 0;
    bool granularRunning = false, granularNeedsWarmup = false;
    int granularWarmupCount = 0;
};

/** On/off fade and ramps of the finish stage. */
struct FinishControl
{
    bool finishWasOn = true, finishRanLastBlock = false;
    EngineSmoother finishFade, finishMixSmoother, finishDepthSmoother, tiltSmoother, shelfSmoother;
};

/** The three display bands and the transient meter, computed only while an editor is open. */
struct BandAnalysis
{
    float lowpass220 = 0.0f, lowpass3k = 0.0f;
    float lowLevel = 0.0f, midLevel = 0.0f, highLevel = 0.0f, fastLevel = 0.0f, slowLevel = 0.0f;
    float lowSplitCoefficient = 0.0f, highSplitCoefficient = 0.0f;
    float bandAttack = 0.0f, bandRelease = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;

    void clearState() noexcept
    {
        lowpass220 = lowpass3k = lowLevel = midLevel = highLevel = fastLevel = slowLevel = 0.0f;
    }
};

/** Level meters as the editor and auto gain read them: the square roots of mean squares with a
    0.4 s time constant. Written by the audio thread, read elsewhere with std::memory_order_relaxed.

    The meters keep their values while the host stops calling or bypasses the plug-in, so the
    reading carries its time: auto gain matches levels only from a reading that is still fresh. */
struct LevelMeters
{
    using Clock = double (*)() noexcept;

    /** A reading older than this no longer describes the signal (hosts' blocks last far less). */
    static constexpr double maxReadingAgeMs = 1000.0;

    std::atomic<float> inputLevel { 0.0f }, wetLevel { 0.0f }, outputLevel { 0.0f };

    /** When a processed block last measured the input and wet levels together, on clock's scale;
        minus infinity before the first. Bypassed blocks measure no wet signal and leave it. Stored
        after the levels with release, so a reader that loads it with acquire sees their values. */
    std::atomic<double> measuredAtMs { -std::numeric_limits<double>::infinity() };

    /** Milliseconds on a steady clock, read on the audio thread (no lock, no allocation). Tests
        replace it to hold the time still; set before processing. */
    Clock clock = &juce::Time::getMillisecondCounterHiRes;

    /** True when the last measurement of input and wet levels is at most maxReadingAgeMs old. */
    bool hasFreshReading() const noexcept
    {
        const auto age = clock() - measuredAtMs.load (std::memory_order_acquire);
        return age <= maxReadingAgeMs;
    }
};

/** The meters' running mean squares: the audio thread's own, never read elsewhere. */
struct LevelMeanSquares
{
    double input = 0.0, wet = 0.0, output = 0.0;
};
