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

// What reading the settings file found. A file that could not be read at all (no permission, or
// locked for a moment by another program) says nothing about its contents, unlike one that was read
// and holds no settings object (damaged, not UTF-8, not JSON, JSON of another shape, or larger than
// any settings file the plug-in writes).
struct SettingsFileContents
{
    enum class Kind { settings, notSettings, unreadable };

    Kind kind;
    juce::var settings; // the settings object when kind is settings
};

SettingsFileContents readSettingsFile (const juce::File& file)
{
    using Kind = SettingsFileContents::Kind;

    if (! file.exists())
        return { Kind::settings, emptyObject() };

    juce::MemoryBlock bytes;
    switch (loadOutsideFile (file, bytes))
    {
        case FileLoad::failed:   return { Kind::unreadable, {} };
        case FileLoad::tooLarge: return { Kind::notSettings, {} };
        case FileLoad::loaded:   break;
    }

    const auto text = decodeText (bytes.getData(), bytes.getSize());
    juce::var parsed;
    if (! text.has_value() || juce::JSON::parse (*text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return { Kind::notSettings, {} };

    return { Kind::settings, parsed };
}

// The settings a change starts from; nothing when no change may be written. A file that was read
// but holds no settings object is moved aside first rather than written over: it may still hold
// the user's settings, damaged by another program or by hand, and a write would keep only the one
// key being set. A file that could not be read is left alone and nothing is written, since it may
// hold every setting and be readable again a moment later.
std::optional<juce::var> settingsToChange()
{
    using Kind = SettingsFileContents::Kind;

    const auto file = getUiSettingsFile();
    const auto contents = readSettingsFile (file);

    if (contents.kind == Kind::settings)
        return contents.settings;

    if (contents.kind == Kind::notSettings && file.moveFileTo (getUnreadableUiSettingsBackup()))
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
    const auto contents = readSettingsFile (getUiSettingsFile());
    return contents.kind == SettingsFileContents::Kind::settings ? contents.settings : emptyObject();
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
    // The framework's JSON writer writes an empty key, but its parser refuses one: the whole file
    // would then read as no settings at all.
    if (key.isEmpty())
        return false;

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
