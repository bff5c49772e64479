#pragma once

#include <juce_core/juce_core.h>

namespace korva
{

/** The per-user "ui-settings.json" beside the presets folder, shared by every instance.

    Nothing is cached: every call reads the file afresh and every change rewrites it whole
    through a temporary file, so a failed or interrupted write leaves the old file as it was.
    Holds no GUI dependency, so the processor can read it too.
*/
struct UiSettingsFile
{
    static juce::File getFile();

    /** The settings object; an empty object for a missing, unreadable or malformed file. */
    static juce::var load();

    /** Sets one key and rewrites the file; false when the write failed. */
    static bool store (const juce::String& key, const juce::var& value);

    /** Stores "editorW" and "editorH", leaving the file untouched when both already hold these values. */
    static void saveEditorSize (int width, int height);

    /** Writes a whole settings object; false when the write failed. */
    static bool write (const juce::var& settings);
};

} // namespace korva
