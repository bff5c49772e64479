// The Waveshaper and the engine's drive stage that wraps it: transparent at drive 0,
// bounded once a full stage runs, more harmonics with more drive, finite for harsh inputs.

#include "dsp/Waveshaper.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstring>
#include <functional>
#include <vector>

// Everything in this file lives in its own namespace: the case records of other test files may
// share names (one definition per name across the test executable).
namespace filter_drive_test
{

namespace
{

constexpr double pi = 3.141592653589793;

/** The float's bits: equal values of another sign of zero differ. */
juce::uint32 bitsOf (float x)
{
    juce::uint32 bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

double shaped (Waveshaper& w, double x)
{
    w.process (x);
    return x;
}

/** Level of the n-th harmonic of a 1 kHz sine at 48 kHz after the drive stage, relative to the
    fundamental, in dB (Hann-windowed single-bin DFT over 0.5 s after 0.1 s of settling). */
double harmonicDb (float drive, int harmonic, float amplitude = 0.8f)
{
    Waveshaper w;
    w.prepare (48000.0);
    w.setDrive (drive);
    const double fs = 48000.0, hz = 1000.0;
    const int settle = 4800, n = 24000;
    std::complex<double> fundamental, other;
    for (int i = 0; i < settle + n; ++i)
    {
        const float y = w.processDriveStage (0, amplitude * (float) std::sin (2.0 * pi * hz * i / fs), drive);
        if (i >= settle)
        {
            const int j = i - settle;
            const double win = 0.5 - 0.5 * std::cos (2.0 * pi * j / n);
            fundamental += win * y * std::polar (1.0, -2.0 * pi * hz * i / fs);
            other += win * y * std::polar (1.0, -2.0 * pi * hz * harmonic * i / fs);
        }
    }
    return 20.0 * std::log10 (std::abs (other) / std::abs (fundamental) + 1.0e-12);
}

} // namespace

struct DriveCase
{
    double drive;
    double stages;
    double blend;
};

class WaveshaperDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P (WaveshaperDrive, StagesAndBlend)
{
    const auto c = GetParam();
    Waveshaper w;
    w.setDrive (c.drive);
    EXPECT_DOUBLE_EQ (w.stages, c.stages);
    EXPECT_NEAR (w.blend, c.blend, 1.0e-12);
}

INSTANTIATE_TEST_SUITE_P (Table, WaveshaperDrive,
                          ::testing::Values (DriveCase { 0.0, 0.0, 0.0 }, DriveCase { 1.0, 6.75, 0.75 },
                                             DriveCase { 2.0 / 6.75, 2.0, 1.0 }, DriveCase { 0.5 / 6.75, 0.5, 0.5 },
                                             DriveCase { -1.0, 0.0, 0.0 }, DriveCase { 3.0, 6.75, 0.75 }));

TEST (Waveshaper, DriveZeroPassesTheSignalUnchanged)
{
    Waveshaper w;
    w.setDrive (0.0);
    for (double x = -3.0; x <= 3.0; x += 0.01)
        ASSERT_EQ (shaped (w, x), x);

    // And the drive stage at drive 0 is skipped: same samples out, state untouched.
    juce::Random random (3);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_EQ (w.processDriveStage (0, x, 0.0f), x);
    }
    EXPECT_EQ (w.driveHistory[0][0], 0.0);
}

TEST (Waveshaper, FullDriveIsSixFullStagesAndThreeQuartersOfASeventh)
{
    Waveshaper w;
    w.setDrive (1.0);
    auto stage = [] (double v) { const double s = std::sin (std::min (std::abs (v) * 1.57079633, 1.57079633)); return v > 0 ? s : -s; };
    for (double x : { -0.9, -0.3, 0.01, 0.2, 0.7 })
    {
        double b = x;
        for (int i = 0; i < 6; ++i)
            b = stage (b);
        EXPECT_NEAR (shaped (w, x), 0.25 * b + 0.75 * stage (b), 1.0e-14) << x;  // seven series sines
    }
}

class WaveshaperBound : public ::testing::TestWithParam<double> {};

TEST_P (WaveshaperBound, OddMonotonicAndInsideFullScaleOnceAFullStageRuns)
{
    Waveshaper w;
    w.setDrive (GetParam());
    double previous = shaped (w, -100.0);
    for (double x = -100.0; x <= 100.0; x += 0.001)
    {
        const double y = shaped (w, x);
        ASSERT_LE (std::abs (y), 1.0) << x;
        ASSERT_GE (y, previous - 1.0e-12) << x;
        ASSERT_NEAR (shaped (w, -x), -y, 1.0e-12) << x;
        previous = y;
    }
}

// From drive 1/6.75 (one full stage) upward.
INSTANTIATE_TEST_SUITE_P (Drives, WaveshaperBound, ::testing::Values (1.0 / 6.75, 0.2, 2.0 / 6.75, 0.5, 0.77, 1.0));

TEST (DriveStage, MoreDriveMoreHarmonics)
{
    // A listener hears drive as added odd harmonics: the third harmonic of a loud sine grows
    // steadily with drive, and even harmonics stay absent (the shaping is odd).
    double previous = -1000.0;
    for (float drive : { 0.05f, 0.15f, 0.3f, 0.6f, 1.0f })
    {
        const double third = harmonicDb (drive, 3);
        EXPECT_GT (third, previous + 1.0) << drive;
        EXPECT_LT (harmonicDb (drive, 2), -80.0) << drive;
        previous = third;
    }
    EXPECT_LT (harmonicDb (0.0f, 3), -120.0);
    EXPECT_GT (previous, -20.0); // full drive is clearly distorted
}

class DriveStageSmallSignal : public ::testing::TestWithParam<double> {};

TEST_P (DriveStageSmallSignal, GainIsTheShapersSlopeBlendedByDrive)
{
    // Far below the bend of the sine shaper every full stage has a slope of π/2 and the partial
    // stage 1 - blend + blend·π/2; the drive stage blends the shaped signal in by `drive`. So a quiet
    // tone comes out louder by a predictable 1 + drive·(slope - 1).
    const double drive = GetParam();
    Waveshaper w;
    w.prepare (48000.0);
    w.setDrive (drive);
    int passes = 0;
    for (double counter = w.stages; w.stages > 1.0 && counter > 1.0; counter -= 1.0)
        ++passes;
    const double slope = std::pow (1.57079633, passes) * (1.0 - w.blend + w.blend * 1.57079633);
    const double expectedDb = 20.0 * std::log10 (1.0 + drive * (slope - 1.0));

    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 1.0e-4f * (float) std::sin (2.0 * pi * 200.0 * i / 48000.0);
        const float y = w.processDriveStage (0, x, (float) drive);
        if (i >= 4800)
            in += (double) x * x, out += (double) y * y;
    }
    EXPECT_NEAR (10.0 * std::log10 (out / in), expectedDb, 0.15) << "drive " << drive;
}

