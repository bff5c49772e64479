#pragma once

// Filters — both channels in one register.
//
// The filter section runs left and right through the same per-sample recursions; held side by side
// in one register (lane 0 left, lane 1 right, any further lanes idle at zero) they cost one chain of
// instructions instead of two. Every helper here does per lane exactly what its scalar counterpart
// does (the same IEEE operations in the same order; the build allows no contraction into fused
// multiply-adds), so the two-lane forms of the filters give bit-identical results.

#include "dsp/FastMath.h"

#include <xsimd/xsimd.hpp>

namespace filterlanes
{

using Floats = xsimd::batch<float>;
using Doubles = xsimd::make_sized_batch_t<double, 2>;

inline Floats pairOf (float left, float right) noexcept
{
    alignas (Floats::arch_type::alignment()) float v[Floats::size] {};
    v[0] = left;
    v[1] = right;
    return Floats::load_aligned (v);
}

inline Doubles pairOf (double left, double right) noexcept
{
    alignas (16) const double v[2] { left, right };
    return Doubles::load_aligned (v);
}

/** Lanes 0 and 1 out to two scalars. */
inline void split (Floats v, float& left, float& right) noexcept
{
    alignas (Floats::arch_type::alignment()) float out[Floats::size];
    v.store_aligned (out);
    left = out[0];
    right = out[1];
}

inline Doubles toDoubles (Floats v) noexcept
{
    float left, right;
    split (v, left, right);
    return pairOf ((double) left, (double) right);
}

inline Floats toFloats (Doubles v) noexcept
{
    alignas (16) double d[2];
    v.store_aligned (d);
    return pairOf ((float) d[0], (float) d[1]);
}

/** std::clamp per lane, NaN passing through as it does there. */
template <typename Batch>
inline Batch clampLanes (Batch v, Batch lo, Batch hi) noexcept
{
    return xsimd::select (v < lo, lo, xsimd::select (hi < v, hi, v));
}

/** std::min and std::max per lane (the first argument wins a tie or a NaN comparison). */
template <typename Batch>
inline Batch minLanes (Batch a, Batch b) noexcept
{
    return xsimd::select (b < a, b, a);
}

template <typename Batch>
inline Batch maxLanes (Batch a, Batch b) noexcept
{
    return xsimd::select (a < b, b, a);
}

/** fastTanh per lane. */
inline Floats fastTanhLanes (Floats x) noexcept
{
    const auto held = fastTanhOfHeld (clampLanes (x, Floats (-fastTanhLimit), Floats (fastTanhLimit)));
    return xsimd::select (xsimd::abs (x) < Floats (0.0004f), x, held);
}

/** tangentBelowQuarterTurn per lane. */
inline Doubles tangentLanes (Doubles a) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962, halfPi = 1.5707963267948966;
    const auto below = a <= Doubles (quarterPi);
    if (xsimd::all (below))
        return tangentOfEighthTurn (a);
    return xsimd::select (below, tangentOfEighthTurn (a), 1.0 / tangentOfEighthTurn (halfPi - a));
}

} // namespace filterlanes
