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
        long allocations = 0, blockingCalls = 0;

        for (int block = 0; block < 1500; ++block)
        {
            moveContinuousControls (h, random);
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
        h.processor.setPlayHead (nullptr);
    }
}

TEST (RealtimeSafety, OnlyABlockLargerThanPreparedMayAllocate)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "a sanitizer replaces the allocation and lock hooks";

    ProcessorHarness h (48000.0, 512, 1);
    juce::AudioBuffer<float> big (2, 6000);
    testsignals::fillNoise (big, 0.5f);
    juce::MidiBuffer midi;

    rtcheck::arm();
    h.processor.processBlock (big, midi);
    EXPECT_GT (rtcheck::disarm().allocations, 0);

    rtcheck::arm();
    h.processor.processBlock (big, midi);
    EXPECT_EQ (rtcheck::disarm().allocations, 0);
}

TEST (RealtimeSafety, PreparationProcessingAndAutomationOnThreeThreads)
{
    ProcessorHarness h;
    switchEverythingOn (h);
    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; ! stop; ++k)
        {
            testsignals::fillNoise (buffer, 0.5f, k);
            h.processor.processBlock (buffer, midi);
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

    for (int k = 0; k < 40; ++k)
    {
        h.processor.oversamplingIndex = k % 3;
        h.processor.prepareToPlay (k % 2 == 0 ? 48000.0 : 44100.0, 256 + 64 * (k % 5));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    stop = true;
    audio.join();
    automation.join();
    EXPECT_TRUE (allFinite);
    EXPECT_GT (blocks.load(), 40);
}
