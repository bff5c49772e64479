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

/** Text from bytes that came from outside: a file, or a host's project.

    UTF-8 (a leading byte-order mark is dropped) or UTF-16 with its byte-order mark. Bytes that
    are not valid UTF-8 by the rule above give nothing.
*/
std::optional<juce::String> decodeText (const void* data, size_t numBytes);

/** A whole file as text by the rules above; nothing for a missing or unreadable file as well. */
std::optional<juce::String> readTextFile (const juce::File&);

} // namespace korva
