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

// The settings the editor and the page write, each with the one kind of value they write there.
// Whatever else a file holds is left behind when it is read, so what a change writes back, and what
// the page is handed, stays a few hundred bytes whatever the file brought in.
enum class ValueKind { number, text, flag };

struct KnownSetting
{
    const char* key;
    ValueKind kind;
};

constexpr KnownSetting knownSettings[] {
    { "editorW", ValueKind::number },
    { "editorH", ValueKind::number },
    { "theme", ValueKind::text },
    { "oversampling", ValueKind::number },
    { "accent", ValueKind::text },
    { "contrast", ValueKind::text },
    { "combValue", ValueKind::text },
    { "uiScale", ValueKind::number },
    { "lang", ValueKind::text },
    { "mode", ValueKind::text },
    { "tourSeen", ValueKind::flag },
    { "bullseye", ValueKind::flag },
};

bool isOfKind (const juce::var& value, ValueKind kind)
{
    switch (kind)
    {
        // A number too large for a double reads as infinity, which the writer would put back as null.
        case ValueKind::number: return (value.isInt() || value.isInt64() || value.isDouble()) && std::isfinite ((double) value);
        case ValueKind::text:   return value.isString() && value.toString().length() <= longestUiSettingText;
        case ValueKind::flag:   return value.isBool();
    }
    return false;
}

juce::var keptSettings (const juce::DynamicObject& read)
{
    auto* kept = new juce::DynamicObject();
    for (const auto& [key, value] : read.getProperties())
        if (isKeptUiSetting (key.toString(), value))
            kept->setProperty (key, value);
    return juce::var (kept);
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

    return { Kind::settings, keptSettings (*parsed.getDynamicObject()) };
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

bool writeUiSettings (const juce::var& settings)
{
    const auto file = getUiSettingsFile();
    file.getParentDirectory().createDirectory();
    return replaceFileAtomically (file, juce::JSON::toString (settings, false, 15));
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

bool isKeptUiSetting (const juce::String& key, const juce::var& value)
{
    for (const auto& setting : knownSettings)
        if (key == setting.key)
            return isOfKind (value, setting.kind);

    return false;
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
    if (! isKeptUiSetting (key, value))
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

} // namespace korva
