// Every switch and every ramped control, moved in the middle of a signal, must not click.
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
struct Change
{
    const char* name;
    std::vector<std::pair<const char*, float>> before, after;
};

float maxStepIn (const juce::AudioBuffer<float>& b, int start, int num)
{
    float step = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        step = std::max (step, testsignals::maxStep (b.getReadPointer (ch) + start, num));
    return step;
}

// A tone with some movement in it, loud enough that a discontinuity would stand out.
void fillTestTone (juce::AudioBuffer<float>& b, double sampleRate)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto t = i / sampleRate;
            b.setSample (ch, i, (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                         + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1375.0 * t)));
        }
}
} // namespace

class EngineSwitches : public ::testing::TestWithParam<Change> {};

TEST_P (EngineSwitches, StayWithinTheStepsOfTheSteadyStates)
{
    const auto& change = GetParam();
    ProcessorHarness h;
    h.set ("amount", 0.0f);  // the noise would hide a click in its own steps
    for (const auto& [id, v] : change.before)
        h.set (id, v);

    const auto rate = (int) h.sampleRate;
    juce::AudioBuffer<float> signal (2, 4 * rate);
    fillTestTone (signal, h.sampleRate);

    juce::AudioBuffer<float> first (signal.getArrayOfWritePointers(), 2, 0, 2 * rate);
    h.render (first);
    for (const auto& [id, v] : change.after)
        h.set (id, v);
    juce::AudioBuffer<float> second (signal.getArrayOfWritePointers(), 2, 2 * rate, 2 * rate);
    h.render (second);

    // The bound comes from the two steady states: a switch may take the sound from one to the other
    // but not step much further than either does on its own. A ramped resonance or the comb's
    // polarity slew re-excites the filter, whose ringing briefly adds up to about as much again,
    // hence the factor 2; a hard switch between two filter states steps 10 to 30 times further.
    const auto steadyBefore = maxStepIn (signal, rate, rate);
    const auto steadyAfter = maxStepIn (signal, 3 * rate, rate);
    const auto transition = maxStepIn (signal, 2 * rate - 16, rate / 2);
    EXPECT_LE (transition, 2.0f * std::max (steadyBefore, steadyAfter) + 1.0e-3f)
        << change.name << ": before " << steadyBefore << ", after " << steadyAfter << ", transition " << transition;
    EXPECT_TRUE (testsignals::allFinite (signal));
}

INSTANTIATE_TEST_SUITE_P (
    Switches, EngineSwitches,
    ::testing::Values (
        Change { "model clean to comb", { { "filterChar", 0 } }, { { "filterChar", 1 } } },
        Change { "model comb to bite", { { "filterChar", 1 } }, { { "filterChar", 2 } } },
        Change { "model bite to clean", { { "filterChar", 2 } }, { { "filterChar", 0 } } },
        Change { "type bandpass to low cut", { { "filterType", 1 } }, { { "filterType", 0 } } },
        Change { "type comb low cut", { { "filterChar", 1 }, { "filterType", 1 } }, { { "filterType", 0 } } },
        Change { "type bite high cut", { { "filterChar", 2 }, { "filterType", 1 } }, { { "filterType", 2 } } },
        Change { "slope 12 to 24", { { "filterType", 2 }, { "filterSlope", 0 } }, { { "filterSlope", 1 } } },
        Change { "slope 24 to 12", { { "filterType", 2 }, { "filterSlope", 1 } }, { { "filterSlope", 0 } } },
        Change { "finish on", { { "otEnable", 0 }, { "otMix", 1 } }, { { "otEnable", 1 } } },
        Change { "finish off", { { "otEnable", 1 }, { "otMix", 1 } }, { { "otEnable", 0 } } },
        Change { "granular on", { { "grEnable", 0 } }, { { "grEnable", 1 } } },
        Change { "granular off", { { "grEnable", 1 } }, { { "grEnable", 0 } } },
        Change { "lfo off", { { "lfoToCutoff", 0.3f }, { "lfoRateHz", 2 } }, { { "lfoEnable", 0 } } },
        Change { "envelope off", { { "envToCutoff", 0.5f } }, { { "envEnable", 0 } } },
        Change { "decay noise on", { { "ndEnable", 0 }, { "ndLevel", 0.2f } }, { { "ndEnable", 1 } } },
        Change { "cutoff jump", { { "filterType", 2 }, { "cutoff", 200 } }, { { "cutoff", 8000 } } },
        // A sweep whose comb peaks cross none of the tone's partials: a peak passing a partial rings
        // it up (a flanger does that, and it is no click), which this measure cannot tell apart.
        Change { "comb cutoff jump", { { "filterChar", 1 }, { "cutoff", 1000 } }, { { "cutoff", 1200 } } },
        Change { "resonance jump", { { "resonance", 0.5f } }, { { "resonance", 6 } } },
        Change { "volume jump", { { "volume", -36 } }, { { "volume", 6 } } },
        Change { "mix jump", { { "mix", 0 } }, { { "mix", 1 } } },
        Change { "drive jump", { { "filterDrive", 0 } }, { { "filterDrive", 1 } } },
        Change { "feedback jump", { { "fbAmount", 0 } }, { { "fbAmount", 0.45f } } },
        Change { "macro jump", { { "macro1ToCutoff", 0.5f }, { "macro1", 0 } }, { { "macro1", 1 } } }),
    [] (const auto& testInfo)
    {
        auto name = juce::String (testInfo.param.name).replaceCharacter (' ', '_');
        return std::string (name.toRawUTF8());
    });
