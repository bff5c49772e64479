// The patch randomizer: rolled patches stay inside their bounds and leave everything else alone,
// variations stay near the current patch, undo toggles one level, and no roll makes the engine
// blow up.
#include "presets/PatchRandomizer.h"
#include "processor/ParameterTable.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include "dsp/NoiseSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
using Patch = std::map<juce::String, float>;

/** Plain values of all parameters, as the parameters themselves report them. */
Patch capture (juce::AudioProcessorValueTreeState& tree)
{
    Patch patch;
    for (const auto& definition : korva::parameterDefinitions())
    {
        auto* p = tree.getParameter (definition.id);
        patch[definition.id] = p->convertFrom0to1 (p->getValue());
    }
    return patch;
}

float normalised (const juce::String& id, float plain)
{
    return korva::findParameterDefinition (id)->range.convertTo0to1 (plain);
}

enum class When { always, crackle, feedback, sampleRate, finishOn, decayOn, grainOn };

struct Bound
{
    const char* id;
    float lower, upper;
    When when;
};

// What a roll or a variation may write, and under which condition.
const Bound bounds[] {
    { "filterDrive", 0.1f, 0.35f, When::always },   { "cutoff", 40.0f, 2000.0f, When::always },
    { "resonance", 0.1f, 2.0f, When::always },      { "amount", 0.1f, 0.8f, When::always },
    { "lfoRateHz", 0.05f, 8.0f, When::always },     { "lfoDepth", 0.1f, 0.4f, When::always },
    { "macro1", 0.0f, 1.0f, When::always },         { "macro2", 0.0f, 1.0f, When::always },
    { "macro3", 0.0f, 1.0f, When::always },         { "noiseDensity", 0.3f, 0.7f, When::crackle },
    { "fbAmount", 0.05f, 0.25f, When::feedback },   { "noiseLoHz", 20.0f, 500.0f, When::always },
    { "noiseHiHz", 1500.0f, 20000.0f, When::always }, { "noiseSrHz", 6000.0f, 30000.0f, When::sampleRate },
    { "otMix", 0.1f, 0.4f, When::finishOn },        { "otDepth", 0.5f, 1.0f, When::finishOn },
    { "shTilt", -0.15f, 0.35f, When::finishOn },    { "ndLevel", 0.0f, 0.3f, When::decayOn },
    { "ndRelease", 40.0f, 350.0f, When::decayOn },  { "grFeedback", 0.2f, 0.6f, When::grainOn },
    { "grMix", 0.15f, 0.5f, When::grainOn },        { "grSpray", 10.0f, 120.0f, When::grainOn },
};

// Choices only a roll picks, with the number of items each has.
const std::map<juce::String, int> rolledChoices {
    { "filterType", 3 }, { "filterChar", 3 }, { "noiseType", 3 }, { "noiseModel", 2 }, { "noiseCrackleType", 4 },
    { "noiseInject", 4 }, { "lfoWave", 10 }, { "noiseSrPos", 2 }, { "grDelay", 6 },
};

const Bound* findBound (const juce::String& id)
{
    for (const auto& b : bounds)
        if (id == b.id)
            return &b;
    return nullptr;
}

bool isInside (const Bound& b, float plain)
{
    constexpr float tolerance = 1.0e-5f;
    const auto n = normalised (b.id, plain);
    return n >= normalised (b.id, b.lower) - tolerance && n <= normalised (b.id, b.upper) + tolerance;
}

/** The noise band's upper edge sits a quarter of the scale above its lower edge, or at the top. */
void expectNoiseBandKeepsItsWidth (const Patch& patch)
{
    const auto lo = normalised ("noiseLoHz", patch.at ("noiseLoHz"));
    EXPECT_GE (normalised ("noiseHiHz", patch.at ("noiseHiHz")), std::min (1.0f, lo + 0.25f) - 1.0e-5f);
}

/** The engine's three section switches, set from the bits of `combination`. */
void setSections (ProcessorHarness& h, int combination)
{
    h.set ("otEnable", (combination & 1) != 0 ? 1.0f : 0.0f);
    h.set ("ndEnable", (combination & 2) != 0 ? 1.0f : 0.0f);
    h.set ("grEnable", (combination & 4) != 0 ? 1.0f : 0.0f);
}

std::string describe (const Patch& patch)
{
    juce::String text;
    for (const auto& b : bounds)
        text << b.id << "=" << patch.at (b.id) << " ";
    for (const auto& [id, items] : rolledChoices)
        text << id << "=" << patch.at (id) << " ";
    for (const auto* id : { "otEnable", "ndEnable", "grEnable", "volume", "mix" })
        text << id << "=" << patch.at (id) << " ";
    return text.toStdString();
}

