// The three filter models, measured: the Clean model's magnitude response against the
// trapezoidal state-variable filter it is, its slopes, cutoff and resonance peak; the comb's peaks
// at the harmonics of its frequency; the Bite model bounded under extreme drive and resonance;
// mode, slope and polarity switches without clicks; finite output for harsh inputs.

#include "dsp/FilterModels.h"
#include "dsp/Waveshaper.h"
#include "tests/support/TestSignals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <limits>
#include <vector>

// Everything in this file lives in its own namespace: the case records of other test files may
// share names (one definition per name across the test executable).
namespace filter_models_test
{

namespace
{

constexpr double pi = 3.141592653589793;
using Process = std::function<float (float)>;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Steady-state gain of a process at one frequency: a sine of `amplitude` is run for `settleSeconds`,
    then input and output are compared by a Hann-windowed single-bin DFT at that frequency, which
    ignores harmonics and noise. */
double sineGainDb (const Process& process, double fs, double hz, double amplitude = 0.01,
                   double settleSeconds = 0.3)
{
    const int settle = (int) (settleSeconds * fs);
    const int measure = (int) std::max (0.2 * fs, 50.0 * fs / hz);
    const double w = 2.0 * pi * hz / fs;
    std::complex<double> in, out;

    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = amplitude * std::sin (w * i);
        const double y = process ((float) x);
        if (i >= settle)
        {
            const int j = i - settle;
            const double window = 0.5 - 0.5 * std::cos (2.0 * pi * j / measure);
            const auto e = std::polar (window, -w * i);
            in += x * e;
            out += y * e;
        }
    }
    return toDb (std::abs (out) / std::abs (in));
}

/** The analog state-variable filter, bilinear-transformed with the cutoff prewarped, which is what
    a trapezoidal (TPT) SVF computes exactly when it runs linearly. */
std::complex<double> svfResponse (int mode, double fc, double q, double f, double fs)
{
    const double fcHeld = fc < 10.0 ? 10.0 : std::min (fc, 0.49 * fs);
    const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * fcHeld / fs));
    const auto d = s * s + s / std::max (q, 0.05) + 1.0;
    return mode == MultimodeFilter::lowPass ? 1.0 / d : (mode == MultimodeFilter::bandPass ? s / d : s * s / d);
}

/** A Clean channel: stage A (and stage B for 24 dB) at `fs`, like the engine prepares it. */
struct CleanRig
{
    MultimodeFilter a, b;
    bool slope24 = false;

    CleanRig (double fs, int mode, bool slope24In, float cutoff, float q) : slope24 (slope24In)
    {
        a.prepare (fs);
        filtermodels::prepareCleanStageB (b, fs);
        a.setMode (mode);
        b.setMode (mode);
        a.crossfadeRemaining = b.crossfadeRemaining = 0;
        filtermodels::setCleanModelParameters (a, b, cutoff, q, true);
    }

    float operator() (float x) { return filtermodels::processCleanModel (a, b, slope24, false, 0.0f, x); }
};

const char* modeName (int mode) { return mode == 0 ? "LP" : (mode == 1 ? "BP" : "HP"); }

} // namespace

//==============================================================================
// Clean model: the whole response against theory.

struct CleanShapeCase
{
    int mode;
    bool slope24;
    float q;
    double fs;
    float cutoff;
};

class CleanResponse : public ::testing::TestWithParam<CleanShapeCase> {};

TEST_P (CleanResponse, MatchesTheTrapezoidalSvfFromThreeOctavesBelowToThreeAbove)
{
    const auto c = GetParam();
    for (double ratio : { 0.125, 0.25, 0.5, 0.841, 1.0, 1.189, 2.0, 4.0, 8.0 })
    {
        const double f = c.cutoff * ratio;
        CleanRig rig (c.fs, c.mode, c.slope24, c.cutoff, c.q);
        const double measured = sineGainDb (std::ref (rig), c.fs, f);

        auto expected = svfResponse (c.mode, c.cutoff, c.q, f, c.fs);
        if (c.slope24)
            expected *= svfResponse (c.mode, c.cutoff, 0.707, f, c.fs);

        EXPECT_NEAR (measured, toDb (std::abs (expected)), 0.05)
            << modeName (c.mode) << (c.slope24 ? " 24 dB" : " 12 dB") << " q " << c.q << " fc " << c.cutoff
            << " at " << f << " Hz, fs " << c.fs;
    }
}

