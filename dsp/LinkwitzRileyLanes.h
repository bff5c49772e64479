#pragma once

// Linkwitz-Riley crossover sections for up to four signals at once (both channels, or two filters
// of both channels), one per lane of a register.
//
// The framework's LinkwitzRileyFilter costs a call per sample and channel, more than its twenty
// multiply-adds. Each lane here does that filter's float operations in its order (the same
// coefficients from the same formulas, its products and sums unchanged, no fused multiply-adds), so
// a lane gives the bits the framework's filter gives for that signal: a Linkwitz-Riley low-pass is
// two sections in series, its all-pass one section's all-pass output, and the framework's split
// into low and high the low-pass with the high part taken as the first section's all-pass minus
// the low part.

#include <xsimd/xsimd.hpp>

#include <array>
#include <cmath>

struct LinkwitzRileyLanes
{
    using Vector = xsimd::make_sized_batch_t<float, 4>;
    static constexpr int numLanes = (int) Vector::size;

    /** The outputs of one second-order section: high-pass, band-pass and low-pass. */
    struct Taps
    {
        Vector high, band, low;
    };

    /** The framework's resonance term, sqrt(2) in single precision. */
    static inline const float r2 = (float) std::sqrt (2.0);

    Vector g = Vector (0.0f), k = Vector (0.0f), h = Vector (0.0f);  // k = r2 + g, as the framework sums it on every sample
    Vector s1 = Vector (0.0f), s2 = Vector (0.0f);

    /** Cutoff of each lane (Hz), by the framework's formulas. */
    void setCutoffs (const std::array<float, numLanes>& cutoffHz, double sampleRate) noexcept
    {
        alignas (16) float gs[numLanes], ks[numLanes], hs[numLanes];
        for (int n = 0; n < numLanes; ++n)
        {
            gs[n] = (float) std::tan (3.14159265358979323846 * cutoffHz[(size_t) n] / sampleRate);
            ks[n] = r2 + gs[n];
            hs[n] = (float) (1.0 / (1.0 + r2 * gs[n] + gs[n] * gs[n]));
        }
        g = Vector::load_aligned (gs);
        k = Vector::load_aligned (ks);
        h = Vector::load_aligned (hs);
    }

    void reset() noexcept
    {
        s1 = s2 = Vector (0.0f);
    }

    /** One sample of every lane through the section. */
    Taps process (Vector x) noexcept
    {
        const auto yH = (x - k * s1 - s2) * h;
        const auto gH = g * yH;
        const auto yB = gH + s1;
        s1 = gH + yB;
        const auto gB = g * yB;
        const auto yL = gB + s2;
        s2 = gB + yL;
        return { yH, yB, yL };
    }

    /** The section's all-pass output. */
    static Vector allpass (const Taps& t) noexcept
    {
        return t.low - r2 * t.band + t.high;
    }
};
