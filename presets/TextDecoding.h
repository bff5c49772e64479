#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace korva
{

/** Text from bytes that came from outside: a file, or a host's project.

    UTF-8 (a leading byte-order mark is dropped) or UTF-16 with its byte-order mark. Bytes that
    are not valid UTF-8 give nothing, so no parser is ever handed a sequence cut short at the end
    of the data (the framework's string and XML code step over continuation bytes unchecked).
*/
std::optional<juce::String> decodeText (const void* data, size_t numBytes);

/** A whole file as text by the rules above; nothing for a missing or unreadable file as well. */
std::optional<juce::String> readTextFile (const juce::File&);

} // namespace korva
