#pragma once

#include <juce_core/juce_core.h>

namespace korva
{

/** Replaces a file's whole content with UTF-8 text (no byte-order mark), every line ending
    written as CR LF.

    The text goes to a hidden temporary file beside the target first, and only a temporary
    file that was written and flushed completely replaces the target. A failure at any step
    (folder missing, disk full, target occupied by a folder) leaves the old file untouched
    and returns false.
*/
bool replaceFileAtomically (const juce::File& target, const juce::String& text);

/** Writes an XML document with the framework's default text format the same way. */
bool replaceFileAtomically (const juce::File& target, const juce::XmlElement& document);

} // namespace korva
