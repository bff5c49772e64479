#include "dsp/EnvelopeFollower.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int ms = 48; // samples per millisecond at 48 kHz

    struct Settings
    {
        int mode = EnvelopeFollower::follow;
        float attackMs = 5.0f, holdMs = 0.0f, releaseMs = 150.0f, thresholdDb = -24.0f, bpm = 120.0f;
    };

    /** Drives a freshly prepared follower with a whole signal at once and keeps its output. */
    std::vector<float> follow (const std::vector<float>& input, const Settings& s)
    {
        EnvelopeFollower follower;
        follower.mode = s.mode;
        follower.attackMs = s.attackMs;
        follower.holdMs = s.holdMs;
        follower.releaseMs = s.releaseMs;
        follower.thresholdDb = s.thresholdDb;
        follower.tempoBpm = s.bpm;
        follower.prepare (rate, (int) input.size());
        follower.process (input.data(), (int) input.size());
        return follower.output;
    }

    /** Alternating samples: a full-band signal the detector sees at its level, without ripple. */
    void addBuzz (std::vector<float>& signal, int start, int length, float level)
    {
        for (int i = start; i < start + length; ++i)
            signal[(size_t) i] += (i % 2 == 0 ? level : -level);
    }

    int firstIndexAtOrAbove (const std::vector<float>& values, int from, float level)
    {
        for (auto i = (size_t) from; i < values.size(); ++i)
            if (values[i] >= level)
                return (int) i;
        return -1;
    }

    int firstIndexAtOrBelow (const std::vector<float>& values, int from, float level)
    {
        for (auto i = (size_t) from; i < values.size(); ++i)
            if (values[i] <= level)
                return (int) i;
        return -1;
    }

    /** Number of times the trigger shape starts rising from rest. */
    int countTriggers (const std::vector<float>& values)
    {
        int triggers = 0;
        float previous = 0.0f;
        for (auto v : values)
        {
            triggers += (previous <= 0.0f && v > 0.0f) ? 1 : 0;
            previous = v;
        }
        return triggers;
    }
}

//==============================================================================
TEST (EnvelopeFollower, FollowAttackReachesTwoThirdsInTheAttackTime)
{
    for (const auto attack : { 1.0f, 10.0f, 50.0f })
    {
        std::vector<float> input ((size_t) (400 * ms), 0.0f);
        addBuzz (input, 0, (int) input.size(), 0.5f);

        const auto out = follow (input, { EnvelopeFollower::follow, attack });
        const auto reached = firstIndexAtOrAbove (out, 0, 0.5f * (1.0f - std::exp (-1.0f)));

        EXPECT_NEAR (reached, attack * ms, 0.03 * attack * ms + 2) << attack << " ms";
        EXPECT_NEAR (out.back(), 0.5f, 0.01f);
    }
}

TEST (EnvelopeFollower, FollowHoldsThenReleasesInTheReleaseTime)
{
    struct Case { float holdMs, releaseMs; };
    for (const auto c : { Case { 0.0f, 50.0f }, Case { 20.0f, 50.0f }, Case { 100.0f, 200.0f } })
    {
        const int stop = 100 * ms;
        std::vector<float> input ((size_t) (stop + 1000 * ms), 0.0f);
        addBuzz (input, 0, stop, 0.5f);
        input[(size_t) stop - 1] = 0.6f; // a last peak restarts the hold

        const auto out = follow (input, { EnvelopeFollower::follow, 1.0f, c.holdMs, c.releaseMs });
        const auto settled = out[(size_t) stop - 1];
        const auto holdSamples = (int) (c.holdMs * ms);

        // Flat through the hold, then down to 1/e of the level after the release time.
        for (int i = stop; i < stop + holdSamples - 1; ++i)
            ASSERT_EQ (out[(size_t) i], settled) << "hold " << c.holdMs << " at " << i - stop;
        EXPECT_LT (out[(size_t) (stop + holdSamples + (holdSamples > 0 ? 1 : 0))], settled) << "release starts after the hold";

        const auto fallen = firstIndexAtOrBelow (out, stop, settled * std::exp (-1.0f)) - stop;
        EXPECT_NEAR (fallen, holdSamples + c.releaseMs * ms, 0.03 * c.releaseMs * ms) << "release " << c.releaseMs;
    }
}

TEST (EnvelopeFollower, DcAloneNeitherHoldsTheFollowerNorRetriggers)
{
    const std::vector<float> dc ((size_t) (2 * rate), 0.8f);

    EXPECT_LT (follow (dc, { EnvelopeFollower::follow }).back(), 1.0e-3f);

    // The switch-on step is a transient; the settled DC after it never fires again.
    const auto triggered = follow (dc, { EnvelopeFollower::trigger, 0.0f, 0.0f, 1.0f });
    EXPECT_EQ (countTriggers (triggered), 1);
    EXPECT_EQ (triggered.back(), 0.0f);
}

//==============================================================================
TEST (EnvelopeFollower, TriggerSpacingIsASixteenthNote)
{
    // A hit that lands shortly before the spacing has passed still fires once it has (6000 at
    // 120 bpm), as long as its peak is still above the threshold then.
    struct Case { int gap; float bpm; int expectedTriggers; };
    const Case cases[] { { 5000, 120, 1 }, { 6000, 120, 2 }, { 7000, 120, 2 }, { 7000, 60, 1 }, { 13000, 60, 2 },
                         { 2000, 400, 2 }, { 1000, 1000, 1 }, { 30000, 10, 1 } };

    for (const auto& c : cases)
    {
        std::vector<float> input ((size_t) (3 * c.gap), 0.0f);
        input[0] = 1.0f;
        input[(size_t) c.gap] = 1.0f;

        const auto out = follow (input, { EnvelopeFollower::trigger, 0.0f, 0.0f, 1.0f, -24.0f, c.bpm });
        EXPECT_EQ (countTriggers (out), c.expectedTriggers) << "gap " << c.gap << " at " << c.bpm << " bpm";
    }
}

