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

/** The settings object; an empty object for a missing, unreadable or malformed file. */
juce::var loadUiSettings();

/** Sets one key and rewrites the file; false when the write failed. */
bool storeUiSetting (const juce::String& key, const juce::var& value);

/** Stores "editorW" and "editorH", leaving the file untouched when both already hold these values. */
void saveEditorSize (int width, int height);

/** Writes a whole settings object; false when the write failed. */
bool writeUiSettings (const juce::var& settings);

} // namespace korva
