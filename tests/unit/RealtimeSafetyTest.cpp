// The audio thread never allocates, locks or waits, with every stage on and every control moving.
#include "support/ProcessorHarness.h"
#include "support/RealtimeCheck.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
void switchEverythingOn (ProcessorHarness& h)
{
    const std::pair<const char*, float> settings[] {
        { "noiseModel", 1 }, { "noiseCrackleType", 3 }, { "filterChar", 2 }, { "filterSlope", 1 },
        { "filterDrive", 0.6f }, { "fbAmount", 0.3f }, { "ndEnable", 1 }, { "ndMode", 1 }, { "grEnable", 1 },
        { "otEnable", 1 }, { "otMix", 0.7f }, { "lfoToCutoff", 0.4f }, { "lfoToVol", 0.2f }, { "lfoToBpLo", 0.3f },
        { "lfo2Wave", 4 }, { "lfo2ToReso", 0.3f }, { "lfo2ToGrMix", 0.3f }, { "lfo2ToLfo1Rate", 0.2f },
        { "envToCutoff", 0.5f }, { "envToTilt", 0.4f }, { "envToNdLevel", 0.3f }, { "macro1", 0.7f },
        { "macro1ToCutoff", 0.3f }, { "macro1ToEnvThresh", 0.2f }, { "macro2", 0.3f }, { "macro2Pol", 1 },
        { "macro2ToMix", -0.3f }, { "macro3", 0.5f }, { "macro3ToSrHz", -0.5f }, { "macro3ToGrSpray", 0.4f },
    };
    for (const auto& [id, v] : settings)
        h.set (id, v);
}

/** Moves every continuous control a little, as automation would, keeping the switches where they are. */
void moveContinuousControls (ProcessorHarness& h, juce::Random& random)
{
    for (auto* p : h.processor.getParameters())
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValue() + 0.05f * (random.nextFloat() - 0.5f)));
}
} // namespace

TEST (RealtimeSafety, TheCheckSeesAllocationsAndLocks)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "a sanitizer replaces the allocation and lock hooks";

    juce::CriticalSection lock;
    rtcheck::arm();
    int* volatile p = new int[64];
    { const juce::ScopedLock sl (lock); }
    const auto counts = rtcheck::disarm();
    delete[] p;
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.blockingCalls, 1);
}

TEST (RealtimeSafety, ProcessingNeverAllocatesLocksOrWaits)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "a sanitizer replaces the allocation and lock hooks";

    for (int oversampling : { 0, 1, 2 })
    {
        ProcessorHarness h (48000.0, 512, oversampling);
        switchEverythingOn (h);
        h.processor.trackOpenEditor (true);
        TestPlayHead head (128.0, 48000.0);
        h.processor.setPlayHead (&head);

        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        long allocations = 0, blockingCalls = 0, automationAllocations = 0;

        for (int block = 0; block < 1500; ++block)
        {
            // Host automation arrives on the audio thread too. The framework's parameter takes its
            // own uncontended listener lock there, which is outside the plug-in's hands, so only
            // allocations are counted for it.
            rtcheck::arm();
            moveContinuousControls (h, random);
            automationAllocations += rtcheck::disarm().allocations;

            testsignals::fillNoise (buffer, block % 200 < 100 ? 0.5f : 0.01f, block);
            const auto size = 1 + (block * 37) % 512;  // hosts send odd sizes too
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, size);

            rtcheck::arm();
            if (block % 97 == 0)
                h.processor.processBlockBypassed (view, midi);
            else
                h.processor.processBlock (view, midi);
            const auto counts = rtcheck::disarm();

            allocations += counts.allocations;
            blockingCalls += counts.blockingCalls;
            head.advance (size);
        }
        EXPECT_EQ (allocations, 0) << "oversampling index " << oversampling;
        EXPECT_EQ (blockingCalls, 0) << "oversampling index " << oversampling;
        EXPECT_EQ (automationAllocations, 0) << "oversampling index " << oversampling;
        h.processor.setPlayHead (nullptr);
    }
}

TEST (RealtimeSafety, FirstAutomationOfEveryParameterAllocatesNothing)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "the thread sanitizer replaces the allocation and lock hooks";

    // A fresh instance, as a host loads it: no parameter has been moved since construction.
    KorvaLabAudioProcessor processor;
    long allocations = 0;
    for (auto* p : processor.getParameters())
    {
        const auto moved = p->getValue() > 0.5f ? 0.0f : 1.0f;
        rtcheck::arm();
        p->setValueNotifyingHost (moved);
        allocations += rtcheck::disarm().allocations;
    }
    EXPECT_EQ (allocations, 0);
}

TEST (RealtimeSafety, ABlockLargerThanPreparedAllocatesNothing)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "a sanitizer replaces the allocation and lock hooks";

    ProcessorHarness h (48000.0, 512, 1);
    juce::AudioBuffer<float> big (2, 6000);
    testsignals::fillNoise (big, 0.5f);
    juce::MidiBuffer midi;

    rtcheck::arm();
    h.processor.processBlock (big, midi);
    const auto counts = rtcheck::disarm();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.blockingCalls, 0);
}

// Every thread that touches a processor in a real session at once: the audio thread, host
// automation, the host saving and restoring its state, the host preparing, and the editor reading
// display values and macro names while it renames macros and changes the oversampling. Run under
// the thread sanitizer as well, where any race among them is reported.
TEST (RealtimeSafety, AudioAutomationStatePreparationAndEditorAtOnce)
{
    ProcessorHarness h;
    auto& p = h.processor;
    switchEverythingOn (h);
    p.trackOpenEditor (true);
    juce::MemoryBlock savedState;
    p.getStateInformation (savedState);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 }, restores { 0 }, editorReads { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; ! stop; ++k)
        {
            testsignals::fillNoise (buffer, 0.5f, k);
            p.processBlock (buffer, midi);
            if (! testsignals::allFinite (buffer))
                allFinite = false;
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (7);
        while (! stop)
            moveContinuousControls (h, random);
    });

    std::thread hostState ([&]
    {
        for (int k = 0; ! stop; ++k)
        {
            if (k % 2 == 0)
                p.setStateInformation (savedState.getData(), (int) savedState.getSize());
            else
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
            }
            ++restores;
        }
    });

    std::thread hostPreparation ([&]
    {
        for (int k = 0; ! stop; ++k)
        {
            p.prepareToPlay (k % 2 == 0 ? 48000.0 : 44100.0, 256 + 64 * (k % 5));
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        }
    });

    std::thread editor ([&]
    {
        float sink = 0.0f;
        while (! stop)
        {
            const auto display = p.getFilterDisplaySnapshot();
            sink += display.cutoff + display.low + display.outputLevel;
            sink += p.levels.wetLevel.load (std::memory_order_relaxed) + p.vizSnapshot.hit.exchange (0.0f);
            for (int i = 0; i < 3; ++i)
                sink += (float) p.getMacroName (i).length();
            ++editorReads;
        }
        EXPECT_TRUE (std::isfinite (sink));
    });

    // The message thread: the page renames macros and switches the oversampling.
    for (int k = 0; k < 40; ++k)
    {
        p.setMacroName (k % 3, "Name " + juce::String (k));
        p.setOversamplingIndex (k % 3);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    stop = true;
    for (auto* t : { &audio, &automation, &hostState, &hostPreparation, &editor })
        t->join();
    p.trackOpenEditor (false);

    EXPECT_TRUE (allFinite);
    EXPECT_GT (blocks.load(), 40);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (editorReads.load(), 10);
}
