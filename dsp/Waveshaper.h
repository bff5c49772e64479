#pragma once

#include "dsp/FastMath.h"

// Filters and drive — the drive stage's shaping function.
//
// Cascaded sinusoidal shaping in double precision: drive d gives 6.75·d stages; each whole stage
// maps v to sin(min(|v|·π/2, π/2)) with the sign of v, and the last, partial stage is blended in.
// The record also holds the per-channel state of the engine's drive stage, which
// processDriveStage() implements so that the stage can be driven and tested on its own.
//
// The engine runs the stage through processDriveStageBlock(), a whole block at a time: the shaping
// of one sample does not depend on the shaping of the previous one (only the cheap accumulators
// do), and the stage's input does not depend on the filter's feedback, so every value of the
// block is shaped first, many of them in lock-step, two to a register, and the accumulators of
// both channels run afterwards as the two lanes of one register. Each shaping is a long chain of
// dependent multiply-adds; run one after the other, or only a few side by side, they leave the
// processor waiting on each result. The arithmetic is the scalar path's, operation for operation,
// so the output is bit-identical to processDriveStage().

#include <juce_core/juce_core.h>
#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

struct Waveshaper
{
    static constexpr int maxChannels = 2;
    static constexpr int maxFrames = 4;  // sub-samples per input sample at the highest oversampling

    double sampleRate = 44100.0;
    int numChannels = 2;
    double stages = 0.0;
    double blend = 0.0;
    double driveHistory[3][maxChannels] {}; // [tap (newest first)][channel]
    double driveAccumulatorA[maxChannels] {};
    double driveAccumulatorB[maxChannels] {};
    double driveCarry[maxChannels] {};

    //==============================================================================
    /** Preparation. */
    void prepare (double oversampledRate) noexcept
    {
        sampleRate = oversampledRate;
        numChannels = 2;
        reset();
    }

    /** stages = 6.75 × drive (drive clamped to [0, 1]); blend = stages reduced by 1 while above 1. */
    void setDrive (double drive) noexcept
    {
        const auto shaping = shapingFor (drive);
        stages = shaping.stages;
        blend = shaping.blend;
    }

    /** The shaping function, in place. */
    inline void process (double& x) const noexcept
    {
        constexpr double halfPi = 1.57079633; // kept as written, not π/2 to full precision: presets were voiced with it

        double b = x;
        if (stages > 1.0)
            for (double counter = stages; counter > 1.0; counter -= 1.0)
                b = shape (b);

        const double angle = std::min (std::abs (b) * halfPi, halfPi);
        const double c = stages > 0.0 ? sineOfQuarterTurn (angle) : 1.0 - std::cos (angle);
        x = b > 0.0 ? (1.0 - blend) * b + blend * c
                    : (1.0 - blend) * b - blend * c;
    }

    void reset() noexcept
    {
        for (int c = 0; c < maxChannels; ++c)
        {
            for (auto& tap : driveHistory)
                tap[c] = 0.0;
            driveAccumulatorA[c] = 0.0;
            driveAccumulatorB[c] = 0.0;
            driveCarry[c] = 0.0;
        }
    }

    /** The engine's drive stage, one sample of one channel, in double precision:
        the shaping function evaluated on a half-sample interpolated input and on the input, with
        the two shaping errors passed through leaky accumulators, then blended with `drive`.
        Call setDrive(drive) first. At drive ≤ 0 it returns x and leaves the state alone, as the
        engine skips the stage there. */
    inline float processDriveStage (int channel, float x, float drive) noexcept
    {
        if (! (drive > 0.0f))
            return x;

        const double x0 = x;
        double& h1 = driveHistory[0][channel];
        double& h2 = driveHistory[1][channel];
        double& h3 = driveHistory[2][channel];
        double& A = driveAccumulatorA[channel];
        double& B = driveAccumulatorB[channel];

        const double s = 0.5 * (x0 + h1 + 0.041421356237309505 * (h3 - h2));
        h3 = h2;
        h2 = h1;
        h1 = x0;

        double w1 = s;
        process (w1);
        const double e1 = w1 - s;
        A = kLeak * A - e1;
        B = kLeak * B + e1;
        const double o1 = kLeak * B;

        double w2 = x0;
        process (w2);
        const double e2 = w2 - x0;
        A = kLeak * A + e2;
        B = kLeak * B - e2;
        const double o2 = kLeak * A;

        const double y = x0 + (o1 + o2 + driveCarry[channel]) / 1.187;
        driveCarry[channel] = 0.5 * o2;

        return x + ((float) y - x) * drive;
    }

