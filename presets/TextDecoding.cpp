#include "presets/TextDecoding.h"

#include <cstring>
#include <vector>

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

namespace
{
// UTF-16 after its byte-order mark. A surrogate pair is the one character it stands for: read
// unit by unit (as the framework does), a character beyond U+FFFF became two encoded halves that
// no reader takes. A lone surrogate is no character, and gives nothing, as it does in UTF-8. As
// the framework's reading did, a trailing odd byte is left out and the text ends at a NUL.
std::optional<juce::String> decodeUtf16 (const juce::uint8* bytes, size_t numBytes)
{
    const auto bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);
    const auto numUnits = numBytes / 2 - 1;
    const auto unitAt = [bytes, bigEndian] (size_t i)
    {
        const auto* unit = bytes + 2 + 2 * i;
        return (juce::uint32) (bigEndian ? (unit[0] << 8 | unit[1]) : (unit[1] << 8 | unit[0]));
    };
    const auto isHigh = [] (juce::uint32 u) { return (u & 0xfc00) == 0xd800; };
    const auto isLow = [] (juce::uint32 u) { return (u & 0xfc00) == 0xdc00; };

    std::vector<juce::juce_wchar> text;
    text.reserve (numUnits + 1);

    for (size_t i = 0; i < numUnits; ++i)
    {
        auto c = unitAt (i);

        if (c == 0)
            break;

        if (isHigh (c) && i + 1 < numUnits && isLow (unitAt (i + 1)))
            c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (++i) - 0xdc00);
        else if (isHigh (c) || isLow (c))
            return std::nullopt;

        text.push_back ((juce::juce_wchar) c);
    }

    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}
} // namespace

std::optional<juce::String> decodeText (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return juce::String();

    if (numBytes > largestOutsideDocument)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                          || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return decodeUtf16 (static_cast<const juce::uint8*> (data), numBytes);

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
