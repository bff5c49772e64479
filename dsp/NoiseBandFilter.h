#pragma once

// The band that limits a noise: a high-pass into a low-pass, both state-variable filters
// (topology-preserving transform), for two channels.
//
// The four filters (high-pass left and right, low-pass left and right) are the four lanes of one
// SSE register. A block runs the two stages in lock-step one sample apart: while the high-pass
// lanes take sample i, the low-pass lanes take the high-pass output of sample i - 1. Each lane
// does the float operations of the framework's juce::dsp::StateVariableTPTFilter<float> in the same
// order (no fused multiply-adds: the build targets baseline x86-64), so the output matches that
// class, run per sample and channel, bit for bit.

#include <juce_core/juce_core.h>

#include <xsimd/xsimd.hpp>

#include <cmath>

class NoiseBandFilter
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void reset() noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
            s1[lane] = s2[lane] = 0.0f;
    }

    void setBand (float lowHz, float highHz) noexcept
    {
        cutoffHz[0] = cutoffHz[1] = lowHz;
        cutoffHz[2] = cutoffHz[3] = highHz;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }

    /** One sample of one channel (0 or 1) through both stages. */
    float processSample (int channel, float x) noexcept
    {
        x = step (channel, x).highpass;
        return step (lowpassLane + channel, x).lowpass;
    }

    /** A block of both channels, in place. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            pairs[2 * i] = left[i];
            pairs[2 * i + 1] = right[i];
        }
        runPairs (numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = pairs[2 * i];
            right[i] = pairs[2 * i + 1];
        }
    }

    /** The most samples one call of process() takes. */
    static constexpr int maxBlockSize = 64;

private:
    using Lanes = xsimd::make_sized_batch_t<float, 4>;
    using HalfLanes = xsimd::make_sized_batch_t<double, 2>;
    static constexpr int numLanes = 4, lowpassLane = 2;

    struct Outputs
    {
        float highpass, lowpass;
    };

    Outputs step (int lane, float x) noexcept
    {
        const auto yHP = h[lane] * (x - s1[lane] * gPlusR2[lane] - s2[lane]);
        const auto yBPg = yHP * g[lane];
        const auto yBP = yBPg + s1[lane];
        s1[lane] = yBPg + yBP;
        const auto yLPg = yBP * g[lane];
        const auto yLP = yLPg + s2[lane];
        s2[lane] = yLPg + yLP;
        return { yHP, yLP };
    }

    struct LaneState
    {
        Lanes s1, s2;
    };

    struct LaneOutputs
    {
        Lanes highpass, lowpass;  // of every lane; lanes 0-1 feed the low-pass, lanes 2-3 are the band
    };

    static LaneOutputs stepLanes (Lanes x, LaneState& s, Lanes g4, Lanes h4, Lanes gR4) noexcept
    {
        const auto yHP = h4 * (x - s.s1 * gR4 - s.s2);
        const auto yBPg = yHP * g4;
        const auto yBP = yBPg + s.s1;
        s.s1 = yBPg + yBP;
        const auto yLPg = yBP * g4;
        const auto yLP = yLPg + s.s2;
        s.s2 = yLPg + yLP;
        return { yHP, yLP };
    }

    static xsimd::batch_bool<float, Lanes::arch_type> lowpassLanes() noexcept
    {
        alignas (16) static constexpr float mask[numLanes] { 0.0f, 0.0f, 1.0f, 1.0f };
        return Lanes::load_aligned (mask) != Lanes (0.0f);
    }

    // [low two of a, low two of b] and [high two of a, high two of b]: one instruction each.
    static Lanes lowHalves (Lanes a, Lanes b) noexcept
    {
        return xsimd::bitwise_cast<Lanes> (xsimd::zip_lo (xsimd::bitwise_cast<HalfLanes> (a), xsimd::bitwise_cast<HalfLanes> (b)));
    }

    static Lanes highHalves (Lanes a, Lanes b) noexcept
    {
        return xsimd::bitwise_cast<Lanes> (xsimd::zip_hi (xsimd::bitwise_cast<HalfLanes> (a), xsimd::bitwise_cast<HalfLanes> (b)));
    }

    // `pairs` holds left and right interleaved. Step i feeds sample i to the high-pass lanes and
    // the high-pass output of sample i - 1 to the low-pass lanes, and writes the low-pass output of
    // sample i - 1 back over its pair; the first step leaves the low-pass lanes and the last the
    // high-pass lanes as they were.
    void runPairs (int numSamples) noexcept
    {
        const auto g4 = Lanes::load_aligned (g), h4 = Lanes::load_aligned (h), gR4 = Lanes::load_aligned (gPlusR2);
        LaneState s { Lanes::load_aligned (s1), Lanes::load_aligned (s2) };
        const auto lowpass = lowpassLanes();

        auto kept = s;
        auto y = stepLanes (lowHalves (Lanes::load_unaligned (pairs), Lanes (0.0f)), s, g4, h4, gR4);
        s = { xsimd::select (lowpass, kept.s1, s.s1), xsimd::select (lowpass, kept.s2, s.s2) };

        for (int i = 1; i < numSamples; ++i)
        {
            y = stepLanes (lowHalves (Lanes::load_unaligned (pairs + 2 * i), y.highpass), s, g4, h4, gR4);
            // Writes pair i - 1 and, past it, pair i, whose input is already taken.
            highHalves (y.lowpass, y.lowpass).store_unaligned (pairs + 2 * (i - 1));
        }

        kept = s;
        y = stepLanes (lowHalves (Lanes (0.0f), y.highpass), s, g4, h4, gR4);
        s = { xsimd::select (lowpass, s.s1, kept.s1), xsimd::select (lowpass, s.s2, kept.s2) };
        highHalves (y.lowpass, y.lowpass).store_unaligned (pairs + 2 * (numSamples - 1));

        s.s1.store_aligned (s1);
        s.s2.store_aligned (s2);
    }

    // The framework's coefficient formulas, with its float and double steps kept as they are.
    void update() noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            g[lane] = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz[lane] / sampleRate));
            const auto R2 = static_cast<float> (1.0 / resonance);
            h[lane] = static_cast<float> (1.0 / (1.0 + R2 * g[lane] + g[lane] * g[lane]));
            gPlusR2[lane] = g[lane] + R2;
        }
    }

    // Lanes: high-pass left, high-pass right, low-pass left, low-pass right.
    alignas (16) float g[numLanes] {}, h[numLanes] {}, gPlusR2[numLanes] {};
    alignas (16) float s1[numLanes] {}, s2[numLanes] {};
    alignas (16) float pairs[2 * maxBlockSize + 4] {};
    float cutoffHz[numLanes] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    double sampleRate = 44100.0;
};
