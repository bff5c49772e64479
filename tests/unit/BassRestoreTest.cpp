// The bass restore's stretches, held bit for bit to the loop they replaced (kept here): one sample
// at a time, the library-free fastTanh, over stretch lengths that are and are not whole registers,
// mixes from dry to wet and ramping, at two low-pass corners, with signals from quiet to loud.

#include "dsp/BassRestore.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct BassCase
{
    float coefficient;
    int stretch;
    float firstMix, lastMix;  // ramped across the signal
    float level;
};

class BassRestoreStretches : public ::testing::TestWithParam<BassCase> {};

TEST_P (BassRestoreStretches, GiveTheBitsOfOneSampleAtATime)
{
    const auto c = GetParam();
    constexpr int length = 3000;
    juce::AudioBuffer<float> signals (3, length);  // dry, processed, output so far
    testsignals::fillNoise (signals, c.level, 17);
    std::vector<float> mixes (length);
    for (int i = 0; i < length; ++i)
        mixes[(size_t) i] = c.firstMix + (c.lastMix - c.firstMix) * (float) i / (float) length;
    const auto* dry = signals.getReadPointer (0);
    const auto* wet = signals.getReadPointer (1);

    std::vector<float> ours (signals.getReadPointer (2), signals.getReadPointer (2) + length), theirs = ours;
    float dryLow = 0.01f, wetLow = -0.02f;
    for (int start = 0; start < length; start += c.stretch)
    {
        const int n = std::min (c.stretch, length - start);
        std::vector<float> restored ((size_t) n);
        BassRestore::lowDifference (dry + start, wet + start, restored.data(), n, c.coefficient, dryLow, wetLow);
        BassRestore::mix (ours.data() + start, dry + start, restored.data(), mixes.data() + start, n);
    }

    float refDryLow = 0.01f, refWetLow = -0.02f;
    for (int i = 0; i < length; ++i)
    {
        const auto d = dry[i], m = mixes[(size_t) i];
        refDryLow += (d - refDryLow) * c.coefficient;
        refWetLow += (wet[i] - refWetLow) * c.coefficient;
        theirs[(size_t) i] = (fastTanh (0.7f * (refDryLow - refWetLow)) + theirs[(size_t) i]) * m + d * (1.0f - m);
    }

    EXPECT_EQ (0, std::memcmp (ours.data(), theirs.data(), sizeof (float) * (size_t) length));
    EXPECT_EQ (dryLow, refDryLow);
    EXPECT_EQ (wetLow, refWetLow);
}

INSTANTIATE_TEST_SUITE_P (Cases, BassRestoreStretches,
                          ::testing::Values (BassCase { 0.0130f, 64, 1.0f, 1.0f, 1.0f },
                                             BassCase { 0.0130f, 61, 0.0f, 1.0f, 0.3f },
                                             BassCase { 0.0065f, 7, 0.5f, 0.5f, 4.0f },
                                             BassCase { 0.0065f, 1, 1.0f, 0.0f, 1.0e-3f },
                                             BassCase { 0.0130f, 333, 0.2f, 0.9f, 1.0f }));
} // namespace
