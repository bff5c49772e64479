#pragma once

// The engine's oversampler: 1x, 2x or 4x with the framework's half-band polyphase IIR filters
// (maximum quality) and its integer-latency compensation, for one or two channels.
//
// It gives, bit for bit, what juce::dsp::Oversampling<float> gives in that configuration (filter
// type filterHalfBandPolyphaseIIR, isMaxQuality, useIntegerLatency): the same filter design, the
// same float operations in the same order, the same latency. The framework runs each channel on
// its own through a cascade of per-sample updates held in memory; here both channels and both
// polyphase paths of a 2x stage run in one register of four floats (left and right of the direct
// path, left and right of the delayed path), the cascade's state stays in registers across a
// block, and the interleaved frames between the stages load and store whole registers. Each
// allpass's recurrence is a chain of three dependent operations per frame, which sets the pace;
// at 4x both stages run in one loop so that their chains overlap.

#include <juce_dsp/juce_dsp.h>
#include <xsimd/xsimd.hpp>

#include <array>
#include <vector>

class StereoOversampler
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxFactorIndex = 2;

    /** Designs the filters of 2^factorIndex oversampling (index held to 0..2) for `numChannels`
        (held to 1..2) and sizes the buffers for blocks of up to `maxBlockSize` samples
        (allocates), then resets. */
    void prepare (int numChannels, int factorIndex, int maxBlockSize);

    /** Clears the filters, the latency compensation and the oversampled buffers. */
    void reset() noexcept;

    /** Up-samples the block (its first one or two channels, up to the prepared size) and returns
        the oversampled data: every prepared channel, factor times the block's samples. Process
        it in place, then call processSamplesDown with a block of the same size. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Down-samples the processed data of the last processSamplesUp into `output`. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    /** The filters' delay plus the fractional delay that makes it whole. */
    float getLatencyInSamples() const noexcept { return latency; }

    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << numStages; }

private:
    /** Four lanes: left and right of the direct path, left and right of the delayed path. */
    using Quad = xsimd::make_sized_batch_t<float, 4>;
    static constexpr int maxSteps = 8;

    /** One direction of one 2x stage: the two paths' cascades of first-order allpasses, step k
        of the direct path beside step k of the delayed path. When the design gives the delayed
        path one allpass fewer, its lanes pass the last step by. */
    struct Cascade
    {
        int steps = 0;
        bool delayedShorter = false;
        std::array<Quad, maxSteps> alphas {};
        std::array<Quad, maxSteps> states {};
        Quad delayedOutput = Quad (0.0f);  // down only: the delayed path's previous output (lanes 2, 3)

        void design (float transitionWidth, float stopbandDb);
        void reset() noexcept;
        void snapToZero() noexcept;
    };

    /** The integer-latency compensation: the framework's Thiran allpass delay, whose delay
        always lands between 0.618 and 1.618 samples, so it needs only the previous input. */
    struct FractionalDelay
    {
        bool active = false;
        float alpha = 0.0f;
        Quad previousInput = Quad (0.0f), previousOutput = Quad (0.0f);  // lanes 0, 1
    };

    int numChannels = 0;
    int numStages = 0;
    int maxBlock = 0;
    float latency = 0.0f;

    struct Stage
    {
        Cascade up, down;
    };

    std::array<Stage, maxFactorIndex> stages;
    FractionalDelay fractionalDelay;

    /** Interleaved left/right frames: [0] at the host rate, [k] after k stages. */
    std::array<std::vector<float>, maxFactorIndex + 1> frames;
    /** The oversampled data handed out, one vector per channel. */
    std::array<std::vector<float>, maxChannels> oversampled;
    std::array<float*, maxChannels> oversampledPointers {};

    void prepareLatency (int factorIndex);

    /** One stage up: numFrames interleaved frames in, twice as many out. Steps is the cascade
        length, or 0 for the length read at run time; without RightActive the right lanes of the
        state and of the output stay as they were. */
    template <int Steps, bool DelayedShorter, bool RightActive>
    static void upsample (Cascade&, const float* in, float* out, int numFrames) noexcept;

    /** One stage down: 2 * numFrames frames in, numFrames out, optionally through the
        fractional delay. */
    template <int Steps, bool DelayedShorter, bool RightActive, bool Compensate>
    static void downsample (Cascade&, FractionalDelay&, const float* in, float* out, int numFrames) noexcept;

    /** 4x with the maximum-quality designs, both stages per host frame, so that the two
        stages' recurrences overlap in time rather than one running after the other. They write
        the middle frames as the stage-by-stage path does. False for any other design. */
    bool upsampleFourTimes (int numSamples) noexcept;
    bool downsampleFourTimes (int numSamples) noexcept;

    template <int Steps0, bool Shorter0, int Steps1, bool Shorter1>
    void upsampleTwice (const float* in, int numFrames) noexcept;

    template <int Steps0, bool Shorter0, int Steps1, bool Shorter1, bool Compensate>
    void downsampleTwice (float* out, int numFrames) noexcept;

    static void upsampleStage (Cascade&, bool rightActive, const float* in, float* out, int numFrames) noexcept;
    static void downsampleStage (Cascade&, FractionalDelay*, bool rightActive, const float* in, float* out,
                                 int numFrames) noexcept;
};
