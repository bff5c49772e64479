#pragma once

// Finish stage — the three-band dynamics.
//
// Linkwitz-Riley crossovers at 88.3 Hz and 2.5 kHz split the signal into three bands (the low band
// passes the 2.5 kHz all-pass that mid plus high form, so the bands sum flat). Each band has a
// mean-square detector and a static gain curve: upward compression below one threshold (ratio
// 4.17, at most +24 dB), downward compression above another (ratio 66.7 or 1000), 6 dB soft knees,
// a fixed band gain plus 15 dB; `depth` scales the whole curve in dB, adds up to 5.2 dB of input
// gain and blends a tanh soft clip on the sum. Single precision; denormals are flushed while it runs.
//
// It runs a chunk of samples at a time, each stage over the chunk with both channels and all bands
// in registers: the crossovers sample by sample (two channels and two filters per register), the
// band gains and the soft clip several samples per register. Every lane does the float operations
// the stage did one channel and one band at a time, so the output is the same to the bit.

#include "dsp/LinkwitzRileyLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct MultibandDynamics
{
    static constexpr int numBands = 3;
    static constexpr int maxChannels = 2;

    /** One row of the band table (dB except the ratio). */
    struct Band
    {
        float upwardThresholdDb;
        float downwardThresholdDb;
        float downwardRatio;
        float bandGainDb;
        float attackMs;
        float releaseMs;
    };

    static constexpr Band bands[numBands] = {
        { -40.8f, -33.8f, 66.7f, 10.3f, 47.8f, 282.0f },  // 0 low (below 88.3 Hz)
        { -41.8f, -30.2f, 66.7f, 5.7f, 22.4f, 282.0f },   // 1 mid (88.3 Hz to 2.5 kHz)
        { -40.8f, -35.5f, 1000.0f, 10.3f, 13.5f, 132.0f } // 2 high (above 2.5 kHz)
    };

    static constexpr float lowSplitHz = 88.3f;
    static constexpr float highSplitHz = 2500.0f;
    static constexpr float upwardFactor = 0.76019186f; // 1 − 1/4.17
    static constexpr float maxUpwardGainDb = 24.0f;
    static constexpr float kneeHalfWidthDb = 3.0f;     // 6 dB soft knees
    static constexpr float levelFloorDb = -120.0f;
    static constexpr float gainOffsetDb = 15.0f;
    static constexpr float maxInputGainDb = 5.2f;
    static constexpr int lanesPerSample = numBands * maxChannels;
    static constexpr int lanes = 12;  // the band layout repeats every two samples: three vectors
    static constexpr int maxChunk = 32;  // samples per pass through the stages (their scratch lives on the stack)

    /** The band of each lane of one sample's levels and gains: both channels of the high band, of
        the low band, of the mid band, as the crossover delivers them. */
    static constexpr int bandOfLane (int lane) noexcept
    {
        constexpr int order[lanesPerSample] = { 2, 2, 0, 0, 1, 1 };
        return order[lane % lanesPerSample];
    }

    //==============================================================================
    double sampleRate = 44100.0;
    int numChannels = 2;
    float mix = 1.0f;
    float time = 0.45f;
    float depth = 0.5f;
    float attackCoefficient[numBands] {};
    float releaseCoefficient[numBands] {};
    float inputGain = 1.0f;
    // The crossovers, both channels at once: the low split's two sections (left and right in the
    // first two lanes), the high split's first section beside the low band's all-pass, and the high
    // split's second section.
    LinkwitzRileyLanes lowSplitFirst, lowSplitSecond, highSplitFirstAndLowAllpass, highSplitSecond;
    float envelope[numBands][maxChannels] {};

    /** The library's log2 and exp2 in place of the vector ones: the stage as it was before them,
        kept so that tests can hold the vector path to it. */
    bool useScalarReference = false;
    float timeOfCoefficients = -1.0f;      // the settings the coefficients were computed for
    double rateOfCoefficients = -1.0;
    float depthOfInputGain = -1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dynamicsMixSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother;

    //==============================================================================
    /** Prepares the crossovers and smoothers; maxBlockSize is not used. */
    void prepare (double newSampleRate, int maxBlockSize, int channels);

    /** Clears the crossover states and the band envelopes. */
    void reset() noexcept;

    /** Attack and release coefficients from `time`, input gain from `depth`, smoother targets. */
    void updateTimes() noexcept;

    /** Processes the first min(numChannels, buffer channels) channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Gains of the band envelopes of `numSamples` samples (lanesPerSample each, laid out as
        bandOfLane says) at each sample's depth: the level in dB, the static curve, the power. The
        logarithms and powers are xsimd's (within a few units in the last place of the library's);
        a sample with a non-finite envelope, and every sample with useScalarReference, takes the
        library's. Both arrays hold whole groups of `lanes` (two samples). */
    void bandGains (const float* envelopes, float* gains, const float* depths, int numSamples) const noexcept;

    /** The gain of one band envelope by the library's log2 and exp2. */
    static float referenceGain (float envelope, int band, float depthNow) noexcept;

    /** staticGainDb for the lanes firstLane.. of the band-gain layout, a register at a time. */
    template <typename Vector>
    static Vector staticGainsDb (int firstLane, Vector levelDb) noexcept;

private:
    struct Chunk;
    void readRamps (Chunk&) noexcept;
    void splitAndFollow (Chunk&, const float* const* data, int channels) noexcept;
    void applyGains (Chunk&, float* const* data, int channels) const noexcept;

public:

    /** The static gain curve of band b in dB at level L dB (before the depth scaling): cut + boost
        + band gain + 15 dB. */
    static inline float staticGainDb (int b, float levelDb) noexcept
    {
        const auto& band = bands[b];

        const float tu = band.upwardThresholdDb;
        float upward = 0.0f;
        if (levelDb <= tu - kneeHalfWidthDb)
            upward = tu - levelDb;
        else if (levelDb < tu + kneeHalfWidthDb)
            upward = (tu + kneeHalfWidthDb - levelDb) * (tu + kneeHalfWidthDb - levelDb) / 12.0f;
        const float boost = std::min (maxUpwardGainDb, upward * upwardFactor);

        const float td = band.downwardThresholdDb;
        float downward = 0.0f;
        if (levelDb >= td + kneeHalfWidthDb)
            downward = levelDb - td;
        else if (levelDb > td - kneeHalfWidthDb)
            downward = (levelDb - td + kneeHalfWidthDb) * (levelDb - td + kneeHalfWidthDb) / 12.0f;
        const float cut = (1.0f / band.downwardRatio - 1.0f) * downward;

        return cut + boost + band.bandGainDb + gainOffsetDb;
    }

    static inline float decibelsToGainOrZero (float db) noexcept
    {
        // 10^(db/20) as a power of two: six of these run per sample and channel.
        return db <= -100.0f ? 0.0f : std::exp2 (db * 0.16609640474436813f);
    }
};
