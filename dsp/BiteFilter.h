#pragma once

// Filters and drive — the Bite model.
//
// A saturating state-variable filter in double precision (tanh on the band-pass node, input held to
// [−1, 1]), a DC blocker, then a 15.5 kHz low-pass biquad pair with a soft clipper between its
// halves. One instance serves both channels; g and k are per channel and set by the owner
// (setBiteModelParameters in FilterModels.h). A change of type cross-fades per channel.

#include <algorithm>
#include <cmath>

struct BiteFilter
{
    static constexpr int lowCut = 0;   // high-pass output
    static constexpr int bandPass = 1;
    static constexpr int highCut = 2;  // low-pass output
    static constexpr int maxChannels = 2;

    struct BiquadState
    {
        double z1 = 0.0;
        double z2 = 0.0;
    };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int mode = highCut;
    int previousMode = highCut;
    int crossfadeLength = 1;
    int crossfadeRemaining[maxChannels] {};
    double dcCoefficient = 0.0;
    double g[maxChannels] {};
    double k[maxChannels] {};
    double s1[maxChannels] {};
    double s2[maxChannels] {};
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    BiquadState biquadState1[maxChannels] {};
    BiquadState biquadState2[maxChannels] {};
    double dcState[maxChannels] {};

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
            biquadState1[c] = {};
            biquadState2[c] = {};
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

        double c = biquad (biquadState1[channel], y);
        c = std::clamp (c, -1.0, 1.0);
        const double c2 = c * c;
        c = c - 0.1768 * c2 * c2 * c;

        return (float) biquad (biquadState2[channel], c);
    }

private:
    static inline double select (int m, double hp, double bp, double lp) noexcept
    {
        return m == lowCut ? hp : (m == bandPass ? bp : lp);
    }

    inline double biquad (BiquadState& s, double x) const noexcept
    {
        const double o = b0 * x + s.z1;
        s.z1 = b1 * x - a1 * o + s.z2;
        s.z2 = b2 * x - a2 * o;
        return o;
    }
};
