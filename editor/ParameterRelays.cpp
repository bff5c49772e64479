/*
 * Builds the fixed order of parameter relays and two reorderings of it: one for registering relays
 * with the web view, one for making attachments. Each order is computed once and returned by
 * reference, and the reorderings hold positions into relayOrder rather than slots. ParameterRelays
 * makes one relay per slot at the same position. ParameterAttachments fetches a relay by position
 * and casts it to the type its slot kind named.
 */
#include "editor/ParameterRelays.h"

#include <functional>
#include <numeric>

namespace korva
{
namespace
{
// Lists ids by hand in runs and splices in each modulation source's depth ids from
// layoutTargetOrder. An id missing from the parameter table asserts in debug and is skipped in
// release, which then also trips the count check below.
std::vector<RelaySlot> makeRelayOrder()
{
    std::vector<RelaySlot> order;
    order.reserve (numParameters);

    const auto add = [&order] (std::initializer_list<const char*> ids)
    {
        for (const auto* id : ids)
        {
            const auto* definition = findParameterDefinition (id);
            jassert (definition != nullptr);
            if (definition != nullptr)
                order.push_back ({ definition->id, relayKindFor (definition->kind) });
        }
    };

    const auto addDepths = [&order] (ModSource source)
    {
        for (auto target : layoutTargetOrder (source))
            order.push_back ({ depthParameterId (source, target), RelayKind::slider });
    };

    add ({ "cutoff", "resonance", "filterDrive", "amount", "lfoRateHz", "lfoDepth" });
    addDepths (ModSource::lfo1);
    add ({ "width", "mix", "volume",
           "noiseLoHz", "noiseHiHz", "noiseSrHz", "noiseDensity",
           "filterType", "filterSlope", "filterChar", "noiseType", "noiseModel", "noiseCrackleType",
           "noiseInject", "noiseSrPos", "lfoWave", "lfoSyncDiv",
           "lfoSync", "lfoEnable",
           "fbAmount", "otMix", "otDepth", "shTilt", "shHz", "otEnable",
           "ndLevel", "ndRelease", "ndEnable", "ndMode", "ndNoiseType",
           "grFeedback", "grMix", "grSpray", "grEnable", "grDelay",
           "lfo2RateHz", "lfo2Depth" });
    addDepths (ModSource::lfo2);
    add ({ "lfo2Wave", "lfo2SyncDiv", "lfo2Sync", "lfo2Enable",
           "envThresh", "envAttack", "envHold", "envDecay" });
    addDepths (ModSource::env);
    add ({ "envEnable", "envMode",
           "macro1", "macro2", "macro3", "macro1Pol", "macro2Pol", "macro3Pol" });
    for (auto macro : { ModSource::macro1, ModSource::macro2, ModSource::macro3 })
        addDepths (macro);

    // Holds only when the runs name as many slots as the table has parameters.
    jassert ((int) order.size() == numParameters);
    return order;
}

using IdTest = std::function<bool (const juce::String&)>;

/** The positions whose ids pass `moved`, taken out and put back directly after `anchor`. */
std::vector<size_t> moveAfter (const std::vector<size_t>& positions, const IdTest& moved, const juce::String& anchor)
{
    // Splits the positions into kept and taken, each in its original order, then inserts taken
    // right after the anchor; ids A,X,B,Y,C with X and Y moved after B give A,B,X,Y,C.
    const auto& slots = relayOrder();
    std::vector<size_t> kept, taken;
    for (auto p : positions)
        (moved (slots[p].parameterId) ? taken : kept).push_back (p);

    auto at = std::find_if (kept.begin(), kept.end(), [&] (size_t p) { return slots[p].parameterId == anchor; });
    jassert (at != kept.end());
    // Without the anchor, the taken positions go to the end instead.
    kept.insert (at == kept.end() ? at : std::next (at), taken.begin(), taken.end());
    return kept;
}

std::vector<size_t> positionsOfKind (RelayKind kind)
{
    std::vector<size_t> positions;
    const auto& slots = relayOrder();
    for (size_t p = 0; p < slots.size(); ++p)
        if (slots[p].kind == kind)
            positions.push_back (p);
    return positions;
}

// The ids are captured by value, so the test outlives the array it was made from.
IdTest isOneOf (juce::StringArray ids)
{
    return [ids] (const juce::String& id) { return ids.contains (id); };
}
} // namespace

RelayKind relayKindFor (ParameterDefinition::Kind kind)
{
    switch (kind)
    {
        case ParameterDefinition::Kind::choice: return RelayKind::comboBox;
        case ParameterDefinition::Kind::toggle: return RelayKind::toggle;
        case ParameterDefinition::Kind::floating: break;
    }
    return RelayKind::slider;
}

const std::vector<RelaySlot>& relayOrder()
{
    // Built on the first call; C++ runs this initialisation once even if two threads call at the
    // same moment.
    static const auto order = makeRelayOrder();
    return order;
}

const std::vector<size_t>& relayOptionsOrder()
{
    static const auto order = []
    {
        std::vector<size_t> all (relayOrder().size());
        std::iota (all.begin(), all.end(), size_t { 0 });
        // Only envEnable and envMode move: they leave their place after the env depths and sit
        // directly after lfo2Enable, ahead of envThresh.
        return moveAfter (all, isOneOf ({ "envEnable", "envMode" }), "lfo2Enable");
    }();
    return order;
}

const std::vector<size_t>& attachmentOrder()
{
    static const auto order = []
    {
        // Sliders come first, with every id starting "lfoTo" moved after grSpray, then combo boxes
        // in relay order, then toggles with lfoEnable placed after ndMode.
        const auto isLfoDepth = [] (const juce::String& id) { return id.startsWith ("lfoTo"); };
        auto all = moveAfter (positionsOfKind (RelayKind::slider), isLfoDepth, "grSpray");
        const auto combos = positionsOfKind (RelayKind::comboBox);
        const auto toggles = moveAfter (positionsOfKind (RelayKind::toggle), isOneOf ({ "lfoEnable" }), "ndMode");
        all.insert (all.end(), combos.begin(), combos.end());
        all.insert (all.end(), toggles.begin(), toggles.end());
        return all;
    }();
    return order;
}

//==============================================================================
ParameterRelays::ParameterRelays()
{
    relays.reserve (relayOrder().size());

    for (const auto& slot : relayOrder())
    {
        switch (slot.kind)
        {
            // Pushed in relayOrder, so relays[p] is the relay for relayOrder()[p]; relayAt and the
            // casts in ParameterAttachments depend on this.
            case RelayKind::slider:   relays.push_back (std::make_unique<juce::WebSliderRelay> (slot.parameterId)); break;
            case RelayKind::comboBox: relays.push_back (std::make_unique<juce::WebComboBoxRelay> (slot.parameterId)); break;
            case RelayKind::toggle:   relays.push_back (std::make_unique<juce::WebToggleButtonRelay> (slot.parameterId)); break;
        }
    }
}

ParameterRelays::Options ParameterRelays::addTo (Options options) const
{
    // Each withOptionsFrom returns new options, which replace the running copy.
    for (auto position : relayOptionsOrder())
        options = options.withOptionsFrom (*relays[position]);
    return options;
}

//==============================================================================
template <typename AttachmentType>
struct ParameterAttachments::Holder final : Attachment
{
    template <typename Relay>
    Holder (juce::RangedAudioParameter& parameter, Relay& relay) : attachment (parameter, relay, nullptr) {}

