// Bad input, odd blocks and extreme settings: the engine stays finite and recovers.
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

// Runs the same noise through the engine once with zeros and once each with NaN, +infinity and
// −infinity at the same two places, and demands bit-identical output, so a non-finite sample must
// act exactly like a zero there.
TEST (EngineRobustness, NonFiniteInputActsAsSilenceAtThatPlace)
{
    // Each call builds a fresh harness, so no state carries over between renders, and with the
    // default seed the noise is identical every time; only the poisoned samples differ, on channel
    // 1 at 1000 and channel 0 at 3000.
    const auto render = [] (float poison)
    {
        ProcessorHarness h;
        h.set ("ndEnable", 1.0f);
        h.set ("grEnable", 1.0f);
        return h.render (0.25, [&] (auto& b)
        {
            testsignals::fillNoise (b, 0.4f);
            b.setSample (1, 1000, poison);
            b.setSample (0, 3000, poison);
        });
    };

    // The zero-poisoned render is the reference that each non-finite case must match with
    // ASSERT_EQ, not within a tolerance.
    const auto clean = render (0.0f);
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() })
    {
        const auto out = render (poison);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), clean.getSample (ch, i)) << poison << " at " << i;
    }
}

TEST (EngineRobustness, HandlesEmptyTinyMonoAndOversizedBlocks)
{
    ProcessorHarness h;
    h.processor.trackOpenEditor (true);
    juce::MidiBuffer midi;

    // With the editor reported open, a zero-sample block must still leave the published modHigh
    // exactly as it was.
    juce::AudioBuffer<float> empty (2, 0);
    const auto publishedBefore = h.processor.vizSnapshot.modHigh.load();
    h.processor.processBlock (empty, midi);
    EXPECT_EQ (h.processor.vizSnapshot.modHigh.load(), publishedBefore);

    juce::AudioBuffer<float> one (2, 1);
    // Two thousand one-sample blocks, each seeded with its block number so the noise differs every
    // time, must each come out finite.
    for (int k = 0; k < 2000; ++k)
    {
        testsignals::fillNoise (one, 0.5f, k);
        h.processor.processBlock (one, midi);
        ASSERT_TRUE (testsignals::allFinite (one));
    }

    // An 8192-sample block must come out finite, and preparedBlockSize is expected to read 4096
    // afterwards, not the block's 8192.
    juce::AudioBuffer<float> big (2, 8192);
    testsignals::fillNoise (big, 0.5f);
    h.processor.processBlock (big, midi);
    EXPECT_TRUE (testsignals::allFinite (big));
    EXPECT_EQ (h.processor.preparedBlockSize, 4096);

    // The mono harness must give finite output with an RMS above 0.01, so its single channel is
    // processed rather than silenced.
    ProcessorHarness mono (48000.0, 256, 1, 1);
    const auto out = mono.render (0.5, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });
    EXPECT_TRUE (testsignals::allFinite (out));
    EXPECT_GT (testsignals::rms (out.getReadPointer (0), 0, out.getNumSamples()), 0.01);
}

// Each set drives a different group of parameters to its extreme; the output must stay finite and
// below 64 in magnitude.
TEST (EngineRobustness, ExtremeSettingsStayFiniteAndBounded)
{
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        { { "resonance", 10 }, { "filterDrive", 1 }, { "fbAmount", 0.45f }, { "grEnable", 1 }, { "grFeedback", 0.95f },
          { "noiseSrHz", 200 }, { "amount", 1 } },
        { { "filterChar", 1 }, { "resonance", 10 }, { "fbAmount", 0.45f }, { "cutoff", 20 }, { "amount", 1 } },
        { { "filterChar", 2 }, { "resonance", 10 }, { "filterDrive", 1 }, { "noiseInject", 3 }, { "amount", 1 },
          { "noiseModel", 1 }, { "noiseCrackleType", 3 }, { "noiseDensity", 1 } },
        { { "ndEnable", 1 }, { "ndLevel", 1 }, { "ndMode", 1 }, { "otEnable", 1 }, { "otMix", 1 }, { "otDepth", 1 },
          { "shTilt", 1 }, { "volume", 12 } },
    };

    for (size_t k = 0; k < settings.size(); ++k)
    {
        // A fresh harness per set keeps one set's filter state from leaking into the next.
        ProcessorHarness h;
        for (const auto& [id, v] : settings[k])
            h.set (id, v);

        // Full-scale noise with a 1.0 spike on channel 0 every 4800 samples, for three seconds,
        // gives resonant settings repeated kicks to build on.
        const auto out = h.render (3.0, [] (auto& b)
        {
            testsignals::fillNoise (b, 1.0f);
            for (int i = 0; i < b.getNumSamples(); i += 4800)
                b.setSample (0, i, 1.0f);
        });
        EXPECT_TRUE (testsignals::allFinite (out)) << "setting " << k;
        // getMagnitude covers every channel; 64 is a loose ceiling that checks boundedness, not
        // level.
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 64.0f) << "setting " << k;
    }
}

