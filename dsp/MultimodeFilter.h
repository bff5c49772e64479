#pragma once

#include "dsp/FastMath.h"
#include "dsp/FilterLanes.h"

// Filters and drive — the Clean model.
//
// A nonlinear topology-preserving (trapezoidal) state-variable filter in single precision: one
// stage gives 12 dB per octave, two in series (stage A, stage B) 24 dB. Above q = 2 the damping path
// sees a partly saturated first state (up to 90 % tanh at q = 10). A change of mode cross-fades
// linearly from the old mode's output to the new one over `crossfadeLength` samples.
//
// MultimodeFilterPair runs a left and a right filter at once, both channels in one register.

#include <algorithm>
#include <cmath>

struct MultimodeFilter
{
    static constexpr int lowPass = 0;
    static constexpr int bandPass = 1;
    static constexpr int highPass = 2;

    double sampleRate = 44100.0;
    int mode = lowPass;
    int previousMode = lowPass;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    float cutoffHz = 1000.0f;
    float q = 0.707f;
    float g = 0.0f;
    float k = 1.414f;
    float h = 1.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float drive = 0.0f;

    //==============================================================================
    /** Preparation of one stage: rate, 3 ms mode fade, cleared state, coefficients.
        (Stage B additionally gets q = 0.707 once; see setCleanModelParameters in FilterModels.h.) */
    void prepare (double oversampledRate) noexcept
    {
        sampleRate = oversampledRate;
        crossfadeLength = std::max (1, (int) (oversampledRate * 0.003));
        clearState();
        updateCoefficients();
    }

    /** Silence: integrators and any running mode fade cleared; settings and coefficients kept. */
    void clearState() noexcept
    {
        s1 = s2 = 0.0f;
        crossfadeRemaining = 0;
    }

    void updateCoefficients() noexcept
    {
        const double fc = cutoffHz < 10.0f ? 10.0 : std::min ((double) cutoffHz, 0.49 * sampleRate);
        g = (float) tangentBelowQuarterTurn (fc * 3.141592653589793 / sampleRate);
        k = 1.0f / std::max (q, 0.05f);
        drive = std::clamp ((q - 2.0f) * 0.125f, 0.0f, 1.0f) * 0.9f;
        h = 1.0f / (1.0f + k * g + g * g);
    }

    /** Takes another filter's cutoff, q and the coefficients computed from them, leaving this
        filter's state and mode alone: when both channels are set alike, one tangent serves both. */
    void takeCoefficientsFrom (const MultimodeFilter& other) noexcept
    {
        cutoffHz = other.cutoffHz;
        q = other.q;
        g = other.g;
        k = other.k;
        h = other.h;
        drive = other.drive;
    }

    /** 0 low-pass, 1 band-pass, 2 high-pass. A new mode starts a cross-fade from the old one. */
    void setMode (int newMode) noexcept
    {
        if (newMode != mode)
        {
            previousMode = mode;
            mode = newMode;
            crossfadeRemaining = crossfadeLength;
        }
    }

    inline float processSample (float x) noexcept
    {
        float s = s1;
        if (drive > 0.0f)
            s = s1 + (std::tanh (s1) - s1) * drive;

        const float hp = (x - g * s1 - k * s - s2) * h;

        const float gh = hp * g;
        const float bp = gh + s1;
        s1 = std::clamp (bp + gh, -10000.0f, 10000.0f);

        const float gb = bp * g;
        const float lp = gb + s2;
        s2 = std::clamp (lp + gb, -10000.0f, 10000.0f);

        float y = select (mode, lp, bp, hp);

        if (crossfadeRemaining > 0)
        {
            const float t = (float) crossfadeRemaining / (float) crossfadeLength;
            const float yPrevious = select (previousMode, lp, bp, hp);
            --crossfadeRemaining;
            y = (1.0f - t) * y + t * yPrevious;
        }

        return y;
    }

private:
    static inline float select (int m, float lp, float bp, float hp) noexcept
    {
        return m == lowPass ? lp : (m == bandPass ? bp : hp);
    }
};

/** The left and the right channel's MultimodeFilter in lock-step, both channels in one register:
    per lane the arithmetic of updateCoefficients and processSample, so that the results are the
    same bit for bit. A running mode fade is left to processSample: the owner loads the pair once
    both filters have finished theirs, and both must be in the same mode. */
