#pragma once

#include "dsp/FastMath.h"

// Filters and drive — the Clean model.
//
// A nonlinear topology-preserving (trapezoidal) state-variable filter in single precision: one
// stage gives 12 dB per octave, two in series (stage A, stage B) 24 dB. Above q = 2 the damping path
// sees a partly saturated first state (up to 90 % tanh at q = 10). A change of mode cross-fades
// linearly from the old mode's output to the new one over `crossfadeLength` samples.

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
