// The finish stage, measured: the tilt's opposite shelving gains and its click-free
// glide, the crossover bands summing flat when the dynamics do nothing, downward and upward
// compression acting above and below their thresholds (and the 24 dB limit of the boost), attack
// faster than release, and finite output for harsh inputs.

#include "dsp/MultibandDynamics.h"
#include "dsp/NoiseSource.h"
#include "dsp/TiltTone.h"
#include "tests/support/TestSignals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <complex>
#include <functional>
#include <vector>

// Everything in this file lives in its own namespace: the case records of other test files may
// share names (one definition per name across the test executable).
namespace finish_stage_test
{

namespace
{

constexpr double pi = 3.141592653589793;
using BlockProcess = std::function<void (juce::AudioBuffer<float>&)>;

/** Runs `signal` (one channel) through a block process in blocks of `blockSize`, in place. */
void runInBlocks (const BlockProcess& process, std::vector<float>& signal, int numChannels = 1, int blockSize = 512)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, signal.size() - start);
        block.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, signal.data() + start, n);
        process (block);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, signal.begin() + (std::ptrdiff_t) start);
    }
}

std::vector<float> sine (double fs, double hz, double peak, double seconds)
{
    std::vector<float> x ((size_t) (fs * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (peak * std::sin (2.0 * pi * hz * (double) i / fs));
    return x;
}

/** Gain at one frequency from a Hann-windowed single-bin DFT over the last `measureSeconds`. */
double blockGainDb (const BlockProcess& process, double fs, double hz, double peak, double seconds, double measureSeconds)
{
    auto x = sine (fs, hz, peak, seconds);
    auto y = x;
    runInBlocks (process, y);
    const size_t n = (size_t) (fs * measureSeconds), first = x.size() - n;
    std::complex<double> in, out;
    for (size_t i = first; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) (i - first) / (double) n);
        const auto e = std::polar (w, -2.0 * pi * hz * (double) i / fs);
        in += (double) x[i] * e;
        out += (double) y[i] * e;
    }
    return 20.0 * std::log10 (std::abs (out) / std::abs (in));
}

double rmsDb (const std::vector<float>& x, size_t first, size_t count)
{
    return 20.0 * std::log10 (testsignals::rms (x.data(), (int) first, (int) count));
}

TiltTone makeTilt (double fs, float tilt, float shelfHz, int channels = 1)
{
    TiltTone t;
    t.tilt = tilt;
    t.shelfHz = shelfHz;
    t.prepare (fs, channels);
    return t;
}

MultibandDynamics makeDynamics (double fs, float depth, int channels = 1)
{
    MultibandDynamics d;
    d.depth = depth;
    d.mix = 1.0f;
    d.time = 0.45f;
    d.prepare (fs, 512, channels);
    return d;
}

} // namespace

//==============================================================================
// Tilt tone.

TEST (TiltTone, ZeroTiltIsTransparent)
{
    auto tilt = makeTilt (48000.0, 0.0f, 1000.0f);
    juce::AudioBuffer<float> in (1, 48000);
    testsignals::fillNoise (in, 0.9f, 7);
    std::vector<float> x (in.getReadPointer (0), in.getReadPointer (0) + in.getNumSamples()), y = x;
    runInBlocks ([&tilt] (auto& b) { tilt.process (b); }, y);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1.0e-6f) << i;
}

struct TiltCase
{
    float tilt;
    double fs;
};

class TiltShelves : public ::testing::TestWithParam<TiltCase> {};

TEST_P (TiltShelves, LowsAndHighsGetOppositeGains)
{
    // Far below the split only the low part remains (its gain -12·tilt dB), far above only the high
    // part (+12·tilt dB). A first-order split needs distance: the lows are probed at 10 Hz under a
    // 5 kHz split, the highs at 8 kHz over a 20 Hz split. There the other part is below 0.0026 of
    // the signal, which even with the 15.9 times larger gain of full tilt moves the result by less
    // than 0.3 dB.
    const auto c = GetParam();
    auto lows = makeTilt (c.fs, c.tilt, 5000.0f);
    auto highs = makeTilt (c.fs, c.tilt, 20.0f);
    const double lowDb = blockGainDb ([&lows] (auto& b) { lows.process (b); }, c.fs, 10.0, 0.1, 4.0, 2.0);
    const double highDb = blockGainDb ([&highs] (auto& b) { highs.process (b); }, c.fs, 8000.0, 0.1, 1.0, 0.5);
    EXPECT_NEAR (lowDb, -12.0 * c.tilt, 0.3) << "tilt " << c.tilt;
    EXPECT_NEAR (highDb, 12.0 * c.tilt, 0.3) << "tilt " << c.tilt;
}

