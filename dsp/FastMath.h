#pragma once

#include <algorithm>
#include <cmath>

#include <xsimd/xsimd.hpp>

/** The rational part of fastTanh, for an argument already clamped to +-7.905: written once for a
    float and for a register of floats (an xsimd batch), so that the vector paths give, lane by
    lane, the bits of the scalar form. */
template <typename Value>
inline Value fastTanhRational (Value c) noexcept
{
    const Value x2 = c * c;
    Value p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    Value q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return c * p / q;
}

constexpr float fastTanhLinearBelow = 0.0004f;
constexpr float fastTanhClamp = 7.90531110763549805f;

/** tanh for single-precision audio paths that run on every sample: a rational fit within 4e-7 of
    the exact value over the whole line (a few units in the last place near +-1), at a fraction of
    the cost of the library call. */
inline float fastTanh (float x) noexcept
{
    if (std::abs (x) < fastTanhLinearBelow)
        return x;
    return fastTanhRational (std::clamp (x, -fastTanhClamp, fastTanhClamp));
}

/** fastTanh of every lane of an xsimd batch, with the scalar form's choices made per lane: the
    same bits as fastTanh lane by lane (NaN passes through as there). */
template <typename Batch>
inline Batch fastTanhLanes (Batch x) noexcept
{
    const Batch lo (-fastTanhClamp), hi (fastTanhClamp);
    const auto clamped = xsimd::select (x < lo, lo, xsimd::select (hi < x, hi, x));
    return xsimd::select (xsimd::abs (x) < Batch (fastTanhLinearBelow), x, fastTanhRational (clamped));
}

/** sin(a) for a in [0, pi/2], within 1e-15 of std::sin: an odd series that needs no range reduction
    over this quarter turn. The drive stage evaluates up to 14 of these per sample and channel at
    the oversampled rate, where the library call dominated the engine's cost. Written once for a
    double and for a register of doubles (juce::dsp::SIMDRegister), so that the drive stage's
    vector path does exactly the scalar arithmetic. */
template <typename Value>
inline Value sineOfQuarterTurn (Value a) noexcept
{
    const Value a2 = a * a;
    Value p = a2 * (-1.0 / 121645100408832000.0) + 1.0 / 355687428096000.0;
    p = p * a2 + -1.0 / 1307674368000.0;
    p = p * a2 + 1.0 / 6227020800.0;
    p = p * a2 + -1.0 / 39916800.0;
    p = p * a2 + 1.0 / 362880.0;
    p = p * a2 + -1.0 / 5040.0;
    p = p * a2 + 1.0 / 120.0;
    p = p * a2 + -1.0 / 6.0;
    p = p * a2 + 1.0;
    return a * p;
}

/** tan(a) for a in [0, pi/2), within a few parts in 1e15 of std::tan: a rational fit over the
    first eighth of a turn, and tan(a) = 1 / tan(pi/2 - a) above it. The filters recompute it for
    every sample while the noise moves their cutoff, where the library call cost a fifth of the
    engine. The fit over the eighth turn is written once for a double and for a register of doubles
    (the filters set both channels at once). */
template <typename Value>
inline Value tangentOfEighthTurn (Value x) noexcept
{
    const Value z = x * x;
    const Value p = (z * -1.30936939181383777646e4 + 1.15351664838587416140e6) * z - 1.79565251976484877988e7;
    const Value q = (((z + 1.36812963470692954678e4) * z - 1.32089234440210967447e6) * z
                     + 2.50083801823357915839e7) * z - 5.38695755929454629881e7;
    return x + x * z * p / q;
}

inline double tangentBelowQuarterTurn (double a) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962, halfPi = 1.5707963267948966;
    return a <= quarterPi ? tangentOfEighthTurn (a) : 1.0 / tangentOfEighthTurn (halfPi - a);
}
