#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterCache, BindsEveryParameterExactlyOnce)
{
    KorvaLabAudioProcessor processor;
    std::set<const void*> pointers;
    std::set<juce::String> ids;
    int entries = 0;

    processor.parameterCache.forEachEntry ([&] (const juce::String& id, korva::RawValue value)
    {
        ++entries;
        EXPECT_NE (value, nullptr) << id;
        EXPECT_EQ (value, processor.parameters.getRawParameterValue (id)) << id;
        pointers.insert (value);
        ids.insert (id);
    });

    EXPECT_EQ (entries, 208);
    EXPECT_EQ (pointers.size(), 208u);
    EXPECT_EQ (ids.size(), 208u);
}

TEST (ParameterCache, KeepsEachSourcesTargetOrder)
{
    KorvaLabAudioProcessor processor;
    auto& tree = processor.parameters;
    const auto& cache = processor.parameterCache;

    struct Case { korva::RawValue entry; const char* id; };
    const Case cases[] {
        { cache.macroParams[2].targetDepths[18], "macro3ToAmount" },
        { cache.macroParams[2].targetDepths[19], "macro3ToOttMix" },
        { cache.macroParams[1].targetDepths[0], "macro2ToCutoff" },
        { cache.macroParams[0].targetDepths[26], "macro1ToEnvDecay" },
        { cache.lfoParams[0].targetDepths[16], "lfoToLfo2Rate" },
        { cache.lfoParams[1].targetDepths[16], "lfo2ToLfo1Rate" },
        { cache.lfoParams[1].targetDepths[21], "lfo2ToAmount" },
        { cache.envParams.targetDepths[18], "envToLfo2Rate" },
        { cache.envParams.hold, "envHold" },
        { cache.lfoParams[0].rateHz, "lfoRateHz" },
        { cache.lfoParams[1].wave, "lfo2Wave" },
        { cache.macroParams[1].polarity, "macro2Pol" },
        { cache.coreParams.grDelay, "grDelay" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.entry, tree.getRawParameterValue (c.id)) << c.id;
}

TEST (ParameterCache, SeesHostChangesAndSurvivesAStateReplace)
{
    KorvaLabAudioProcessor processor;
    auto* cutoff = processor.parameterCache.coreParams.cutoff;

    processor.parameters.getParameter ("cutoff")->setValueNotifyingHost (
        processor.parameters.getParameter ("cutoff")->convertTo0to1 (440.0f));
    EXPECT_NEAR (cutoff->load(), 440.0f, 0.01f);

    auto state = processor.parameters.copyState();
    for (auto child : state)
        if (child["id"].toString() == "cutoff")
            child.setProperty ("value", 5000.0, nullptr);
    processor.parameters.replaceState (state);

    EXPECT_EQ (cutoff, processor.parameterCache.coreParams.cutoff);
    EXPECT_NEAR (cutoff->load(), 5000.0f, 0.01f);
}
