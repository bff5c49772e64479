#pragma once

// Filters and drive — the Bite model.
//
// A saturating state-variable filter in double precision (tanh on the band-pass node, input held to
// [−1, 1]), a DC blocker, then a 15.5 kHz low-pass biquad pair with a soft clipper between its
// halves. One instance serves both channels; g and k are per channel and set by the owner
// (setBiteModelParameters in FilterModels.h). A change of type cross-fades per channel.
//
// The engine runs both channels at once (processStereo): the same arithmetic in a register of two
// doubles, except the band-pass node's tanh, which is xsimd's vector tanh (within a few units in
// the last place of the library's scalar one). processSample() is the one-channel form.

#include "dsp/FilterLanes.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

struct BiteFilter
{
    static constexpr int lowCut = 0;   // high-pass output
    static constexpr int bandPass = 1;
    static constexpr int highCut = 2;  // low-pass output
    static constexpr int maxChannels = 2;

    /** One biquad's two state variables for both channels, each a register's worth. */
    struct BiquadState
    {
        alignas (16) double z1[maxChannels] {};
        alignas (16) double z2[maxChannels] {};
    };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int mode = highCut;
    int previousMode = highCut;
    int crossfadeLength = 1;
    int crossfadeRemaining[maxChannels] {};
    double dcCoefficient = 0.0;
    alignas (16) double g[maxChannels] {};
    alignas (16) double k[maxChannels] {};
    alignas (16) double s1[maxChannels] {};
    alignas (16) double s2[maxChannels] {};
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    BiquadState biquadState1, biquadState2;
    alignas (16) double dcState[maxChannels] {};

    //==============================================================================
    /** The output low-pass corner: 15.5 kHz, held to 0.45 of the filter's rate. At rates below
        about 34 kHz the fixed corner would reach or pass the Nyquist frequency, where its tangent
        turns negative and the pair either blows up or locks up in silence. */
    static double lowpassCornerHz (double rate) noexcept
    {
        return std::min (15500.0, 0.45 * rate);
    }

    /** Preparation: rate, DC blocker, the output low-pass biquad (quality 0.935), a 3 ms
        type fade, cleared state and the type of "filterType" (0..2) without a fade. */
    void prepare (double oversampledRate, int filterType) noexcept
    {
        sampleRate = oversampledRate;
        numChannels = 2;
        dcCoefficient = 0.00069 / (oversampledRate / 44100.0);

        const double K = std::tan (3.141592653589793 * lowpassCornerHz (oversampledRate) / oversampledRate);
        const double Kq = K / 0.935;
        const double n = 1.0 / (1.0 + Kq + K * K);
        b0 = K * K * n;
        b1 = 2.0 * b0;
        b2 = b0;
        a1 = 2.0 * (K * K - 1.0) * n;
        a2 = (1.0 - Kq + K * K) * n;

        crossfadeLength = std::max (1, (int) (oversampledRate * 0.003));
        reset();
        setMode (std::clamp (filterType, 0, 2));
        reset();
    }

    /** Zeroes the filter, biquad and DC states and both fade counters. */
    void reset() noexcept
    {
        for (int c = 0; c < maxChannels; ++c)
        {
            s1[c] = s2[c] = 0.0;
            biquadState1.z1[c] = biquadState1.z2[c] = 0.0;
            biquadState2.z1[c] = biquadState2.z2[c] = 0.0;
            dcState[c] = 0.0;
            crossfadeRemaining[c] = 0;
        }
    }

    /** 0 low cut (high-pass), 1 band-pass, 2 high cut (low-pass). */
    void setMode (int newMode) noexcept
    {
        if (newMode != mode)
        {
            previousMode = mode;
            mode = newMode;
            for (auto& r : crossfadeRemaining)
                r = std::max (crossfadeLength, 0);
        }
    }

    inline float processSample (int channel, float input) noexcept
    {
        const double gc = g[channel];
        const double kc = k[channel];
        double& S1 = s1[channel];
        double& S2 = s2[channel];

        const double u = std::clamp ((double) input, -1.0, 1.0);
        const double hp = (u - (kc + gc) * S1 - S2) / (1.0 + gc * kc + gc * gc);
        const double gh = hp * gc;
        const double a = gh + S1;
        S1 = a + gh;
        const double bp = std::tanh (a);
        const double gb = gc * bp;
        const double lp = gb + S2;
        S2 = lp + gb;

        double y = select (mode, hp, bp, lp);

        if (crossfadeRemaining[channel] > 0)
        {
            const double t = (double) crossfadeRemaining[channel] / (double) crossfadeLength;
            const double yPrevious = select (previousMode, hp, bp, lp);
            --crossfadeRemaining[channel];
            y = y * (1.0 - t) + yPrevious * t;
        }

        double& dc = dcState[channel];
        dc = (1.0 - dcCoefficient) * dc + dcCoefficient * y;
        y -= dc;

        double c = biquad (biquadState1, channel, y);
        c = std::clamp (c, -1.0, 1.0);
        const double c2 = c * c;
        c = c - 0.1768 * c2 * c2 * c;

        return (float) biquad (biquadState2, channel, c);
    }

