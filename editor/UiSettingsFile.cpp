#include "editor/UiSettingsFile.h"

#include "presets/AtomicFile.h"
#include "presets/TextDecoding.h"
#include "presets/UserDataFolder.h"

#include <cmath>

namespace korva
{
namespace
{
juce::var emptyObject()
{
    return juce::var (new juce::DynamicObject());
}

// The settings object; nothing when the file exists but holds none (unreadable, not UTF-8, not
// JSON, or JSON of another shape).
std::optional<juce::var> readSettingsObject (const juce::File& file)
{
    if (! file.exists())
        return emptyObject();

    const auto text = readTextFile (file);
    if (! text.has_value())
        return std::nullopt;

    juce::var parsed;
    if (juce::JSON::parse (*text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return std::nullopt;

    return parsed;
}

// The settings a change starts from. A file that exists but holds no settings object is moved
// aside first rather than written over: it may still hold the user's settings, damaged by
// another program or by hand, and a write would keep only the one key being set.
std::optional<juce::var> settingsToChange()
{
    const auto file = getUiSettingsFile();
    if (auto settings = readSettingsObject (file))
        return settings;

    if (file.existsAsFile() && file.moveFileTo (getUnreadableUiSettingsBackup()))
        return emptyObject();

    return std::nullopt;
}
} // namespace

juce::File getUiSettingsFile()
{
    return getPresetsFolder ("KORVA", "Tarnovela").getParentDirectory().getChildFile ("ui-settings.json");
}

juce::File getUnreadableUiSettingsBackup()
{
    return getUiSettingsFile().getSiblingFile ("ui-settings.unreadable.json").getNonexistentSibling (false);
}

juce::var loadUiSettings()
{
    return readSettingsObject (getUiSettingsFile()).value_or (emptyObject());
}

int intSetting (const juce::var& settings, const juce::Identifier& key, int fallback, int lowest, int highest)
{
    const auto* object = settings.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (key))
        return fallback;

    // Held to the range while still a double: a value like 1e40 or a 20-digit integer has no int.
    const auto value = (double) object->getProperty (key);
    if (std::isnan (value))
        return fallback;

    return (int) juce::jlimit ((double) lowest, (double) highest, value);
}

bool storeUiSetting (const juce::String& key, const juce::var& value)
{
    auto settings = settingsToChange();
    if (! settings.has_value())
        return false;

    settings->getDynamicObject()->setProperty (key, value);
    return writeUiSettings (*settings);
}

void saveEditorSize (int width, int height)
{
    auto settings = settingsToChange();
    if (! settings.has_value())
        return;

    const auto lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    if (intSetting (*settings, "editorW", 0, lowest, highest) == width
        && intSetting (*settings, "editorH", 0, lowest, highest) == height)
        return;

    auto* object = settings->getDynamicObject();
    object->setProperty ("editorW", width);
    object->setProperty ("editorH", height);
    writeUiSettings (*settings);
}

bool writeUiSettings (const juce::var& settings)
{
    const auto file = getUiSettingsFile();
    file.getParentDirectory().createDirectory();
    return replaceFileAtomically (file, juce::JSON::toString (settings, false, 15));
}

} // namespace korva
