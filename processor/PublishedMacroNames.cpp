#include "processor/PublishedMacroNames.h"

const juce::Identifier PublishedMacroNames::uiMetaType { "uiMeta" };

juce::Identifier PublishedMacroNames::keyFor (int index)
{
    return "macroName" + juce::String (index + 1);
}

PublishedMacroNames::PublishedMacroNames (juce::ValueTree& stateToWatch) : state (stateToWatch)
{
    refresh();
    state.addListener (this);
}

PublishedMacroNames::~PublishedMacroNames()
{
    state.removeListener (this);
    cancelPendingUpdate();
}

juce::String PublishedMacroNames::get (int index) const
{
    if (! juce::isPositiveAndBelow (index, numMacros))
        return {};

    const juce::ScopedLock sl (lock);
    return names[(size_t) index];
}

void PublishedMacroNames::refresh()
{
    const auto uiMeta = state.getChildWithName (uiMetaType);

    std::array<juce::String, numMacros> fresh;
    for (int i = 0; i < numMacros; ++i)
        fresh[(size_t) i] = uiMeta[keyFor (i)].toString();

    {
        const juce::ScopedLock sl (lock);
        if (names == fresh)
            return;
        names = std::move (fresh);
    }

    triggerAsyncUpdate();
}

void PublishedMacroNames::handleAsyncUpdate()
{
    if (onChange)
        onChange();
}

// Parameter values land in the tree's other children all the time; only the names' child counts.
void PublishedMacroNames::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.hasType (uiMetaType))
        refresh();
}

void PublishedMacroNames::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (uiMetaType))
        refresh();
}

void PublishedMacroNames::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (uiMetaType))
        refresh();
}

// A restore or a preset replaces the whole tree; its names are announced even where they are the
// ones shown already, so whoever shows them is in step with the new tree whatever it saw before.
void PublishedMacroNames::valueTreeRedirected (juce::ValueTree&)
{
    refresh();
    triggerAsyncUpdate();
}
