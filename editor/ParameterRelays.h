#pragma once

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

// The page reaches every parameter through one framework relay, named after the parameter id,
// and one framework attachment that keeps parameter and relay in step both ways (a change from
// the page is set inside a change gesture, so hosts record automation). Relays and attachments
// are made from the parameter table: its kinds decide the relay kind, its modulation vocabulary
// the depth ids; only the order of the runs is written down here.

namespace korva
{

enum class RelayKind { slider, comboBox, toggle };

/** Float parameters (stepped ones too) get sliders, choices combo boxes, on/off toggles. */
RelayKind relayKindFor (ParameterDefinition::Kind);

struct RelaySlot
{
    juce::String parameterId;
    RelayKind kind;
};

/** The 208 relays in the order the editor makes them. */
const std::vector<RelaySlot>& relayOrder();

/** Positions in relayOrder, in the order the relays add their listeners to the web view. */
const std::vector<size_t>& relayOptionsOrder();

/** Positions in relayOrder, in the order the attachments are made: sliders, combo boxes, toggles. */
const std::vector<size_t>& attachmentOrder();

/** The relays, made in relay order; they must outlive the web view and the attachments. */
class ParameterRelays
{
public:
    using Options = juce::WebBrowserComponent::Options;

    ParameterRelays();

    /** Adds every relay's listeners and start-up data to the options, in relayOptionsOrder. */
    Options addTo (Options options) const;

    // The framework (8.0.6) declares OptionsBuilder outside its namespace.
    OptionsBuilder<Options>& relayAt (size_t position) const { return *relays[position]; }

private:
    std::vector<std::unique_ptr<OptionsBuilder<Options>>> relays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterRelays)
};

/** The attachments, made in attachmentOrder from the parameter tree and the relays. */
class ParameterAttachments
{
public:
    ParameterAttachments (juce::AudioProcessorValueTreeState&, const ParameterRelays&);

    /** Destroys the attachments in the reverse of the order they were made. */
    ~ParameterAttachments();

    size_t size() const noexcept { return attachments.size(); }

    /** Sends every parameter's properties and value to its relay again, as when the page asked. */
    void sendInitialUpdates();

private:
    struct Attachment
    {
        virtual ~Attachment() = default;
        virtual void sendInitialUpdate() = 0;
    };

    template <typename AttachmentType>
    struct Holder;

    std::vector<std::unique_ptr<Attachment>> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachments)
};

} // namespace korva
