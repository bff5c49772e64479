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
    than any the plug-in writes. It holds only the settings the file keeps (isKeptUiSetting), in the
    order the file holds them. */
juce::var loadUiSettings();

/** The longest text a setting keeps, in characters; the page's own texts are a few letters. */
constexpr int longestUiSettingText = 64;

/** True when the file keeps this value under this key: the key is one of the settings the editor
    and the page write, and the value the kind they write there (a finite number, a text of at most
    longestUiSettingText characters, or true or false). */
bool isKeptUiSetting (const juce::String& key, const juce::var& value);

/** A setting as an int held to [lowest, highest]; fallback when it is missing or not a number. */
int intSetting (const juce::var& settings, const juce::Identifier& key, int fallback, int lowest, int highest);

/** Sets one key and rewrites the file; false when nothing was written. A setting the file does not
    keep (isKeptUiSetting) is refused.
    A file that was read but holds no settings object is moved aside first, never written over;
    a file that cannot be read at all (no permission, locked) is left as it is and nothing is
    written. */
bool storeUiSetting (const juce::String& key, const juce::var& value);

/** Stores "editorW" and "editorH", leaving the file untouched when both already hold these values
    or when it cannot be read (as storeUiSetting). */
void saveEditorSize (int width, int height);

} // namespace korva
