#include "presets/AtomicFile.h"

#include <cstring>

namespace korva
{
namespace
{
// The text's UTF-8 bytes with a CR put before every LF that has none. Counted first and copied in
// one pass: replacing line ends one at a time copied the whole text per line, which took minutes
// for a long text.
juce::MemoryBlock utf8WithCrLfLineEnds (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    const auto needsCr = [bytes] (size_t i) { return bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'); };

    size_t numAdded = 0;
    for (size_t i = 0; i < numBytes; ++i)
        numAdded += needsCr (i) ? 1u : 0u;

    juce::MemoryBlock result (numBytes + numAdded);
    auto* out = static_cast<char*> (result.getData());
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (needsCr (i))
            *out++ = '\r';
        *out++ = bytes[i];
    }
    return result;
}

// The temporary name ends in ".tmp", so a leftover from a crash is never mistaken for a
// preset or settings file by the folder scans.
juce::File temporarySiblingOf (const juce::File& target)
{
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + tag + ".tmp");
}

bool writeWhole (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    const auto written = bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize());

    out.flush(); // forces the data to disk, so a full disk shows up here rather than after the rename
    return written && out.getStatus().wasOk();
}
} // namespace

bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const juce::TemporaryFile temp (target, temporarySiblingOf (target));

    if (! writeWhole (temp.getFile(), utf8WithCrLfLineEnds (text)))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool replaceFileAtomically (const juce::File& target, const juce::XmlElement& document)
{
    return replaceFileAtomically (target, document.toString (juce::XmlElement::TextFormat()));
}

} // namespace korva
