// The two-channel forms of the filter section against the one-channel code they stand in for: the
// same results bit for bit (the library's tanh on both sides), over a table of rates, resonances,
// modes and cutoffs that walk across both branches of the tangent and the saturated damping path.
#include "dsp/FilterModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cstring>
#include <vector>
#include <random>

namespace
{
// Compares the bytes, not the values: +0 and -0 count as different and a NaN matches a NaN with
// the same bits, so every check below demands identical bit patterns, not mere equality under ==.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** Cutoffs that sweep from 5 Hz to past the highest one a filter takes, differently per channel,
    and hold still now and then (the coefficients then stay as they are). Computed once, so that
    every caller sees the same values. */
float sweptCutoff (int i, int channel)
{
    // A function-local static is built once, on the first call, so every test reads one shared
    // 6000-by-2 table.
    static const auto table = []
    {
        std::vector<std::array<float, 2>> t (6000);
        for (size_t n = 0; n < t.size(); ++n)
            for (size_t c = 0; c < 2; ++c)
            {
                // The channels advance at different rates, 0.0013 and 0.0021 radians per index, so
                // left and right never carry the same cutoff sweep.
                const auto phase = (double) n * (c == 0 ? 0.0013 : 0.0021);
                // In every fourth block of 50 indices (n from 150 to 199, 350 to 399, ...) the
                // cutoff holds at 1000 Hz. Elsewhere 5·2^(15.5·u), with u from 0 to 1, runs from 5
                // Hz up to about 231,700 Hz.
                t[n][c] = (n / 50) % 4 == 3 ? 1000.0f
                                            : (float) (5.0 * std::pow (2.0, 15.5 * (0.5 + 0.5 * std::sin (phase))));
            }
        return t;
    }();
    // The index wraps modulo 6000, so any non-negative i is accepted; channel must be 0 or 1.
    return table[(size_t) i % table.size()][(size_t) channel];
}

// One row of the parameter table: the sample rate, the base resonance and the filter mode shared
// by both channels.
struct CleanCase
{
    double rate;
    float q;
    int mode;
};

class CleanPair : public ::testing::TestWithParam<CleanCase>
{
};
} // namespace

TEST_P (CleanPair, MatchesTwoMultimodeFiltersBitForBit)
{
    const auto [rate, q, mode] = GetParam();
    MultimodeFilter left, right;
    left.prepare (rate);
    right.prepare (rate);
    left.setMode (mode);
    right.setMode (mode);
    // Both filters start from cleared state, so the pair loaded from them starts from the same
    // state as the filters it is compared with.
    left.clearState();
    right.clearState();

    MultimodeFilterPair pair;
    // The pair copies its starting state from the two filters, so this load must come after they
    // are prepared, given a mode and cleared.
    pair.load (left, right);

    // The fixed seed makes every run draw the same inputs, so a mismatch at a given sample can be
    // reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> input (-3.0f, 3.0f);
    for (int i = 0; i < 6000; ++i)
    {
        const auto cl = sweptCutoff (i, 0), cr = sweptCutoff (i, 1);
        // q moves too, through the point where the damping path starts to saturate.
        const auto qi = i % 1000 < 500 ? q : q * 0.5f + 0.7f;
        // Each channel gets its own cutoff but the same qi. The pair then gets both cutoffs and
        // both resonances in a single call.
        filtermodels::setCleanModelParameters (left, left, cl, qi, false);
        filtermodels::setCleanModelParameters (right, right, cr, qi, false);
        pair.setParameters (filterlanes::pairOf (cl, cr), filterlanes::pairOf (qi, qi));

        // Left is drawn before right, and the same two values feed both the filters and the pair.
        const auto xl = input (random), xr = input (random);
        const auto yl = left.processSample (xl), yr = right.processSample (xr);
        float pl, pr;
        filterlanes::split (pair.processSample (filterlanes::pairOf (xl, xr)), pl, pr);
        // ASSERT stops at the first sample that differs and prints both outputs, so the report
        // points at where the paths first split.
        ASSERT_TRUE (sameBits (yl, pl) && sameBits (yr, pr)) << "sample " << i << ": " << yl << " " << pl << ", " << yr << " " << pr;
    }

    MultimodeFilter storedLeft, storedRight;
    // Writing the pair's state back into fresh filters checks that store returns the same state
    // and coefficients as the filters that ran alone.
    pair.store (storedLeft, storedRight);
    EXPECT_TRUE (sameBits (storedLeft.s1, left.s1) && sameBits (storedRight.s2, right.s2));
    EXPECT_TRUE (sameBits (storedLeft.g, left.g) && sameBits (storedRight.h, right.h));
}

INSTANTIATE_TEST_SUITE_P (
    RatesResonancesModes, CleanPair,
    ::testing::Values (CleanCase { 44100.0, 0.5f, MultimodeFilter::lowPass },
                       CleanCase { 48000.0, 0.707f, MultimodeFilter::lowPass },
                       CleanCase { 96000.0, 4.0f, MultimodeFilter::bandPass },
                       CleanCase { 192000.0, 10.0f, MultimodeFilter::highPass },
                       CleanCase { 88200.0, 2.5f, MultimodeFilter::lowPass },
                       CleanCase { 22050.0, 7.0f, MultimodeFilter::highPass }));