INSTANTIATE_TEST_SUITE_P (
    ModesSlopesResonances, CleanResponse,
    ::testing::ValuesIn ([]
    {
        std::vector<CleanShapeCase> cases;
        for (int mode : { 0, 1, 2 })
            for (bool slope24 : { false, true })
                for (float q : { 0.707f, 2.0f })
                {
                    cases.push_back ({ mode, slope24, q, 48000.0, 1000.0f });
                    cases.push_back ({ mode, slope24, q, 96000.0, 5000.0f });
                }
        return cases;
    }()));

//==============================================================================
// Clean model: the landmarks an engineer reads off a plot.

struct LandmarkCase
{
    const char* what;
    int mode;
    bool slope24;
    float q;
    double probeRatio;  // probe frequency / cutoff
    double expectedDb;
    double toleranceDb;
};

class CleanLandmarks : public ::testing::TestWithParam<LandmarkCase> {};

TEST_P (CleanLandmarks, AtTheCutoff)
{
    const auto c = GetParam();
    const double fs = 96000.0;
    const float cutoff = 2000.0f;
    CleanRig rig (fs, c.mode, c.slope24, cutoff, c.q);
    EXPECT_NEAR (sineGainDb (std::ref (rig), fs, cutoff * c.probeRatio), c.expectedDb, c.toleranceDb) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    CutoffAndPassband, CleanLandmarks,
    ::testing::Values (LandmarkCase { "LP 12: -3 dB at the cutoff", 0, false, 0.707f, 1.0, -3.01, 0.05 },
                       LandmarkCase { "HP 12: -3 dB at the cutoff", 2, false, 0.707f, 1.0, -3.01, 0.05 },
                       LandmarkCase { "BP 12: peak q at the cutoff", 1, false, 0.707f, 1.0, -3.01, 0.05 },
                       LandmarkCase { "LP 24: -6 dB at the cutoff", 0, true, 0.707f, 1.0, -6.02, 0.05 },
                       LandmarkCase { "HP 24: -6 dB at the cutoff", 2, true, 0.707f, 1.0, -6.02, 0.05 },
                       LandmarkCase { "BP 24: -6 dB at the cutoff", 1, true, 0.707f, 1.0, -6.02, 0.05 },
                       LandmarkCase { "LP 12: flat passband", 0, false, 0.707f, 0.05, 0.0, 0.05 },
                       LandmarkCase { "HP 12: flat passband", 2, false, 0.707f, 8.0, 0.0, 0.1 },
                       LandmarkCase { "LP 12, q 2: +6 dB at the cutoff", 0, false, 2.0f, 1.0, 6.02, 0.05 },
                       LandmarkCase { "BP 12, q 2: +6 dB at the cutoff", 1, false, 2.0f, 1.0, 6.02, 0.05 }));

struct SlopeCase
{
    int mode;
    bool slope24;
    float cutoff;
    double f1; // the slope is measured from f1 to 2·f1
    double expectedDbPerOctave;
};

class CleanSlope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P (CleanSlope, StopbandFallsAtTwelveOrTwentyFourDbPerOctave)
{
    // Three or more octaves from the cutoff and far below Nyquist (96 kHz), where the frequency
    // warping of the bilinear transform adds at most 0.05 dB per octave: the analog asymptotes hold.
    const auto c = GetParam();
    const double fs = 96000.0;
    CleanRig r1 (fs, c.mode, c.slope24, c.cutoff, 0.707f), r2 (fs, c.mode, c.slope24, c.cutoff, 0.707f);
    const double slope = sineGainDb (std::ref (r2), fs, 2.0 * c.f1) - sineGainDb (std::ref (r1), fs, c.f1);
    EXPECT_NEAR (slope, c.expectedDbPerOctave, 0.25)
        << modeName (c.mode) << (c.slope24 ? " 24 dB" : " 12 dB") << " from " << c.f1 << " Hz";
}

INSTANTIATE_TEST_SUITE_P (
    TwelveAndTwentyFour, CleanSlope,
    ::testing::Values (SlopeCase { 0, false, 100.0f, 1000.0, -12.0 }, SlopeCase { 0, true, 100.0f, 1000.0, -24.0 },
                       SlopeCase { 2, false, 8000.0f, 500.0, 12.0 }, SlopeCase { 2, true, 8000.0f, 500.0, 24.0 },
                       SlopeCase { 1, false, 2000.0f, 125.0, 6.0 }, SlopeCase { 1, true, 2000.0f, 125.0, 12.0 },
                       SlopeCase { 1, false, 100.0f, 1000.0, -6.0 }, SlopeCase { 1, true, 100.0f, 1000.0, -12.0 }));

struct ResonanceCase
{
    float q;
    double peakRatio;  // analog peak frequency / cutoff: sqrt(1 - 1/(2q²))
    double peakDb;     // analog peak gain: q / sqrt(1 - 1/(4q²))
};

