// What a listener would measure on the rendered output of the whole engine.
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
double rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int num)
{
    return testsignals::rms (b.getReadPointer (channel), start, num);
}

double gainDb (double out, double in) { return 20.0 * std::log10 (out / in); }

/** Renders a steady level of 0.25 and returns where the output rises through it, from `from` on. */
std::vector<int> upwardCrossingsOfSteadyInput (ProcessorHarness& h, double seconds, int from)
{
    const auto out = h.render (seconds, [] (auto& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.25f, b.getNumSamples());
    });

    std::vector<int> crossings;
    for (int i = juce::jmax (1, from); i < out.getNumSamples(); ++i)
        if (out.getSample (0, i - 1) < 0.25f && out.getSample (0, i) >= 0.25f)
            crossings.push_back (i);
    return crossings;
}

/** Renders a sine through the harness and returns its output level relative to the input, in dB. */
double sineGainDb (ProcessorHarness& h, double hz, double seconds = 1.0)
{
    const auto in = h.render (seconds, [&] (auto& b) { testsignals::fillSine (b, h.sampleRate, hz, 0.25f); });
    const auto tail = (int) (0.5 * h.sampleRate);
    return gainDb (rmsOf (in, 0, in.getNumSamples() - tail, tail), 0.25 / std::sqrt (2.0));
}
} // namespace

TEST (EngineRender, DryPathIsSampleAlignedAtMixZeroForEveryOversamplingFactor)
{
    for (int index : { 0, 1, 2 })
    {
        ProcessorHarness h (48000.0, 512, index);
        h.set ("mix", 0.0f);
        juce::AudioBuffer<float> input (2, 48000);
        testsignals::fillNoise (input, 0.5f, 3);
        auto output = input;
        h.render (output);

        const auto latency = h.processor.getLatencySamples();
        EXPECT_EQ (latency == 0, index == 0) << "index " << index;
        // The mix smoother starts at the mix it was prepared with, so only the first 20 ms ramp.
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 2000; n < input.getNumSamples(); ++n)
                ASSERT_EQ (output.getSample (ch, n), input.getSample (ch, n - latency)) << "index " << index << " n " << n;
    }
}

TEST (EngineRender, ProcessedPathIsDelayedByTheReportedLatencyForEveryOversamplingFactor)
{
    // A low sine through the wide-open Clean low-pass at full mix: the cross-correlation of output
    // and input peaks at the latency the host was told (the filter itself adds well under a sample).
    constexpr double rate = 48000.0;
    for (int index : { 0, 1, 2 })
    {
        ProcessorHarness h (rate, 512, index);
        const std::pair<const char*, float> settings[] {
            { "filterChar", 0 }, { "filterType", 2 }, { "cutoff", 20000 }, { "resonance", 0.707f }, { "amount", 0 },
            { "mix", 1 }, { "fbAmount", 0 }, { "filterDrive", 0 },
        };
        for (const auto& [id, v] : settings)
            h.set (id, v);

        juce::AudioBuffer<float> input (2, 24000);
        testsignals::fillSine (input, rate, 100.0, 0.25f);
        auto output = input;
        h.render (output);

        // Lags up to half the sine's period, so the peak found is the one nearest to no delay.
        const auto* x = input.getReadPointer (0);
        const auto* y = output.getReadPointer (0);
        const int from = 4800, length = 14400;
        int bestLag = -1;
        double best = -1.0e30;
        for (int lag = 0; lag < 240; ++lag)
        {
            double c = 0.0;
            for (int n = from; n < from + length; ++n)
                c += (double) y[n] * x[n - lag];
            if (c > best)
            {
                best = c;
                bestLag = lag;
            }
        }
        EXPECT_NEAR (bestLag, h.processor.getLatencySamples(), 1) << "oversampling index " << index;
    }
}

TEST (EngineRender, VolumeIsInDecibels)
{
    ProcessorHarness h;
    h.set ("mix", 0.0f);
    for (float db : { -6.0f, -36.0f, 6.0f })
    {
        h.set ("volume", db);
        juce::AudioBuffer<float> input (2, 24000);
        input.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.25f, input.getNumSamples());
        h.render (input);
        EXPECT_NEAR (input.getSample (0, 23999), 0.25f * juce::Decibels::decibelsToGain (db), 1.0e-5f) << db;
    }
}

