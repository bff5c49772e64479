// Noise sources, measured as a listener or DSP engineer would check them: spectral
// slopes over octave bands, level across sample rates, click rate, decay and amplitude of the
// crackle types, reproducibility with a seed, and finite output.

#include "dsp/NoiseSource.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

// Everything in this file lives in its own namespace: the case records of other test files may
// share names (one definition per name across the test executable).
namespace noise_source_test
{

namespace
{

constexpr int white = 0, pink = 1, brown = 2, crackle = 3;

NoiseSource makeSource (int type, double sampleRate, juce::int64 seed = 0x5EE1)
{
    NoiseSource n;
    n.prepare (sampleRate, seed);
    n.type = type;
    return n;
}

std::vector<float> render (NoiseSource& n, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = n.nextSample();
    return out;
}

/** Welch power spectral density (Hann window, 50 % overlap), one value per bin, in units of
    power per Hz (any constant factor cancels in the comparisons below, which use the same estimator). */
struct Spectrum
{
    double binHz = 0.0;
    std::vector<double> psd;

    /** Mean density over [loHz, hiHz). */
    double bandDensity (double loHz, double hiHz) const
    {
        const auto lo = (size_t) std::ceil (loHz / binHz);
        const auto hi = std::min (psd.size(), (size_t) std::ceil (hiHz / binHz));
        double sum = 0.0;
        for (auto i = lo; i < hi; ++i)
            sum += psd[i];
        return sum / (double) (hi - lo);
    }
};

Spectrum welch (const std::vector<float>& x, double sampleRate, int order = 14)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) n), work ((size_t) (2 * n));
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window[(size_t) i] = 0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * i / n);
        windowPower += (double) window[(size_t) i] * window[(size_t) i];
    }

    Spectrum s;
    s.binHz = sampleRate / n;
    s.psd.assign ((size_t) (n / 2), 0.0);
    int segments = 0;
    for (size_t start = 0; start + (size_t) n <= x.size(); start += (size_t) (n / 2), ++segments)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        for (int i = 0; i < n; ++i)
            work[(size_t) i] = x[start + (size_t) i] * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (work.data());
        for (int i = 0; i < n / 2; ++i)
            s.psd[(size_t) i] += (double) work[(size_t) i] * work[(size_t) i];
    }

    for (auto& p : s.psd)
        p /= segments * windowPower * sampleRate;
    return s;
}

/** Least-squares slope in dB per octave of the band densities of octave bands centred on
    firstCentreHz, 2·firstCentreHz, ... (numBands of them). */
double slopeDbPerOctave (const Spectrum& s, double firstCentreHz, int numBands)
{
    std::vector<double> xs, ys;
    for (int b = 0; b < numBands; ++b)
    {
        const double centre = firstCentreHz * std::pow (2.0, b);
        xs.push_back (std::log2 (centre));
        ys.push_back (10.0 * std::log10 (s.bandDensity (centre / std::sqrt (2.0), centre * std::sqrt (2.0))));
    }

    const double mx = std::accumulate (xs.begin(), xs.end(), 0.0) / (double) xs.size();
    const double my = std::accumulate (ys.begin(), ys.end(), 0.0) / (double) ys.size();
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    return sxy / sxx;
}

double toDb (double power) { return 10.0 * std::log10 (power); }

} // namespace

//==============================================================================
// Spectral slope of each colour over a long run (2^21 samples, about 44 s at 48 kHz).

struct SlopeCase
{
    const char* name;
    int type;
    double firstBandHz; // centre of the lowest octave band of the fit
    int numBands;
    double expectedDbPerOctave;
    double toleranceDb;
};

class NoiseSlope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P (NoiseSlope, FitOverOctaveBandsMatchesTheColour)
{
    const auto c = GetParam();
    auto n = makeSource (c.type, 48000.0);
    const auto spectrum = welch (render (n, 1 << 21), 48000.0);
    const double slope = slopeDbPerOctave (spectrum, c.firstBandHz, c.numBands);
    EXPECT_NEAR (slope, c.expectedDbPerOctave, c.toleranceDb) << c.name;
}