INSTANTIATE_TEST_SUITE_P (Tilts, TiltShelves,
                          ::testing::Values (TiltCase { 1.0f, 48000.0 }, TiltCase { 0.5f, 48000.0 },
                                             TiltCase { -0.5f, 48000.0 }, TiltCase { -1.0f, 48000.0 },
                                             TiltCase { 1.0f, 96000.0 }, TiltCase { -0.25f, 44100.0 }));

class TiltSplit : public ::testing::TestWithParam<float> {};

TEST_P (TiltSplit, SplitFrequencyIsWhereBothHalvesMeet)
{
    // At the split the one-pole's low and high parts are equal in size and a quarter turn apart, so
    // tilting either way gives the same gain there: sqrt((gH² + gL²) / 2), +9.0 dB at full tilt.
    // This holds while the split is a small fraction of the rate: the matched one-pole's point of
    // equal parts lies above shelfHz by 0.6 % at 100 Hz, 2.6 % at 400 Hz, 6.7 % at 1 kHz and 19 % at
    // 2.5 kHz (48 kHz rate), which the one-pole coefficient formula implies.
    const float shelf = GetParam();
    const double fs = 48000.0;
    auto up = makeTilt (fs, 1.0f, shelf), down = makeTilt (fs, -1.0f, shelf);
    const double upDb = blockGainDb ([&up] (auto& b) { up.process (b); }, fs, shelf, 0.1, 1.0, 0.5);
    const double downDb = blockGainDb ([&down] (auto& b) { down.process (b); }, fs, shelf, 0.1, 1.0, 0.5);
    const double expected = 10.0 * std::log10 ((std::pow (10.0, 1.2) + std::pow (10.0, -1.2)) / 2.0);
    EXPECT_NEAR (upDb, expected, 0.3) << shelf;
    EXPECT_NEAR (downDb, expected, 0.3) << shelf;
}

INSTANTIATE_TEST_SUITE_P (Splits, TiltSplit, ::testing::Values (50.0f, 100.0f, 250.0f));

TEST (TiltTone, GainGlidesAcrossOneCallAndArrivesOnItsLastSample)
{
    // DC lives in the low part. Settled at tilt 0, a change to tilt +1 between two calls of 32
    // samples ramps the output linearly to the new low gain, reached exactly on the 32nd sample.
    auto tilt = makeTilt (48000.0, 0.0f, 1000.0f);
    juce::AudioBuffer<float> block (1, 32);
    for (int i = 0; i < 200; ++i)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 32);
        tilt.process (block);
    }
    ASSERT_NEAR (block.getSample (0, 31), 0.5f, 1.0e-6f);

    tilt.tilt = 1.0f;
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 32);
    tilt.process (block);
    const float gL = std::pow (10.0f, -0.6f);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR (block.getSample (0, i), 0.5f * (1.0f + (gL - 1.0f) * (float) (i + 1) / 32.0f), 1.0e-5f) << i;
    EXPECT_NEAR (block.getSample (0, 31), 0.5f * gL, 1.0e-6f);
    EXPECT_NEAR (tilt.highGain, std::pow (10.0f, 0.6f), 1.0e-5f);
}

