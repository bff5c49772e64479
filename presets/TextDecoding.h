#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace korva
{

/** True when the bytes are well-formed UTF-8 text: every lead byte followed by exactly its
    continuation bytes, no overlong form, no surrogate, nothing above U+10FFFF, and no NUL.

    Every reader of text from outside (a host's project, preset files, the favourites and settings
    files) checks with this before the framework's string code sees the bytes: that code steps over
    a lead byte's continuation bytes without looking at them, so a damaged sequence would make it
    read past the end of the text, and a NUL would silently cut the text short.
*/
bool isValidUtf8 (const void* data, size_t numBytes);

/** The most bytes a document from outside may have. What the plug-in writes (a project's state,
    a preset, its settings) is a few kilobytes; a document of megabytes is none of those, and
    reading it would only hold the host and fill its memory.
*/
constexpr size_t largestOutsideDocument = 4u << 20;

/** Text from bytes that came from outside: a file, or a host's project.

    UTF-8 (a leading byte-order mark is dropped) or UTF-16 with its byte-order mark. Bytes that
    are not valid UTF-8 by the rule above, UTF-16 with a lone surrogate, or more bytes than
    largestOutsideDocument, give nothing.
*/
std::optional<juce::String> decodeText (const void* data, size_t numBytes);

/** What loading a file from outside came to. */
enum class FileLoad
{
    loaded,
    tooLarge, // more than largestOutsideDocument bytes: none of the plug-in's files, and not loaded
    failed    // missing, a folder, or not opened or read (no permission, locked, a read error)
};

/** A whole file's bytes into `bytes`, unless it is too large: its size is looked at first, and no
    more than the bound is read even when the file grew meanwhile. */
FileLoad loadOutsideFile (const juce::File&, juce::MemoryBlock& bytes);

/** A whole file as text by the rules above; nothing for a missing or unreadable file as well, and
    a file too large is not loaded at all. */
std::optional<juce::String> readTextFile (const juce::File&);

/** A document from outside, parsed: nothing when the framework cannot read it, or when it declares
    a document type. The plug-in never writes one, and its declarations are where entities live
    that refer to themselves or expand to gigabytes.
*/
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

} // namespace korva