// White and pink: bands centred 62.5 Hz .. 16 kHz (9 octaves). Brown is a leaky integrator with its
// corner at ln(1.02)·48000/2π ≈ 151 Hz, so its -6 dB/oct region is fitted from 1 kHz to 8 kHz; the
// discrete integrator's own slope there is -5.85 dB/oct (it flattens toward Nyquist), hence the
// wider tolerance.
INSTANTIATE_TEST_SUITE_P (Colours, NoiseSlope,
                          ::testing::Values (SlopeCase { "white", white, 62.5, 9, 0.0, 0.1 },
                                             SlopeCase { "pink", pink, 62.5, 9, -3.0, 0.25 },
                                             SlopeCase { "brown", brown, 1000.0, 4, -6.0, 0.35 }));

TEST (NoiseSource, BrownCornerSitsNear151HzAtEveryRate)
{
    // The leaky integrator's pole 1.02^(-48000/sr) puts its corner at 48000·ln(1.02)/2π = 151.3 Hz
    // whatever the rate: flat below, 3 dB down at the corner, -6 dB/oct above.
    for (double sr : { 48000.0, 192000.0 })
    {
        auto n = makeSource (brown, sr);
        const int order = 16 + (int) std::round (std::log2 (sr / 48000.0)); // 0.73 Hz bins
        const auto spectrum = welch (render (n, (int) (sr * 40.0)), sr, order);
        // Averaged over the bands, 1/(1 + (f/151.3)^2) is -0.1 dB over 5..40 Hz and -3.0 dB over
        // 130..175 Hz.
        const double plateau = toDb (spectrum.bandDensity (5.0, 40.0));
        EXPECT_NEAR (plateau - toDb (spectrum.bandDensity (130.0, 175.0)), 2.9, 0.3) << sr;
        EXPECT_NEAR (plateau - toDb (spectrum.bandDensity (1450.0, 1580.0)), 20.0 - 0.1, 0.4) << sr; // 1 + (1513/151.3)^2
    }
}

//==============================================================================
// Level against sample rate. White's gain sqrt(sr/48000) keeps its density per Hz constant; brown's
// leak and gain keep its corner (in Hz) and its total level constant (set by preparation). Pink's
// filter already has a density per Hz that does not depend on the rate (1/f), so the same gain makes
// it 3 dB louder per doubling of the rate: that is how the engine is defined, and the case pins it.

struct LevelCase
{
    const char* name;
    int type;
    double sampleRate;
    double expectedOffsetDb; // band density relative to 48 kHz
};

class NoiseLevelAcrossRates : public ::testing::TestWithParam<LevelCase> {};

TEST_P (NoiseLevelAcrossRates, DensityInAFixedBand)
{
    const auto c = GetParam();
    const double seconds = 20.0;

    auto reference = makeSource (c.type, 48000.0);
    const auto ref = welch (render (reference, (int) (48000.0 * seconds)), 48000.0);
    auto source = makeSource (c.type, c.sampleRate);
    const auto measured = welch (render (source, (int) (c.sampleRate * seconds)), c.sampleRate,
                                 14 + (int) std::round (std::log2 (c.sampleRate / 48000.0)));

    // 200 Hz .. 4 kHz: above brown's corner, well inside every rate's band.
    const double offset = toDb (measured.bandDensity (200.0, 4000.0)) - toDb (ref.bandDensity (200.0, 4000.0));
    EXPECT_NEAR (offset, c.expectedOffsetDb, 0.2) << c.name << " at " << c.sampleRate;
}

INSTANTIATE_TEST_SUITE_P (
    Rates, NoiseLevelAcrossRates,
    ::testing::Values (LevelCase { "white", white, 44100.0, 0.0 }, LevelCase { "white", white, 96000.0, 0.0 },
                       LevelCase { "white", white, 192000.0, 0.0 }, LevelCase { "brown", brown, 44100.0, 0.0 },
                       LevelCase { "brown", brown, 96000.0, 0.0 }, LevelCase { "brown", brown, 192000.0, 0.0 },
                       LevelCase { "pink", pink, 96000.0, 3.0103 }, LevelCase { "pink", pink, 192000.0, 6.0206 }));