class CleanResonance : public ::testing::TestWithParam<ResonanceCase> {};

TEST_P (CleanResonance, LowPassPeakSitsAtTheCutoffWithGainQ)
{
    // Small signal (-60 dBFS), so the saturated damping above q = 2 stays linear.
    const auto c = GetParam();
    const double fs = 96000.0;
    const float cutoff = 2000.0f;
    double bestDb = -1000.0, bestHz = 0.0;
    for (double ratio = 0.85; ratio <= 1.08; ratio *= std::pow (2.0, 1.0 / 96.0))
    {
        CleanRig rig (fs, 0, false, cutoff, c.q);
        const double db = sineGainDb (std::ref (rig), fs, cutoff * ratio, 0.001, 0.5);
        if (db > bestDb)
            bestDb = db, bestHz = cutoff * ratio;
    }
    EXPECT_NEAR (bestHz / cutoff, c.peakRatio, 0.008) << "q " << c.q;
    EXPECT_NEAR (bestDb, c.peakDb, 0.1) << "q " << c.q;
}

INSTANTIATE_TEST_SUITE_P (Resonances, CleanResonance,
                          ::testing::Values (ResonanceCase { 2.0f, 0.9354, 6.30 }, ResonanceCase { 5.0f, 0.9899, 14.00 },
                                             ResonanceCase { 10.0f, 0.9975, 20.01 }));

TEST (CleanModel, ResonanceAboveTwoSaturatesTheDampingPathOnly)
{
    // At q <= 2 the filter is linear: doubling the input doubles the output exactly. At q = 10 the
    // damping path sees a 90 % saturated state, so a loud resonance is no longer a scaled copy.
    auto linearity = [] (float q)
    {
        CleanRig small (96000.0, 0, false, 1000.0f, q), loud (96000.0, 0, false, 1000.0f, q);
        return sineGainDb (std::ref (loud), 96000.0, 1000.0, 0.5) - sineGainDb (std::ref (small), 96000.0, 1000.0, 0.001);
    };
    EXPECT_NEAR (linearity (2.0f), 0.0, 1.0e-3);
    EXPECT_GT (std::abs (linearity (10.0f)), 0.5);

    MultimodeFilter f;
    f.q = 2.0f;
    f.updateCoefficients();
    EXPECT_EQ (f.drive, 0.0f);
    f.q = 10.0f;
    f.updateCoefficients();
    EXPECT_FLOAT_EQ (f.drive, 0.9f);
}

TEST (CleanModel, CutoffIsHeldBetweenTenHertzAndPoint49Fs)
{
    struct Case { float cutoff; double fs; double heldHz; };
    for (auto c : { Case { 5.0f, 48000.0, 10.0 }, Case { -100.0f, 48000.0, 10.0 }, Case { 30000.0f, 48000.0, 23520.0 },
                    Case { 47000.0f, 96000.0, 47000.0 }, Case { 90000.0f, 96000.0, 47040.0 } })
    {
        MultimodeFilter f;
        f.prepare (c.fs);
        f.cutoffHz = c.cutoff;
        f.updateCoefficients();
        EXPECT_FLOAT_EQ (f.g, (float) std::tan (pi * c.heldHz / c.fs)) << c.cutoff;
        EXPECT_TRUE (std::isfinite (f.h));
    }
}

//==============================================================================
// Comb model.

struct CombPeakCase
{
    double fs;
    float frequency;
    float polarity;
};

class CombPeaks : public ::testing::TestWithParam<CombPeakCase> {};

