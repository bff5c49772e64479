#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>

/** The macro names as the state tree last held them, readable from any thread.

    A host may restore its state on a thread of its own, replacing the tree while the editor asks
    for the names on the message thread; reading the tree there would race with the replacement.
    So the thread that changes the tree refreshes this copy (the tree's listeners run on it), and
    readers only take the copy, under a lock of its own that is never held for long.

    Whoever shows the names learns of every change here: a rename, and every replacement of the
    whole tree (preset load, host restore, randomizer roll or undo), which may bring other names
    without any parameter moving. */
class PublishedMacroNames : private juce::ValueTree::Listener,
                            private juce::AsyncUpdater
{
public:
    static constexpr int numMacros = 3;

    /** Watches the given tree object, which must outlive this copy. */
    explicit PublishedMacroNames (juce::ValueTree& stateToWatch);
    ~PublishedMacroNames() override;

    /** The stored name, or an empty string when the tree holds none (or the index is out of range). */
    juce::String get (int index) const;

    /** Called on the message thread after the names were changed or the tree replaced; changes in
        quick succession, and changes from any thread, arrive as one call. Set and cleared on the
        message thread. */
    std::function<void()> onChange;

    static const juce::Identifier uiMetaType;
    static juce::Identifier keyFor (int index);

private:
    void refresh();
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ValueTree& state;
    juce::CriticalSection lock;
    std::array<juce::String, numMacros> names;

    JUCE_DECLARE_NON_COPYABLE (PublishedMacroNames)
};
