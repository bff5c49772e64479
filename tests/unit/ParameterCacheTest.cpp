/*
 * Checks that the processor's parameter cache holds, for each parameter, the same raw value
 * pointer the tree hands out, so that what the engine reads through the cache is what the host
 * sets. One test walks every entry, one matches a few named group members to their ids, and one
 * checks the modulation depth table pair by pair against a rule of which source reaches which
 * target. The last test shows that a pointer taken before the state tree is replaced still reads
 * the new value. Each test builds its own processor, and no state is shared.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterCache, BindsEveryParameterExactlyOnce)
{
    KorvaLabAudioProcessor processor;
    std::set<const void*> pointers;
    std::set<juce::String> ids;
    int entries = 0;

    // Entries, distinct pointers and distinct ids are counted apart: all three at 208 means no id
    // is bound twice and no two ids share one value.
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

TEST (ParameterCache, BindsEachGroupsOwnControls)
{
    KorvaLabAudioProcessor processor;
    auto& tree = processor.parameters;
    const auto& cache = processor.parameterCache;

    struct Case { korva::RawValue entry; const char* id; };
    const Case cases[] {
        { cache.envParams.hold, "envHold" },
        { cache.lfoParams[0].rateHz, "lfoRateHz" },
        { cache.lfoParams[1].wave, "lfo2Wave" },
        { cache.macroParams[1].polarity, "macro2Pol" },
        { cache.macroParams[2].value, "macro3" },
        { cache.coreParams.grDelay, "grDelay" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.entry, tree.getRawParameterValue (c.id)) << c.id;
}

TEST (ParameterCache, DepthTableHoldsEverySourceAndTargetPair)
{
    // What the engine reads for each (source, target): that pair's depth, and nothing where the
    // source cannot reach the target. An LFO does not reach its own rate and depth, and only the
    // macros reach the envelope follower's settings.
    using korva::ModSource;
    using korva::ModTarget;
    // The macros fall through to true. The LFOs and the envelope are refused the three envelope
    // settings, and each LFO is also refused its own rate and depth.
    const auto reaches = [] (ModSource s, ModTarget t)
    {
        const bool envelopeSetting = t == ModTarget::EnvThresh || t == ModTarget::EnvAttack || t == ModTarget::EnvDecay;
        if (s == ModSource::lfo1)
            return ! envelopeSetting && t != ModTarget::Lfo1Rate && t != ModTarget::Lfo1Depth;
        if (s == ModSource::lfo2)
            return ! envelopeSetting && t != ModTarget::Lfo2Rate && t != ModTarget::Lfo2Depth;
        if (s == ModSource::env)
            return ! envelopeSetting;
        return true;
    };

    KorvaLabAudioProcessor processor;
    auto& tree = processor.parameters;
    int reachable = 0;

    for (int si = 0; si < korva::numModSources; ++si)
    {
        for (int ti = 0; ti < korva::numModTargets; ++ti)
        {
            const auto s = (ModSource) si;
            const auto t = (ModTarget) ti;
            const auto id = korva::depthParameterId (s, t);
            auto* entry = processor.parameterCache.depth (s, t);
            SCOPED_TRACE (id);

            if (! reaches (s, t))
            {
                EXPECT_EQ (entry, nullptr);
                EXPECT_EQ (tree.getParameter (id), nullptr);
                continue;
            }

            ++reachable;
            ASSERT_NE (entry, nullptr);
            EXPECT_EQ (entry, tree.getRawParameterValue (id));

            // A value the host sets is the value the engine reads.
            auto* parameter = tree.getParameter (id);
            // The plain depth differs from pair to pair, from 0.25 up to 0.74; pair index 3, for
            // example, gets 0.28. An entry bound to a neighbouring pair would then read a
            // different number.
            const auto plain = 0.25f + 0.01f * (float) ((si * korva::numModTargets + ti) % 50);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            EXPECT_NEAR (entry->load(), plain, 1.0e-5f);
        }
    }
    // 149 reachable pairs, the same number of depth parameters that the layout count expects.
    EXPECT_EQ (reachable, 149);
}

TEST (ParameterCache, SeesHostChangesAndSurvivesAStateReplace)
{
    KorvaLabAudioProcessor processor;
    auto* cutoff = processor.parameterCache.coreParams.cutoff;

    processor.parameters.getParameter ("cutoff")->setValueNotifyingHost (
        processor.parameters.getParameter ("cutoff")->convertTo0to1 (440.0f));
    EXPECT_NEAR (cutoff->load(), 440.0f, 0.01f);

    // The copy is edited and handed back through replaceState. The test then checks that the
    // cached pointer was not rebound and that it reads 5000.
    auto state = processor.parameters.copyState();
    for (auto child : state)
        if (child["id"].toString() == "cutoff")
            child.setProperty ("value", 5000.0, nullptr);
    processor.parameters.replaceState (state);

    EXPECT_EQ (cutoff, processor.parameterCache.coreParams.cutoff);
    EXPECT_NEAR (cutoff->load(), 5000.0f, 0.01f);
}
