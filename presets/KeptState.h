#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace korva
{

/** What the plug-in keeps of a parameter state that comes in: a host's project, a preset file, a
    factory preset. It keeps what it knows, each item bounded, so that whatever came in, what it
    then holds, saves and writes is small and reads back as it was:

    - the root, typed as the state type, with its "schemaVersion" only;
    - "PARAM" children with their "id" and "value" only, one per id (its last, which the
      framework's parameter tree takes): every parameter of the layout, and the first
      mostForeignParameters others (a newer version's parameters survive a round trip through
      this one);
    - the first "uiMeta" child, with the macro names as setMacroName stores them.

    Every other attribute, element and text is left behind, and the children keep their order.
*/
struct KeptState
{
    static constexpr int mostForeignParameters = 64;
    static constexpr int longestForeignId = 64;

    /** A value text of the plug-in's own is a double as the framework writes it, some twenty
        characters; a longer one is kept as the number reading it gives. */
    static constexpr int longestValueText = 64;

    static constexpr int longestMacroName = 24;

    /** The kept tree of a state element, whatever the element's name, typed stateType. Built from
        the element directly, in time linear in its size. */
    static juce::ValueTree fromXml (const juce::XmlElement& element, const juce::String& stateType);

    /** "M1", "M2", "M3": what a macro without a stored name shows. */
    static juce::String defaultMacroName (int index);

    /** What a state stores for a macro name as typed: trimmed and cut to longestMacroName
        characters, never beginning or ending with white space; empty (nothing stored) for a blank
        name or the default name. */
    static juce::String storedMacroName (int index, const juce::String& name);
};

} // namespace korva
