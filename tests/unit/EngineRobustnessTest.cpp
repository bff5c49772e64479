// Bad input, odd blocks and extreme settings: the engine stays finite and recovers.
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>

TEST (EngineRobustness, NonFiniteInputActsAsSilenceAtThatPlace)
{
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

    juce::AudioBuffer<float> empty (2, 0);
    const auto publishedBefore = h.processor.vizSnapshot.modHigh.load();
    h.processor.processBlock (empty, midi);
    EXPECT_EQ (h.processor.vizSnapshot.modHigh.load(), publishedBefore);

    juce::AudioBuffer<float> one (2, 1);
    for (int k = 0; k < 2000; ++k)
    {
        testsignals::fillNoise (one, 0.5f, k);
        h.processor.processBlock (one, midi);
        ASSERT_TRUE (testsignals::allFinite (one));
    }

    juce::AudioBuffer<float> big (2, 8192);
    testsignals::fillNoise (big, 0.5f);
    h.processor.processBlock (big, midi);
    EXPECT_TRUE (testsignals::allFinite (big));
    EXPECT_EQ (h.processor.preparedBlockSize, 8192);

    ProcessorHarness mono (48000.0, 256, 1, 1);
    const auto out = mono.render (0.5, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });
    EXPECT_TRUE (testsignals::allFinite (out));
    EXPECT_GT (testsignals::rms (out.getReadPointer (0), 0, out.getNumSamples()), 0.01);
}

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
        ProcessorHarness h;
        for (const auto& [id, v] : settings[k])
            h.set (id, v);

        const auto out = h.render (3.0, [] (auto& b)
        {
            testsignals::fillNoise (b, 1.0f);
            for (int i = 0; i < b.getNumSamples(); i += 4800)
                b.setSample (0, i, 1.0f);
        });
        EXPECT_TRUE (testsignals::allFinite (out)) << "setting " << k;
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
        h.render (0.1, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });

        juce::AudioBuffer<float> loud (2, 512);
        testsignals::fillNoise (loud, 0.1f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (loud.getWritePointer (ch, c.start), std::numeric_limits<float>::max(), c.length);
        h.render (loud);
        EXPECT_TRUE (testsignals::allFinite (loud));
        EXPECT_EQ (loud.getMagnitude (0, 512), 0.0f);   // silenced, not passed on

        const auto after = h.render (0.2, [] (auto& b) { testsignals::fillNoise (b, 0.5f); });
        EXPECT_TRUE (testsignals::allFinite (after));
    }
}

TEST (EngineRobustness, LargestFloatsThroughTheCombStayInsideItsBuffer)
{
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
    const juce::ScopedLock heldByPreparation (p.dspLock);
    std::thread audio ([&] { p.processBlock (buffer, midi); });
    audio.join();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));
}