TEST (NoiseSource, BrownTotalLevelDoesNotDependOnTheRate)
{
    auto rmsDb = [] (double sampleRate)
    {
        auto n = makeSource (brown, sampleRate);
        const auto x = render (n, (int) (sampleRate * 60.0));
        double sum = 0.0;
        for (auto v : x)
            sum += (double) v * v;
        return toDb (sum / (double) x.size());
    };

    const double ref = rmsDb (48000.0);
    for (double sr : { 22050.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (rmsDb (sr), ref, 0.3) << sr;
}

TEST (NoiseSource, BrownStaysInsideFullScaleWhateverItsGain)
{
    auto n = makeSource (brown, 48000.0);
    n.brownGain = 1000.0f;
    for (auto v : render (n, 200000))
        ASSERT_TRUE (v >= -1.0f && v <= 1.0f);
}

TEST (NoiseSource, WhiteIsTheFrameworkGeneratorMappedToPlusMinusOne)
{
    auto n = makeSource (white, 48000.0, 0xC0FFEE);
    juce::Random reference (0xC0FFEE);
    for (int i = 0; i < 10000; ++i)
    {
        const float v = n.nextSample();
        ASSERT_EQ (v, 2.0f * reference.nextFloat() - 1.0f);
        ASSERT_TRUE (v >= -1.0f && v < 1.0f);
    }
}

//==============================================================================
// Crackle. Clicks are counted where the record's voice pointer advances (one click per advance).

namespace
{

struct Click
{
    int position;
    float linearAmplitude; // atanh(y)/1.6 at the onset: the click's amplitude when it is alone
};

/** Runs a crackle source and returns its output and the onsets of its clicks. */
std::vector<Click> runCrackle (NoiseSource& n, int numSamples, std::vector<float>* output = nullptr)
{
    std::vector<Click> clicks;
    if (output != nullptr)
        output->resize ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const int before = n.nextVoice;
        const float y = n.nextSample();
        if (n.nextVoice != before)
            clicks.push_back ({ i, std::atanh (y) / 1.6f });
        if (output != nullptr)
            (*output)[(size_t) i] = y;
    }
    return clicks;
}

/** Clicks with no other click within `gap` samples before and after. */
std::vector<Click> isolated (const std::vector<Click>& clicks, int gap)
{
    std::vector<Click> out;
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        const bool clearBefore = i == 0 || clicks[i].position - clicks[i - 1].position > gap;
        const bool clearAfter = i + 1 == clicks.size() || clicks[i + 1].position - clicks[i].position > gap;
        if (clearBefore && clearAfter)
            out.push_back (clicks[i]);
    }
    return out;
}

} // namespace

struct CrackleRateCase
{
    int crackleType;
    float density;
    double sampleRate;
    double expectedClicksPerSecond;
};

class CrackleRate : public ::testing::TestWithParam<CrackleRateCase> {};

TEST_P (CrackleRate, ClicksPerSecondFollowTypeAndDensity)
{
    const auto c = GetParam();
    auto n = makeSource (crackle, c.sampleRate);
    n.crackleType = c.crackleType;
    n.density = c.density;
    n.updateCrackle();

    const double seconds = 40.0;
    const auto clicks = runCrackle (n, (int) (c.sampleRate * seconds));

    // Each sample starts a click with probability p: the count is binomial; allow 5 sigma.
    const double p = c.expectedClicksPerSecond / c.sampleRate;
    const double expected = p * c.sampleRate * seconds;
    const double sigma = std::sqrt (expected * (1.0 - p));
    EXPECT_NEAR ((double) clicks.size(), expected, 5.0 * sigma)
        << "type " << c.crackleType << " density " << c.density;
}

// Density 0, 0.5 and 1 give a sixteenth, one and sixteen times the row's rate, held to 1..8000.
INSTANTIATE_TEST_SUITE_P (
    TypesAndDensities, CrackleRate,
    ::testing::Values (CrackleRateCase { 0, 0.0f, 48000.0, 900.0 / 16 }, CrackleRateCase { 0, 0.5f, 48000.0, 900.0 },
                       CrackleRateCase { 0, 1.0f, 44100.0, 8000.0 }, // 14400 asked, clamped
                       CrackleRateCase { 1, 0.0f, 48000.0, 180.0 / 16 }, CrackleRateCase { 1, 0.5f, 48000.0, 180.0 },
                       CrackleRateCase { 1, 1.0f, 48000.0, 2880.0 }, CrackleRateCase { 2, 0.0f, 48000.0, 2.8125 },
                       CrackleRateCase { 2, 0.5f, 48000.0, 45.0 }, CrackleRateCase { 2, 0.75f, 96000.0, 180.0 },
                       CrackleRateCase { 3, 0.25f, 48000.0, 125.0 }, CrackleRateCase { 3, 1.0f, 192000.0, 8000.0 },
                       CrackleRateCase { 7, 0.5f, 48000.0, 500.0 }));  // type out of range: "Storm"

