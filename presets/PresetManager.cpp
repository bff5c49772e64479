// Construction, the sorted preset list, the current preset and the page's view of them.
#include "presets/PresetManager.h"

#include "presets/UserDataFolder.h"
#include "presets/UserPresetKeys.h"

#include <algorithm>

namespace korva
{
namespace
{
// Factory records are keyed by the preset's uuid, always read-only, and carry their XML so that
// each load parses it anew; filePath stays empty.
PresetRecord recordFor (const FactoryPreset& preset)
{
    PresetRecord r;
    r.key = preset.uuid;
    r.name = preset.name;
    r.category = preset.category;
    r.tags = preset.tags;
    r.author = preset.author;
    r.description = preset.description;
    r.isUser = 0;
    r.readOnly = true;
    r.xml = preset.xml;
    return r;
}

// Factory presets first, then by category (case-sensitive), then by name (ignoring case).
bool comesBefore (const PresetRecord& a, const PresetRecord& b)
{
    // Any nonzero isUser counts as user, so factory records (0) sort ahead of every user record.
    if (a.isUser != b.isUser)
        return a.isUser == 0;

    // The category comparison is case-sensitive, so "Pads" sorts before "keys" because 'P' has a
    // lower code than 'k'.
    if (const auto byCategory = a.category.compare (b.category); byCategory != 0)
        return byCategory < 0;

    // Equal names fall through to stable_sort, which keeps the order the records were pushed in.
    return a.name.compareIgnoreCase (b.name) < 0;
}

// Turns the tags into a JSON array of strings for the page.
juce::var toJson (const juce::StringArray& strings)
{
    juce::Array<juce::var> items;
    for (const auto& s : strings)
        items.add (s);
    return items;
}

juce::var toJson (const PresetRecord& r)
{
    // The reference-counted object is owned by the var it is wrapped in on return.
    auto* o = new juce::DynamicObject();
    o->setProperty ("uuid", r.key);
    o->setProperty ("name", r.name);
    o->setProperty ("category", r.category);
    o->setProperty ("tags", toJson (r.tags));
    o->setProperty ("author", r.author);
    o->setProperty ("description", r.description);
    // The page sees only "factory" or "user", derived from isUser.
    o->setProperty ("source", r.isUser == 0 ? "factory" : "user");
    o->setProperty ("favorite", r.favourite);
    o->setProperty ("readonly", r.readOnly);
    return juce::var (o);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& vts,
                              juce::String companyName,
                              juce::String productName,
                              juce::String code,
                              juce::String versionText,
                              FactoryPresetProvider provider)
    : valueTreeState (vts),
      company (std::move (companyName)),
      product (std::move (productName)),
      pluginCode (std::move (code)),
      version (std::move (versionText)),
      factoryPresetProvider (std::move (provider))
{
    // The weak reference's shared part is made here, once, so that later posts from other
    // threads only copy it and never race to create it.
    const juce::WeakReference<PresetManager> primeWeakReference (this);

    // An empty provider leaves the factory list empty, and the list then holds user presets only.
    if (factoryPresetProvider)
        factoryPresets = factoryPresetProvider();

    // Enough for the start preset; nothing on disk is read or written until the list is wanted,
    // so a host's scan of the plug-in leaves the user's folder alone.
    listFactoryPresets();

    // Only ranged parameters that have a raw value are tracked. Their order fixes the indices that
    // checkForEdits compares against valuesAtLastApply.
    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (const auto* value = valueTreeState.getRawParameterValue (ranged->paramID))
                rawValues.push_back (value);

    // Takes the first baseline and sizes valuesAtLastApply to match rawValues, because
    // checkForEdits indexes both with the same i.
    forgetEdits();
    // The timer calls checkForEdits every 50 ms.
    startTimer (50);
}

PresetManager::~PresetManager()
{
    // Stopped first, so that no edit check runs while the manager is being torn down.
    stopTimer();

    // Work already posted to the message thread must find no manager from here on.
    masterReference.clear();
}

//==============================================================================
juce::File PresetManager::getPresetsFolder (const juce::String& companyName, const juce::String& productName)
{
    return korva::getPresetsFolder (companyName, productName);
}

juce::StringArray PresetManager::parseTagList (const juce::String& text)
{
    return PresetFile::parseTagList (text);
}

std::optional<LoadedPreset> PresetManager::parsePresetXml (const juce::XmlElement& root, const juce::String& type)
{
    return PresetFile::parsePresetXml (root, type);
}

juce::File PresetManager::presetsFolder() const { return getPresetsFolder (company, product); }
juce::File PresetManager::getFavouritesFile() const { return presetsFolder().getChildFile (".favourites"); }
juce::File PresetManager::getMigratedMarkerFile() const { return presetsFolder().getChildFile (".migrated"); }
juce::String PresetManager::stateType() const { return valueTreeState.state.getType().toString(); }

std::optional<LoadedPreset> PresetManager::readUserPreset (const juce::File& file) const
{
    return PresetFile::readPresetFile (file, stateType());
}

//==============================================================================
void PresetManager::listFactoryPresets()
{
    // userPresetsRead stays false, so the first ensureUserPresetsRead still performs the full
    // build.
    presetList.clear();
    for (const auto& preset : factoryPresets)
        presetList.push_back (recordFor (preset));
    sortPresetList();
    // Sorting may move entries, so the index is looked up again; a key that is not listed gives
    // -1.
    currentIndex = findKey (currentKey);
}

void PresetManager::ensureUserPresetsRead()
{
    if (! userPresetsRead)
        rebuildPresetList();
}

const std::vector<PresetRecord>& PresetManager::getPresetList()
{
    ensureUserPresetsRead();
    return presetList;
}

void PresetManager::rebuildPresetList()
{
    // The first build also reads the favourites and upgrades older preset files.
    if (! userPresetsRead)
    {
        // The flag is set before the favourites are read and the files upgraded, so this block
        // runs once per manager.
        userPresetsRead = true;
        loadFavourites();
        migrateLegacyPresetFiles();
    }

    // The list is rebuilt from scratch each time, so deleted or renamed files drop out.
    presetList.clear();

    for (const auto& preset : factoryPresets)
        presetList.push_back (recordFor (preset));

    // User records must be listed before the legacy favourites are matched by category and name,
    // and the flags are refreshed after that so new marks show. Sorting comes last, and the
    // current index is found after it.
    scanUserPresets();
    migrateLegacyFavourites();
    refreshFavouriteFlags();
    sortPresetList();

    currentIndex = findKey (currentKey);
}

void PresetManager::scanUserPresets()
{
    const auto folder = presetsFolder();
    // A missing folder is created so that later saves have somewhere to write.
    if (! folder.exists())
        folder.createDirectory();

    std::vector<std::pair<juce::File, LoadedPreset>> presets;
    std::vector<FoundUserPreset> found;
    for (const auto& file : PresetFile::findPresetFiles (folder))
    {
        if (auto preset = readUserPreset (file))
        {
            // Files that do not read as presets are skipped both here and in presets, so found and
            // presets stay parallel.
            found.push_back ({ PresetFile::relativeKeyPath (file, folder), preset->metadata.uuid });
            presets.emplace_back (file, std::move (*preset));
        }
    }

    // The factory presets are listed already; their keys are never given to a user file.
    const auto keys = makeUserPresetKeys (found, listedKeys());
    // The loop relies on keys holding one key per found entry, in the same order, so that keys[i]
    // belongs to presets[i].
    for (size_t i = 0; i < presets.size(); ++i)
        appendUserRecord (presets[i].first, presets[i].second, keys[i]);
}

void PresetManager::appendUserRecord (const juce::File& file, const LoadedPreset& preset, const juce::String& key)
{
    const auto folder = presetsFolder();
    const auto& m = preset.metadata;

    PresetRecord r;
    r.key = key;
    r.name = m.name;
    // An empty category in the file falls back to one derived from the file's folder.
    r.category = m.category.isNotEmpty() ? m.category : PresetFile::folderCategory (file, folder);
    r.tags = m.tags;
    r.author = m.author;
    r.description = m.description;
    r.isUser = 1;
    r.readOnly = false;
    r.filePath = file.getFullPathName();
    presetList.push_back (std::move (r));
}

void PresetManager::sortPresetList()
{
    // stable_sort keeps scan order among records that compare equal.
    std::stable_sort (presetList.begin(), presetList.end(), comesBefore);
}

void PresetManager::refreshFavouriteFlags()
{
    // Flags are recomputed from the set. Keys in the set that match no record stay in the set
    // untouched.
    for (auto& r : presetList)
        r.favourite = favourites.count (r.key) > 0;
}

int PresetManager::indexOfKey (const juce::String& key)
{
    ensureUserPresetsRead();
    return findKey (key);
}

std::set<juce::String> PresetManager::listedKeys() const
{
    std::set<juce::String> keys;
    for (const auto& r : presetList)
        keys.insert (r.key);
    return keys;
}

int PresetManager::findKey (const juce::String& key) const
{
    // An empty key never matches, so clearing the current preset with {} always gives -1.
    if (key.isEmpty())
        return -1;

    const auto it = std::find_if (presetList.begin(), presetList.end(),
                                  [&key] (const PresetRecord& r) { return r.key == key; });
    // This is a linear search, and the first record with the key wins.
    return it == presetList.end() ? -1 : (int) std::distance (presetList.begin(), it);
}

void PresetManager::setCurrentPreset (const juce::String& key)
{
    // Clearing with an empty key does not trigger the first read of the user folder.
    if (key.isNotEmpty())
        ensureUserPresetsRead();
    makeCurrent (key);
}

void PresetManager::makeCurrent (const juce::String& key)
{
    // currentKey is kept even when it is not found, so a later rebuild can find it again through
    // findKey(currentKey).
    currentIndex = findKey (key);
    currentKey = key;

    if (currentIndex >= 0)
    {
        const auto& r = presetList[(size_t) currentIndex];
        currentName = r.name;
        currentCategory = r.category;
    }
    else
    {
        currentName = {};
        currentCategory = {};
    }
}

juce::var PresetManager::getPresetStateJson()
{
    // The result has the shape {current: {uuid, name, category, modified, index}, presets:
    // [records in sorted order]}.
    ensureUserPresetsRead();

    auto* current = new juce::DynamicObject();
    current->setProperty ("uuid", currentKey);
    current->setProperty ("name", currentName);
    current->setProperty ("category", currentCategory);
    current->setProperty ("modified", modified.load());
    // index is -1 when nothing is current or the current key is not listed.
    current->setProperty ("index", currentIndex);

    juce::Array<juce::var> presets;
    for (const auto& r : presetList)
        presets.add (toJson (r));

    auto* result = new juce::DynamicObject();
    result->setProperty ("current", juce::var (current));
    result->setProperty ("presets", presets);
    return juce::var (result);
}

} // namespace korva