struct MultimodeFilterPair
{
    using Floats = filterlanes::Floats;

    double sampleRate = 44100.0;
    int mode = MultimodeFilter::lowPass;
    bool saturates = false;  // some lane's drive is above zero
    Floats cutoffHz, q, g, k, h, drive, s1, s2;

    void load (const MultimodeFilter& left, const MultimodeFilter& right) noexcept
    {
        using filterlanes::pairOf;
        sampleRate = left.sampleRate;
        mode = left.mode;
        cutoffHz = pairOf (left.cutoffHz, right.cutoffHz);
        q = pairOf (left.q, right.q);
        g = pairOf (left.g, right.g);
        k = pairOf (left.k, right.k);
        h = pairOf (left.h, right.h);
        drive = pairOf (left.drive, right.drive);
        s1 = pairOf (left.s1, right.s1);
        s2 = pairOf (left.s2, right.s2);
        saturates = xsimd::any (drive > 0.0f);
    }

    /** Settings, coefficients and state back into the two filters. */
    void store (MultimodeFilter& left, MultimodeFilter& right) const noexcept
    {
        using filterlanes::split;
        split (cutoffHz, left.cutoffHz, right.cutoffHz);
        split (q, left.q, right.q);
        split (g, left.g, right.g);
        split (k, left.k, right.k);
        split (h, left.h, right.h);
        split (drive, left.drive, right.drive);
        split (s1, left.s1, right.s1);
        split (s2, left.s2, right.s2);
    }

    /** Cutoff and q of both channels (idle lanes at zero, as pairOf leaves them); the coefficients
        follow only when one of them has changed. */
    void setParameters (Floats newCutoffHz, Floats newQ) noexcept
    {
        using namespace filterlanes;
        const bool sameQ = xsimd::all (newQ == q);
        if (sameQ && xsimd::all (newCutoffHz == cutoffHz))
            return;

        cutoffHz = newCutoffHz;
        const auto cutoff = toDoubles (newCutoffHz);
        const auto fc = xsimd::select (cutoff < Doubles (10.0), Doubles (10.0),
                                       minLanes (cutoff, Doubles (0.49 * sampleRate)));
        g = toFloats (tangentLanes (fc * 3.141592653589793 / sampleRate));

        // k and the drive follow q alone: a moving cutoff leaves them as they are.
        if (! sameQ)
        {
            q = newQ;
            k = 1.0f / maxLanes (newQ, Floats (0.05f));
            drive = clampLanes ((newQ - 2.0f) * 0.125f, Floats (0.0f), Floats (1.0f)) * 0.9f;
            saturates = xsimd::any (drive > 0.0f);
        }
        h = 1.0f / (1.0f + k * g + g * g);
    }

    /** The cutoff `other` has just been set to, keeping this pair's own q: the tangent depends on
        the cutoff and the rate alone, so the other pair's serves (stage B follows stage A). */
    void setCutoffFrom (const MultimodeFilterPair& other) noexcept
    {
        if (xsimd::all (other.cutoffHz == cutoffHz))
            return;

        cutoffHz = other.cutoffHz;
        g = other.g;
        h = 1.0f / (1.0f + k * g + g * g);
    }

    inline Floats processSample (Floats x) noexcept
    {
        auto s = s1;
        if (saturates)
            s = xsimd::select (drive > 0.0f, s1 + (tanhOfEachLane (s1) - s1) * drive, s1);

        const auto hp = (x - g * s1 - k * s - s2) * h;

        const auto gh = hp * g;
        const auto bp = gh + s1;
        s1 = filterlanes::clampLanes (bp + gh, Floats (-10000.0f), Floats (10000.0f));

        const auto gb = bp * g;
        const auto lp = gb + s2;
        s2 = filterlanes::clampLanes (lp + gb, Floats (-10000.0f), Floats (10000.0f));

        return mode == MultimodeFilter::lowPass ? lp : (mode == MultimodeFilter::bandPass ? bp : hp);
    }

private:
    /** The library's tanh on both channels: any other rounding of it grows, in the resonant
        presets that feed the filter back into itself, into an audible difference. */
    static Floats tanhOfEachLane (Floats v) noexcept
    {
        float left, right;
        filterlanes::split (v, left, right);
        return filterlanes::pairOf (std::tanh (left), std::tanh (right));
    }
};