    /** The drive stage on `numFrames` (1 to maxFrames) consecutive samples of each of `channelCount`
        channels, in place, from `start`: exactly processDriveStage() applied to each channel's
        samples in turn. */
    void processDriveStageFrames (float* const* channels, int channelCount, int start, int numFrames, float drive) noexcept
    {
        jassert (numFrames >= 1 && numFrames <= maxFrames && channelCount >= 1 && channelCount <= maxChannels);
        float* shifted[maxChannels] {};
        for (int c = 0; c < channelCount; ++c)
            shifted[c] = channels[c] + start;
        processDriveStageBlock (shifted, channelCount, 1, numFrames, &drive);
    }

    /** The drive stage on a block of `numSamples` input samples of `channelCount` channels, in place,
        each input sample being `framesPerSample` (1 to maxFrames) consecutive sub-samples, with
        drives[i] the drive of input sample i: exactly setDrive (drives[i]) and processDriveStage()
        on each of its sub-samples, channel after channel, input sample after input sample. */
    void processDriveStageBlock (float* const* channels, int channelCount, int numSamples, int framesPerSample,
                                 const float* drives) noexcept
    {
        jassert (framesPerSample >= 1 && framesPerSample <= maxFrames && channelCount >= 1 && channelCount <= maxChannels);
        // The block goes in slices small enough for the scratch to stay in the first-level cache.
        const auto sliceSamples = sliceValues / (2 * framesPerSample * channelCount);
        for (int first = 0; first < numSamples; first += sliceSamples)
            processSlice (channels, channelCount, first, std::min (sliceSamples, numSamples - first), framesPerSample, drives);
    }

private:
    using Pair = xsimd::make_sized_batch_t<double, 2>;
    static_assert (! std::is_void_v<Pair>, "the drive stage's vector path needs two doubles to a register");

    static constexpr double kLeak = 0.915965594177219;
    static constexpr int sliceValues = 1024;

    struct Shaping
    {
        double stages, blend;
        int fullStages; // the shaping's whole stages before the blended last one
    };

    static Shaping shapingFor (double drive) noexcept
    {
        Shaping shaping { 6.75 * std::clamp (drive, 0.0, 1.0), 0.0, 0 };
        shaping.blend = shaping.stages;
        while (shaping.blend > 1.0)
        {
            shaping.blend -= 1.0;
            ++shaping.fullStages;
        }
        return shaping;
    }

    // The scratch of one slice: per input sample k its shaping (fullStages < 0 where the drive is
    // off), and its values to shape at k · valuesPerSample, laid out [sub-sample][s, x0][channel]
    // so that the accumulators find both channels' values side by side.
    alignas (16) double sliceInput[sliceValues] {};
    alignas (16) double sliceShaped[sliceValues] {};
    int sliceFullStages[sliceValues / 2] {};
    double sliceBlend[sliceValues / 2] {};

    void processSlice (float* const* channels, int channelCount, int first, int count, int framesPerSample,
                       const float* drives) noexcept
    {
        const auto valuesPerSample = 2 * framesPerSample * channelCount;
        jassert (juce::isPowerOfTwo (valuesPerSample));
        const auto sampleShift = juce::findHighestSetBit ((juce::uint32) valuesPerSample); // value index >> shift = input sample
        if (! gatherShapings (first, count, drives))
            return;
        if (channelCount == 2)
            gatherInput<Pair> (channels, first, count, framesPerSample);
        else
            gatherInput<double> (channels, first, count, framesPerSample);

        // Runs of input samples with the same number of whole stages are shaped in one lock-step.
        for (int k = 0; k < count;)
        {
            const auto fullStages = sliceFullStages[k];
            auto end = k + 1;
            while (end < count && sliceFullStages[end] == fullStages)
                ++end;
            if (fullStages >= 0)
                shapeRun (k * valuesPerSample, end * valuesPerSample, fullStages, sampleShift);
            k = end;
        }

        if (channelCount == 2)
            accumulate<Pair> (channels, first, count, framesPerSample, drives);
        else
            accumulate<double> (channels, first, count, framesPerSample, drives);
    }

