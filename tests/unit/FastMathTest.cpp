/*
 * Checks the fast math helpers against the standard library. fastTanh is tested for worst absolute
 * error over a dense sweep and for its behaviour at extreme inputs. tangentBelowQuarterTurn is
 * tested for relative error up to 0.49π. The four-lane fastTanhLanes must reproduce the scalar
 * fastTanh bit for bit, including at special values.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

TEST (FastMath, TanhStaysWithinAFewUnitsOfTheLibrary)
{
    double worst = 0.0;
    // Covers -20 to 20 in steps of 1e-5, which is 4,000,001 points, with each error measured
    // against double-precision tanh.
    for (int i = -2000000; i <= 2000000; ++i)
    {
        const auto x = (float) i * 1.0e-5f;
        worst = std::max (worst, std::abs ((double) fastTanh (x) - std::tanh ((double) x)));
    }
    EXPECT_LT (worst, 4.0e-7);
    // Inputs far past the clamp give exactly the value at 8, so the output saturates instead of
    // growing.
    EXPECT_EQ (fastTanh (1.0e6f), fastTanh (8.0f));
    EXPECT_LE (std::abs (fastTanh (-1.0e6f)), 1.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
}

TEST (FastMath, TangentMatchesTheLibraryUpToTheHighestCutoff)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        // Samples angles from 0 to 0.49π. The error is divided by tan(a) once tan(a) exceeds 1, so
        // it is relative near the pole and absolute below it.
        const auto a = 0.49 * 3.141592653589793 * i / 100000.0;
        worst = std::max (worst, std::abs (tangentBelowQuarterTurn (a) - std::tan (a)) / std::max (1.0, std::tan (a)));
    }
    EXPECT_LT (worst, 1.0e-14);
}

TEST (FastMath, TanhOfLanesGivesTheScalarBitsLaneByLane)
{
    // Across the whole range, and where the scalar form chooses: the linear stretch's edge, the
    // clamp, signed zeros, denormals, infinities and NaN.
    std::vector<float> inputs { 0.0f, -0.0f, 0.0004f, -0.0004f, std::nextafter (0.0004f, 0.0f), std::nextafter (0.0004f, 1.0f),
                                7.90531110763549805f, -7.90531110763549805f, 8.0f, -1.0e30f, 1.0e-40f, -1.0e-42f,
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    for (int i = -100000; i <= 100000; ++i)
        inputs.push_back ((float) i * 1.0e-4f + 1.0e-9f);
    // Pads with 0.5 to a whole number of four-lane batches.
    while (inputs.size() % 4 != 0)
        inputs.push_back (0.5f);

    using Vector = xsimd::make_sized_batch_t<float, 4>;
    int mismatches = 0;
    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        alignas (16) float lanes[4];
        fastTanhLanes (Vector::load_unaligned (inputs.data() + i)).store_aligned (lanes);
        for (size_t n = 0; n < 4; ++n)
        {
            const float scalar = fastTanh (inputs[i + n]);
            // memcmp compares bits, so NaN and signed zeros must match exactly.
            mismatches += std::memcmp (&scalar, &lanes[n], sizeof scalar) != 0;
        }
    }
    EXPECT_EQ (mismatches, 0);
}
