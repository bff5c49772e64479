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

// On x86-64 the lanes move in and out of registers with SSE2's own moves and conversions (per lane
// the same rounding as the scalar casts): going through memory would make the processor wait for
// two narrow stores to reach one wide load on every sample.
#if XSIMD_WITH_SSE2
inline Floats pairOf (float left, float right) noexcept
{
    return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
}

inline Doubles pairOf (double left, double right) noexcept
{
    return _mm_unpacklo_pd (_mm_set_sd (left), _mm_set_sd (right));
}

/** Lanes 0 and 1 out to two scalars. */
inline void split (Floats v, float& left, float& right) noexcept
{
    left = _mm_cvtss_f32 (v);
    right = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1));
}

inline Doubles toDoubles (Floats v) noexcept
{
    return _mm_cvtps_pd (v);
}

inline Floats toFloats (Doubles v) noexcept
{
    return _mm_cvtpd_ps (v);
}
#else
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
#endif

/** std::clamp per lane, NaN passing through as it does there. SSE2's min and max return their
    second operand when the comparison fails, so max (lo, min (hi, v)) is exactly that clamp in two
    instructions; elsewhere the comparisons are spelled out. */
template <typename Batch>
inline Batch clampLanes (Batch v, Batch lo, Batch hi) noexcept
{
#if XSIMD_WITH_SSE2
    return xsimd::max (lo, xsimd::min (hi, v));
#else
    return xsimd::select (v < lo, lo, xsimd::select (hi < v, hi, v));
#endif
}

/** std::min and std::max per lane (the first argument wins a tie or a NaN comparison). */
template <typename Batch>
inline Batch minLanes (Batch a, Batch b) noexcept
{
#if XSIMD_WITH_SSE2
    return xsimd::min (b, a);
#else
    return xsimd::select (b < a, b, a);
#endif
}

template <typename Batch>
inline Batch maxLanes (Batch a, Batch b) noexcept
{
#if XSIMD_WITH_SSE2
    return xsimd::max (b, a);
#else
    return xsimd::select (a < b, b, a);
#endif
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
