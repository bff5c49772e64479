#include "presets/KeptState.h"

#include "processor/ParameterTable.h"
#include "processor/PublishedMacroNames.h"

#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace korva
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProp { "id" };
const juce::Identifier valueProp { "value" };
const juce::Identifier schemaVersionProp { "schemaVersion" };

bool isParam (const juce::XmlElement& e) { return e.getTagName() == paramType.toString(); }

// Counts no further than it needs to: an outside text may be megabytes long.
bool fits (const juce::String& text, int longest)
{
    return text.getCharPointer().lengthUpTo ((size_t) longest + 1) <= (size_t) longest;
}

// Compares the texts' bytes: the same order as by characters for UTF-8, and quicker.
struct ByBytes
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

// Whether each "PARAM" child, in document order, is kept. Where an id repeats, its last element is:
// the framework's parameter tree sets each parameter from the last child with its id, and the state
// migration can leave two behind, of which the last holds the value the project played with.
std::vector<bool> keptParamElements (const std::vector<const juce::XmlElement*>& params)
{
    constexpr auto none = std::numeric_limits<size_t>::max();
    const auto& definitions = parameterDefinitions();
    std::vector<size_t> lastOfParameter (definitions.size(), none);
    std::map<juce::String, size_t, ByBytes> lastOfForeignId;

    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& id = params[i]->getStringAttribute (idProp);
        if (id.isEmpty())
            continue;   // names no parameter of any version

        // The definition found is one of the layout's list, so its place there numbers it.
        if (const auto* definition = findParameterDefinition (id))
        {
            lastOfParameter[(size_t) (definition - definitions.data())] = i;
        }
        else if (const auto found = lastOfForeignId.find (id); found != lastOfForeignId.end())
        {
            found->second = i;
        }
        else if ((int) lastOfForeignId.size() < KeptState::mostForeignParameters && fits (id, KeptState::longestForeignId))
        {
            lastOfForeignId.emplace (id, i);
        }
    }

    std::vector<bool> kept (params.size(), false);
    for (const auto i : lastOfParameter)
        if (i != none)
            kept[i] = true;
    for (const auto& [id, i] : lastOfForeignId)
        kept[i] = true;
    return kept;
}

// Texts of the plug-in's own length stay as they are, so a state it wrote is saved again byte for byte.
juce::ValueTree keptParam (const juce::XmlElement& param)
{
    juce::ValueTree kept { paramType };
    kept.setProperty (idProp, param.getStringAttribute (idProp), nullptr);

    if (param.hasAttribute (valueProp))
    {
        const auto& text = param.getStringAttribute (valueProp);
        kept.setProperty (valueProp, fits (text, KeptState::longestValueText) ? juce::var (text) : juce::var (text.getDoubleValue()), nullptr);
    }
    return kept;
}

juce::ValueTree keptUiMeta (const juce::XmlElement& uiMeta)
{
    juce::ValueTree kept { PublishedMacroNames::uiMetaType };
    for (int i = 0; i < PublishedMacroNames::numMacros; ++i)
    {
        const auto key = PublishedMacroNames::keyFor (i);
        if (const auto name = KeptState::storedMacroName (i, uiMeta.getStringAttribute (key)); name.isNotEmpty())
            kept.setProperty (key, name, nullptr);
    }
    return kept;
}
} // namespace

juce::ValueTree KeptState::fromXml (const juce::XmlElement& element, const juce::String& stateType)
{
    // Built level by level here rather than by the framework's reading of the whole element, which
    // tells every node below a new child about it, at every level: nested elements cost their
    // number times their depth, and all of them were kept, copied and destroyed at every save.
    juce::ValueTree state { juce::Identifier (stateType) };

    if (element.hasAttribute (schemaVersionProp))
    {
        const auto& text = element.getStringAttribute (schemaVersionProp);
        state.setProperty (schemaVersionProp, fits (text, KeptState::longestValueText) ? juce::var (text) : juce::var (text.getIntValue()), nullptr);
    }

    std::vector<const juce::XmlElement*> params;
    for (const auto* child : element.getChildIterator())
        if (isParam (*child))
            params.push_back (child);

    const auto keptParams = keptParamElements (params);
    size_t paramIndex = 0;
    auto uiMetaKept = false;

    for (const auto* child : element.getChildIterator())
    {
        if (isParam (*child))
        {
            if (keptParams[paramIndex++])
                state.appendChild (keptParam (*child), nullptr);
        }
        else if (! uiMetaKept && child->getTagName() == PublishedMacroNames::uiMetaType.toString())
        {
            state.appendChild (keptUiMeta (*child), nullptr);
            uiMetaKept = true;
        }
    }
    return state;
}

juce::String KeptState::defaultMacroName (int index)
{
    return "M" + juce::String (index + 1);
}

juce::String KeptState::storedMacroName (int index, const juce::String& name)
{
    // Trimmed again after the cut: a cut that ends in a blank would otherwise store a name the next
    // read trims, so a project or preset would change at its first reopen. Leading blanks go first,
    // so that they do not count against the length. The default name is what an absent name shows,
    // so it is never stored.
    const auto text = name.trim().substring (0, longestMacroName).trimEnd();
    return text == defaultMacroName (index) ? juce::String() : text;
}

} // namespace korva