    /** processSample() on both channels at once, in place (a mono owner passes silence as the right
        channel and ignores it). */
    inline void processStereo (float& left, float& right) noexcept
    {
        filterlanes::split (processStereo (filterlanes::pairOf (left, right)), left, right);
    }

    /** processSample() on both channels at once: lane 0 left, lane 1 right. */
    inline filterlanes::Floats processStereo (filterlanes::Floats input) noexcept
    {
        const auto gc = Pair::load_aligned (g);
        const auto kc = Pair::load_aligned (k);
        auto S1 = Pair::load_aligned (s1);
        auto S2 = Pair::load_aligned (s2);

        const auto u = xsimd::min (xsimd::max (filterlanes::toDoubles (input), Pair (-1.0)), Pair (1.0));
        const auto hp = (u - (kc + gc) * S1 - S2) / (1.0 + gc * kc + gc * gc);
        const auto gh = hp * gc;
        const auto a = gh + S1;
        S1 = a + gh;
        const auto bp = saturate (a);
        const auto gb = gc * bp;
        const auto lp = gb + S2;
        S2 = lp + gb;
        S1.store_aligned (s1);
        S2.store_aligned (s2);

        auto y = select (mode, hp, bp, lp);

        if (crossfadeRemaining[0] > 0 || crossfadeRemaining[1] > 0)
        {
            // A channel with no fade left keeps its output: t = 0 there.
            alignas (16) double t[maxChannels];
            for (int c = 0; c < maxChannels; ++c)
            {
                t[c] = crossfadeRemaining[c] > 0 ? (double) crossfadeRemaining[c] / (double) crossfadeLength : 0.0;
                crossfadeRemaining[c] = std::max (0, crossfadeRemaining[c] - 1);
            }
            const auto tc = Pair::load_aligned (t);
            y = y * (1.0 - tc) + select (previousMode, hp, bp, lp) * tc;
        }

        auto dc = Pair::load_aligned (dcState);
        dc = (1.0 - dcCoefficient) * dc + dcCoefficient * y;
        dc.store_aligned (dcState);
        y -= dc;

        auto c = biquad (biquadState1, y);
        c = xsimd::min (xsimd::max (c, Pair (-1.0)), Pair (1.0));
        const auto c2 = c * c;
        c = c - 0.1768 * c2 * c2 * c;

        return filterlanes::toFloats (biquad (biquadState2, c));
    }

private:
    using Pair = xsimd::make_sized_batch_t<double, maxChannels>;

    /** tanh of both lanes: xsimd's where it is defined for the input, the library's otherwise.
        Beyond ±20 tanh is ±1 in double anyway; a NaN (a broken state that the engine's recovery
        catches) must pass through as the library passes it, which xsimd does not promise. */
    static inline Pair saturate (Pair a) noexcept
    {
        if (xsimd::all (xsimd::abs (a) <= Pair (20.0)))
            return xsimd::tanh (a);

        alignas (16) double v[maxChannels];
        a.store_aligned (v);
        for (auto& x : v)
            x = std::tanh (x);
        return Pair::load_aligned (v);
    }

    static inline Pair select (int m, Pair hp, Pair bp, Pair lp) noexcept
    {
        return m == lowCut ? hp : (m == bandPass ? bp : lp);
    }

    inline Pair biquad (BiquadState& s, Pair x) const noexcept
    {
        const auto o = b0 * x + Pair::load_aligned (s.z1);
        (b1 * x - a1 * o + Pair::load_aligned (s.z2)).store_aligned (s.z1);
        (b2 * x - a2 * o).store_aligned (s.z2);
        return o;
    }

    static inline double select (int m, double hp, double bp, double lp) noexcept
    {
        return m == lowCut ? hp : (m == bandPass ? bp : lp);
    }

    inline double biquad (BiquadState& s, int channel, double x) const noexcept
    {
        const double o = b0 * x + s.z1[channel];
        s.z1[channel] = b1 * x - a1 * o + s.z2[channel];
        s.z2[channel] = b2 * x - a2 * o;
        return o;
    }
};
