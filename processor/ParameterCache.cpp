/*
 * Resolves every parameter id into a raw-value pointer held in ParameterCache. The id lists built
 * here (the LFO rows, the macro suffixes, the envelope ids and the core binding table) feed
 * forEachSlot, which walks them in one fixed order. bind uses that walk to write each slot from
 * the tree, and forEachEntry uses it to hand each id and its pointer to a caller. Depth slots
 * follow cacheTargetOrder, so a depth a source cannot reach is never visited.
 */
#include "processor/ParameterCache.h"

namespace korva
{
namespace
{
using CoreMember = RawValue CoreParameterPointers::*;

// Pairs a pointer-to-member of CoreParameterPointers with the id that member is bound to.
struct CoreBinding
{
    CoreMember member;
    const char* id;
};

// Stringizes the member name, so each core member's id is spelled exactly as the member: cutoff
// binds to "cutoff".
#define KORVA_CORE(name) CoreBinding { &CoreParameterPointers::name, #name }
const CoreBinding coreBindings[] {
    KORVA_CORE (filterType), KORVA_CORE (filterSlope), KORVA_CORE (filterChar), KORVA_CORE (filterDrive),
    KORVA_CORE (cutoff), KORVA_CORE (resonance), KORVA_CORE (noiseType), KORVA_CORE (noiseModel),
    KORVA_CORE (noiseCrackleType), KORVA_CORE (noiseDensity), KORVA_CORE (noiseLoHz), KORVA_CORE (noiseHiHz),
    KORVA_CORE (noiseSrHz), KORVA_CORE (noiseSrPos), KORVA_CORE (noiseInject), KORVA_CORE (amount),
    KORVA_CORE (width), KORVA_CORE (mix), KORVA_CORE (volume), KORVA_CORE (fbAmount), KORVA_CORE (otEnable),
    KORVA_CORE (otMix), KORVA_CORE (otDepth), KORVA_CORE (shTilt), KORVA_CORE (shHz), KORVA_CORE (ndEnable),
    KORVA_CORE (ndLevel), KORVA_CORE (ndRelease), KORVA_CORE (ndMode), KORVA_CORE (ndNoiseType),
    KORVA_CORE (grEnable), KORVA_CORE (grFeedback), KORVA_CORE (grMix), KORVA_CORE (grSpray), KORVA_CORE (grDelay),
};
#undef KORVA_CORE

// Appends the source's depth ids in cache order, e.g. "lfoToCutoff" first for LFO 1.
void appendDepthIds (juce::StringArray& ids, ModSource source)
{
    for (auto target : cacheTargetOrder (source))
        ids.add (depthParameterId (source, target));
}

constexpr ModSource macroSources[] { ModSource::macro1, ModSource::macro2, ModSource::macro3 };
} // namespace

std::array<juce::StringArray, 2> lfoParameterIds()
{
    std::array<juce::StringArray, 2> rows;
    for (auto source : { ModSource::lfo1, ModSource::lfo2 })
    {
        const juce::String p = sourcePrefix (source);
        // Rows are indexed by the source's enum value, the same indexing forEachSlot uses when it
        // turns row i back into a source.
        auto& row = rows[(size_t) source];
        // forEachSlot pairs these ids with the group's members by index, so this order must match
        // its pointer array.
        row.addArray ({ p + "RateHz", p + "Sync", p + "SyncDiv", p + "Wave", p + "Depth", p + "Enable" });
        appendDepthIds (row, source);
    }
    return rows;
}

juce::StringArray macroParameterSuffixes()
{
    const juce::String prefix = sourcePrefix (ModSource::macro1);
    juce::StringArray suffixes { "Pol" };
    for (auto target : cacheTargetOrder (ModSource::macro1))
        suffixes.add (depthParameterId (ModSource::macro1, target).substring (prefix.length()));
    return suffixes;
}

juce::StringArray envelopeParameterIds()
{
    juce::StringArray ids { "envEnable", "envMode", "envThresh", "envAttack", "envHold", "envDecay" };
    appendDepthIds (ids, ModSource::env);
    return ids;
}

// Visits every slot with its id, in binding order: each LFO's own controls and depths, each
// macro's, the envelope's, then the core controls. One walk serves binding and reading alike.
template <typename Cache, typename Fn>
void ParameterCache::forEachSlot (Cache& cache, Fn&& fn)
{
    // Only targets in cacheTargetOrder are visited, so every other depth entry keeps the null the
    // table starts with.
    const auto depthsOf = [&cache, &fn] (ModSource source)
    {
        for (auto target : cacheTargetOrder (source))
            fn (depthParameterId (source, target), cache.depths[(size_t) source][(size_t) target]);
    };

    const auto lfoIds = lfoParameterIds();
    for (size_t i = 0; i < cache.lfoParams.size(); ++i)
    {
        auto& g = cache.lfoParams[i];
        const auto& ids = lfoIds[i];
        const std::array own { &g.rateHz, &g.sync, &g.syncDiv, &g.wave, &g.depth, &g.enable };
        for (size_t k = 0; k < own.size(); ++k)
            fn (ids[(int) k], *own[k]);
        // Casting i back to a source relies on lfo1 and lfo2 sharing the row indices
        // lfoParameterIds gives them.
        depthsOf ((ModSource) i);
    }

    const auto suffixes = macroParameterSuffixes();
    for (size_t i = 0; i < cache.macroParams.size(); ++i)
    {
        auto& g = cache.macroParams[i];
        const juce::String macroId = sourcePrefix (macroSources[i]);
        // A macro's value parameter uses the bare prefix as its id, e.g. "macro2". suffixes[0] is
        // "Pol".
        fn (macroId, g.value);
        fn (macroId + suffixes[0], g.polarity);
        depthsOf (macroSources[i]);
    }

    const auto envIds = envelopeParameterIds();
    auto& env = cache.envParams;
    const std::array envOwn { &env.enable, &env.mode, &env.thresh, &env.attack, &env.hold, &env.decay };
    for (size_t k = 0; k < envOwn.size(); ++k)
        fn (envIds[(int) k], *envOwn[k]);
    depthsOf (ModSource::env);

    for (const auto& b : coreBindings)
        fn (b.id, cache.coreParams.*(b.member));
}

void ParameterCache::bind (juce::AudioProcessorValueTreeState& tree)
{
    // Here the cache is non-const, so slot is a reference and each looked-up pointer is stored in
    // place.
    forEachSlot (*this, [&tree] (const juce::String& id, RawValue& slot) { slot = tree.getRawParameterValue (id); });
}

void ParameterCache::forEachEntry (const std::function<void (const juce::String&, RawValue)>& fn) const
{
    // With a const cache each slot arrives by value, so the callback sees every pointer but cannot
    // rebind it.
    forEachSlot (*this, [&fn] (const juce::String& id, RawValue slot) { fn (id, slot); });
}

} // namespace korva
