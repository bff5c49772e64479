/*
 * Tests of what the processor reports to a host and how it behaves on its own: name, tail, MIDI
 * flags, programs, buses, accepted layouts, processing before preparation and the open-editor
 * count. Each test builds its own processor, so no state carries from one test to the next.
 */
#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

TEST (Processor, AnswersTheHostsQuestions)
{
    KorvaLabAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tarnovela");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 60.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // The state is captured first so the loop can show that program calls, even with the
    // out-of-range indices -1 and 99, leave every parameter unchanged.
    const auto before = p.parameters.copyState().toXmlString();
    for (int index : { -1, 0, 1, 99 })
    {
        p.setCurrentProgram (index);
        p.changeProgramName (index, "renamed");
        // Only index 0 has a name, and the rename above is ignored, so every other index gives an
        // empty name.
        EXPECT_EQ (p.getProgramName (index), index == 0 ? "Tarnovela" : "") << index;
    }
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
}

TEST (Processor, StartsWithStereoBusesAndTheSchemaVersion)
{
    KorvaLabAudioProcessor p;
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ ((int) p.parameters.state["schemaVersion"], 2);
    EXPECT_EQ (p.oversampler, nullptr);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // A layout is accepted only when input and output match and are mono or stereo. Mixed,
    // disabled and multichannel sets are all rejected.
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    KorvaLabAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, LeavesBlocksUntouchedBeforeItIsPrepared)
{
    KorvaLabAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 256), original;
    testsignals::fillNoise (buffer, 0.8f);
    original.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    // No prepareToPlay came first, so the block must come back bit-exact. The ASSERT below stops
    // at the first sample that differs.
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (Processor, CountsOpenEditors)
{
    KorvaLabAudioProcessor p;
    // Two opens and one close leave 1, which shows the processor counts editors rather than
    // keeping a single flag.
    p.trackOpenEditor (true);
    p.trackOpenEditor (true);
    p.trackOpenEditor (false);
    EXPECT_EQ (p.openEditorCount.load(), 1);
}
