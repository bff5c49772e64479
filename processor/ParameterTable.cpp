/*
 * Describes every parameter and the modulation matrix they share. buildDefinitions produces the
 * ordered definition list once, using helpers that set the kind, range and default for each
 * control type, plus one depth parameter per source-target pair. createParameter then turns a
 * definition into a JUCE parameter. modTargetTable gives each target a place in each source's
 * depth block; layoutTargetOrder derives the definition order from it and cacheTargetOrder the
 * cache order. findParameterDefinition looks definitions up by id through an index built on first
 * use.
 */
#include "processor/ParameterTable.h"

#include <unordered_map>

namespace korva
{
namespace
{
using Kind = ParameterDefinition::Kind;

// Item order is the stored choice index, so the wave default of 0 picks "Sine".
const juce::StringArray lfoWaveItems { "Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Rnd",
                                       "Duck A", "Duck B", "Gate A", "Gate B" };
// The LFO division default of 5 selects "1/4".
const juce::StringArray syncDivItems { "1/1", "1/2.", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T",
                                       "1/8", "1/16.", "1/8T", "1/16", "1/32", "1/64", "1/128" };
const juce::StringArray noiseTypeItems { "White", "Pink", "Brown" };

const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
const juce::NormalisableRange<float> depthRange { -1.0f, 1.0f };
// Start 0.01, end 30, no step, skew 0.35. A skew below 1 gives the low rates more of the
// normalised travel.
const juce::NormalisableRange<float> lfoRateRange { 0.01f, 30.0f, 0.0f, 0.35f };

ParameterDefinition floatParameter (juce::String id, juce::String name, juce::NormalisableRange<float> range, float def)
{
    ParameterDefinition s;
    s.kind = Kind::floating;
    s.id = std::move (id);
    s.name = std::move (name);
    s.range = range;
    s.defaultValue = def;
    return s;
}

ParameterDefinition choiceParameter (juce::String id, juce::String name, juce::StringArray items, int def)
{
    ParameterDefinition s;
    s.kind = Kind::choice;
    s.id = std::move (id);
    s.name = std::move (name);
    // A choice spans its item indices in steps of 1, so three items give 0 to 2. The default is
    // stored as that index in float form.
    s.range = { 0.0f, (float) (items.size() - 1), 1.0f };
    s.defaultValue = (float) def;
    s.items = std::move (items);
    return s;
}

ParameterDefinition toggleParameter (juce::String id, juce::String name, bool def)
{
    ParameterDefinition s;
    s.kind = Kind::toggle;
    s.id = std::move (id);
    s.name = std::move (name);
    // Toggles store 0 or 1, and createParameter reads any default above 0.5 as on.
    s.range = { 0.0f, 1.0f, 1.0f };
    s.defaultValue = def ? 1.0f : 0.0f;
    return s;
}

void addDepths (std::vector<ParameterDefinition>& definitions, ModSource source)
{
    const auto& table = modTargetTable();

    // Depths are added in layout order. LFO 1's first depth has id "lfoToCutoff" and name "LFO
    // Cutoff", with range -1 to 1 and default 0.
    for (auto target : layoutTargetOrder (source))
    {
        auto definition = floatParameter (depthParameterId (source, target),
                               juce::String (sourceLabel (source)) + " " + table[(size_t) target].label,
                               depthRange, 0.0f);
        // Flags the definition as a modulation depth, apart from the source's own controls.
        definition.isDepth = true;
        definitions.push_back (std::move (definition));
    }
}

void addLfo (std::vector<ParameterDefinition>& definitions, ModSource source)
{
    const juce::String p = sourcePrefix (source), l = sourceLabel (source);
    // This order differs from the cache's RateHz-first order. The cache binds by id, so the two
    // orders need not agree.
    definitions.push_back (choiceParameter (p + "Wave", l + " Wave", lfoWaveItems, 0));
    definitions.push_back (floatParameter (p + "RateHz", l + " Rate", lfoRateRange, 1.0f));
    definitions.push_back (toggleParameter (p + "Sync", l + " Sync", false));
    definitions.push_back (choiceParameter (p + "SyncDiv", l + " Division", syncDivItems, 5));
    definitions.push_back (floatParameter (p + "Depth", l + " Depth", unitRange, 1.0f));
    definitions.push_back (toggleParameter (p + "Enable", l + " On", true));
    addDepths (definitions, source);
}

void addMacro (std::vector<ParameterDefinition>& definitions, ModSource source)
{
    const juce::String p = sourcePrefix (source), l = sourceLabel (source);
    // The value parameter takes the bare prefix and label as its id and name, e.g. "macro1" and
    // "M1".
    definitions.push_back (floatParameter (p, l, unitRange, 0.0f));
    definitions.push_back (toggleParameter (p + "Pol", l + " Polarity", false));
    addDepths (definitions, source);
}

std::vector<ParameterDefinition> buildDefinitions()
{
    const auto& freq = frequencyRange;
    std::vector<ParameterDefinition> s;
    // The reserve and the closing assertion hold the list to numParameters entries, so adding a
    // definition means raising that count as well.
    s.reserve (numParameters);

    s.push_back (choiceParameter ("filterType", "Filter", { "Low Cut", "Bandpass", "High Cut" }, 1));
    s.push_back (choiceParameter ("filterSlope", "Slope", { "12 dB/oct", "24 dB/oct" }, 0));
    s.push_back (choiceParameter ("filterChar", "Filter Model", { "Clean", "Comb", "Bite" }, 0));
    s.push_back (floatParameter ("filterDrive", "Filter Drive", unitRange, 0.0f));
    s.push_back (floatParameter ("cutoff", "Cutoff", freq, 1000.0f));
    // Runs from 0.1 to 10 with skew 0.5, defaulting to 0.707.
    s.push_back (floatParameter ("resonance", "Res", { 0.1f, 10.0f, 0.0f, 0.5f }, 0.707f));
    s.push_back (choiceParameter ("noiseType", "Noise", noiseTypeItems, 0));
    s.push_back (choiceParameter ("noiseModel", "Noise Model", { "Standard", "Crackle" }, 0));
    s.push_back (choiceParameter ("noiseCrackleType", "Crackle Type", { "Dust", "Crackle", "Pops", "Storm" }, 0));
    s.push_back (floatParameter ("noiseDensity", "Crackle Density", unitRange, 0.4f));
    s.push_back (floatParameter ("noiseLoHz", "Noise Low Cut", freq, 20.0f));
    s.push_back (floatParameter ("noiseHiHz", "Noise High Cut", freq, 20000.0f));
    // Defaults to the top of its range, 192000.
    s.push_back (floatParameter ("noiseSrHz", "Noise SR Reduce", { 200.0f, 192000.0f, 0.0f, 0.25f }, 192000.0f));
    s.push_back (choiceParameter ("noiseSrPos", "Noise SR Pos", { "Pre", "Post" }, 0));
    s.push_back (choiceParameter ("noiseInject", "Inject", { "Soft", "Deep", "Bright", "Aggressive" }, 0));
    s.push_back (floatParameter ("amount", "Amount", unitRange, 0.3f));

    addLfo (s, ModSource::lfo1);
    addLfo (s, ModSource::lfo2);

    s.push_back (toggleParameter ("envEnable", "ENV On", true));
    s.push_back (toggleParameter ("envMode", "ENV Mode", false));
    s.push_back (floatParameter ("envThresh", "ENV Threshold", { -60.0f, 0.0f }, -24.0f));
    s.push_back (floatParameter ("envAttack", "ENV Attack", { 0.1f, 200.0f, 0.0f, 0.3f }, 5.0f));
    s.push_back (floatParameter ("envHold", "ENV Hold", { 0.0f, 500.0f, 0.0f, 0.4f }, 0.0f));
    s.push_back (floatParameter ("envDecay", "ENV Decay", { 5.0f, 2000.0f, 0.0f, 0.3f }, 150.0f));
    addDepths (s, ModSource::env);

    for (auto macro : { ModSource::macro1, ModSource::macro2, ModSource::macro3 })
        addMacro (s, macro);

    s.push_back (floatParameter ("width", "Width", unitRange, 0.0f));
    s.push_back (floatParameter ("mix", "Dry/Wet", unitRange, 1.0f));
    s.push_back (floatParameter ("fbAmount", "Feedback", { 0.0f, 0.45f }, 0.0f));
    s.push_back (toggleParameter ("otEnable", "Finish On", false));
    s.push_back (floatParameter ("otMix", "OTT Mix", unitRange, 0.0f));
    s.push_back (floatParameter ("otDepth", "OTT Depth", unitRange, 0.5f));
    s.push_back (floatParameter ("shTilt", "Tone", depthRange, 0.0f));
    s.push_back (floatParameter ("shHz", "Shelf Freq", { 200.0f, 8000.0f, 0.0f, 0.3f }, 1000.0f));
    s.push_back (toggleParameter ("ndEnable", "Decay On", false));
    s.push_back (floatParameter ("ndLevel", "Decay Level", unitRange, 0.5f));
    s.push_back (floatParameter ("ndRelease", "Decay Release", { 5.0f, 500.0f, 0.0f, 0.3f }, 150.0f));
    s.push_back (toggleParameter ("ndMode", "Decay Mode", false));
    s.push_back (choiceParameter ("ndNoiseType", "Decay Noise", noiseTypeItems, 0));
    s.push_back (toggleParameter ("grEnable", "Granular On", false));
    s.push_back (floatParameter ("grFeedback", "Grain Feedback", { 0.0f, 0.95f }, 0.4f));
    s.push_back (floatParameter ("grMix", "Grain Mix", unitRange, 0.5f));
    // An interval of 1 keeps spray to whole steps from 0 to 250.
    s.push_back (floatParameter ("grSpray", "Grain Spray", { 0.0f, 250.0f, 1.0f }, 35.0f));
    s.push_back (choiceParameter ("grDelay", "Grain Delay", { "1/16", "1/8", "1/6", "1/4", "1/3", "1/2" }, 1));
    // Moves in 0.1 steps from -36 to 12 and defaults to 0.
    s.push_back (floatParameter ("volume", "Volume", { -36.0f, 12.0f, 0.1f }, 0.0f));

    jassert ((int) s.size() == numParameters);
    return s;
}

// Chooses the layoutPlace column for a source: 0 and 1 for the LFOs, 2 for the envelope, and
// column 3 shared by all three macros.
int columnFor (ModSource source)
{
    switch (source)
    {
        case ModSource::lfo1: return 0;
        case ModSource::lfo2: return 1;
        case ModSource::env:  return 2;
        case ModSource::macro1:
        case ModSource::macro2:
        case ModSource::macro3: break;
    }
    return 3;
}
} // namespace

// A place of 0 means the source does not reach that target. In each column the nonzero places run
// from 1 up to its count, giving 22, 22, 24 and 27 depths. With three macros that totals 22 + 22 +
// 24 + 3 × 27 = 149.
const std::array<ModTargetInfo, numModTargets>& modTargetTable()
{
    using T = ModTarget;
    // name, label, place in the depth block of: LFO 1, LFO 2, envelope, each macro
    static const std::array<ModTargetInfo, numModTargets> table {{
        { T::Cutoff,    "Cutoff",    "Cutoff",      {  1,  1,  1,  1 } },
        { T::Reso,      "Reso",      "Reso",        {  2,  2,  2,  2 } },
        { T::NdLevel,   "NdLevel",   "Decay Lvl",   {  3,  3,  3,  3 } },
        { T::NdRelease, "NdRelease", "Decay Rel",   {  4,  4,  4,  4 } },
        { T::FbAmount,  "FbAmount",  "FB Amt",      {  5,  5,  5,  5 } },
        { T::Tilt,      "Tilt",      "Tone",        {  6,  6,  6,  6 } },
        { T::Depth,     "Depth",     "OTT Depth",   {  7,  7,  7,  7 } },
        { T::Drive,     "Drive",     "Drive",       {  8,  8,  8,  8 } },
        { T::Width,     "Width",     "Width",       {  9,  9,  9,  9 } },
        { T::BpLo,      "BpLo",      "BP Lo",       { 10, 10, 10, 10 } },
        { T::BpHi,      "BpHi",      "BP Hi",       { 11, 11, 11, 11 } },
        { T::BpLink,    "BpLink",    "BP Sweep",    { 12, 12, 12, 12 } },
        { T::SrHz,      "SrHz",      "Sample Rate", { 13, 13, 13, 13 } },
        { T::GrFb,      "GrFb",      "Grain FB",    { 14, 14, 14, 14 } },
        { T::GrMix,     "GrMix",     "Grain Mix",   { 15, 15, 15, 15 } },
        { T::GrSpray,   "GrSpray",   "Grain Spray", { 16, 16, 16, 16 } },
        { T::Lfo1Rate,  "Lfo1Rate",  "LFO1 Rate",   {  0, 17, 17, 21 } },
        { T::Lfo1Depth, "Lfo1Depth", "LFO1 Depth",  {  0, 18, 18, 22 } },
        { T::Lfo2Rate,  "Lfo2Rate",  "LFO2 Rate",   { 17,  0, 19, 23 } },
        { T::Lfo2Depth, "Lfo2Depth", "LFO2 Depth",  { 18,  0, 20, 24 } },
        { T::Vol,       "Vol",       "Volume",      { 19, 19, 21, 17 } },
        { T::Mix,       "Mix",       "Dry/Wet",     { 20, 20, 22, 18 } },
        { T::OttMix,    "OttMix",    "OTT Mix",     { 21, 21, 23, 19 } },
        { T::Amount,    "Amount",    "Amount",      { 22, 22, 24, 20 } },
        { T::EnvThresh, "EnvThresh", "Env Thresh",  {  0,  0,  0, 25 } },
        { T::EnvAttack, "EnvAttack", "Env Attack",  {  0,  0,  0, 26 } },
        { T::EnvDecay,  "EnvDecay",  "Env Decay",   {  0,  0,  0, 27 } },
    }};
    return table;
}

const char* sourcePrefix (ModSource source)
{
    // Entries follow the order LFO 1, LFO 2, envelope, macros 1 to 3 and are picked by the enum's
    // integer value. LFO 1's prefix is "lfo", not "lfo1".
    static constexpr const char* prefixes[] { "lfo", "lfo2", "env", "macro1", "macro2", "macro3" };
    return prefixes[(int) source];
}

const char* sourceLabel (ModSource source)
{
    static constexpr const char* labels[] { "LFO", "LFO2", "ENV", "M1", "M2", "M3" };
    return labels[(int) source];
}

std::vector<ModTarget> layoutTargetOrder (ModSource source)
{
    const auto column = (size_t) columnFor (source);
    std::vector<std::pair<int, ModTarget>> placed;

    // Collects the targets with a nonzero place in this column and sorts them by place. Places are
    // distinct within a column, so the target half of each pair never decides the order. For the
    // envelope the sort yields GrSpray, Lfo1Rate, Lfo1Depth, Lfo2Rate, Lfo2Depth, Vol, and so on.
    for (const auto& info : modTargetTable())
        if (info.layoutPlace[column] > 0)
            placed.emplace_back (info.layoutPlace[column], info.target);

    std::sort (placed.begin(), placed.end());

    std::vector<ModTarget> order;
    for (const auto& p : placed)
        order.push_back (p.second);
    return order;
}

const std::vector<ModTarget>& cacheTargetOrder (ModSource source)
{
    // Computed once, on the first call, for all sources, so the returned references stay valid
    // afterwards.
    static const auto orders = []
    {
        std::array<std::vector<ModTarget>, numModSources> o;
        for (int i = 0; i < numModSources; ++i)
            o[(size_t) i] = layoutTargetOrder ((ModSource) i);

        // The macros' cache was laid out before OttMix joined their depth block; it keeps Amount first.
        for (auto m : { ModSource::macro1, ModSource::macro2, ModSource::macro3 })
        {
            auto& order = o[(size_t) m];
            auto amount = std::find (order.begin(), order.end(), ModTarget::Amount);
            auto ottMix = std::find (order.begin(), order.end(), ModTarget::OttMix);
            // In layout order a macro has OttMix at place 19 and Amount at 20. The swap gives the
            // cache Vol, Mix, Amount, OttMix.
            std::iter_swap (amount, ottMix);
        }
        return o;
    }();
    return orders[(size_t) source];
}

juce::String depthParameterId (ModSource source, ModTarget target)
{
    // For example, macro2 with GrSpray gives "macro2ToGrSpray".
    return juce::String (sourcePrefix (source)) + "To" + modTargetTable()[(size_t) target].name;
}

std::unique_ptr<juce::RangedAudioParameter> ParameterDefinition::createParameter() const
{
    // Every parameter is created with version hint 1.
    const juce::ParameterID pid { id, 1 };

    switch (kind)
    {
        // The float default is cast back to the item index.
        case Kind::choice:  return std::make_unique<juce::AudioParameterChoice> (pid, name, items, (int) defaultValue);
        case Kind::toggle:  return std::make_unique<juce::AudioParameterBool> (pid, name, defaultValue > 0.5f);
        case Kind::floating: break;
    }
    // Floating parameters, and any kind the switch does not return for, get the stored range and
    // default.
    return std::make_unique<juce::AudioParameterFloat> (pid, name, range, defaultValue);
}

const std::vector<ParameterDefinition>& parameterDefinitions()
{
    // Built on the first call and never changed afterwards, which keeps the pointers that
    // findParameterDefinition stores into it valid.
    static const auto definitions = buildDefinitions();
    return definitions;
}

const ParameterDefinition* findParameterDefinition (const juce::String& id)
{
    // Asked about every parameter element of a state that comes in. The table holds the layout's
    // own ids only, so however an outside id hashes, it meets no more than the few of them that
    // share its bucket.
    struct Hash
    {
        // Uses the string's 64-bit hash, cast to size_t.
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
    };

    static const auto byId = []
    {
        std::unordered_map<juce::String, const ParameterDefinition*, Hash> index;
        for (const auto& definition : parameterDefinitions())
            index.emplace (definition.id, &definition);
        return index;
    }();

    const auto found = byId.find (id);
    // An unknown id gives null rather than an error.
    return found != byId.end() ? found->second : nullptr;
}

} // namespace korva