TEST (TiltTone, BothChannelsInOneLoopGiveTheBitsOfOneChannelAtATime)
{
    // The channels share the gain ramps in one loop; each must still get exactly what the tilt
    // computed for it alone (the per-channel loop it replaced, kept here): settling, moving tilt
    // and split, uneven block sizes, one and two channels.
    struct Reference
    {
        float state[2] {};
        void process (juce::AudioBuffer<float>& b, int channels, float gL0, float gH0, float gL1, float gH1, float c)
        {
            const int n = b.getNumSamples();
            const float stepL = (gL1 - gL0) / (float) n, stepH = (gH1 - gH0) / (float) n;
            for (int ch = 0; ch < channels; ++ch)
            {
                float* x = b.getWritePointer (ch);
                float gL = gL0, gH = gH0, lp = state[ch];
                for (int i = 0; i < n; ++i)
                {
                    gL += stepL;
                    gH += stepH;
                    lp = lp + (x[i] - lp) * c;
                    x[i] = (x[i] - lp) * gH + lp * gL;
                }
                state[ch] = lp;
            }
        }
    };

    for (const int channels : { 1, 2 })
    {
        auto tilt = makeTilt (44100.0, 0.3f, 800.0f, channels);
        Reference reference;
        juce::AudioBuffer<float> input (channels, 44100);
        testsignals::fillNoise (input, 0.8f, 21);
        juce::AudioBuffer<float> ours, theirs;
        ours.makeCopyOf (input);
        theirs.makeCopyOf (input);
        int block = 0;
        for (int start = 0; start < input.getNumSamples(); start += 1 + block % 97, ++block)
        {
            const int n = std::min (1 + block % 97, input.getNumSamples() - start);
            const float gL0 = tilt.lowGain, gH0 = tilt.highGain;
            tilt.tilt = std::sin ((float) block * 0.1f);
            tilt.shelfHz = block % 20 < 10 ? 800.0f : 3000.0f;
            juce::AudioBuffer<float> a (ours.getArrayOfWritePointers(), channels, start, n);
            tilt.process (a);
            juce::AudioBuffer<float> b (theirs.getArrayOfWritePointers(), channels, start, n);
            reference.process (b, channels, gL0, gH0, tilt.lowGain, tilt.highGain, tilt.coefficient);
        }
        for (int ch = 0; ch < channels; ++ch)
            ASSERT_EQ (0, std::memcmp (ours.getReadPointer (ch), theirs.getReadPointer (ch), sizeof (float) * (size_t) input.getNumSamples()))
                << channels << " channels, channel " << ch;
    }
}

//==============================================================================
// Multiband dynamics.

class DynamicsFlat : public ::testing::TestWithParam<double> {};