TEST_P (CombPeaks, ResonatesAtTheHarmonicsOfItsFrequency)
{
    // Impulse response (small, so tanh is linear) through an FFT of 2^16 points. Positive feedback
    // resonates at n·f, negative (Low Cut) at (n - 1/2)·f; halfway between, the response dips.
    const auto c = GetParam();
    CombFilter comb;
    comb.prepare (c.fs, c.polarity);
    filtermodels::setCombModelParameters (comb, c.frequency, 10.0f); // feedback 0.97

    constexpr int order = 16, n = 1 << order;
    std::vector<float> data (2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = comb.processSample (i == 0 ? 0.001f : 0.0f);
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    const double binHz = c.fs / n;
    auto levelDb = [&] (double hz) { return toDb (data[(size_t) std::lround (hz / binHz)]); };

    for (int h = 1; h <= 10; ++h)
    {
        const double peakHz = (c.polarity > 0 ? h : h - 0.5) * c.frequency;
        const double dipHz = peakHz + 0.5 * c.frequency;

        // The largest bin within ±0.4 % of the harmonic (and ±2 bins) is the local maximum.
        const double span = std::max (0.004 * peakHz, 2.0 * binHz);
        double best = -1000.0, bestHz = 0.0;
        for (double hz = peakHz - 3.0 * span; hz <= peakHz + 3.0 * span; hz += binHz)
            if (levelDb (hz) > best)
                best = levelDb (hz), bestHz = hz;

        EXPECT_NEAR (bestHz, peakHz, span) << "harmonic " << h;
        // (1 + 0.97) / (1 - 0.97) is 36 dB; the interpolator's slight loss at high harmonics lowers it.
        EXPECT_GT (best - levelDb (dipHz), 25.0) << "harmonic " << h;
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, CombPeaks,
                          ::testing::Values (CombPeakCase { 48000.0, 500.0f, 1.0f },   // 96 samples
                                             CombPeakCase { 48000.0, 330.0f, 1.0f },   // 145.45 samples
                                             CombPeakCase { 96000.0, 1234.5f, 1.0f },  // 77.76 samples
                                             CombPeakCase { 96000.0, 330.0f, -1.0f },
                                             CombPeakCase { 192000.0, 220.0f, -1.0f }));

TEST (CombModel, DelayIsHeldToTheBuffer)
{
    struct Case { double fs; float hz; double delay; size_t bufferSize; };
    for (auto c : { Case { 44100.0, 0.5f, 2207.0, 2209 }, Case { 44100.0, 50000.0f, 1.0, 2209 },
                    Case { 48000.0, 480.0f, 100.0, 2404 }, Case { 96000.0, 20.0f, 4800.0, 4804 } })
    {
        CombFilter comb;
        comb.prepare (c.fs, 1.0f);
        comb.frequencyHz = c.hz;
        comb.updateDelay();
        EXPECT_EQ (comb.buffer.size(), c.bufferSize);
        EXPECT_FLOAT_EQ (comb.delaySamples, (float) c.delay) << c.hz << " Hz at " << c.fs;
    }
}

TEST (CombModel, AnyDelayOrFrequencyReadsInsideTheBuffer)
{
    // A NaN or huge delay once became an index of INT_MIN: far outside the buffer.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto bad : { nan, inf, -inf, 1.0e30f, -1.0e30f, -5.0f, 0.0f })
    {
        SCOPED_TRACE (bad);
        CombFilter byFrequency, byDelay;
        for (auto* comb : { &byFrequency, &byDelay })
        {
            comb->prepare (96000.0, -1.0f);
            comb->feedback = 0.97f;
        }
        byFrequency.frequencyHz = bad;
        byFrequency.updateDelay();
        byDelay.delaySamples = bad;

        for (auto* comb : { &byFrequency, &byDelay })
            for (int i = 0; i < 10000; ++i)
                ASSERT_TRUE (std::isfinite (comb->processSample (i % 7 == 0 ? 1.0f : 0.0f)));
        EXPECT_GE (byFrequency.delaySamples, 1.0f);
        EXPECT_LE (byFrequency.delaySamples, (float) byFrequency.buffer.size() - 2.0f);
    }
}

TEST (CombModel, FeedbackFollowsTheResonance)
{
    struct Case { float q; float feedback; };
    for (auto c : { Case { 0.1f, 0.66f }, Case { 0.0f, 0.66f }, Case { 5.05f, 0.66f + 0.31f * std::sqrt (0.5f) },
                    Case { 10.0f, 0.97f }, Case { 50.0f, 0.97f } })
    {
        CombFilter comb;
        filtermodels::setCombModelParameters (comb, 200.0f, c.q);
        EXPECT_NEAR (comb.feedback, c.feedback, 1.0e-6f) << c.q;
    }
}

TEST (CombModel, PolarityFlipsWithinThreeMillisecondsThroughZero)
{
    for (double fs : { 48000.0, 96000.0, 192000.0 })
    {
        CombFilter comb;
        comb.prepare (fs, 1.0f);
        comb.targetPolarity = -1.0f;
        int samples = 0;
        bool crossedZero = false;
        while (comb.polarity > -1.0f && samples < 100000)
        {
            const float before = comb.polarity;
            comb.processSample (0.0f);
            EXPECT_LE (comb.polarity, before);
            crossedZero = crossedZero || std::abs (comb.polarity) <= 0.5f * comb.polarityStep;
            ++samples;
        }
        EXPECT_LE (samples, (int) std::ceil (0.003 * fs) + 1) << fs;
        EXPECT_GE (samples, (int) std::floor (0.003 * fs) - 1) << fs;
        EXPECT_TRUE (crossedZero) << fs;
    }
}

//==============================================================================
// Bite model.

namespace
{

/** Sum of |h| of the Bite's 15.5 kHz biquad: the largest gain it can give any bounded input. */
double biquadL1 (const BiteFilter& bite)
{
    double z1 = 0.0, z2 = 0.0, sum = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double o = bite.b0 * x + z1;
        z1 = bite.b1 * x - bite.a1 * o + z2;
        z2 = bite.b2 * x - bite.a2 * o;
        sum += std::abs (o);
    }
    return sum;
}

} // namespace

class BiteExtreme : public ::testing::TestWithParam<std::tuple<testsignals::HarshSignal, double>> {};

TEST_P (BiteExtreme, BoundedAndFiniteUnderFullDriveAndResonance)
{
    // The input runs through the drive stage at full drive, the Bite filter at the highest
    // resonance, its cutoff jumping every sample anywhere from 10 Hz to 0.49 fs and its type
    // changing every 2048 samples. The clipper between the biquads holds its output to ±0.8232, so
    // the output can never exceed 0.8232 times the sum of |h| of the second biquad.
    const auto [signal, inputGain] = GetParam();
    const double fs = 96000.0;

    BiteFilter bite;
    bite.prepare (fs, 2);
    Waveshaper shaper;
    shaper.prepare (fs);
    shaper.setDrive (1.0);
    const double bound = 0.8232 * biquadL1 (bite);

    juce::AudioBuffer<float> input (2, (int) fs);
    testsignals::fillHarsh (input, signal, fs);
    juce::Random random (1234);
    float peak = 0.0f;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        if (i % 2048 == 0)
            bite.setMode ((i / 2048) % 3);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float cutoff = 10.0f * std::pow (2.0f, random.nextFloat() * 12.3f);
            filtermodels::setBiteModelParameters (bite, ch, cutoff, 10.0f);
            const float x = shaper.processDriveStage (ch, (float) inputGain * input.getSample (ch, i), 1.0f);
            const float y = bite.processSample (ch, x);
            ASSERT_TRUE (std::isfinite (y)) << testsignals::describe (signal) << " sample " << i;
            peak = std::max (peak, std::abs (y));
        }
    }

    EXPECT_LE (peak, bound) << testsignals::describe (signal);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (std::isfinite (bite.s1[ch]) && std::abs (bite.s1[ch]) < 1.0e3);
        EXPECT_TRUE (std::isfinite (bite.s2[ch]) && std::abs (bite.s2[ch]) < 1.0e3);
    }
}