INSTANTIATE_TEST_SUITE_P (Drives, DriveStageSmallSignal, ::testing::Values (0.05, 0.1, 0.3, 0.6));

class DriveStageHarsh : public ::testing::TestWithParam<std::tuple<testsignals::HarshSignal, float>> {};

TEST_P (DriveStageHarsh, StaysFiniteAndBounded)
{
    const auto [signal, drive] = GetParam();
    const double fs = 96000.0;
    Waveshaper w;
    w.prepare (fs);
    w.setDrive (drive);
    juce::AudioBuffer<float> input (2, (int) fs);
    testsignals::fillHarsh (input, signal, fs);

    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float y = w.processDriveStage (ch, input.getSample (ch, i), drive);
            ASSERT_TRUE (std::isfinite (y)) << testsignals::describe (signal);
            // The shaped values stay within ±1 and the leaky accumulators (leak 0.916) keep the
            // correction terms within a few times the shaping error: a loose bound that still
            // catches any runaway.
            ASSERT_LE (std::abs (y), 10.0f) << testsignals::describe (signal);
        }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (std::isfinite (w.driveAccumulatorA[ch]) && std::isfinite (w.driveAccumulatorB[ch]));
}

INSTANTIATE_TEST_SUITE_P (HarshInputs, DriveStageHarsh,
                          ::testing::Combine (::testing::ValuesIn (testsignals::allHarshSignals),
                                              ::testing::Values (0.01f, 0.5f, 1.0f)));

} // namespace filter_drive_test