TEST (EngineRender, FilterTracksTheCutoffWithoutNoiseModulation)
{
    struct Case { int type; float cutoff; double hz; double minDb, maxDb; };
    const Case cases[] {
        { 2, 1000.0f, 200.0, -1.0, 1.0 },    // High Cut passes below the cutoff
        { 2, 1000.0f, 8000.0, -80.0, -30.0 }, // ... and falls 12 dB per octave above it
        { 2, 4000.0f, 8000.0, -16.0, -6.0 },
        { 1, 1000.0f, 1000.0, -3.5, -2.5 },  // Bandpass peaks at the cutoff with the gain of its Q
        { 1, 1000.0f, 8000.0, -30.0, -12.0 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h (48000.0, 512, 1);
        h.set ("amount", 0.0f);
        h.set ("filterType", (float) c.type);
        h.set ("cutoff", c.cutoff);
        const auto db = sineGainDb (h, c.hz);
        EXPECT_GT (db, c.minDb) << c.type << " " << c.cutoff << " " << c.hz;
        EXPECT_LT (db, c.maxDb) << c.type << " " << c.cutoff << " " << c.hz;
    }
}

TEST (EngineRender, NoiseAmountWidensTheCutoffRange)
{
    std::vector<double> octaves;
    for (float amount : { 0.0f, 0.3f, 1.0f })
    {
        ProcessorHarness h;
        h.processor.trackOpenEditor (true);
        h.set ("amount", amount);
        h.render (0.5, [] (auto& b) { testsignals::fillNoise (b, 0.3f); });
        const auto& viz = h.processor.vizSnapshot;
        octaves.push_back (std::log2 (viz.modHigh.load() / viz.modLow.load()));
    }
    EXPECT_EQ (octaves[0], 0.0);
    EXPECT_GT (octaves[1], 1.0);
    EXPECT_GT (octaves[2], octaves[1] + 1.0);
}

TEST (EngineRender, WidthDecidesWhetherTheChannelsMoveTogether)
{
    for (float width : { 0.0f, 1.0f })
    {
        ProcessorHarness h;
        h.set ("width", width);
        h.set ("amount", 0.6f);
        const auto out = h.render (0.5, [] (auto& b)
        {
            testsignals::fillNoise (b, 0.3f);
            b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
        });

        double difference = 0.0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            difference = std::max (difference, (double) std::abs (out.getSample (0, i) - out.getSample (1, i)));
        if (juce::exactlyEqual (width, 0.0f))
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 0.01);
    }
}

TEST (EngineRender, BassRestoreBringsBackTheLowEndTheFilterRemoved)
{
    ProcessorHarness h;
    h.set ("amount", 0.0f);
    h.set ("filterType", 0.0f);  // Low Cut
    h.set ("cutoff", 2000.0f);
    // A 12 dB/oct high-pass at 2 kHz alone would leave a 50 Hz tone about 60 dB down.
    EXPECT_GT (sineGainDb (h, 50.0), -12.0);
}

TEST (EngineRender, TempoSyncedLfoFollowsTheHostsPosition)
{
    ProcessorHarness h;
    TestPlayHead head (120.0, h.sampleRate);
    h.processor.setPlayHead (&head);
    h.set ("mix", 0.0f);
    h.set ("lfoSync", 1.0f);
    h.set ("lfoSyncDiv", 5.0f);  // 1/4: two cycles a second at 120 bpm
    h.set ("lfoToVol", 1.0f);

    // Volume follows 1 + sine: the level rises through 0.25 at every beat.
    const auto crossings = upwardCrossingsOfSteadyInput (h, 3.0, 48000);

    ASSERT_EQ (crossings.size(), 4u);
    for (auto n : crossings)
        EXPECT_NEAR (n % 24000 < 12000 ? n % 24000 : n % 24000 - 24000, 0, 2) << n;
    h.processor.setPlayHead (nullptr);
}

TEST (EngineRender, FreeLfoRunsAtItsRateWithoutAPlayHead)
{
    ProcessorHarness h;
    h.set ("mix", 0.0f);
    h.set ("lfoRateHz", 3.0f);
    h.set ("lfoToVol", 1.0f);
    const auto crossings = upwardCrossingsOfSteadyInput (h, 3.0, 24000);

    ASSERT_GE (crossings.size(), 7u);
    for (size_t k = 1; k < crossings.size(); ++k)
        EXPECT_NEAR (crossings[k] - crossings[k - 1], 16000, 4);  // the phase accumulates in single precision
    EXPECT_FLOAT_EQ (h.processor.hostBpm, 120.0f);
}

TEST (EngineRender, BypassDelaysByTheReportedLatency)
{
    for (int index : { 0, 1, 2 })
    {
        ProcessorHarness h (48000.0, 512, index);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        juce::MidiBuffer midi;
        h.processor.processBlockBypassed (buffer, midi);

        const auto latency = h.processor.getLatencySamples();
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (0, i), i == latency ? 1.0f : 0.0f) << "index " << index << " i " << i;
    }
}