INSTANTIATE_TEST_SUITE_P (HarshInputs, BiteExtreme,
                          ::testing::Combine (::testing::ValuesIn (testsignals::allHarshSignals),
                                              ::testing::Values (1.0, 16.0)));

TEST (BiteModel, HighCutPassesLowsAndTamesHighs)
{
    // As a low-pass at 1 kHz with moderate resonance, a small 100 Hz tone passes at about unity and
    // a 10 kHz tone is at least 30 dB down.
    auto gainAt = [] (double hz)
    {
        BiteFilter bite;
        bite.prepare (96000.0, 2);
        filtermodels::setBiteModelParameters (bite, 0, 1000.0f, 0.707f);
        return sineGainDb ([&bite] (float x) { return bite.processSample (0, x); }, 96000.0, hz, 0.01, 0.5);
    };
    EXPECT_NEAR (gainAt (100.0), 0.0, 0.5);
    EXPECT_LT (gainAt (10000.0), -30.0);
}

//==============================================================================
// Switches without clicks. The largest sample-to-sample step of the output while a mode, slope or
// polarity switch runs is compared with the largest step of the steady states before and after.
// With a linear fade of L samples between two signals of peak A, the step can grow by at most
// 2A/L over the larger steady step, which for a sine of frequency f is 2πfA/fs: the margin is
// 1 + fs/(π·f·L), about 1.11 for the 3 ms fades used here. A hard switch (fade length 1) must
// exceed that margin, or the measurement would not see a click.

