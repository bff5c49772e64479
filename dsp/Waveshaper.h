#pragma once

#include "dsp/FastMath.h"

// Filters and drive — the drive stage's shaping function.
//
// Cascaded sinusoidal shaping in double precision: drive d gives 6.75·d stages; each whole stage
// maps v to sin(min(|v|·π/2, π/2)) with the sign of v, and the last, partial stage is blended in.
// The record also holds the per-channel state of the engine's drive stage, which
// processDriveStage() implements so that the stage can be driven and tested on its own.
//
// The engine runs the stage through processDriveStageFrames(): the shaping of one sample does not
// depend on the shaping of the previous one (only the cheap accumulators do), so the shaping of
// every frame and channel of an input sample runs in lock-step, two values to a register. Each
// shaping is a long chain of dependent multiply-adds; run one after the other, they leave the
// processor waiting on each result. The arithmetic is the scalar path's, operation for operation,
// so the output is bit-identical to processDriveStage().

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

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
        stages = 6.75 * std::clamp (drive, 0.0, 1.0);
        blend = stages;
        while (blend > 1.0)
            blend -= 1.0;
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

        constexpr double kLeak = 0.915965594177219;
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
        samples in turn, with all the shaping done in lock-step. Call setDrive(drive) first. */
    void processDriveStageFrames (float* const* channels, int channelCount, int start, int numFrames, float drive) noexcept
    {
        if (! (drive > 0.0f))
            return;

        jassert (numFrames >= 1 && numFrames <= maxFrames && channelCount >= 1 && channelCount <= maxChannels);

        // Per channel and frame, the two values to shape: the half-sample interpolation s, then x0.
        alignas (32) double values[2 * maxChannels * maxFrames];
        int n = 0;
        for (int c = 0; c < channelCount; ++c)
        {
            double& h1 = driveHistory[0][c];
            double& h2 = driveHistory[1][c];
            double& h3 = driveHistory[2][c];
            for (int j = 0; j < numFrames; ++j)
            {
                const double x0 = channels[c][start + j];
                values[n++] = 0.5 * (x0 + h1 + 0.041421356237309505 * (h3 - h2));
                values[n++] = x0;
                h3 = h2;
                h2 = h1;
                h1 = x0;
            }
        }

        alignas (32) double shaped[2 * maxChannels * maxFrames];
        processValues (values, shaped, n);

        constexpr double kLeak = 0.915965594177219;
        n = 0;
        for (int c = 0; c < channelCount; ++c)
        {
            double& A = driveAccumulatorA[c];
            double& B = driveAccumulatorB[c];
            for (int j = 0; j < numFrames; ++j, n += 2)
            {
                const double e1 = shaped[n] - values[n];
                A = kLeak * A - e1;
                B = kLeak * B + e1;
                const double o1 = kLeak * B;

                const double x0 = values[n + 1];
                const double e2 = shaped[n + 1] - x0;
                A = kLeak * A + e2;
                B = kLeak * B - e2;
                const double o2 = kLeak * A;

                const double y = x0 + (o1 + o2 + driveCarry[c]) / 1.187;
                driveCarry[c] = 0.5 * o2;

                float& x = channels[c][start + j];
                x = x + ((float) y - x) * drive;
            }
        }
    }

private:
    using Vector = juce::dsp::SIMDRegister<double>;

    /** process() on `count` (an even number, at most 2·maxChannels·maxFrames) independent values. */
    void processValues (const double* in, double* out, int count) const noexcept
    {
        static_assert (Vector::size() <= 4 && (2 * maxChannels * maxFrames) % Vector::size() == 0);
        const auto vectors = (count + (int) Vector::size() - 1) / (int) Vector::size();

        // A fixed register count per case keeps every chain in registers.
        if (vectors <= 1)      processVectors<1> (in, out);
        else if (vectors <= 2) processVectors<2> (in, out);
        else if (vectors <= 4) processVectors<4> (in, out);
        else                   processVectors<8> (in, out);
    }

    template <int numVectors>
    void processVectors (const double* in, double* out) const noexcept
    {
        constexpr auto width = Vector::size();
        Vector v[(size_t) numVectors];
        for (int i = 0; i < numVectors; ++i)
            v[i] = Vector::fromRawArray (in + i * (int) width);

        if (stages > 1.0)
            for (double counter = stages; counter > 1.0; counter -= 1.0)
                for (auto& x : v)
                    x = shape (x);

        // The last stage, blended in; the drive stage always has stages > 0, so the sine form.
        const auto keep = Vector::expand (1.0 - blend);
        for (int i = 0; i < numVectors; ++i)
        {
            const auto c = sineOfQuarterTurn (Vector::min (Vector::abs (v[i]) * halfPiAsWritten, Vector::expand (halfPiAsWritten)));
            const auto blended = withSignOf (v[i], c * blend);
            (keep * v[i] + blended).copyToRawArray (out + i * (int) width);
        }
    }

    static constexpr double halfPiAsWritten = 1.57079633;

    /** x where v > 0, else −x (as the scalar code's two branches). */
    static inline Vector withSignOf (Vector v, Vector x) noexcept
    {
        const auto negative = Vector::lessThanOrEqual (v, Vector::expand (0.0)) & Vector::vMaskType::expand (signBit);
        return x ^ negative;
    }

    static inline Vector shape (Vector v) noexcept
    {
        const auto angle = Vector::min (Vector::abs (v) * halfPiAsWritten, Vector::expand (halfPiAsWritten));
        return withSignOf (v, sineOfQuarterTurn (angle));
    }

    static constexpr juce::uint64 signBit = 0x8000000000000000ull;

    static inline double shape (double v) noexcept
    {
        const double s = sineOfQuarterTurn (std::min (std::abs (v) * 1.57079633, 1.57079633));
        return v > 0.0 ? s : -s;
    }
};