TEST (Crackle, DustAtFullDensityAsksForMoreThanTheClampAllows)
{
    auto n = makeSource (crackle, 44100.0);
    n.crackleType = 0;
    n.density = 1.0f;
    n.updateCrackle();
    EXPECT_FLOAT_EQ (n.crackleProbability, 8000.0f / 44100.0f);
}

struct CrackleShapeCase
{
    const char* name;
    int crackleType;
    double decayMs;
    double exponent;
    double scale;
};

class CrackleShape : public ::testing::TestWithParam<CrackleShapeCase> {};

TEST_P (CrackleShape, IsolatedClicksDecayAndScaleAsTheTypeSays)
{
    const auto c = GetParam();
    const double sr = 48000.0;
    auto n = makeSource (crackle, sr, 912545);
    n.crackleType = c.crackleType;
    n.density = 0.0f; // sparse: a sixteenth of the row's rate
    n.updateCrackle();

    std::vector<float> y;
    const auto all = runCrackle (n, (int) (sr * 240.0), &y);
    const double tau = c.decayMs * 0.001 * sr; // samples to fall to 1/e
    const auto clicks = isolated (all, (int) (tau * 12.0));
    ASSERT_GT (clicks.size(), 300u) << c.name;

    // Decay: over one time constant the linearised amplitude falls by e. Average the log ratio
    // over clicks that are loud enough to measure.
    const int lag = (int) std::round (tau);
    double sumLog = 0.0, sumAmp = 0.0;
    int measured = 0, positive = 0;
    for (const auto& k : clicks)
    {
        sumAmp += std::abs (k.linearAmplitude);
        positive += k.linearAmplitude > 0.0f ? 1 : 0;
        const double a0 = std::abs (std::atanh ((double) y[(size_t) k.position]));
        const double a1 = std::abs (std::atanh ((double) y[(size_t) (k.position + lag)]));
        if (a0 > 0.05 && a1 > 0.0)
        {
            sumLog += std::log (a0 / a1);
            ++measured;
        }
    }

    ASSERT_GT (measured, 50);
    const double measuredTau = lag / (sumLog / measured);
    EXPECT_NEAR (measuredTau / tau, 1.0, 0.03) << c.name << ": decay time";

    // Amplitude: m^exponent x scale with m uniform, so the mean magnitude is scale / (exponent + 1).
    // The standard error of that mean is below 3 % with these click counts; allow 4 standard errors.
    const double expectedMean = c.scale / (c.exponent + 1.0);
    const double meanSquare = c.scale * c.scale / (2.0 * c.exponent + 1.0);
    const double standardError = std::sqrt ((meanSquare - expectedMean * expectedMean) / (double) clicks.size());
    EXPECT_NEAR (sumAmp / (double) clicks.size(), expectedMean, 4.0 * standardError) << c.name << ": amplitude";

    // Signs: a fair coin.
    const double half = 0.5 * (double) clicks.size();
    EXPECT_NEAR ((double) positive, half, 4.0 * std::sqrt (half * 0.5)) << c.name << ": sign balance";
}