namespace
{

struct SwitchResult
{
    float steady; // largest step in the steady states between switches
    float during; // largest step while a switch runs
};

/** Toggles a switch eight times (doSwitch (true) switches to the new setting, doSwitch (false)
    back), each time at another eighth of the tone's period, so that the worst phase for a click is
    among them; between switches the output settles and its steady step is measured. */
SwitchResult measureSwitch (const Process& process, const std::function<void (bool)>& doSwitch, double fs,
                            double hz, double amplitude, int fadeLength)
{
    const int settle = (int) (0.15 * fs), window = (int) (0.02 * fs);
    long i = 0;
    float previous = 0.0f;
    SwitchResult r { 0.0f, 0.0f };
    auto next = [&]
    {
        const float y = process ((float) (amplitude * std::sin (2.0 * pi * hz * (double) i / fs)));
        ++i;
        const float step = std::abs (y - previous);
        previous = y;
        return step;
    };
    auto settleAndMeasureSteady = [&]
    {
        for (int j = 0; j < settle; ++j)
            next();
        for (int j = 0; j < window; ++j)
            r.steady = std::max (r.steady, next());
    };

    settleAndMeasureSteady();
    for (int s = 0; s < 8; ++s)
    {
        const double target = (s + 0.5) / 8.0;
        while (std::abs (std::fmod (hz * (double) i / fs, 1.0) - target) > hz / fs)
            next();
        doSwitch (s % 2 == 0);
        for (int j = 0; j < fadeLength + 8; ++j)
            r.during = std::max (r.during, next());
        settleAndMeasureSteady();
    }
    return r;
}

double fadeMargin (double fs, double hz, int fadeLength) { return 1.0 + fs / (pi * hz * fadeLength) + 0.02; }

} // namespace

struct ModeSwitchCase
{
    const char* model;
    int from;
    int to;
};

class ModeSwitch : public ::testing::TestWithParam<std::tuple<ModeSwitchCase, bool>> {};

TEST_P (ModeSwitch, CrossFadesWithoutAClick)
{
    // Not a structured binding: the lambdas below capture these, which clang before 16 refuses.
    const auto c = std::get<0> (GetParam());
    const auto hard = std::get<1> (GetParam());
    const double fs = 96000.0, hz = 1000.0;
    const bool bite = std::string (c.model) == "Bite";

    CleanRig clean (fs, c.from, false, (float) hz, 0.707f);
    BiteFilter biteFilter;
    biteFilter.prepare (fs, c.from);
    filtermodels::setBiteModelParameters (biteFilter, 0, (float) hz, 0.707f);
    const int fadeLength = clean.a.crossfadeLength; // 3 ms: 288 samples
    if (hard)
        clean.a.crossfadeLength = biteFilter.crossfadeLength = 1;

    Process process = bite ? Process ([&] (float x) { return biteFilter.processSample (0, x); }) : Process (std::ref (clean));
    auto doSwitch = [&] (bool toNew)
    {
        if (bite)
            biteFilter.setMode (toNew ? c.to : c.from);
        else
            clean.a.setMode (toNew ? c.to : c.from);
    };

    const auto r = measureSwitch (process, doSwitch, fs, hz, 0.25, fadeLength);
    const double margin = fadeMargin (fs, hz, fadeLength);
    if (hard)
    {
        EXPECT_GT (r.during, margin * r.steady) << c.model << " hard switch " << c.from << " <-> " << c.to;
    }
    else
    {
        EXPECT_LE (r.during, margin * r.steady) << c.model << " " << c.from << " <-> " << c.to;
    }
}

INSTANTIATE_TEST_SUITE_P (
    CleanAndBite, ModeSwitch,
    ::testing::Combine (::testing::Values (ModeSwitchCase { "Clean", 0, 2 }, ModeSwitchCase { "Clean", 0, 1 },
                                           ModeSwitchCase { "Clean", 1, 2 }, ModeSwitchCase { "Bite", 2, 0 },
                                           ModeSwitchCase { "Bite", 2, 1 }, ModeSwitchCase { "Bite", 1, 0 }),
                        ::testing::Bool()),
    [] (const auto& testInfo)
    {
        const auto& c = std::get<0> (testInfo.param);
        return std::string (c.model) + "_" + std::to_string (c.from) + "_" + std::to_string (c.to)
               + (std::get<1> (testInfo.param) ? "_hard" : "_faded");
    });

TEST (ModeSwitch, FirstSampleAfterTheSwitchIsTheOldMode)
{
    MultimodeFilter faded, reference;
    faded.prepare (96000.0);
    reference.prepare (96000.0);
    juce::Random random (5);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = random.nextFloat() - 0.5f;
        faded.processSample (x);
        reference.processSample (x);
    }
    faded.setMode (MultimodeFilter::highPass);
    EXPECT_EQ (faded.processSample (0.3f), reference.processSample (0.3f));
    EXPECT_EQ (faded.crossfadeRemaining, faded.crossfadeLength - 1);
}

class SlopeSwitch : public ::testing::TestWithParam<bool> {};