TEST (EngineRobustness, RecoversFromNonFiniteOutputWithSilence)
{
    // Input that becomes infinite only after the volume stage: the largest floats overflow. Over
    // the whole block, and over a stretch in its middle, with a finite last sample.
    struct Case { const char* what; int start, length; };
    for (const auto& c : { Case { "whole block", 0, 512 }, Case { "mid-block", 100, 50 } })
    {
        SCOPED_TRACE (c.what);
        // No oversampling and the Comb model, whose output is bounded: the filter path stays
        // finite, and only the dry path overflows at the volume stage.
        ProcessorHarness h (48000.0, 512, 0);
        h.set ("filterChar", 2.0f);
        h.set ("volume", 12.0f);
        h.set ("lfoToVol", 1.0f);
        h.set ("mix", 0.0f);
        // A tenth of a second of ordinary noise first, so the overflowing block meets a running
        // engine rather than a just-prepared one.
        h.render (0.1, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });

        juce::AudioBuffer<float> loud (2, 512);
        testsignals::fillNoise (loud, 0.1f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (loud.getWritePointer (ch, c.start), std::numeric_limits<float>::max(), c.length);
        h.render (loud);
        EXPECT_TRUE (testsignals::allFinite (loud));
        // Zero magnitude means the whole block is silenced, including the finite samples around
        // the overflowing stretch.
        EXPECT_EQ (loud.getMagnitude (0, 512), 0.0f);   // silenced, not passed on

        // Rendering again checks that no non-finite value stays in the engine's state after the
        // silenced block.
        const auto after = h.render (0.2, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });
        EXPECT_TRUE (testsignals::allFinite (after));
    }
}

TEST (EngineRobustness, LargestFloatsThroughTheCombStayInsideItsBuffer)
{
    // Every sample alternates between the largest positive and the largest negative float, the
    // harshest swing a float can give.
    ProcessorHarness h;
    h.set ("filterChar", 1.0f);
    h.set ("envEnable", 1.0f);
    const auto out = h.render (0.1, [] (auto& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
    });
    EXPECT_TRUE (testsignals::allFinite (out));
}

// Before prepareToPlay, neither the bypassed nor the normal process call may alter the block; only
// channel 1 is compared.
TEST (EngineRobustness, BlocksBeforePreparationOrDuringItPassUnchanged)
{
    KorvaLabAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    testsignals::fillNoise (buffer, 0.5f);
    const auto original = buffer;
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
    p.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));

    p.prepareToPlay (48000.0, 512);
    // This thread holds dspLock until the test ends, so if processBlock waited for the lock, join
    // would never return; the audio thread must give up at once and pass the block through
    // unchanged.
    const juce::ScopedLock heldByPreparation (p.dspLock);
    std::thread audio ([&] { p.processBlock (buffer, midi); });
    audio.join();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));
}

TEST (EngineRobustness, BiteModelIsStableAtEveryRateAndOversamplingFactor)
{
    // The Bite model's output low-pass must stay below the Nyquist frequency of the rate it runs
    // at; where it did not, low rates blew up or fell silent for good. A quiet noise through the
    // model, its high cut wide open, must come out finite, bounded and audible to the end.
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                         176400.0, 192000.0, 384000.0 })
    {
        // Thirteen rates times three oversampling indices give 39 cases, each with its own
        // harness.
        for (int index : { 0, 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, oversampling index " + juce::String (index));
            ProcessorHarness h (rate, 512, index);
            h.set ("filterChar", 2.0f);
            h.set ("filterType", 2.0f);
            h.set ("cutoff", 20000.0f);

            const auto out = h.render (0.3, [] (auto& b) { testsignals::fillNoise (b, 0.1f, 5); });
            // The last third of the render must still carry an RMS above 0.005, so a filter that
            // fell silent partway through fails.
            const auto tail = out.getNumSamples() / 3;
            EXPECT_TRUE (testsignals::allFinite (out));
            EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1.0f);
            EXPECT_GT (testsignals::rms (out.getReadPointer (0), out.getNumSamples() - tail, tail), 0.005);
        }
    }
}

TEST (EngineRobustness, ABlockLargerThanPreparedSoundsAsTheSameSamplesInSmallBlocks)
{
    // A host that renders offline may send one block far larger than it announced. The engine
    // runs it in pieces, so the output equals that of the same samples sent in the usual blocks,
    // with the latency unchanged: no reset, no click.
    const auto render = [] (std::vector<int> blockSizes, int& latency)
    {
        // Gate and LFO-to-cutoff make the output depend on state carried across block boundaries,
        // so any change in splitting would show.
        ProcessorHarness h (48000.0, 512, 1);
        h.set ("grEnable", 1.0f);
        h.set ("lfoToCutoff", 0.3f);
        // Latency is noted once; any change during the blocks sets it to −1, which cannot equal
        // the other render's value.
        latency = h.processor.getLatencySamples();

        int total = 0;
        for (auto n : blockSizes)
            total += n;
        juce::AudioBuffer<float> signal (2, total);
        testsignals::fillSine (signal, 48000.0, 200.0, 0.25f);

        juce::MidiBuffer midi;
        for (int start = 0, k = 0; start < total; start += blockSizes[(size_t) k++])
        {
            // The block refers to the signal's own memory, so in-place processing writes the
            // output back into signal, which is then returned.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSizes[(size_t) k]);
            h.processor.processBlock (block, midi);
            if (h.processor.getLatencySamples() != latency)
                latency = -1;
        }
        return signal;
    };

    // usual totals 40 × 512 = 20480 samples; the other starts with 20 × 512 + 9000 = 19240 and
    // gains three more 512s to reach 20776.
    std::vector<int> usual (40, 512), withALargeOne (20, 512);
    withALargeOne.push_back (9000);
    while (std::accumulate (withALargeOne.begin(), withALargeOne.end(), 0) < 40 * 512)
        withALargeOne.push_back (512);

    int usualLatency = 0, largeLatency = 0;
    const auto expected = render (usual, usualLatency);
    const auto actual = render (withALargeOne, largeLatency);
    EXPECT_EQ (largeLatency, usualLatency);

    // Only the first 20480 samples, the length of the shorter render, are compared.
    const auto n = std::min (expected.getNumSamples(), actual.getNumSamples());
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-4f);
}
