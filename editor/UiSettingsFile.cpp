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

juce::File UiSettingsFile::getFile()
{
    return getPresetsFolder ("KORVA", "Tarnovela").getParentDirectory().getChildFile ("ui-settings.json");
}

juce::var UiSettingsFile::load()
{
    const auto file = getFile();
    if (! file.existsAsFile())
        return emptyObject();

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    return parsed.getDynamicObject() != nullptr ? parsed : emptyObject();
}

bool UiSettingsFile::store (const juce::String& key, const juce::var& value)
{
    auto settings = load();
    settings.getDynamicObject()->setProperty (key, value);
    return write (settings);
}

void UiSettingsFile::saveEditorSize (int width, int height)
{
    auto settings = load();
    auto* object = settings.getDynamicObject();

    if ((int) object->getProperty ("editorW") == width && (int) object->getProperty ("editorH") == height)
        return;

    object->setProperty ("editorW", width);
    object->setProperty ("editorH", height);
    write (settings);
}

bool UiSettingsFile::write (const juce::var& settings)
{
    const auto file = getFile();
    file.getParentDirectory().createDirectory();
    return replaceFileAtomically (file, juce::JSON::toString (settings, false, 15));
}

} // namespace korva