TEST_P (SlopeSwitch, CrossFadesWithoutAClick)
{
    // The engine's slope fade: stage B is cleared when 24 dB fades in, the position f
    // rises over 3 ms, and slope24 changes when the fade ends. The switch toggles 12 <-> 24 dB.
    const bool hard = GetParam();
    const double fs = 96000.0, hz = 1000.0;
    CleanRig rig (fs, MultimodeFilter::lowPass, false, 1500.0f, 0.707f);
    const int fadeLength = std::max (1, (int) (fs * 0.003));
    const int usedLength = hard ? 1 : fadeLength;
    int counter = -1;

    Process process = [&] (float x)
    {
        const bool running = counter >= 0;
        const float y = filtermodels::processCleanModel (rig.a, rig.b, rig.slope24, running,
                                                         running ? (float) counter / (float) usedLength : 0.0f, x);
        if (running && ++counter >= usedLength)
        {
            rig.slope24 = ! rig.slope24;
            counter = -1;
        }
        return y;
    };
    auto doSwitch = [&] (bool)
    {
        counter = 0;
        if (! rig.slope24) // fading 24 dB in: stage B starts from silence
            rig.b.s1 = rig.b.s2 = 0.0f, rig.b.crossfadeRemaining = 0;
    };

    const auto r = measureSwitch (process, doSwitch, fs, hz, 0.25, fadeLength);
    const double margin = fadeMargin (fs, hz, fadeLength);
    if (hard)
    {
        EXPECT_GT (r.during, margin * r.steady);
    }
    else
    {
        EXPECT_LE (r.during, margin * r.steady);
    }
}

INSTANTIATE_TEST_SUITE_P (FadedAndHard, SlopeSwitch, ::testing::Bool());

TEST (CombModel, PolaritySwitchDoesNotClick)
{
    // A tone at half the comb frequency sits in a dip with positive feedback and on a peak with
    // negative feedback (Low Cut); the polarity slews over 3 ms. The feedback term then changes by
    // at most 2/288 of itself per sample, so the output steps no more than in its louder steady
    // state; an instant flip (step 2) jumps by twice the fed-back sample.
    const double fs = 96000.0, combHz = 800.0, hz = 400.0;
    for (bool hard : { false, true })
    {
        CombFilter comb;
        comb.prepare (fs, 1.0f);
        filtermodels::setCombModelParameters (comb, (float) combHz, 3.0f);
        if (hard)
            comb.polarityStep = 2.0f;
        const auto r = measureSwitch ([&comb] (float x) { return comb.processSample (x); },
                                      [&comb] (bool toLowCut) { comb.targetPolarity = toLowCut ? -1.0f : 1.0f; },
                                      fs, hz, 0.05, 288);
        if (hard)
        {
            EXPECT_GT (r.during, 1.2f * r.steady);
        }
        else
        {
            EXPECT_LE (r.during, 1.02f * r.steady);
        }
    }
}

//==============================================================================
// Resonance soft clip and gain compensation (gain table and limits).

TEST (ResonanceSoftClip, LimitsTowardFourAboveTwo)
{
    struct Case { float amount, y, expected; };
    const float c3 = 2.0f + 2.0f * std::tanh (0.5f);
    for (auto c : { Case { 1.0f, 3.0f, c3 }, Case { 1.0f, -3.0f, -c3 }, Case { 1.0f, 1.5f, 1.5f },
                    Case { 1.0f, 2.0f, 2.0f }, Case { 0.0f, 5.0f, 5.0f }, Case { 0.5f, 3.0f, 3.0f + (c3 - 3.0f) * 0.5f } })
        EXPECT_FLOAT_EQ (applyResonanceSoftClip (c.amount, c.y), c.expected) << c.amount << ", " << c.y;

    // Continuous at |y| = 2, monotonic, and never beyond ±4 at full amount (float tanh reaches 1).
    float previous = applyResonanceSoftClip (1.0f, 0.0f);
    for (float y = 0.001f; y < 1000.0f; y *= 1.01f)
    {
        const float v = applyResonanceSoftClip (1.0f, y);
        ASSERT_GE (v, previous);
        ASSERT_LE (v, 4.0f);
        previous = v;
    }
}

TEST (ResonanceGainCompensation, PerModelExponents)
{
    struct Case { int model; float q; float gain; };
    for (auto c : { Case { 0, 0.707f, 1.0f }, Case { 0, 2.0f, 1.0f }, Case { 0, 8.0f, 0.25f },
                    Case { 1, 8.0f, 1.0f }, Case { 2, 8.0f, std::pow (0.25f, 0.4f) }, Case { 0, 20.0f, 0.2f },
                    Case { 5, 8.0f, 1.0f } })
        EXPECT_NEAR (filtermodels::resonanceGainCompensation (c.model, c.q), c.gain, 1.0e-6f)
            << "model " << c.model << " q " << c.q;
}

