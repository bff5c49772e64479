// Saving, renaming and deleting user presets, favourites, and the one-time upgrades of older data.
#include "presets/PresetManager.h"

#include "presets/AtomicFile.h"
#include "presets/FavouritesFile.h"
#include "presets/UserPresetKeys.h"

namespace korva
{

PresetMetadata PresetManager::metadataForThisPlugin (PresetMetadata m) const
{
    m.plugin = pluginCode;
    m.pluginName = product;
    m.pluginVersion = version;
    return m;
}

juce::Result PresetManager::savePreset (const juce::String& name, const juce::String& category,
                                        const juce::StringArray& tags, const juce::String& description,
                                        const juce::String& overKey)
{
    const auto safe = PresetFile::legalPresetName (name);
    if (safe.isEmpty())
        return juce::Result::fail ("Ungueltiger Name");

    ensureUserPresetsRead();

    const auto target = saveTarget (safe, overKey);
    if (! target.has_value())
        return juce::Result::fail (nameTakenError);

    // A preset saved over keeps its key, and with it its favourite mark: a file keyed by its path
    // (no uuid of its own, or a copy's) gets that key written as its uuid, as renaming does.
    const auto& [file, idx] = *target;
    const auto key = idx >= 0 ? presetList[(size_t) idx].key : PresetFile::createUuidString();

    PresetMetadata m;
    m.uuid = key;
    m.name = safe;
    m.category = category.trim();
    m.tags = tags;
    m.description = description.trim();
    m.created = PresetFile::currentTimeString();

    auto state = valueTreeState.copyState().createXml();
    if (state == nullptr)
        return juce::Result::fail ("State nicht serialisierbar");

    const auto document = PresetFile::createPresetXml (metadataForThisPlugin (m), std::move (state));
    if (document == nullptr || ! PresetFile::writePresetXml (*document, file))
        return juce::Result::fail ("Schreiben fehlgeschlagen");

    rebuildPresetList();
    setCurrentPreset (key);
    forgetEdits();
    notifyChanged();
    return juce::Result::ok();
}

std::optional<std::pair<juce::File, int>> PresetManager::saveTarget (const juce::String& safeName,
                                                                     const juce::String& overKey)
{
    // SAVE on the current preset writes the file it was read from: a preset in a sub-folder, or
    // one whose file name differs from its name, is not another file in the Presets folder. Any
    // other key only names the preset the user agreed to replace, so it never picks a file.
    if (const auto idx = overKey == currentKey ? findKey (overKey) : -1; idx >= 0 && presetList[(size_t) idx].isUser != 0)
        return std::pair { juce::File (presetList[(size_t) idx].filePath), idx };

    const auto folder = presetsFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    const auto file = folderFileFor (safeName);
    if (! file.existsAsFile())
        return std::pair { file, -1 };

    if (const auto holder = keyOfFile (file); holder != overKey && holder != currentKey)
        return std::nullopt;

    return std::pair { file, userRecordWithFile (file) };
}

juce::String PresetManager::keyHoldingName (const juce::String& name)
{
    const auto safe = PresetFile::legalPresetName (name);
    if (safe.isEmpty())
        return {};

    ensureUserPresetsRead();
    const auto file = folderFileFor (safe);
    return file.existsAsFile() ? keyOfFile (file) : juce::String();
}

// A file put there since the list was built is known by the key the list would give it, so the
// list is brought up to date with it first.
juce::File PresetManager::folderFileFor (const juce::String& safeName)
{
    const auto file = PresetFile::fileInFolder (presetsFolder(), safeName);
    if (file.existsAsFile() && userRecordWithFile (file) < 0)
        rebuildPresetList();
    return file;
}

int PresetManager::userRecordWithFile (const juce::File& file) const
{
    for (size_t i = 0; i < presetList.size(); ++i)
        if (presetList[i].isUser != 0 && juce::File (presetList[i].filePath) == file)
            return (int) i;
    return -1;
}

// A file that reads as no preset is not listed; the key the list would give it still names it.
// Numbered past the listed keys like the list does, it never names a listed preset: a renamed
// preset keeps its old path key, and replacing the damaged file now under that old name must not
// reach the renamed one.
juce::String PresetManager::keyOfFile (const juce::File& file) const
{
    if (const auto idx = userRecordWithFile (file); idx >= 0)
        return presetList[(size_t) idx].key;

    return unusedPathKey (PresetFile::relativeKeyPath (file, presetsFolder()), listedKeys());
}

bool PresetManager::renamePreset (const juce::String& key, const juce::String& newName)
{
    const auto idx = indexOfKey (key);
    if (idx < 0 || presetList[(size_t) idx].isUser == 0)
        return false;

    const auto safe = PresetFile::legalPresetName (newName);
    if (safe.isEmpty())
        return false;

    const juce::File old (presetList[(size_t) idx].filePath);
    const auto target = PresetFile::fileInFolder (old.getParentDirectory(), safe);
    if (target.exists())
        return false;

    if (! writeRenamedPreset (old, target, key, safe))
        return false;

    const auto wasCurrent = idx == currentIndex;
    rebuildPresetList();
    if (wasCurrent)
        setCurrentPreset (key);

    notifyChanged();
    return true;
}

bool PresetManager::writeRenamedPreset (const juce::File& old, const juce::File& target,
                                        const juce::String& key, const juce::String& newName)
{
    const auto preset = readUserPreset (old);

    // A file that became unreadable is still moved, so the user keeps whatever is in it.
    if (! preset.has_value())
        return old.moveFileTo (target);

    auto m = preset->metadata;
    m.name = newName;

    // The preset keeps its key, so favourites and the current preset survive: a file keyed by its
    // path (no uuid, or one that another file owns) gets that key written as its uuid.
    m.uuid = key;
    if (m.plugin.isEmpty())
        m = metadataForThisPlugin (m);

    const auto document = PresetFile::createPresetXml (m, preset->state.createXml());
    if (document == nullptr || ! PresetFile::writePresetXml (*document, target))
        return false;

    // Both files would stay, and the preset would be listed twice, once under its old name.
    if (! old.deleteFile())
    {
        target.deleteFile();
        return false;
    }
    return true;
}

bool PresetManager::deletePreset (const juce::String& key)
{
    const auto idx = indexOfKey (key);
    if (idx < 0 || presetList[(size_t) idx].isUser == 0)
        return false;

    const auto wasCurrent = idx == currentIndex;
    if (! juce::File (presetList[(size_t) idx].filePath).deleteFile())
        return false;

    changeFavourites ({}, { key });

    rebuildPresetList();
    if (wasCurrent)
        setCurrentPreset ({});

    notifyChanged();
    return true;
}

void PresetManager::setFavourite (const juce::String& key, bool on)
{
    if (key.isEmpty())
        return;

    ensureUserPresetsRead();
    if (on)
        changeFavourites ({ key }, {});
    else
        changeFavourites ({}, { key });

    refreshFavouriteFlags();
    notifyChanged();
}

//==============================================================================
void PresetManager::loadFavourites()
{
    auto contents = FavouritesFile::read (getFavouritesFile()).value_or (FavouritesFile::Contents {});
    favourites = std::move (contents.keys);
    legacyFavourites = std::move (contents.legacyEntries);
}

// Other instances share the file: what it holds now, not what this instance read at its start, is
// what the change applies to, so marks set elsewhere meanwhile survive (and show here from now on).
void PresetManager::changeFavourites (const std::set<juce::String>& added, const std::set<juce::String>& removed)
{
    const auto onDisk = FavouritesFile::read (getFavouritesFile());
    if (onDisk.has_value() && getFavouritesFile().existsAsFile())
        favourites = onDisk->keys;

    for (const auto& key : added)
        favourites.insert (key);
    for (const auto& key : removed)
        favourites.erase (key);

    // A file that exists but cannot be read is left alone rather than replaced by this instance's view.
    if (onDisk.has_value())
        saveFavourites();
}

void PresetManager::saveFavourites()
{
    const auto folder = presetsFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    // A failed write leaves the previous file whole; the favourites in memory stay as set.
    FavouritesFile::write (getFavouritesFile(), favourites);
}

juce::String PresetManager::makeLegacyFavouriteKey (const juce::String& category, const juce::String& name)
{
    return FavouritesFile::makeLegacyEntry (category, name);
}

void PresetManager::migrateLegacyFavourites()
{
    if (legacyFavourites.empty())
        return;

    std::set<juce::String> added;
    for (const auto& r : presetList)
        if (legacyFavourites.count (makeLegacyFavouriteKey (r.category, r.name)) > 0 && favourites.count (r.key) == 0)
            added.insert (r.key);

    legacyFavourites.clear();

    // Unmatched legacy lines stay in the file for the next instance unless something was resolved.
    if (! added.empty())
        changeFavourites (added, {});
}

void PresetManager::migrateLegacyPresetFiles()
{
    const auto folder = presetsFolder();

    if (folder.exists())
    {
        if (getMigratedMarkerFile().existsAsFile())
            return;

        for (const auto& file : PresetFile::findPresetFiles (folder))
            migrateLegacyPresetFile (file);
    }
    else
    {
        folder.createDirectory();
    }

    replaceFileAtomically (getMigratedMarkerFile(), PresetFile::currentTimeString());
}

void PresetManager::migrateLegacyPresetFile (const juce::File& file)
{
    const auto preset = readUserPreset (file);
    if (! preset.has_value() || ! preset->isLegacy)
        return;

    auto m = metadataForThisPlugin (preset->metadata);
    m.uuid = PresetFile::createUuidString();
    m.category = PresetFile::folderCategory (file, presetsFolder());
    m.created = PresetFile::currentTimeString();

    // A failed write leaves the file in its old form, which is still read.
    if (auto state = preset->state.createXml())
        PresetFile::writePresetXml (*PresetFile::createPresetXml (m, std::move (state)), file);
}

} // namespace korva
