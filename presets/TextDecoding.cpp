#include "presets/TextDecoding.h"

#include <cstring>

namespace korva
{

bool isValidUtf8 (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return true;

    // The framework's check (made strict about continuation bytes by a patch of ours) takes a NUL
    // for the end of the text and an int for the length.
    return numBytes <= (size_t) std::numeric_limits<int>::max()
        && std::memchr (data, 0, numBytes) == nullptr
        && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes);
}

std::optional<juce::String> decodeText (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return juce::String();

    if (numBytes > largestOutsideDocument)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    // UTF-16 is converted by the framework unit by unit and cannot leave the buffer.
    if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                          || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (data, (int) numBytes);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (! isValidUtf8 (bytes, numBytes))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) numBytes);
}

FileLoad loadOutsideFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (! file.existsAsFile())
        return FileLoad::failed;

    if (file.getSize() > (juce::int64) largestOutsideDocument)
        return FileLoad::tooLarge;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return FileLoad::failed;

    // One byte past the bound tells a file that grew since its size was looked at.
    const auto numRead = in.readIntoMemoryBlock (bytes, (ssize_t) largestOutsideDocument + 1);
    if (numRead > largestOutsideDocument)
        return FileLoad::tooLarge;

    return in.getStatus().wasOk() ? FileLoad::loaded : FileLoad::failed;
}

std::optional<juce::String> readTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (loadOutsideFile (file, bytes) != FileLoad::loaded)
        return std::nullopt;

    return decodeText (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE"))
        return {};

    return juce::parseXML (text);
}

} // namespace korva