//==============================================================================
// Every model stays finite for silence, full-scale noise, a full-scale square and denormal-range
// input, at both ends of the resonance range, with the cutoff modulated every sample.

class FilterHarsh : public ::testing::TestWithParam<std::tuple<int, testsignals::HarshSignal, float>> {};

TEST_P (FilterHarsh, StaysFinite)
{
    const auto [model, signal, q] = GetParam();
    const double fs = 96000.0;
    MultimodeFilter a, b;
    a.prepare (fs);
    filtermodels::prepareCleanStageB (b, fs);
    CombFilter comb;
    comb.prepare (fs, 1.0f);
    BiteFilter bite;
    bite.prepare (fs, 2);

    juce::AudioBuffer<float> input (1, (int) fs);
    testsignals::fillHarsh (input, signal, fs);
    juce::Random random (99);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float cutoff = 5.0f * std::pow (2.0f, random.nextFloat() * 14.0f); // 5 Hz .. 82 kHz
        const float x = input.getSample (0, i);
        float y = 0.0f;
        switch (model)
        {
            case 0:
                filtermodels::setCleanModelParameters (a, b, cutoff, q, true);
                if (i % 5000 == 0)
                    a.setMode ((i / 5000) % 3), b.setMode ((i / 5000) % 3);
                y = filtermodels::processCleanModel (a, b, true, false, 0.0f, x);
                break;
            case 1:
                filtermodels::setCombModelParameters (comb, cutoff, q);
                if (i % 5000 == 0)
                    comb.targetPolarity = -comb.targetPolarity;
                y = comb.processSample (x);
                break;
            default:
                filtermodels::setBiteModelParameters (bite, 0, cutoff, q);
                y = bite.processSample (0, x);
                break;
        }
        ASSERT_TRUE (std::isfinite (y)) << "model " << model << ", " << testsignals::describe (signal) << ", sample " << i;
        ASSERT_LE (std::abs (y), 1.0e5f);
    }
    EXPECT_TRUE (std::isfinite (a.s1) && std::isfinite (a.s2) && std::isfinite (b.s1) && std::isfinite (b.s2));
}

INSTANTIATE_TEST_SUITE_P (AllModels, FilterHarsh,
                          ::testing::Combine (::testing::Values (0, 1, 2), ::testing::ValuesIn (testsignals::allHarshSignals),
                                              ::testing::Values (0.1f, 10.0f)));

} // namespace filter_models_test

// The engine runs the Bite filter on both channels at once (a register of two doubles, a vector
// tanh); against the one-channel form with the library's tanh, on full-scale noise with the cutoff
// moving every sample, every type and a type change mid-way, the outputs stay within -120 dBFS.
TEST (BiteModel, BothChannelsAtOnceStayWithin120DbOfTheOneChannelForm)
{
    for (const int type : { 0, 1, 2 })
        for (const double rate : { 48000.0, 192000.0 })
        {
            BiteFilter scalar, vector;
            scalar.prepare (rate, type);
            vector.prepare (rate, type);
            juce::Random random (type + 1);
            float worst = 0.0f;

            for (int i = 0; i < 48000; ++i)
            {
                if (i == 24000)
                {
                    scalar.setMode ((type + 1) % 3);
                    vector.setMode ((type + 1) % 3);
                }
                for (int c = 0; c < 2; ++c)
                {
                    const auto cutoff = 1000.0f * std::pow (2.0f, 6.0f * random.nextFloat() - 3.0f);
                    const auto q = c == 0 ? 8.0f : 0.7f;
                    filtermodels::setBiteModelParameters (scalar, c, cutoff, q);
                    filtermodels::setBiteModelParameters (vector, c, cutoff, q);
                }
                const float in[2] { 2.0f * random.nextFloat() - 1.0f, 2.0f * random.nextFloat() - 1.0f };
                float left = in[0], right = in[1];
                vector.processStereo (left, right);
                worst = std::max ({ worst, std::abs (left - scalar.processSample (0, in[0])),
                                    std::abs (right - scalar.processSample (1, in[1])) });
            }
            EXPECT_LT (worst, 1.0e-6f) << "type " << type << " at " << rate << " Hz";
            std::printf ("bite, both channels at once | type %d at %6.0f Hz | worst difference %7.1f dBFS\n", type, rate,
                         juce::Decibels::gainToDecibels ((double) worst, -400.0));
        }
}