/** The parameters whose values differ, as text for the failure message. A value that goes out
    through the state tree and back in through the parameter's normalised scale may come back one
    rounding step away, so that much counts as equal. */
std::string differences (const Patch& a, const Patch& b)
{
    juce::String text;
    for (const auto& [id, value] : a)
        if (std::abs (normalised (id, value) - normalised (id, b.at (id))) > 1.0e-6f)
            text << id << ": " << value << " vs " << b.at (id) << "; ";
    return text.toStdString();
}

class PatchRandomizerTest : public ::testing::Test
{
protected:
    ProcessorHarness harness;
    PatchRandomizer randomizer { harness.processor.parameters };

    Patch current() { return capture (harness.processor.parameters); }
};
} // namespace

//==============================================================================
TEST_F (PatchRandomizerTest, RollsStayInBoundsFollowTheirConditionsAndTouchNothingElse)
{
    // Start from values outside every bound, so a write the rules do not allow shows.
    for (const auto& b : bounds)
        harness.set (b.id, b.upper < 1.0f ? 0.9f : juce::jmin (b.upper * 1.1f, 20000.0f));
    harness.set ("grDelay", 5.0f);
    harness.set ("noiseCrackleType", 3.0f);
    harness.set ("lfoToCutoff", 0.5f);

    for (int k = 0; k < 400; ++k)
    {
        setSections (harness, k % 8);
        const auto before = current();
        ASSERT_TRUE (randomizer.roll());
        const auto after = current();
        SCOPED_TRACE (describe (after));

        const bool crackle = juce::exactlyEqual (after.at ("noiseModel"), 1.0f);
        const bool reducedRate = ! juce::exactlyEqual (after.at ("noiseSrHz"), before.at ("noiseSrHz"));
        const auto on = [&] (const char* id) { return before.at (id) > 0.5f; };
        const std::map<When, bool> runs {
            { When::always, true },          { When::crackle, crackle },
            { When::feedback, after.at ("fbAmount") > 0.0f }, { When::sampleRate, reducedRate },
            { When::finishOn, on ("otEnable") }, { When::decayOn, on ("ndEnable") },
            { When::grainOn, on ("grEnable") },
        };

        for (const auto& [id, value] : after)
        {
            if (const auto* b = findBound (id); b != nullptr && runs.at (b->when))
            {
                EXPECT_TRUE (isInside (*b, value)) << id << " = " << value;
            }
            else if (rolledChoices.count (id) != 0)
            {
                EXPECT_TRUE (juce::exactlyEqual (value, std::round (value)) && value >= 0.0f
                             && value < (float) rolledChoices.at (id))
                    << id << " = " << value;
            }
            else if (id != "fbAmount")
            {
                EXPECT_EQ (value, before.at (id)) << id << " changed";
            }
        }

        // Choices that hang on a condition keep their value when it does not hold.
        if (! crackle)
        {
            EXPECT_EQ (after.at ("noiseCrackleType"), before.at ("noiseCrackleType"));
        }
        if (! reducedRate)
        {
            EXPECT_EQ (after.at ("noiseSrPos"), before.at ("noiseSrPos"));
        }
        if (! on ("grEnable"))
        {
            EXPECT_EQ (after.at ("grDelay"), before.at ("grDelay"));
        }
        EXPECT_TRUE (after.at ("fbAmount") <= 0.0f || isInside (*findBound ("fbAmount"), after.at ("fbAmount")));

        expectNoiseBandKeepsItsWidth (after);
    }
}

