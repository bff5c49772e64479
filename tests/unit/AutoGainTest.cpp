// Auto gain matches levels only while the meters describe the signal that is playing now. The
// meters' clock is held, so nothing here depends on how long the rendering takes.
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
double heldClockMs = 0.0;
double heldClock() noexcept { return heldClockMs; }

float volumeDb (KorvaLabAudioProcessor& p)
{
    auto* volume = p.parameters.getParameter ("volume");
    return volume->convertFrom0to1 (volume->getValue());
}

TEST (AutoGain, MatchesOnlyAFreshReadingOfProcessedBlocks)
{
    ProcessorHarness h;
    auto& p = h.processor;
    p.levels.clock = &heldClock;
    heldClockMs = 50000.0;
    p.trackOpenEditor (true);

    EXPECT_FALSE (p.applyAutoGain()) << "nothing measured yet";

    // At mix 0 the wet signal is the delayed input: the matching volume is 0 dB.
    h.set ("mix", 0.0f);
    h.set ("volume", -10.0f);
    h.render (1.0, [&] (auto& b) { testsignals::fillSine (b, h.sampleRate, 220.0, 0.25f); });
    ASSERT_TRUE (p.applyAutoGain());
    EXPECT_NEAR (volumeDb (p), 0.0f, 0.15f);

    // The host stops calling: the meters keep their values, but they are no longer a reading.
    h.set ("volume", -10.0f);
    heldClockMs += LevelMeters::maxReadingAgeMs;
    EXPECT_TRUE (p.levels.hasFreshReading()) << "at the limit";
    heldClockMs += 1.0;
    EXPECT_FALSE (p.applyAutoGain());
    EXPECT_FLOAT_EQ (volumeDb (p), -10.0f);

    // Bypassed blocks keep the window's meters moving, yet measure no wet signal to match.
    const auto inputBefore = p.levels.inputLevel.load();
    juce::AudioBuffer<float> silence (2, h.blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < (int) h.sampleRate / h.blockSize; ++block)
    {
        silence.clear();
        p.processBlockBypassed (silence, midi);
    }
    // A second of silence: the mean squares fall to exp (-1 / 0.4) of theirs, the levels to 0.29.
    EXPECT_LT (p.levels.inputLevel.load(), 0.35f * inputBefore);
    EXPECT_LT (p.levels.outputLevel.load(), 0.35f * inputBefore);
    EXPECT_FALSE (p.applyAutoGain());
    EXPECT_FLOAT_EQ (volumeDb (p), -10.0f);

    // Processing again gives a fresh reading at once; after a few time constants the input and
    // wet meters agree again.
    h.render (0.01, [&] (auto& b) { testsignals::fillSine (b, h.sampleRate, 220.0, 0.25f); });
    EXPECT_TRUE (p.levels.hasFreshReading());
    h.render (3.0, [&] (auto& b) { testsignals::fillSine (b, h.sampleRate, 220.0, 0.25f); });
    EXPECT_TRUE (p.applyAutoGain());
    EXPECT_NEAR (volumeDb (p), 0.0f, 0.15f);
}

TEST (AutoGain, AClosedWindowMeasuresNothingSoNothingIsFresh)
{
    ProcessorHarness h;
    auto& p = h.processor;
    p.levels.clock = &heldClock;
    heldClockMs = 50000.0;

    h.render (0.5, [&] (auto& b) { testsignals::fillSine (b, h.sampleRate, 220.0, 0.25f); });
    EXPECT_FALSE (p.levels.hasFreshReading());
    EXPECT_FALSE (p.applyAutoGain());
}
} // namespace