    /** Per input sample: its shaping, or -1 whole stages where the drive is off (the engine skips
        the stage there: its state stays as it is). False where the drive is off throughout. */
    bool gatherShapings (int first, int count, const float* drives) noexcept
    {
        auto driven = false;
        auto previousDrive = -1.0f;
        Shaping shaping {};
        for (int k = 0; k < count; ++k)
        {
            const auto drive = drives[first + k];
            if (! (drive > 0.0f))
            {
                sliceFullStages[k] = -1;
                continue;
            }
            if (! juce::exactlyEqual (drive, previousDrive))
            {
                shaping = shapingFor (drive);
                previousDrive = drive;
            }
            sliceFullStages[k] = shaping.fullStages;
            sliceBlend[k] = shaping.blend;
            driven = true;
        }
        return driven;
    }

    /** The two values to shape of each driven sub-sample, the half-sample interpolation s and x0,
        for one channel as a double or both as the two lanes of a Pair. */
    template <typename Value>
    void gatherInput (float* const* channels, int first, int count, int framesPerSample) noexcept
    {
        constexpr int channelCount = lanesOf<Value>;
        auto h1 = load<Value> (driveHistory[0]);
        auto h2 = load<Value> (driveHistory[1]);
        auto h3 = load<Value> (driveHistory[2]);

        for (int k = 0; k < count; ++k)
        {
            if (sliceFullStages[k] < 0)
                continue;
            for (int j = 0; j < framesPerSample; ++j)
            {
                const auto at = (first + k) * framesPerSample + j;
                double samples[(size_t) channelCount];
                for (int c = 0; c < channelCount; ++c)
                    samples[c] = channels[c][at];
                const auto x0 = load<Value> (samples);

                const auto n = (k * framesPerSample + j) * 2 * channelCount;
                store (Value (0.5) * (x0 + h1 + Value (0.041421356237309505) * (h3 - h2)), sliceInput + n);
                store (x0, sliceInput + n + channelCount);
                h3 = h2;
                h2 = h1;
                h1 = x0;
            }
        }

        store (h1, driveHistory[0]);
        store (h2, driveHistory[1]);
        store (h3, driveHistory[2]);
    }

    /** process() on the values [begin, end) of the slice, all with `fullStages` whole stages. */
    void shapeRun (int begin, int end, int fullStages, int sampleShift) noexcept
    {
        // Eight registers side by side keep the multiply and add units busy; the rest of the run
        // in four, two and one.
        constexpr auto width = (int) Pair::size;
        auto n = begin;
        for (; n + 8 * width <= end; n += 8 * width)
            shapeVectors<8> (n, fullStages, sampleShift);
        for (const auto vectors : { 4, 2, 1 })
            if (n + vectors * width <= end)
            {
                if (vectors == 4)      shapeVectors<4> (n, fullStages, sampleShift);
                else if (vectors == 2) shapeVectors<2> (n, fullStages, sampleShift);
                else                   shapeVectors<1> (n, fullStages, sampleShift);
                n += vectors * width;
            }
        jassert (n == end);
    }

