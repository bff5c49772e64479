#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

namespace korva
{

/** One user preset file as a list build found it. */
struct FoundUserPreset
{
    juce::String relativePath;   // below the Presets folder, components joined by backslashes
    juce::String uuid;           // the file's "uuid" attribute, possibly empty
};

/** The key a file without a uuid of its own gets: "user:" and its path below the Presets folder,
    or where that is in use already, the first of it with "#2", "#3"... appended that is not. */
juce::String unusedPathKey (const juce::String& relativePath, const std::set<juce::String>& keysInUse);

/** The key of each found file, in the order given: its uuid, or "user:" and its relative path for
    a file without one.

    A copied file keeps its uuid, and two files sharing one key would act as one (loading,
    renaming, deleting or starring either would reach the first). So a uuid belongs to one file
    only, and every other file that carries it, or carries a key already in use (a factory
    preset's), is keyed by its path instead; the files themselves are not touched.

    Which file keeps a shared uuid must not change from one build to the next, or favourites and
    the current preset would move to the copy: the owner is the file nearest the Presets folder,
    then the one whose path, without its extension, sorts first by code point. Where the plug-in
    saves (the folder itself) thus beats a backup folder, and "Pad" beats "Pad copy".
*/
std::vector<juce::String> makeUserPresetKeys (const std::vector<FoundUserPreset>& found,
                                              std::set<juce::String> keysInUse);

} // namespace korva
