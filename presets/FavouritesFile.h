#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <set>

namespace korva
{

/** The ".favourites" file: one preset key per line.

    Older versions stored a category, a TAB and a preset name instead of a key; such lines
    are kept apart until the preset list can turn them into keys.
*/
struct FavouritesFile
{
    struct Contents
    {
        std::set<juce::String> keys;
        std::set<juce::String> legacyEntries;
    };

    /** A missing file gives empty sets; one that exists but cannot be read gives nothing, so
        that no caller takes it for empty and writes over it. Lines that are not valid UTF-8 are
        dropped.
    */
    static std::optional<Contents> read (const juce::File&);

    /** Replaces the file whole with the keys, in order, one per line; false when that failed. */
    static bool write (const juce::File&, const std::set<juce::String>& keys);

    /** The older line form: category, TAB, name. */
    static juce::String makeLegacyEntry (const juce::String& category, const juce::String& name);
};

} // namespace korva