    template <int numVectors>
    void shapeVectors (int n, int fullStages, int sampleShift) noexcept
    {
        constexpr auto width = (int) Pair::size;
        const auto* input = sliceInput + n;
        Pair v[(size_t) numVectors];
        for (int i = 0; i < numVectors; ++i)
            v[i] = Pair::load_aligned (input + i * width);

        // A register's two values belong to one input sample (it has an even count of values).
        const auto blendAt = [&] (int i) { return sliceBlend[(n + i * width) >> sampleShift]; };

        if (fullStages == 0)
        {
            // The last stage alone, blended in; the drive stage always has stages > 0, so the sine form.
            for (int i = 0; i < numVectors; ++i)
            {
                const auto c = sineOfQuarterTurn (xsimd::min (xsimd::abs (v[i]) * Pair (halfPiAsWritten), Pair (halfPiAsWritten)));
                const auto blended = withSignOf (v[i], c * Pair (blendAt (i)));
                (Pair (1.0 - blendAt (i)) * v[i] + blended).store_aligned (sliceShaped + n + i * width);
            }
            return;
        }

        // A whole stage keeps the sign of its input (v ≤ 0, zeros of both signs included, gives −0
        // or less), and so does the blended last one: the stages run on the magnitude and the sign
        // is put back once. A stage's output is at most 1 (the series never exceeds 1 on the
        // quarter turn), so past the first stage the angle needs no limit.
        for (auto& x : v)
            x = sineOfQuarterTurn (xsimd::min (xsimd::abs (x) * Pair (halfPiAsWritten), Pair (halfPiAsWritten)));
        for (int stage = 1; stage < fullStages; ++stage)
            for (auto& x : v)
                x = sineOfQuarterTurn (x * Pair (halfPiAsWritten));

        for (int i = 0; i < numVectors; ++i)
        {
            const auto c = sineOfQuarterTurn (v[i] * Pair (halfPiAsWritten));
            const auto magnitude = Pair (1.0 - blendAt (i)) * v[i] + c * Pair (blendAt (i));
            withSignOf (Pair::load_aligned (input + i * width), magnitude).store_aligned (sliceShaped + n + i * width);
        }
    }

    /** The accumulators over the shaped slice, in order, and the output: one channel as a double,
        or both as the two lanes of a Pair. */
    template <typename Value>
    void accumulate (float* const* channels, int first, int count, int framesPerSample, const float* drives) noexcept
    {
        constexpr int channelCount = lanesOf<Value>;
        auto A = load<Value> (driveAccumulatorA);
        auto B = load<Value> (driveAccumulatorB);
        auto carry = load<Value> (driveCarry);
        const Value leak (kLeak);

        for (int k = 0; k < count; ++k)
        {
            if (sliceFullStages[k] < 0)
                continue;
            const auto drive = drives[first + k];
            for (int j = 0; j < framesPerSample; ++j)
            {
                const auto n = (k * framesPerSample + j) * 2 * channelCount;
                const auto s = load<Value> (sliceInput + n);
                const auto e1 = load<Value> (sliceShaped + n) - s;
                A = leak * A - e1;
                B = leak * B + e1;
                const auto o1 = leak * B;

                const auto x0 = load<Value> (sliceInput + n + channelCount);
                const auto e2 = load<Value> (sliceShaped + n + channelCount) - x0;
                A = leak * A + e2;
                B = leak * B - e2;
                const auto o2 = leak * A;

                double y[(size_t) channelCount];
                store (x0 + (o1 + o2 + carry) / Value (1.187), y);
                carry = Value (0.5) * o2;

                for (int c = 0; c < channelCount; ++c)
                {
                    float& x = channels[c][(first + k) * framesPerSample + j];
                    x = x + ((float) y[c] - x) * drive;
                }
            }
        }

        store (A, driveAccumulatorA);
        store (B, driveAccumulatorB);
        store (carry, driveCarry);
    }

    template <typename Value>
    static constexpr int lanesOf = std::is_same_v<Value, double> ? 1 : 2;

    template <typename Value>
    static Value load (const double* p) noexcept
    {
        if constexpr (std::is_same_v<Value, double>)
            return *p;
        else
            return Value::load_unaligned (p);
    }

    static void store (double v, double* p) noexcept { *p = v; }
    static void store (Pair v, double* p) noexcept { v.store_unaligned (p); }

    static constexpr double halfPiAsWritten = 1.57079633;

    /** x where v > 0, else −x (as the scalar code's two branches). */
    static inline Pair withSignOf (Pair v, Pair x) noexcept
    {
        return x ^ (xsimd::bitwise_cast (v <= Pair (0.0)) & Pair (-0.0));
    }

    static inline double shape (double v) noexcept
    {
        const double s = sineOfQuarterTurn (std::min (std::abs (v) * 1.57079633, 1.57079633));
        return v > 0.0 ? s : -s;
    }
};
