#pragma once

#include "presets/FactoryPreset.h"
#include "presets/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <set>
#include <vector>

namespace korva
{

/** One entry of the sorted preset list. */
struct PresetRecord
{
    juce::String key;
    juce::String name;
    juce::String category;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    int isUser = 1;
    bool favourite = false;
    bool readOnly = false;
    juce::String filePath;   // user presets only
    juce::String xml;        // factory presets only
};

/** Factory and user presets, favourites and the current preset.

    Everything but the two flags lives on the message thread (or the constructing thread during
    construction). Edits are found by the 50 ms timer, which compares the parameters' raw values
    with a copy taken when the current preset was applied or saved: no listener of the manager
    runs on the audio thread, where host automation arrives. Posted work holds a weak reference
    and does nothing once the manager is gone.
*/
class PresetManager : private juce::Timer
{
public:
    using FactoryPreset = korva::FactoryPreset;
    using FactoryPresetProvider = korva::FactoryPresetProvider;

    PresetManager (juce::AudioProcessorValueTreeState& valueTreeState,
                   juce::String company,
                   juce::String product,
                   juce::String pluginCode,
                   juce::String version,
                   FactoryPresetProvider factoryPresetProvider);

    ~PresetManager() override;

    /** Called on the message thread whenever the list, favourites, current preset or modified flag changed. */
    std::function<void()> onChange;

    /** Run on every preset tree just before it replaces the parameter state. */
    std::function<void (juce::ValueTree&)> onBeforeStateLoad;

    //==============================================================================
    // The list and the current preset. The user presets are read when the list is first needed
    // (by any of the operations below), not at construction: a project's instances are all
    // constructed when it loads, and most never show their list.
    juce::var getPresetStateJson();
    int indexOfKey (const juce::String& key);
    void setCurrentPreset (const juce::String& key);
    void rebuildPresetList();

    const std::vector<PresetRecord>& getPresetList();
    juce::String getCurrentKey() const { return currentKey; }
    bool isModified() const noexcept { return modified.load(); }
    bool isLoading() const noexcept { return loading.load(); }

    //==============================================================================
    // Files
    static juce::File getPresetsFolder (const juce::String& company, const juce::String& product);
    static juce::StringArray parseTagList (const juce::String& text);
    static std::optional<LoadedPreset> parsePresetXml (const juce::XmlElement& root, const juce::String& stateType);

    juce::File getFavouritesFile() const;
    juce::File getMigratedMarkerFile() const;

    //==============================================================================
    // User presets and favourites

    /** Saves the parameters as a user preset and makes it current.

        With overKey the current preset's key, and that a user preset (SAVE), its own file is
        written in place, wherever it lies, and the preset keeps its key. Otherwise the preset is
        written to the Presets folder under its cleaned name. A file there that belongs to another
        preset than the current one is only written over when overKey is that preset's key
        (keyHoldingName tells it); else the save fails with nameTakenError and writes nothing.
    */
    juce::Result savePreset (const juce::String& name, const juce::String& category,
                             const juce::StringArray& tags, const juce::String& description,
                             const juce::String& overKey = {});

    /** The key of the preset whose file a save under this name (without overKey) would write
        over: a listed preset's key, or for a file that reads as no preset the key the list would
        give it, which no listed preset holds. Empty when no file holds the name.
    */
    juce::String keyHoldingName (const juce::String& name);

    static constexpr const char* nameTakenError = "Name vergeben";

    bool renamePreset (const juce::String& key, const juce::String& newName);
    bool deletePreset (const juce::String& key);
    void setFavourite (const juce::String& key, bool on);

    //==============================================================================
    // Loading and change tracking
    bool loadPreset (const juce::String& key);
    void loadAdjacentPreset (int delta);
    bool loadFactoryPresetSync (const juce::String& key);
    void clearCurrentPresetAsync();
    void markModified();

    /** Compares the parameters with the values the current preset was applied or saved with; at
        the first difference since then the preset counts as modified and the change is notified.
        The 50 ms timer runs it; message thread. */
    void checkForEdits();

private:
    void timerCallback() override;

    juce::File presetsFolder() const;
    juce::String stateType() const;
    std::optional<LoadedPreset> readUserPreset (const juce::File&) const;

    void ensureUserPresetsRead();
    void listFactoryPresets();
    int findKey (const juce::String& key) const;
    std::set<juce::String> listedKeys() const;
    void makeCurrent (const juce::String& key);
    void scanUserPresets();
    void appendUserRecord (const juce::File&, const LoadedPreset&, const juce::String& key);
    void sortPresetList();

    void loadFavourites();
    void changeFavourites (const std::set<juce::String>& added, const std::set<juce::String>& removed);
    void saveFavourites();
    void refreshFavouriteFlags();
    void migrateLegacyPresetFiles();
    void migrateLegacyPresetFile (const juce::File&);
    void migrateLegacyFavourites();
    static juce::String makeLegacyFavouriteKey (const juce::String& category, const juce::String& name);
    PresetMetadata metadataForThisPlugin (PresetMetadata) const;
    std::optional<std::pair<juce::File, int>> saveTarget (const juce::String& safeName, const juce::String& overKey);
    juce::File folderFileFor (const juce::String& safeName);
    int userRecordWithFile (const juce::File&) const;
    juce::String keyOfFile (const juce::File&) const;
    bool writeRenamedPreset (const juce::File& old, const juce::File& target, const juce::String& key,
                             const juce::String& newName);

    void applyPresetStateAsync (juce::ValueTree tree);
    void applyPresetState (const juce::ValueTree& tree);
    void replaceParameterState (juce::ValueTree& tree);
    void postLoadingFinished();
    void forgetEdits();
    void notifyChanged();
    static void callOnMessageThread (std::function<void()> fn);

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String company, product, pluginCode, version;
    FactoryPresetProvider factoryPresetProvider;
    std::vector<FactoryPreset> factoryPresets;
    std::vector<PresetRecord> presetList;
    std::set<juce::String> favourites;
    std::set<juce::String> legacyFavourites;

    juce::String currentKey, currentName, currentCategory;
    int currentIndex = -1;
    bool userPresetsRead = false;

    // The parameters' raw values, and their values when the current preset was applied or saved.
    std::vector<const std::atomic<float>*> rawValues;
    std::vector<float> valuesAtLastApply;

    std::atomic<bool> modified { false }, loading { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
};

} // namespace korva
