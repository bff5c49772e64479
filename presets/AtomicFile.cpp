#include "presets/AtomicFile.h"

namespace korva
{
namespace
{
juce::String withCrLfLineEnds (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

// The temporary name ends in ".tmp", so a leftover from a crash is never mistaken for a
// preset or settings file by the folder scans.
juce::File temporarySiblingOf (const juce::File& target)
{
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + tag + ".tmp");
}

bool writeWhole (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    const auto utf8 = text.toUTF8();
    const auto numBytes = utf8.sizeInBytes() - 1;
    const auto written = numBytes == 0 || out.write (utf8.getAddress(), numBytes);

    out.flush(); // forces the data to disk, so a full disk shows up here rather than after the rename
    return written && out.getStatus().wasOk();
}
} // namespace

bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const juce::TemporaryFile temp (target, temporarySiblingOf (target));

    if (! writeWhole (temp.getFile(), withCrLfLineEnds (text)))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool replaceFileAtomically (const juce::File& target, const juce::XmlElement& document)
{
    return replaceFileAtomically (target, document.toString (juce::XmlElement::TextFormat()));
}

} // namespace korva