TEST_P (DynamicsFlat, BandsSumFlatWhenTheDynamicsDoNothing)
{
    // Depth 0: every band gain is 0 dB and the input gain 1, so the stage is linear and its
    // impulse response is the crossover's sum: an all-pass, flat from 10 Hz to 20 kHz.
    const double fs = GetParam();
    auto dynamics = makeDynamics (fs, 0.0f);
    constexpr int order = 16, n = 1 << order;
    std::vector<float> ir (n, 0.0f);
    ir[0] = 0.5f;
    runInBlocks ([&dynamics] (auto& b) { dynamics.process (b); }, ir);

    std::vector<float> spectrum (2 * n, 0.0f);
    std::copy (ir.begin(), ir.end(), spectrum.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());
    for (int bin = (int) (10.0 * n / fs); bin <= (int) (20000.0 * n / fs); ++bin)
        ASSERT_NEAR (20.0 * std::log10 (spectrum[(size_t) bin] / 0.5f), 0.0, 0.01) << bin * fs / n << " Hz";

    // It is an all-pass, not a wire: the low band's phase is turned.
    EXPECT_GT (std::abs (ir[0] - 0.5f), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Rates, DynamicsFlat, ::testing::Values (44100.0, 48000.0, 96000.0));

struct CurveCase
{
    const char* region;
    int band;             // the band a tone probes, or -1 for pink noise in all three bands
    float depth;
    double level1;        // tone: band level in dB (RMS); pink noise: input level in dB (RMS)
    double level2;
    double expectedDelta; // output level change from probe 1 to probe 2, dB
    double toleranceDb;
};

class DynamicsCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (DynamicsCurve, OutputLevelFollowsTheGainLaw)
{
    // A steady signal at two levels; both sit well inside one region of the gain law (at least
    // 5 dB from a knee: a mean-square detector with a faster attack than release reads a steady
    // sine about 2 dB above its RMS), so the output change measures that region's slope:
    //   above the downward threshold: 1/ratio dB per dB (ratio 66.7, or 1000 for the high band);
    //   between the thresholds:       1 dB per dB;
    //   below the upward threshold:   1 - 0.76 dB per dB (ratio 4.17), until the 24 dB limit;
    //   below that limit:             1 dB per dB again.
    // Depth scales the whole curve in dB.
    //
    // A tone probes one band at its centre (20 Hz, 470 Hz, 12 kHz); its level there is the input
    // level plus the depth's input gain (5.2 dB at depth 1). A tone does not serve for the
    // downward region of the mid and high bands: it leaks into the neighbouring bands through the
    // crossovers' 24 dB/oct skirts (about -55 dB at those centres), where it sits far below the
    // upward threshold and gets up to 49 dB of gain while the tone itself is held at a constant
    // output, so the leak catches up as the level rises. Pink noise, with about the same energy in
    // each band, puts all three bands into the same region instead (the downward region is
    // measured that way for every band).
    const auto c = GetParam();
    const double fs = 48000.0;
    const double inputGainDb = 5.2 * c.depth;

    auto outputDb = [&] (double level)
    {
        auto dynamics = makeDynamics (fs, c.depth);
        std::vector<float> y;
        if (c.band >= 0)
        {
            const double hz = c.band == 0 ? 20.0 : (c.band == 1 ? 470.0 : 12000.0);
            y = sine (fs, hz, std::sqrt (2.0) * std::pow (10.0, (level - inputGainDb) / 20.0), 4.0);
        }
        else
        {
            NoiseSource pink;
            pink.prepare (fs, 0x5EE1);
            pink.type = 1;
            y.resize ((size_t) (4.0 * fs));
            for (auto& v : y)
                v = pink.nextSample();
            const double scale = std::pow (10.0, level / 20.0) / testsignals::rms (y.data(), 0, (int) y.size());
            for (auto& v : y)
                v = (float) (v * scale);
        }
        runInBlocks ([&dynamics] (auto& b) { dynamics.process (b); }, y);
        return rmsDb (y, (size_t) (2.0 * fs), (size_t) (2.0 * fs));
    };

    EXPECT_NEAR (outputDb (c.level2) - outputDb (c.level1), c.expectedDelta, c.toleranceDb)
        << c.region << ", band " << c.band << ", depth " << c.depth;
}

INSTANTIATE_TEST_SUITE_P (
    Regions, DynamicsCurve,
    ::testing::Values (
        // Downward: thresholds -33.8, -30.2, -35.5 dB. Pink noise at -25 and -15 dB puts every band
        // above its knee (bands are 4 to 6 dB below the input, plus 5.2 dB of input gain) while the
        // output stays low enough for the final tanh to bend it by less than 0.1 dB.
        CurveCase { "downward, all bands", -1, 1.0f, -25.0, -15.0, 10.0 / 66.7, 0.3 },
        // Between the thresholds (only the mid band has a linear stretch there).
        CurveCase { "between", 1, 1.0f, -40.5, -36.5, 4.0, 0.3 },
        // Upward: thresholds -40.8, -41.8, -40.8 dB; boost 0.76 dB per dB below.
        CurveCase { "upward", 0, 1.0f, -40.8 - 28, -40.8 - 18, 10.0 * (1 - 0.76019186), 0.3 },
        CurveCase { "upward", 1, 1.0f, -41.8 - 28, -41.8 - 18, 10.0 * (1 - 0.76019186), 0.3 },
        CurveCase { "upward", 2, 1.0f, -40.8 - 28, -40.8 - 18, 10.0 * (1 - 0.76019186), 0.3 },
        CurveCase { "upward, all bands", -1, 1.0f, -70.0, -60.0, 10.0 * (1 - 0.76019186), 0.3 },
        // Far below: the boost holds at its 24 dB limit, so levels pass 1:1 again.
        CurveCase { "boost limit", 1, 1.0f, -41.8 - 65, -41.8 - 55, 10.0, 0.3 },
        // Depth 0.5 halves the curve in dB (a 6 dB step keeps the louder probe's output low enough
        // for the half-blended tanh).
        CurveCase { "downward, depth 0.5", -1, 0.5f, -25.0, -19.0, 6.0 - 0.5 * 6.0 * (1 - 1 / 66.7), 0.3 },
        CurveCase { "upward, depth 0.5", 1, 0.5f, -41.8 - 28, -41.8 - 18, 10.0 - 0.5 * 10.0 * 0.76019186, 0.3 }),
    [] (const auto& testInfo)
    {
        std::string name = std::string (testInfo.param.region) + "_band" + std::to_string (testInfo.param.band);
        for (auto& ch : name)
            if (! std::isalnum ((unsigned char) ch))
                ch = '_';
        return name + "_" + std::to_string (testInfo.index);
    });

TEST (MultibandDynamics, BandsActIndependently)
{
    // A quiet 8 kHz tone (high band, upward region) beside a 20 Hz tone that rises 30 dB from the
    // upward into the downward region of the low band. The low tone's output rises far less than
    // 30 dB; the high band's gain does not move. What does reach the high tone is the final soft
    // clip, which at depth 1 is y = tanh(sum): its small-signal gain is sech² = 1 - y², so the
    // high tone must change by exactly the change of the mean of 1 - y² over the output.
    const double fs = 48000.0;
    struct Levels { double low, high, clipGain; };
    auto levelsFor = [&] (double lowBandLevelDb)
    {
        auto dynamics = makeDynamics (fs, 1.0f);
        const double lowPeak = std::sqrt (2.0) * std::pow (10.0, (lowBandLevelDb - 5.2) / 20.0);
        const double highPeak = std::sqrt (2.0) * std::pow (10.0, (-60.0 - 5.2) / 20.0);
        std::vector<float> y ((size_t) (4.0 * fs));
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = (float) (lowPeak * std::sin (2.0 * pi * 20.0 * (double) i / fs)
                            + highPeak * std::sin (2.0 * pi * 8000.0 * (double) i / fs));
        runInBlocks ([&dynamics] (auto& b) { dynamics.process (b); }, y);

        const size_t first = (size_t) (2.0 * fs), n = (size_t) (2.0 * fs);
        auto toneDb = [&] (double hz)
        {
            std::complex<double> sum;
            for (size_t i = first; i < first + n; ++i)
                sum += (double) y[i] * std::polar (0.5 - 0.5 * std::cos (2.0 * pi * (double) (i - first) / (double) n),
                                                    -2.0 * pi * hz * (double) i / fs);
            return 20.0 * std::log10 (std::abs (sum));
        };
        double clip = 0.0;
        for (size_t i = first; i < first + n; ++i)
            clip += 1.0 - (double) y[i] * y[i];
        return Levels { toneDb (20.0), toneDb (8000.0), 20.0 * std::log10 (clip / (double) n) };
    };

    const auto quiet = levelsFor (-55.0), loud = levelsFor (-25.0);
    EXPECT_LT (loud.low - quiet.low, 15.0);
    EXPECT_NEAR (loud.high - quiet.high, loud.clipGain - quiet.clipGain, 0.1);
}

TEST (MultibandDynamics, StaticGainLawMatchesWorkedExamples)
{
    // -20 dB is above every downward threshold: cut (1/66.7 - 1)·(L - Td) dB, plus band gain and offset.
    EXPECT_NEAR (MultibandDynamics::staticGainDb (1, -20.0f), (1.0 / 66.7 - 1.0) * (-20.0 + 30.2) + 5.7 + 15.0, 1.0e-4);
    // -60 dB in the low band is boosted by min(24, (Tu - L)·0.76) = 14.6 dB.
    EXPECT_NEAR (MultibandDynamics::staticGainDb (0, -60.0f) - 10.3 - 15.0, 14.6, 0.01);
    // Silence: level floor -120 dB, boost at its 24 dB limit.
    EXPECT_NEAR (MultibandDynamics::staticGainDb (2, -120.0f), 24.0 + 10.3 + 15.0, 1.0e-4);
    // The knees are continuous: across ±0.01 dB of each knee edge the gain moves by no more than
    // the curve's steepest slope (1 dB per dB) allows, plus float rounding.
    for (int b = 0; b < 3; ++b)
        for (float edge : { MultibandDynamics::bands[b].upwardThresholdDb, MultibandDynamics::bands[b].downwardThresholdDb })
            for (float side : { -3.0f, 3.0f })
                EXPECT_NEAR (MultibandDynamics::staticGainDb (b, edge + side - 0.01f),
                             MultibandDynamics::staticGainDb (b, edge + side + 0.01f), 0.02 + 1.0e-4)
                    << "band " << b << " at " << edge + side;
}

TEST (MultibandDynamics, AttackIsFasterThanRelease)
{
    // A mid-band tone jumps 20 dB into the downward region, then back. The output overshoots and
    // settles as the detector catches up; it settles much faster after the rise (attack, 22 ms)
    // than it recovers after the fall (release, 277 ms).
    const double fs = 48000.0;
    auto dynamics = makeDynamics (fs, 1.0f);
    const double quiet = std::sqrt (2.0) * std::pow (10.0, (-30.2 + 4 - 5.2) / 20.0);
    const double loud = quiet * 10.0;
    const size_t segment = (size_t) (2.0 * fs);
    std::vector<float> y (3 * segment);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (float) ((i >= segment && i < 2 * segment ? loud : quiet) * std::sin (2.0 * pi * 700.0 * (double) i / fs));
    runInBlocks ([&dynamics] (auto& b) { dynamics.process (b); }, y);

    const size_t window = (size_t) (0.005 * fs);
    auto settleTime = [&] (size_t start)
    {
        const double final = rmsDb (y, start + segment - (size_t) fs / 2, (size_t) fs / 2 - window);
        size_t last = start;
        for (size_t i = start; i + window < start + segment; i += window)
            if (std::abs (rmsDb (y, i, window) - final) > 1.0)
                last = i + window;
        return (double) (last - start) / fs;
    };

    const double attack = settleTime (segment), release = settleTime (2 * segment);
    EXPECT_GT (attack, 0.01);
    EXPECT_LT (attack, 0.2);
    EXPECT_GT (release, 3.0 * attack);
}

TEST (MultibandDynamics, SilenceStaysSilence)
{
    auto dynamics = makeDynamics (48000.0, 1.0f, 2);
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 100; ++i)
    {
        block.clear();
        dynamics.process (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
                ASSERT_EQ (block.getSample (ch, s), 0.0f);
    }
}

//==============================================================================
// Both blocks: channels beyond their own are left alone; harsh inputs stay finite.

TEST (FinishStage, ChannelsBeyondThePreparedCountAreLeftUntouched)
{
    auto tilt = makeTilt (48000.0, 1.0f, 1000.0f, 1);
    auto dynamics = makeDynamics (48000.0, 1.0f, 1);
    for (const BlockProcess& process : { BlockProcess ([&tilt] (auto& b) { tilt.process (b); }),
                                         BlockProcess ([&dynamics] (auto& b) { dynamics.process (b); }) })
    {
        juce::AudioBuffer<float> block (3, 512), original;
        testsignals::fillNoise (block, 0.5f, 11);
        original.makeCopyOf (block);
        process (block);
        for (int ch = 1; ch < 3; ++ch)
            for (int s = 0; s < 512; ++s)
                ASSERT_EQ (block.getSample (ch, s), original.getSample (ch, s));
        EXPECT_NE (block.getSample (0, 100), original.getSample (0, 100));
    }
}

class FinishHarsh : public ::testing::TestWithParam<std::tuple<testsignals::HarshSignal, int>> {};

TEST_P (FinishHarsh, StaysFinite)
{
    // Settings case: 0..2 tilt (full cut, full boost, extreme split) and dynamics (depth 0, 0.5, 1).
    const auto [signal, setting] = GetParam();
    const double fs = 48000.0;
    const float tilts[] = { -1.0f, 1.0f, 1.0f };
    const float shelves[] = { 20.0f, 1000.0f, 20000.0f };
    const float depths[] = { 0.0f, 0.5f, 1.0f };
    auto tilt = makeTilt (fs, tilts[setting], shelves[setting], 2);
    auto dynamics = makeDynamics (fs, depths[setting], 2);

    juce::AudioBuffer<float> input (2, (int) (2 * fs));
    testsignals::fillHarsh (input, signal, fs);
    juce::AudioBuffer<float> block (2, 480);
    for (int start = 0; start < input.getNumSamples(); start += 480)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, 480);
        tilt.process (block);
        dynamics.process (block);
        ASSERT_TRUE (testsignals::allFinite (block)) << testsignals::describe (signal) << ", setting " << setting;
        // The dynamics ends in a tanh blended by depth; at depth 0 it passes the tilted signal.
        if (depths[setting] >= 1.0f)
        {
            ASSERT_LE (block.getMagnitude (0, block.getNumSamples()), 1.0f);
        }
    }
    for (auto& band : dynamics.envelope)
        for (float e : band)
            EXPECT_TRUE (std::isfinite (e));
}

INSTANTIATE_TEST_SUITE_P (HarshInputs, FinishHarsh,
                          ::testing::Combine (::testing::ValuesIn (testsignals::allHarshSignals), ::testing::Values (0, 1, 2)));

} // namespace finish_stage_test