TEST_F (PatchRandomizerTest, RollsPickChoicesWithTheirWeights)
{
    // Expected share of a value among the rolls, for the choices with uneven weights and the
    // coin tosses. Over 2000 rolls the tolerance is more than four standard deviations, yet well
    // below the gap to equal weights or to a neighbour's weight.
    struct Share
    {
        const char* id;
        float value;
        float expected;
    };
    const Share shares[] {
        { "filterChar", 0, 0.2f }, { "filterChar", 2, 0.4f }, { "noiseType", 0, 0.2f },  { "noiseType", 2, 0.5f },
        { "noiseModel", 1, 0.25f }, { "noiseInject", 0, 0.1f }, { "noiseInject", 2, 0.4f }, { "lfoWave", 4, 0.2f },
        { "lfoWave", 5, 0.2f },     { "lfoWave", 9, 0.075f },
    };

    constexpr int rolls = 2000;
    std::map<std::pair<juce::String, float>, int> counts;
    int withFeedback = 0, withReducedRate = 0;
    harness.set ("noiseSrHz", 192000.0f);

    for (int k = 0; k < rolls; ++k)
    {
        ASSERT_TRUE (randomizer.roll());
        const auto after = current();
        for (const auto& s : shares)
            counts[std::make_pair (juce::String (s.id), s.value)] += juce::exactlyEqual (after.at (s.id), s.value) ? 1 : 0;
        withFeedback += after.at ("fbAmount") > 0.0f ? 1 : 0;
        if (! juce::exactlyEqual (after.at ("noiseSrHz"), 192000.0f))
        {
            ++withReducedRate;
            harness.set ("noiseSrHz", 192000.0f);
        }
    }

    for (const auto& s : shares)
    {
        const auto share = (float) counts[std::make_pair (juce::String (s.id), s.value)] / (float) rolls;
        EXPECT_NEAR (share, s.expected, 0.05f) << s.id << " " << s.value;
    }
    EXPECT_NEAR (withFeedback / (float) rolls, 0.5f, 0.05f);
    EXPECT_NEAR (withReducedRate / (float) rolls, 0.3f, 0.05f);
}

TEST_F (PatchRandomizerTest, VariationsStayNearTheCurrentPatch)
{
    setSections (harness, 7);
    ASSERT_TRUE (randomizer.roll());

    for (int k = 0; k < 300; ++k)
    {
        // Switch crackle and feedback now and then so both sides of their conditions are seen.
        if (k % 50 == 0)
        {
            harness.set ("noiseModel", (k / 50) % 2 == 0 ? 1.0f : 0.0f);
            harness.set ("fbAmount", (k / 100) % 2 == 0 ? 0.0f : 0.1f);
        }

        const auto before = current();
        ASSERT_TRUE (randomizer.vary());
        const auto after = current();
        SCOPED_TRACE (describe (after));

        for (const auto& [id, value] : after)
        {
            const auto* b = findBound (id);
            const bool mayMove = b != nullptr && b->when != When::sampleRate
                                 && (b->when != When::crackle || juce::exactlyEqual (before.at ("noiseModel"), 1.0f))
                                 && (b->when != When::feedback || before.at ("fbAmount") > 0.0f);
            if (! mayMove)
            {
                EXPECT_EQ (value, before.at (id)) << id << " changed";
                continue;
            }

            const auto c = normalised (id, before.at (id));
            const auto n = normalised (id, value);
            // A value is stored as a float: at the bottom of a frequency range (skew 0.25) one step
            // of it spans a few thousandths of the normalised scale, which a nudge that lands there
            // may add to its largest size.
            const auto resolution = std::max (normalised (id, std::nextafter (value, std::numeric_limits<float>::max())) - n,
                                              n - normalised (id, std::nextafter (value, std::numeric_limits<float>::lowest())));
            EXPECT_LE (std::abs (n - c), 0.12f + resolution + 1.0e-5f) << id;
            // Everything started inside its bounds, so everything stays inside.
            EXPECT_TRUE (isInside (*b, value)) << id << " moved from " << before.at (id) << " to " << value;
        }

        expectNoiseBandKeepsItsWidth (after);
    }
}

TEST_F (PatchRandomizerTest, VariationNeverPushesAnOutOfRangeValueFurtherOut)
{
    struct OutOfRange
    {
        const char* id;
        float value;
    };
    for (const auto& [id, value] : { OutOfRange { "cutoff", 5000.0f }, OutOfRange { "cutoff", 25.0f },
                                     OutOfRange { "resonance", 8.0f }, OutOfRange { "grMix", 0.9f },
                                     OutOfRange { "fbAmount", 0.4f } })
    {
        SCOPED_TRACE (id);
        harness.set ("grEnable", 1.0f);
        const auto* b = findBound (id);
        const auto start = normalised (id, value);
        const bool above = value > b->upper;

        for (int k = 0; k < 100; ++k)
        {
            harness.set (id, value);
            ASSERT_TRUE (randomizer.vary());
            const auto n = normalised (id, harness.get (id));
            EXPECT_TRUE (above ? n <= start + 1.0e-6f : n >= start - 1.0e-6f) << harness.get (id);
            EXPECT_LE (std::abs (n - start), 0.12f + 1.0e-5f) << harness.get (id);
        }
    }

    // A patch without feedback keeps none.
    harness.set ("fbAmount", 0.0f);
    for (int k = 0; k < 20; ++k)
    {
        ASSERT_TRUE (randomizer.vary());
        EXPECT_EQ (harness.get ("fbAmount"), 0.0f);
    }
}