INSTANTIATE_TEST_SUITE_P (Types, CrackleShape,
                          ::testing::Values (CrackleShapeCase { "Dust", 0, 0.35, 4.0, 0.9 },
                                             CrackleShapeCase { "Crackle", 1, 1.6, 3.0, 1.0 },
                                             CrackleShapeCase { "Pops", 2, 6.0, 2.3, 1.2 },
                                             CrackleShapeCase { "Storm", 3, 2.2, 2.0, 1.1 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Crackle, TypesDifferTheWayTheirNamesSay)
{
    // Over the same stretch at the same density: Dust has the most and shortest clicks, Pops the
    // fewest, longest and loudest; everything stays inside (-1, 1) thanks to the tanh.
    struct Stats { double clicksPerSecond, rms, peak; };
    auto measure = [] (int type)
    {
        auto n = makeSource (crackle, 48000.0);
        n.crackleType = type;
        n.density = 0.5f;
        n.updateCrackle();
        std::vector<float> y;
        const auto clicks = runCrackle (n, 48000 * 20, &y);
        double sum = 0.0, peak = 0.0;
        for (auto v : y)
        {
            sum += (double) v * v;
            peak = std::max (peak, (double) std::abs (v));
        }
        return Stats { (double) clicks.size() / 20.0, std::sqrt (sum / (double) y.size()), peak };
    };

    const auto dust = measure (0), crackleRow = measure (1), pops = measure (2), storm = measure (3);
    EXPECT_GT (dust.clicksPerSecond, storm.clicksPerSecond);
    EXPECT_GT (storm.clicksPerSecond, crackleRow.clicksPerSecond);
    EXPECT_GT (crackleRow.clicksPerSecond, pops.clicksPerSecond);
    for (const auto& s : { dust, crackleRow, pops, storm })
        EXPECT_LT (s.peak, 1.0);
    // Storm: many long, loud clicks; it is the densest texture of the four.
    EXPECT_GT (storm.rms, dust.rms);
    EXPECT_GT (storm.rms, pops.rms);
}

TEST (Crackle, ClicksOverwriteTheOldestVoiceInTurn)
{
    auto n = makeSource (crackle, 48000.0);
    n.crackleProbability = 1.0f; // a click on every sample
    n.crackleDecay = 0.99f;
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ (n.nextVoice, i % 8);
        n.nextSample();
        EXPECT_EQ (n.voices[i % 8].envelope, 0.99f); // set to 1, then decayed once
    }
}

TEST (Crackle, SpentVoicesAreSilencedExactly)
{
    auto n = makeSource (crackle, 48000.0);
    n.crackleProbability = 0.0f;
    n.crackleDecay = 0.5f;
    n.voices[3] = { 0.8f, 0.0001f };
    n.voices[5] = { 0.8f, 0.0004f };
    EXPECT_FLOAT_EQ (n.nextSample(), std::tanh (1.6f * (0.0004f * 0.8f)));
    EXPECT_EQ (n.voices[3].envelope, 0.0f);
    EXPECT_EQ (n.voices[5].envelope, 0.0002f);
}

//==============================================================================
// Reproducibility.

TEST (NoiseSource, SameSeedSamePreparationSameSamples)
{
    // Two sources with the same seed, run through every type (switching type mid-run, which keeps
    // all state), give identical samples; preparing again repeats the sequence; another seed differs.
    auto run = [] (NoiseSource& n)
    {
        std::vector<float> out;
        for (int type : { white, pink, brown, crackle, pink, crackle, white })
        {
            n.type = type;
            n.crackleType = (type * 3) % 4;
            n.density = 0.9f;
            n.updateCrackle();
            for (int i = 0; i < 20000; ++i)
                out.push_back (n.nextSample());
        }
        return out;
    };

    auto a = makeSource (white, 96000.0, 0xDECA1);
    auto b = makeSource (white, 96000.0, 0xDECA1);
    const auto first = run (a);
    EXPECT_EQ (first, run (b));

    a.prepare (96000.0, 0xDECA1);
    EXPECT_EQ (first, run (a));

    auto other = makeSource (white, 96000.0, 0xFEED2);
    EXPECT_NE (first, run (other));
}

TEST (NoiseSource, BlockFillIsTheSampleSequenceBitForBit)
{
    // fill() runs its own copy of the generator; every type, block lengths from 1 up and type
    // switches between blocks must leave it on exactly the per-sample sequence and state. The
    // last two sources fill as a pair (different seeds and rates, so different gains).
    const auto bits = [] (float x) { juce::uint32 b; std::memcpy (&b, &x, sizeof b); return b; };
    NoiseSource perSample[] { makeSource (white, 96000.0, 0xC0FFEE), makeSource (white, 48000.0, 0x5EE1),
                              makeSource (white, 96000.0, 0xFEED2) };
    NoiseSource blocks[] { makeSource (white, 96000.0, 0xC0FFEE), makeSource (white, 48000.0, 0x5EE1),
                           makeSource (white, 96000.0, 0xFEED2) };
    std::vector<float> block[3] { std::vector<float> (700), std::vector<float> (700), std::vector<float> (700) };
    int length = 1;
    // Crackle at every density class: sparse clicks (a voice or two sounding), crowded ones and
    // blocks that move from one to the other.
    struct Setting
    {
        int type, crackleType;
        float density;
    };
    for (auto [type, crackleType, density] : { Setting { white, 0, 0.9f }, Setting { pink, 0, 0.9f }, Setting { brown, 0, 0.9f },
                                               Setting { crackle, 0, 0.9f }, Setting { pink, 0, 0.9f }, Setting { crackle, 2, 0.1f },
                                               Setting { crackle, 1, 0.35f }, Setting { crackle, 1, 0.6f }, Setting { white, 0, 0.9f },
                                               Setting { brown, 0, 0.9f }, Setting { crackle, 3, 1.0f }, Setting { crackle, 2, 0.7f },
                                               Setting { white, 0, 0.9f } })
    {
        for (auto* set : { perSample, blocks })
            for (int s = 0; s < 3; ++s)
            {
                set[s].type = type;
                set[s].crackleType = crackleType;
                set[s].density = density;
                set[s].updateCrackle();
            }
        for (int b = 0; b < (type == crackle ? 24 : 6); ++b, length = length * 3 % 691 + 1)
        {
            blocks[0].fill (block[0].data(), length);
            NoiseSource::fillPair (blocks[1], blocks[2], block[1].data(), block[2].data(), length);
            for (int s = 0; s < 3; ++s)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (bits (block[s][(size_t) i]), bits (perSample[s].nextSample()))
                        << "source " << s << ", type " << type << ", sample " << i << " of " << length;
        }
    }
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ (blocks[s].random.getSeed(), perSample[s].random.getSeed());
        for (int v = 0; v < NoiseSource::numVoices; ++v)
        {
            EXPECT_EQ (bits (blocks[s].voices[v].envelope), bits (perSample[s].voices[v].envelope)) << "voice " << v;
            EXPECT_EQ (bits (blocks[s].voices[v].amplitude), bits (perSample[s].voices[v].amplitude)) << "voice " << v;
        }
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (bits (blocks[s].pinkState[k]), bits (perSample[s].pinkState[k])) << "pink state " << k;
    }
}