TEST (Waveshaper, QuarterTurnSineMatchesTheLibrary)
{
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const auto a = 1.57079633 * i / 100000.0;
        worst = std::max (worst, std::abs (sineOfQuarterTurn (a) - std::sin (a)));
    }
    EXPECT_LT (worst, 1.0e-15);
}

// The drive stage's vector path leaves out the angle's limit once a whole stage has run, as the
// stage's output is then at most 1. Near the top of the quarter turn every double is tried: below
// it the sine is further from 1 than the series' error.
TEST (Waveshaper, QuarterTurnSineNeverExceedsOne)
{
    constexpr double top = 1.57079633, below = 1.5707963267948966 - 6.0e-8;
    ASSERT_LT (sineOfQuarterTurn (below), 1.0 - 1.5e-15); // QuarterTurnSineMatchesTheLibrary bounds the error by 1e-15
    double highest = 0.0;
    for (double a = top; a >= below; a = std::nextafter (a, 0.0))
        highest = std::max (highest, sineOfQuarterTurn (a));
    EXPECT_LE (highest, 1.0);
}

TEST (Waveshaper, QuarterTurnSineIsTheNestedSeriesBitForBit)
{
    // The series as it was first written, nested: the reordered form shared with the vector path
    // must give the same bits, since addition and multiplication commute exactly.
    const auto nested = [] (double a)
    {
        const double a2 = a * a;
        return a * (1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0
                 + a2 * (-1.0 / 39916800.0 + a2 * (1.0 / 6227020800.0 + a2 * (-1.0 / 1307674368000.0
                 + a2 * (1.0 / 355687428096000.0 + a2 * (-1.0 / 121645100408832000.0))))))))));
    };
    for (int i = 0; i <= 100000; ++i)
    {
        const auto a = 1.57079633 * i / 100000.0;
        ASSERT_EQ (sineOfQuarterTurn (a), nested (a)) << a;
    }
}