//==============================================================================
TEST_F (PatchRandomizerTest, UndoBeforeAnyRollChangesNothing)
{
    harness.set ("cutoff", 3000.0f);
    const auto before = current();
    EXPECT_FALSE (randomizer.undo());
    EXPECT_EQ (differences (current(), before), "");
}

TEST_F (PatchRandomizerTest, UndoTogglesBetweenTheLastTwoPatches)
{
    using Step = bool (PatchRandomizer::*)();
    for (Step change : { &PatchRandomizer::roll, &PatchRandomizer::vary })
    {
        const auto original = current();
        ASSERT_TRUE ((randomizer.*change)());
        const auto changed = current();
        ASSERT_NE (differences (changed, original), "");

        ASSERT_TRUE (randomizer.undo());
        EXPECT_EQ (differences (current(), original), "");
        ASSERT_TRUE (randomizer.undo());
        EXPECT_EQ (differences (current(), changed), "");
        ASSERT_TRUE (randomizer.undo());
        EXPECT_EQ (differences (current(), original), "");
        ASSERT_TRUE (randomizer.undo());
    }

    // Only one level: a second roll's undo goes back to the first roll, not further.
    ASSERT_TRUE (randomizer.roll());
    const auto first = current();
    ASSERT_TRUE (randomizer.roll());
    ASSERT_TRUE (randomizer.undo());
    EXPECT_EQ (differences (current(), first), "");

    // An edit made after a roll is what the next undo swaps back in.
    harness.set ("cutoff", 123.0f);
    const auto edited = current();
    ASSERT_TRUE (randomizer.undo());
    ASSERT_TRUE (randomizer.undo());
    EXPECT_EQ (differences (current(), edited), "");
}

TEST_F (PatchRandomizerTest, UndoKeepsTheRestOfTheStateTree)
{
    harness.processor.setMacroName (0, "Grit");
    const auto schema = harness.processor.parameters.state.getProperty ("schemaVersion");
    ASSERT_TRUE (randomizer.roll());
    ASSERT_TRUE (randomizer.undo());
    EXPECT_EQ (harness.processor.getMacroName (0), "Grit");
    EXPECT_EQ (harness.processor.parameters.state.getProperty ("schemaVersion"), schema);
}

//==============================================================================
TEST (PatchRandomizerLoudness, NoRolledPatchMakesPinkNoiseNonFiniteOrPeakAboveSixAndAHalfDb)
{
    // From a neutral patch (every parameter at its default, no modulation routed), each roll
    // plays one second of pink noise at -18 dBFS RMS, a typical programme level, straight after
    // the previous one, as when a user keeps rolling while the track plays. Every combination of
    // the three section switches gets its share of the rolls. One channel keeps the run short.
    ProcessorHarness harness (48000.0, 512, 1, 1);
    for (const auto& definition : korva::parameterDefinitions())
        harness.set (definition.id, definition.defaultValue);
    PatchRandomizer randomizer { harness.processor.parameters };

    NoiseSource pink;
    pink.prepare (harness.sampleRate, 7);
    pink.type = 1;
    const auto pinkGain = [&]
    {
        double sum = 0.0;
        constexpr int n = 1 << 16;
        for (int i = 0; i < n; ++i)
            sum += juce::square ((double) pink.nextSample());
        return (float) (juce::Decibels::decibelsToGain (-18.0) / std::sqrt (sum / n));
    }();
    const auto fillPink = [&] (juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, pink.nextSample() * pinkGain);
    };

    // The bound catches a roll that runs away (tens of dB), not a fraction of a dB: the LFO's
    // sample-and-hold and the grains' spray draw from generators seeded per instance, so the loudest
    // of the 200 peaks moves a little from run to run and has come within 0.02 dB of 6 dB.
    const float limit = juce::Decibels::decibelsToGain (6.5f);
    for (int k = 0; k < 200; ++k)
    {
        setSections (harness, k % 8);
        ASSERT_TRUE (randomizer.roll());
        const auto out = harness.render (1.0, fillPink);
        const auto patch = describe (capture (harness.processor.parameters));

        ASSERT_TRUE (testsignals::allFinite (out)) << patch;
        const auto peak = out.getMagnitude (0, out.getNumSamples());
        EXPECT_LE (peak, limit) << juce::Decibels::gainToDecibels (peak) << " dBFS after " << patch;
    }
}
