#pragma once

#include "dsp/FastMath.h"

// Filters and drive — the drive stage's shaping function.
//
// Cascaded sinusoidal shaping in double precision: drive d gives 6.75·d stages; each whole stage
// maps v to sin(min(|v|·π/2, π/2)) with the sign of v, and the last, partial stage is blended in.
// The record also holds the per-channel state of the engine's drive stage, which
// processDriveStage() implements so that the stage can be driven and tested on its own.

#include <algorithm>
#include <cmath>

struct Waveshaper
{
    static constexpr int maxChannels = 2;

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

private:
    static inline double shape (double v) noexcept
    {
        const double s = sineOfQuarterTurn (std::min (std::abs (v) * 1.57079633, 1.57079633));
        return v > 0.0 ? s : -s;
    }
};
