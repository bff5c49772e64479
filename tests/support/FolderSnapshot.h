#pragma once

#include <juce_core/juce_core.h>

#include <map>

// Shows which files an operation touched: every file below a folder with its bytes, before and after.

namespace testfolders
{

using Snapshot = std::map<juce::String, juce::MemoryBlock>;

/** Every file below a folder, by its path relative to the folder, with its bytes. */
inline Snapshot snapshot (const juce::File& folder)
{
    Snapshot files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        f.loadFileAsData (files[f.getRelativePathFrom (folder)]);
    return files;
}

/** The paths, sorted, whose bytes differ between two snapshots or that only one of them holds. */
inline juce::StringArray changedFiles (const Snapshot& before, const Snapshot& after)
{
    juce::StringArray changed;
    for (const auto& [path, bytes] : before)
        if (after.count (path) == 0 || after.at (path) != bytes)
            changed.add (path);
    for (const auto& [path, bytes] : after)
        if (before.count (path) == 0)
            changed.add (path);
    changed.sort (false);
    return changed;
}

} // namespace testfolders
