#include "presets/FavouritesFile.h"

#include "presets/AtomicFile.h"

namespace korva
{

FavouritesFile::Contents FavouritesFile::read (const juce::File& file)
{
    Contents contents;
    if (! file.existsAsFile())
        return contents;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;

        if (line.containsChar ('\t'))
            contents.legacyEntries.insert (line);
        else
            contents.keys.insert (line);
    }
    return contents;
}

bool FavouritesFile::write (const juce::File& file, const std::set<juce::String>& keys)
{
    juce::StringArray lines;
    for (const auto& key : keys)
        lines.add (key);

    return replaceFileAtomically (file, lines.joinIntoString ("\n"));
}

juce::String FavouritesFile::makeLegacyEntry (const juce::String& category, const juce::String& name)
{
    return category + "\t" + name;
}

} // namespace korva