TEST (EnvelopeFollower, TriggerFiresOnlyAboveTheThreshold)
{
    struct Case { float thresholdDb, hitLevel; int expectedTriggers; };
    const Case cases[] { { -24.0f, 0.1f, 1 }, { -24.0f, 0.04f, 0 }, { -6.0f, 0.4f, 0 }, { -6.0f, 0.6f, 1 },
                         { -120.0f, 1.0e-6f, 1 } }; // at or below -100 dB any detection fires

    for (const auto& c : cases)
    {
        std::vector<float> input (4800, 0.0f);
        input[0] = c.hitLevel;

        const auto out = follow (input, { EnvelopeFollower::trigger, 0.0f, 0.0f, 1.0f, c.thresholdDb });
        EXPECT_EQ (countTriggers (out), c.expectedTriggers) << c.hitLevel << " against " << c.thresholdDb << " dB";
    }
}

TEST (EnvelopeFollower, TriggerRearmsOnlyTenDecibelsBelowTheThreshold)
{
    // After the first hit a bed of sound sits between the rearm level (-34 dB) and the
    // threshold (-24 dB): the second hit is ignored until the bed falls below the rearm level.
    struct Case { float bedLevel; int expectedTriggers; };
    for (const auto c : { Case { 0.018f, 2 }, Case { 0.025f, 1 }, Case { 0.05f, 1 } })
    {
        std::vector<float> input ((size_t) (30000), 0.0f);
        addBuzz (input, 1, 19999, c.bedLevel);
        input[0] = 1.0f;
        input[20000] = 1.0f;

        const auto out = follow (input, { EnvelopeFollower::trigger, 0.0f, 0.0f, 1.0f });
        EXPECT_EQ (countTriggers (out), c.expectedTriggers) << "bed " << c.bedLevel;
    }
}

TEST (EnvelopeFollower, TriggerShapeIsALinearAttackHoldRelease)
{
    struct Case { float attackMs, holdMs, releaseMs; };
    for (const auto c : { Case { 10.0f, 0.0f, 100.0f }, Case { 2.0f, 30.0f, 20.0f }, Case { 0.0f, 10.0f, 0.0f } })
    {
        std::vector<float> input ((size_t) (300 * ms), 0.0f);
        input[0] = 1.0f;

        const auto out = follow (input, { EnvelopeFollower::trigger, c.attackMs, c.holdMs, c.releaseMs });
        const auto attack = (int) (c.attackMs * ms), hold = (int) (c.holdMs * ms), release = (int) (c.releaseMs * ms);

        const auto firstFull = firstIndexAtOrAbove (out, 0, 1.0f);
        auto lastFull = firstFull;
        while (out[(size_t) lastFull + 1] >= 1.0f)
            ++lastFull;
        const auto firstZero = firstIndexAtOrBelow (out, lastFull, 0.0f);

        // The first hit after preparation fires at once; with no attack it jumps to full level.
        EXPECT_GT (out[0], 0.0f);
        if (attack == 0)
        {
            EXPECT_FLOAT_EQ (out[0], 1.0f);
        }
        EXPECT_NEAR (firstFull, std::max (attack - 1, 0), 1) << c.attackMs;
        if (attack > 1)
        {
            EXPECT_NEAR (out[(size_t) (firstFull - attack / 2)], 0.5f, 0.01f) << "linear attack";
        }

        // Full level lasts the hold, plus the trigger's sample and the one on which the hold ends.
        EXPECT_NEAR (lastFull - firstFull + 1, hold + 2, 1) << c.holdMs;

        EXPECT_NEAR (firstZero - lastFull, std::max (release, 1), 1) << c.releaseMs;
        if (release > 1)
        {
            EXPECT_NEAR (out[(size_t) (lastFull + release / 2)], 0.5f, 0.01f) << "linear release";
        }
    }
}

//==============================================================================
TEST (EnvelopeFollower, StaysFiniteAndInRangeForHarshInput)
{
    juce::AudioBuffer<float> input (1, (int) rate);

    for (const auto signal : testsignals::allHarshSignals)
    {
        testsignals::fillHarsh (input, signal, rate);

        for (const auto mode : { (int) EnvelopeFollower::follow, (int) EnvelopeFollower::trigger })
        {
            const std::vector<float> samples (input.getReadPointer (0), input.getReadPointer (0) + input.getNumSamples());
            const auto out = follow (samples, { mode, 0.0f, 5.0f, 0.0f, -120.0f });

            for (auto v : out)
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << testsignals::describe (signal) << ", mode " << mode;
        }
    }
}

TEST (EnvelopeFollower, NullInputIsSilenceAndLongBlocksStopAtTheBuffer)
{
    EnvelopeFollower withNull, withZeros;
    std::vector<float> loud (128, 1.0f), zeros (64, 0.0f);

    for (auto* f : { &withNull, &withZeros })
    {
        f->prepare (rate, 64);
        f->process (loud.data(), (int) loud.size());
    }

    EXPECT_EQ (withNull.output.size(), 64u);
    EXPECT_EQ (withNull.lastOutput, withNull.output.back());

    withNull.process (nullptr, 64);
    withZeros.process (zeros.data(), 64);
    EXPECT_EQ (withNull.output, withZeros.output);
}
