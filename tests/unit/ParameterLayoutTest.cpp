/*
 * Checks the processor's parameter list as a host sees it: how many of each kind there are, where
 * landmark ids sit in the list, the display names, the defaults of choices and toggles, and how
 * ranges snap, clamp and skew. Each test gets a fresh processor from the fixture. param finds a
 * parameter by id and reports the id when it is missing. positionOf returns a 1-based position in
 * getParameters order, or -1 when no ranged parameter has that id.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
class ParameterLayout : public ::testing::Test
{
protected:
    KorvaLabAudioProcessor processor;

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    int positionOf (const juce::String& id)
    {
        const auto params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (params[i]); r != nullptr && r->paramID == id)
                return i + 1;
        return -1;
    }
};

TEST_F (ParameterLayout, HasTheKindsAndCountsOfTheLayout)
{
    int floats = 0, stepped = 0, choices = 0, toggles = 0, depths = 0;
    for (auto* p : processor.getParameters())
    {
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            ++floats;
            // A float counts as stepped only when its range has a positive interval; the test
            // expects exactly two.
            stepped += f->range.interval > 0.0f ? 1 : 0;
            // A depth is a float whose id contains "To" and whose range starts at exactly -1.
            // There should be 149 of them, one for each pair the depth table lets a source reach.
            depths += f->paramID.contains ("To") && juce::exactlyEqual (f->range.start, -1.0f) ? 1 : 0;
        }
        choices += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;
        toggles += dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? 1 : 0;

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        // Every parameter, whatever its kind, must carry a version hint of 1.
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->paramID;
    }
    EXPECT_EQ (floats, 181);
    EXPECT_EQ (stepped, 2);
    EXPECT_EQ (choices, 14);
    EXPECT_EQ (toggles, 13);
    EXPECT_EQ (depths, 149);
}

TEST_F (ParameterLayout, PlacesLandmarksAtTheirPositions)
{
    const std::pair<const char*, int> landmarks[] {
        { "filterType", 1 },  { "amount", 16 },     { "lfoWave", 17 },        { "lfoToCutoff", 23 },
        { "lfoToAmount", 44 }, { "lfo2Wave", 45 },  { "lfo2ToLfo1Rate", 67 }, { "envEnable", 73 },
        { "envToAmount", 102 }, { "macro1", 103 },  { "macro1ToVol", 121 },   { "macro1ToOttMix", 123 },
        { "macro1ToAmount", 124 }, { "macro2", 132 }, { "macro2ToCutoff", 134 }, { "macro3", 161 },
        { "macro3ToEnvDecay", 189 }, { "width", 190 }, { "grDelay", 207 },    { "volume", 208 },
    };
    for (const auto& [id, position] : landmarks)
        EXPECT_EQ (positionOf (id), position) << id;
    EXPECT_EQ (processor.getParameters().size(), 208);
}

TEST_F (ParameterLayout, NamesDepthsAfterSourceAndTargetLabels)
{
    const std::pair<const char*, const char*> names[] {
        { "resonance", "Res" },           { "lfoToReso", "LFO Reso" },         { "fbAmount", "Feedback" },
        { "macro1ToFbAmount", "M1 FB Amt" }, { "macro3ToEnvDecay", "M3 Env Decay" }, { "envThresh", "ENV Threshold" },
        { "macro2ToEnvThresh", "M2 Env Thresh" }, { "lfo2SyncDiv", "LFO2 Division" }, { "lfo2Enable", "LFO2 On" },
        { "macro1", "M1" }, { "macro3Pol", "M3 Polarity" }, { "envToBpLink", "ENV BP Sweep" },
        { "lfoToTilt", "LFO Tone" }, { "lfo2ToLfo1Depth", "LFO2 LFO1 Depth" }, { "mix", "Dry/Wet" },
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ (param (id).getName (64), name) << id;
}

TEST_F (ParameterLayout, StartsChoicesAndTogglesOnTheirDefaults)
{
    for (auto* p : processor.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (p);
        // For a choice, the plain default is the index of its default item, and for a toggle it is
        // 0 or 1.
        const auto plainDefault = r->convertFrom0to1 (r->getDefaultValue());

        if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        {
            // filterType and grDelay start on item 1, both sync divisions on item 5, and every
            // other choice on item 0.
            const auto expected = r->paramID == "filterType" || r->paramID == "grDelay" ? 1.0f
                                : r->paramID.endsWith ("SyncDiv")                      ? 5.0f
                                                                                       : 0.0f;
            EXPECT_EQ (plainDefault, expected) << r->paramID;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        {
            // Only the three section enables start on; every other toggle starts off.
            const bool on = r->paramID == "lfoEnable" || r->paramID == "lfo2Enable" || r->paramID == "envEnable";
            EXPECT_EQ (plainDefault, on ? 1.0f : 0.0f) << r->paramID;
        }
    }
}

TEST_F (ParameterLayout, RangesSnapSkewAndEndWhereTheSoundNeedsThem)
{
    struct Case { const char* id; float plainIn; float plainOut; };
    const Case snapping[] {
        { "volume", 3.14f, 3.1f },    { "grSpray", 35.6f, 36.0f },   { "cutoff", 1234.5f, 1234.5f },
        { "fbAmount", 1.0f, 0.45f },  { "grFeedback", 1.0f, 0.95f }, { "volume", -40.0f, -36.0f },
    };
    for (const auto& c : snapping)
    {
        auto& p = param (c.id);
        // A round trip through the normalised scale shows the snapping and the ends of each range.
        // Volume 3.14 comes back as 3.1, which fits a tenth step, and grSpray 35.6 comes back as
        // 36. fbAmount 1 stops at 0.45 and grFeedback 1 at 0.95. Volume -40 rises to its floor of
        // -36. Cutoff has no step, so 1234.5 is unchanged.
        EXPECT_NEAR (p.convertFrom0to1 (p.convertTo0to1 (c.plainIn)), c.plainOut, 1.0e-3f) << c.id;
    }

    struct Skew { const char* id; float normalised; float plain; };
    const Skew skews[] {
        { "cutoff", 0.5f, 1268.75f }, { "resonance", 0.5f, 2.575f }, { "noiseLoHz", 0.0f, 20.0f },
        { "noiseHiHz", 1.0f, 20000.0f }, { "noiseSrHz", 1.0f, 192000.0f },
    };
    // With a skew, the middle of the scale is not the middle of the range: cutoff at 0.5 gives
    // 1268.75 Hz. The noise checks pin each range's end.
    for (const auto& s : skews)
        EXPECT_NEAR (param (s.id).convertFrom0to1 (s.normalised), s.plain, 1.0e-2f) << s.id;

    const std::pair<const char*, float> defaults[] {
        { "noiseLoHz", 20.0f }, { "noiseHiHz", 20000.0f }, { "noiseSrHz", 192000.0f }, { "resonance", 0.707f },
        { "cutoff", 1000.0f }, { "envDecay", 150.0f }, { "grSpray", 35.0f }, { "volume", 0.0f },
    };
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (param (id).convertFrom0to1 (param (id).getDefaultValue()), value, 1.0e-2f) << id;
}

TEST_F (ParameterLayout, SharesItemListsBetweenTheTwoLfos)
{
    auto& a = dynamic_cast<juce::AudioParameterChoice&> (param ("lfoSyncDiv"));
    auto& b = dynamic_cast<juce::AudioParameterChoice&> (param ("lfo2SyncDiv"));
    // Both sync divisions must list the same 15 items, with 1/4T at index 7; lfo2Wave's item 4
    // must be S&H.
    EXPECT_EQ (a.choices, b.choices);
    EXPECT_EQ (a.choices.size(), 15);
    EXPECT_EQ (a.choices[7], "1/4T");
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param ("lfo2Wave")).choices[4], "S&H");
}
} // namespace
