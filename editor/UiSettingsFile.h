#pragma once

#include <juce_core/juce_core.h>

// The per-user "ui-settings.json" beside the presets folder, shared by every instance.
//
// Nothing is cached: every call reads the file afresh and every change rewrites it whole
// through a temporary file, so a failed or interrupted write leaves the old file as it was.
// No GUI dependency, so the processor reads its oversampling choice from here too.

namespace korva
{

juce::File getUiSettingsFile();

/** Where a settings file that was read but holds no settings object (or is too large to hold one)
    is moved before the next change writes a new one (a name not yet taken beside it).
*/
juce::File getUnreadableUiSettingsBackup();

/** The settings object; an empty object for a missing, unreadable or malformed file, or one larger
    than any the plug-in writes. */
juce::var loadUiSettings();

/** A setting as an int held to [lowest, highest]; fallback when it is missing or not a number. */
int intSetting (const juce::var& settings, const juce::Identifier& key, int fallback, int lowest, int highest);

/** Sets one key and rewrites the file; false when nothing was written. An empty key is refused.
    A file that was read but holds no settings object is moved aside first, never written over;
    a file that cannot be read at all (no permission, locked) is left as it is and nothing is
    written. */
bool storeUiSetting (const juce::String& key, const juce::var& value);

/** Stores "editorW" and "editorH", leaving the file untouched when both already hold these values
    or when it cannot be read (as storeUiSetting). */
void saveEditorSize (int width, int height);

/** Writes a whole settings object; false when the write failed. */
bool writeUiSettings (const juce::var& settings);

} // namespace korva
