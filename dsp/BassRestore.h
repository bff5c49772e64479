#pragma once

// The dry/wet mix's bass restore, one channel a stretch at a time: the low end the filter took
// away comes back from the aligned dry signal, saturated. One-pole low-passes of the dry and the
// processed signal give the saturation's input, 0.7 times their difference; the mix then adds its
// tanh to the processed signal before the dry/wet crossfade. The low-passes run sample by sample,
// the saturation and the crossfade four samples at a time with the scalar operations per lane.

#include "dsp/FastMath.h"

#include <xsimd/xsimd.hpp>

struct BassRestore
{
    /** The saturation's input of `n` samples into `restored`, moving the two low-pass states on. */
    static void lowDifference (const float* dry, const float* wet, float* restored, int n, float coefficient,
                               float& dryLowState, float& wetLowState) noexcept
    {
        auto dryLow = dryLowState, wetLow = wetLowState;  // in registers, whatever `restored` may alias
        for (int i = 0; i < n; ++i)
        {
            dryLow += (dry[i] - dryLow) * coefficient;
            wetLow += (wet[i] - wetLow) * coefficient;
            restored[i] = 0.7f * (dryLow - wetLow);
        }
        dryLowState = dryLow;
        wetLowState = wetLow;
    }

    /** out = (tanh (restored) + out) · mix + dry · (1 − mix), per sample. */
    static void mix (float* out, const float* dry, const float* restored, const float* mixes, int n) noexcept
    {
        using Vector = xsimd::make_sized_batch_t<float, 4>;
        const int whole = n & ~3;
        for (int i = 0; i < whole; i += 4)
        {
            const auto m = Vector::load_unaligned (mixes + i), d = Vector::load_unaligned (dry + i);
            ((fastTanhLanes (Vector::load_unaligned (restored + i)) + Vector::load_unaligned (out + i)) * m + d * (1.0f - m))
                .store_unaligned (out + i);
        }
        for (int i = whole; i < n; ++i)
            out[i] = (fastTanh (restored[i]) + out[i]) * mixes[i] + dry[i] * (1.0f - mixes[i]);
    }
};