// The engine runs the drive stage a whole block at a time: every value shaped first, runs of input
// samples with the same number of whole stages in one lock-step, the accumulators afterwards. It
// must give exactly what the per-sample stage gives, state included, whatever the drive does within
// a block and however the blocks fall (odd sizes, blocks longer than the pass's scratch). The
// signal starts with exact zeros of both signs: the sign of a zero survives the stage's branches.
namespace filter_drive_test
{

struct DrivePattern
{
    const char* name;
    std::function<float (int sample, juce::Random&)> drive;
};

class WaveshaperBlock : public ::testing::TestWithParam<DrivePattern> {};

TEST_P (WaveshaperBlock, MatchesThePerSampleStageExactly)
{
    constexpr int samples = 3000;
    const int blockSizes[] { 1, 7, 97, 600, 1, 513, 1200 };

    for (const int channels : { 1, 2 })
        for (const int frames : { 1, 2, 4 })
        {
            Waveshaper reference, block;
            reference.prepare (48000.0 * frames);
            block.prepare (48000.0 * frames);
            juce::Random random (channels * 10 + frames);

            std::vector<float> drives (samples);
            for (int i = 0; i < samples; ++i)
                drives[(size_t) i] = GetParam().drive (i, random);

            std::array<std::vector<float>, 2> data;
            for (auto& d : data)
            {
                d.resize ((size_t) (samples * frames));
                for (size_t i = 0; i < d.size(); ++i)
                    d[i] = i < 40 ? (i % 2 == 0 ? 0.0f : -0.0f)
                                  : (random.nextFloat() * 2.0f - 1.0f) * (i % 1000 < 500 ? 0.3f : 3.0f);
            }

            auto expected = data;
            for (int i = 0; i < samples; ++i)
            {
                reference.setDrive (drives[(size_t) i]);
                for (int c = 0; c < channels; ++c)
                    for (int j = 0; j < frames; ++j)
                    {
                        auto& x = expected[(size_t) c][(size_t) (i * frames + j)];
                        x = reference.processDriveStage (c, x, drives[(size_t) i]);
                    }
            }

            for (int start = 0, b = 0; start < samples; ++b)
            {
                const auto length = std::min (blockSizes[(size_t) b % std::size (blockSizes)], samples - start);
                float* pointers[2] { data[0].data() + start * frames, data[1].data() + start * frames };
                block.processDriveStageBlock (pointers, channels, length, frames, drives.data() + start);
                start += length;
            }

            for (int c = 0; c < channels; ++c)
            {
                for (size_t i = 0; i < data[(size_t) c].size(); ++i)
                    ASSERT_EQ (bitsOf (data[(size_t) c][i]), bitsOf (expected[(size_t) c][i]))
                        << channels << " channels, " << frames << " frames, sub-sample " << i;
                EXPECT_EQ (block.driveAccumulatorA[c], reference.driveAccumulatorA[c]);
                EXPECT_EQ (block.driveAccumulatorB[c], reference.driveAccumulatorB[c]);
                EXPECT_EQ (block.driveCarry[c], reference.driveCarry[c]);
                EXPECT_EQ (block.driveHistory[0][c], reference.driveHistory[0][c]);
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Drives, WaveshaperBlock, ::testing::Values (
    // Constant drives: below one whole stage, exactly one and two stages, between, full, and beyond.
    DrivePattern { "tiny", [] (int, juce::Random&) { return 0.01f; } },
    DrivePattern { "oneStage", [] (int, juce::Random&) { return (float) (1.0 / 6.75); } },
    DrivePattern { "twoStages", [] (int, juce::Random&) { return (float) (2.0 / 6.75); } },
    DrivePattern { "third", [] (int, juce::Random&) { return 0.33f; } },
    DrivePattern { "full", [] (int, juce::Random&) { return 1.0f; } },
    DrivePattern { "beyondFull", [] (int, juce::Random&) { return 1.5f; } },
    // Moving drives: a slow ramp (long runs of equal whole stages, the blend moving), steps every
    // few samples with stretches at 0, and a new random drive on every sample.
    DrivePattern { "ramp", [] (int i, juce::Random&) { return (float) i / 3000.0f; } },
    DrivePattern { "steps", [] (int i, juce::Random&) { return (i / 13) % 5 == 0 ? 0.0f : 0.2f * (float) ((i / 13) % 5); } },
    DrivePattern { "random", [] (int, juce::Random& r) { return r.nextInt (8) == 0 ? 0.0f : r.nextFloat(); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

} // namespace filter_drive_test

// The engine runs the drive stage a whole input sample (all sub-samples, both channels) at a time
// in lock-step; it must give exactly what the per-sample stage gives, state included.
TEST (Waveshaper, FramesInLockStepMatchThePerSampleStageExactly)
{
    for (const int channels : { 1, 2 })
        for (const int frames : { 1, 2, 4 })
        {
            Waveshaper reference, vector;
            reference.prepare (96000.0);
            vector.prepare (96000.0);
            juce::Random random (channels * 10 + frames);
            std::array<std::vector<float>, 2> data { std::vector<float> (4096), std::vector<float> (4096) };
            for (auto& d : data)
                for (size_t i = 0; i < d.size(); ++i)
                    d[i] = (random.nextFloat() * 2.0f - 1.0f) * (i % 1000 < 500 ? 0.3f : 3.0f);  // quiet and hot stretches

            auto expected = data;
            float* pointers[2] { data[0].data(), data[1].data() };
            for (int start = 0; start + frames <= 4096; start += frames)
            {
                // Drive moves per input sample, as the modulation moves it, and is sometimes 0.
                const float drive = start % 64 < 8 ? 0.0f : random.nextFloat();
                reference.setDrive (drive);
                vector.setDrive (drive);
                for (int c = 0; c < channels; ++c)
                    for (int j = 0; j < frames; ++j)
                    {
                        auto& sample = expected[(size_t) c][(size_t) (start + j)];
                        sample = reference.processDriveStage (c, sample, drive);
                    }
                vector.processDriveStageFrames (pointers, channels, start, frames, drive);
            }

            for (int c = 0; c < channels; ++c)
            {
                for (size_t i = 0; i < 4096; ++i)
                    ASSERT_EQ (data[(size_t) c][i], expected[(size_t) c][i]) << channels << " channels, " << frames << " frames, sample " << i;
                EXPECT_EQ (vector.driveAccumulatorA[c], reference.driveAccumulatorA[c]);
                EXPECT_EQ (vector.driveCarry[c], reference.driveCarry[c]);
            }
        }
}
