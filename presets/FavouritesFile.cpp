#include "presets/FavouritesFile.h"

#include "presets/AtomicFile.h"
#include "presets/TextDecoding.h"

namespace korva
{
namespace
{
// Splits at CR LF, LF or CR and keeps each line that is valid UTF-8 on its own: one damaged line
// (a stray byte from another program) costs that line, never the other favourites, and never
// reaches the string code, which would read past its end.
std::vector<juce::String> validLines (const juce::MemoryBlock& bytes)
{
    std::vector<juce::String> lines;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
    for (size_t i = start; i <= size; ++i)
    {
        if (i < size && data[i] != '\n' && data[i] != '\r')
            continue;

        const auto length = i - start;
        if (length > 0 && isValidUtf8 (data + start, length))
            lines.push_back (juce::String::fromUTF8 (data + start, (int) length));
        start = i + 1;
    }
    return lines;
}
} // namespace

std::optional<FavouritesFile::Contents> FavouritesFile::read (const juce::File& file)
{
    Contents contents;
    if (! file.exists())
        return contents;

    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return std::nullopt;

    for (const auto& line : validLines (bytes))
    {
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
