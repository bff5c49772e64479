#include "dsp/FastMath.h"

#include <gtest/gtest.h>

TEST (FastMath, TanhStaysWithinAFewUnitsOfTheLibrary)
{
    double worst = 0.0;
    for (int i = -2000000; i <= 2000000; ++i)
    {
        const auto x = (float) i * 1.0e-5f;
        worst = std::max (worst, std::abs ((double) fastTanh (x) - std::tanh ((double) x)));
    }
    EXPECT_LT (worst, 4.0e-7);
    EXPECT_EQ (fastTanh (1.0e6f), fastTanh (8.0f));
    EXPECT_LE (std::abs (fastTanh (-1.0e6f)), 1.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
}

TEST (FastMath, TangentMatchesTheLibraryUpToTheHighestCutoff)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const auto a = 0.49 * 3.141592653589793 * i / 100000.0;
        worst = std::max (worst, std::abs (tangentBelowQuarterTurn (a) - std::tan (a)) / std::max (1.0, std::tan (a)));
    }
    EXPECT_LT (worst, 1.0e-14);
}
