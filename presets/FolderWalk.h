#pragma once

#include <juce_core/juce_core.h>

namespace korva
{

/** Every file below a folder, at any depth, whose name matches a wildcard (as the framework matches
    file names: ignoring case where the file system does), hidden ones included.

    The files come in the order of the framework's recursive search: depth first, each folder's
    entries in the order the file system reports them. Links are followed, but every folder is
    entered once, known by what it is on disk rather than by the path that led to it, so links to
    a folder itself or to one above it end, and links that double up at every level cost one visit
    per folder. A folder that lies inside the searched folder is always entered at its own place,
    never through a link to it; a linked-in folder from elsewhere is entered where its first link
    is met.
*/
juce::Array<juce::File> findFilesEnteringEachFolderOnce (const juce::File& folder, const juce::String& wildcard);

} // namespace korva