TEST (NoiseSource, CrackleDrawsTwoValuesPerSampleAndFourPerClick)
{
    auto n = makeSource (crackle, 48000.0, 77);
    juce::Random mirror (77);
    n.crackleProbability = 0.3f;
    for (int i = 0; i < 5000; ++i)
    {
        const int before = n.nextVoice;
        n.nextSample();
        const int draws = n.nextVoice != before ? 4 : 2;
        for (int d = 0; d < draws; ++d)
            mirror.nextFloat();
        ASSERT_EQ (n.random.getSeed(), mirror.getSeed()) << "sample " << i;
    }
}

//==============================================================================

TEST (NoiseSource, EveryTypeStaysFiniteAndBoundedAtEveryRate)
{
    // A non-positive rate falls back to 44100 Hz.
    for (double sr : { -1.0, 0.0, 8000.0, 44100.0, 192000.0 })
        for (int type : { white, pink, brown, crackle, 9 })
            for (float density : { 0.0f, 1.0f })
            {
                auto n = makeSource (type, sr);
                n.density = density;
                n.crackleType = 3;
                n.updateCrackle();
                // White: |w| < 1 times gain; pink: the Kellet filter's worst case (the sum of each
                // branch's |input coefficient| / (1 - |pole|), plus the direct terms) is below 7.6
                // before the 0.11 scale; brown is clamped; crackle and any other type stay below 1.
                const float bound = type == white ? n.gain : (type == pink ? 7.6f * 0.11f * n.gain : 1.0f);
                for (int i = 0; i < 100000; ++i)
                {
                    const float v = n.nextSample();
                    ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= bound)
                        << "type " << type << " rate " << sr << " sample " << i << " value " << v;
                }
            }
}

} // namespace noise_source_test