    void sendInitialUpdate() override { attachment.sendInitialUpdate(); }

    AttachmentType attachment;
};

ParameterAttachments::ParameterAttachments (juce::AudioProcessorValueTreeState& parameters,
                                            const ParameterRelays& relays)
{
    attachments.reserve (attachmentOrder().size());

    for (auto position : attachmentOrder())
    {
        const auto& slot = relayOrder()[position];
        auto* parameter = parameters.getParameter (slot.parameterId);
        jassert (parameter != nullptr);
        // A parameter missing from the tree asserts in debug and gets no attachment in release, so
        // size() can fall below the length of attachmentOrder.
        if (parameter == nullptr)
            continue;

        auto& relay = relays.relayAt (position);
        // The cast matches the type the constructor built for this same slot kind.
        switch (slot.kind)
        {
            case RelayKind::slider:
                attachments.push_back (std::make_unique<Holder<juce::WebSliderParameterAttachment>> (
                    *parameter, static_cast<juce::WebSliderRelay&> (relay)));
                break;
            case RelayKind::comboBox:
                attachments.push_back (std::make_unique<Holder<juce::WebComboBoxParameterAttachment>> (
                    *parameter, static_cast<juce::WebComboBoxRelay&> (relay)));
                break;
            case RelayKind::toggle:
                attachments.push_back (std::make_unique<Holder<juce::WebToggleButtonParameterAttachment>> (
                    *parameter, static_cast<juce::WebToggleButtonRelay&> (relay)));
                break;
        }
    }
}

void ParameterAttachments::sendInitialUpdates()
{
    for (auto& attachment : attachments)
        attachment->sendInitialUpdate();
}

ParameterAttachments::~ParameterAttachments()
{
    // The standard leaves the order in which a vector destroys its elements unspecified; popping
    // from the back destroys them newest first.
    while (! attachments.empty())
        attachments.pop_back();
}

} // namespace korva