TEST (CleanPair, StageBFollowsStageAsCutoffAsItsOwnUpdateWould)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        MultimodeFilter a, b;
        a.prepare (rate);
        // Stage B is set up through the stage-B preparation, not prepare, as the engine does for
        // 24 dB.
        filtermodels::prepareCleanStageB (b, rate);
        MultimodeFilterPair pairA, pairB;
        // Each pair holds the same filter in both lanes, so lane and filter state match before the
        // loop.
        pairA.load (a, a);
        pairB.load (b, b);

        for (int i = 0; i < 3000; ++i)
        {
            const auto cutoff = sweptCutoff (i, 0);
            filtermodels::setCleanModelParameters (a, b, cutoff, 3.0f, true);
            pairA.setParameters (filterlanes::pairOf (cutoff, cutoff), filterlanes::pairOf (3.0f, 3.0f));
            // Stage B takes its cutoff from stage A's pair. The result must equal the one
            // setCleanModelParameters computes for b with resonance 3.
            pairB.setCutoffFrom (pairA);
            MultimodeFilter left, right;
            pairB.store (left, right);
            ASSERT_TRUE (sameBits (left.g, b.g) && sameBits (left.h, b.h) && sameBits (right.k, b.k)) << i;
        }
    }
}

TEST (FilterLanes, TangentPerLaneIsTheScalarOne)
{
    for (int i = 0; i <= 100000; ++i)
    {
        // a goes from 0 to 0.49π, just short of the quarter turn where tan diverges, and b mirrors
        // it. One register therefore holds a small and a large angle, over 100001 points.
        const auto a = 0.49 * 3.141592653589793 * i / 100000.0, b = 0.49 * 3.141592653589793 - a;
        // The 16-byte alignment is required by store_aligned for the two-double register.
        alignas (16) double t[2];
        filterlanes::tangentLanes (filterlanes::pairOf (a, b)).store_aligned (t);
        ASSERT_TRUE (sameBits (t[0], tangentBelowQuarterTurn (a)) && sameBits (t[1], tangentBelowQuarterTurn (b))) << a;
    }
}

TEST (FilterLanes, BiteParametersForBothChannelsAreTheOneChannelOnes)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
        for (const auto mode : { BiteFilter::lowCut, BiteFilter::bandPass, BiteFilter::highCut })
        {
            BiteFilter one, both;
            one.prepare (rate, mode);
            both.prepare (rate, mode);
            for (int i = 0; i < 3000; ++i)
            {
                // q cycles through 0.1, 0.2, ... 10.1 in 101 steps, because i % 101 runs from 0 to
                // 100.
                const auto q = 0.1f + (float) (i % 101) * 0.1f;
                filtermodels::setBiteModelParameters (one, 0, sweptCutoff (i, 0), q);
                filtermodels::setBiteModelParameters (one, 1, sweptCutoff (i, 1), q);
                filtermodels::setBiteModelParametersStereo (both, sweptCutoff (i, 0), sweptCutoff (i, 1), q);
                for (int c = 0; c < 2; ++c)
                    ASSERT_TRUE (sameBits (one.g[c], both.g[c]) && sameBits (one.k[c], both.k[c])) << i;
            }
        }
}

TEST (FilterLanes, SoftClipOnBothChannelsIsTheOneChannelOne)
{
    for (const auto amount : { 0.0f, 0.3f, 1.0f })
        for (const auto y : { 0.5f, -1.99f, 2.0f, 2.5f, -3.7f, 40.0f })
        {
            float l, r;
            // The right lane gets -0.5·y, so the two lanes differ in sign and size. For example, y
            // = 2.5 puts 2.5 and -1.25 side by side.
            filterlanes::split (applyResonanceSoftClip (amount, filterlanes::pairOf (y, -0.5f * y)), l, r);
            EXPECT_TRUE (sameBits (l, applyResonanceSoftClip (amount, y)));
            EXPECT_TRUE (sameBits (r, applyResonanceSoftClip (amount, -0.5f * y)));
        }
}

// With a NaN, std::min, std::max and std::clamp return a result that depends on argument order.
// The lane versions must reproduce those exact bits.
TEST (FilterLanes, ClampMinAndMaxAreTheStandardOnesEvenForNaN)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto v : { -2.0f, -1.0f, 0.5f, 1.0f, 3.0f, nan })
        for (const auto w : { -1.0f, 2.0f, nan })
        {
            float l, r;
            filterlanes::split (filterlanes::clampLanes (filterlanes::pairOf (v, w), filterlanes::Floats (-1.0f),
                                                         filterlanes::Floats (1.0f)), l, r);
            EXPECT_TRUE (sameBits (l, std::clamp (v, -1.0f, 1.0f)) && sameBits (r, std::clamp (w, -1.0f, 1.0f)));
            // Both lanes of each argument hold the same value, so checking only the left lane
            // covers the comparison.
            filterlanes::split (filterlanes::minLanes (filterlanes::pairOf (v, v), filterlanes::pairOf (w, w)), l, r);
            EXPECT_TRUE (sameBits (l, std::min (v, w)));
            filterlanes::split (filterlanes::maxLanes (filterlanes::pairOf (v, v), filterlanes::pairOf (w, w)), l, r);
            EXPECT_TRUE (sameBits (l, std::max (v, w)));
        }
}
