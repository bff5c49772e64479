#include "editor/UiSettingsFile.h"

#include "presets/AtomicFile.h"
#include "presets/UserDataFolder.h"

namespace korva
{
namespace
{
juce::var emptyObject()
{
    return juce::var (new juce::DynamicObject());
}
} // namespace

juce::File getUiSettingsFile()
{
    return getPresetsFolder ("KORVA", "Tarnovela").getParentDirectory().getChildFile ("ui-settings.json");
}

juce::var loadUiSettings()
{
    const auto file = getUiSettingsFile();
    if (! file.existsAsFile())
        return emptyObject();

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    return parsed.getDynamicObject() != nullptr ? parsed : emptyObject();
}

bool storeUiSetting (const juce::String& key, const juce::var& value)
{
    auto settings = loadUiSettings();
    settings.getDynamicObject()->setProperty (key, value);
    return writeUiSettings (settings);
}

void saveEditorSize (int width, int height)
{
    auto settings = loadUiSettings();
    auto* object = settings.getDynamicObject();

    if ((int) object->getProperty ("editorW") == width && (int) object->getProperty ("editorH") == height)
        return;

    object->setProperty ("editorW", width);
    object->setProperty ("editorH", height);
    writeUiSettings (settings);
}

bool writeUiSettings (const juce::var& settings)
{
    const auto file = getUiSettingsFile();
    file.getParentDirectory().createDirectory();
    return replaceFileAtomically (file, juce::JSON::toString (settings, false, 15));
}

} // namespace korva
