#include "PresetTestSupport.h"

#include "presets/FavouritesFile.h"
#include "presets/TextDecoding.h"
#include "presets/UserPresetKeys.h"
#include "support/InputCost.h"

#include <algorithm>
#include <numeric>

using namespace korva;
using namespace korva::test;

namespace
{
class PresetList : public PresetManagerTest
{
protected:
    // The migration marker keeps the bare files below in their old form, as when they were
    // copied in after the first start.
    void markMigrated() { writeText (presetFile (".migrated"), "2026-01-01T00:00:00.000Z"); }

    const PresetRecord& record (const juce::String& key)
    {
        const auto idx = manager->indexOfKey (key);
        EXPECT_GE (idx, 0) << key;
        return manager->getPresetList()[(size_t) juce::jmax (0, idx)];
    }
};
} // namespace

TEST_F (PresetList, OrderAndKeysForSubFoldersLegacyFilesAndDuplicates)
{
    markMigrated();
    writeText (presetFile ("alpha.preset"), wrappedPreset ("u-alpha", "alpha", "Zeta"));
    writeText (presetFile ("Zed.preset"), wrappedPreset ("u-zed", "Zed", "Zeta"));
    writeText (presetFile ("lower.preset"), wrappedPreset ("u-lower", "Lower", "alpha"));
    writeText (presetFile ("Root.preset"), wrappedPreset ("", "Root", ""));
    writeText (presetFile ("Drums/Kit/Snare.preset"), barePreset (0.1));
    writeText (presetFile ("Drums/Kick.preset"), wrappedPreset ("", "Kick", ""));
    writeText (presetFile ("Twin1.preset"), wrappedPreset ("same", "Twin A", "Twins"));
    writeText (presetFile ("Twin2.preset"), wrappedPreset ("same", "Twin B", "Twins"));
    writeText (presetFile ("Shadow.preset"), wrappedPreset ("f-1", "Shadow", "Essentials"));
    writeText (presetFile ("broken.preset"), "not xml");
    writeText (presetFile ("other.txt"), wrappedPreset ("u-txt", "Txt", ""));

    makeManager ({ factoryPreset ("f-2", "bass", "Essentials", processor.stateXmlWith ("gain", 0.2)),
                   factoryPreset ("f-1", "Init", "Essentials", processor.stateXmlWith ("gain", 0.1)),
                   factoryPreset ("f-3", "Bass", "", processor.stateXmlWith ("gain", 0.3)) });

    EXPECT_EQ (listedKeys(), juce::StringArray ({
        "f-3",                              // factory first; empty category first
        "f-2", "f-1",                       // bass before Init ignoring case
        "user:Root.preset",                 // user: empty category first
        "user:Drums\\Kick.preset",          // category from the containing folder
        "user:Shadow.preset",               // user file with a factory uuid: keyed by its path
        "user:Drums\\Kit\\Snare.preset",    // only the last folder name counts
        "same", "user:Twin2.preset",        // a shared uuid belongs to one file only
        "u-alpha", "u-zed",                 // Zeta before alpha: case-sensitive categories
        "u-lower" }));

    EXPECT_EQ (record ("user:Drums\\Kit\\Snare.preset").category, "Kit");
    EXPECT_EQ (record ("user:Drums\\Kit\\Snare.preset").name, "Snare");
    EXPECT_EQ (record ("user:Root.preset").category, "");
    EXPECT_EQ (record ("same").name, "Twin A");
    EXPECT_EQ (record ("user:Twin2.preset").name, "Twin B");
    EXPECT_EQ (record ("f-1").isUser, 0);
    EXPECT_EQ (record ("user:Shadow.preset").category, "Essentials");

    const auto& user = record ("u-zed");
    EXPECT_FALSE (user.readOnly);
    EXPECT_EQ (juce::File (user.filePath), presetFile ("Zed.preset"));
    EXPECT_TRUE (user.xml.isEmpty());
    EXPECT_TRUE (record ("f-2").readOnly);
    EXPECT_TRUE (record ("f-2").xml.isNotEmpty());
}

TEST (PresetKeys, ASharedUuidStaysWithTheSameFileWhateverOrderTheFilesAreFoundIn)
{
    struct Case
    {
        const char* label;
        std::vector<FoundUserPreset> files;   // all sharing or reusing keys
        std::vector<const char*> keys;        // per file, in the order above
    };
    const Case cases[] {
        { "the folder itself before a sub-folder",
          { { "Backup\\Pad old.preset", "u-pad" }, { "Pad.preset", "u-pad" } },
          { "user:Backup\\Pad old.preset", "u-pad" } },
        { "a name before its copies",
          { { "Pad copy.preset", "u-pad" }, { "Pad - Copy.preset", "u-pad" }, { "Pad.preset", "u-pad" } },
          { "user:Pad copy.preset", "user:Pad - Copy.preset", "u-pad" } },
        { "a factory key is never a user file's",
          { { "Init.preset", "factory-init" } },
          { "user:Init.preset" } },
        { "a uuid written from a former path key wins over the file now at that path",
          { { "Old.preset", "" }, { "Renamed.preset", "user:Old.preset" } },
          { "user:Old.preset#2", "user:Old.preset" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto files = c.files;
        std::vector<size_t> order (files.size());
        std::iota (order.begin(), order.end(), size_t { 0 });

        // Every order the file system could report them in gives each file the same key.
        do
        {
            std::vector<FoundUserPreset> found;
            for (auto i : order)
                found.push_back (files[i]);

            const auto keys = makeUserPresetKeys (found, { "factory-init" });
            for (size_t j = 0; j < order.size(); ++j)
                EXPECT_EQ (keys[j], juce::String (c.keys[order[j]])) << found[j].relativePath;
        } while (std::next_permutation (order.begin(), order.end()));
    }
}

// A backslash is an ordinary character in a Linux file name, so the file a\b.preset and the file
// b.preset in the folder a have one path key; numbering them must cost in step with their number.
TEST (PresetKeys, ManyFilesWithOnePathKeyAreNumberedInTimeLinearInTheirNumber)
{
    const FoundUserPreset collider { "a\\b.preset", "" };

    const auto growth = inputcost::growthFromNTo8N ([&] (int n)
    {
        return [found = std::vector<FoundUserPreset> ((size_t) n, collider)]
        { EXPECT_EQ (makeUserPresetKeys (found, {}).size(), found.size()); };
    }, 1000);

    EXPECT_LT (growth, inputcost::linearGrowthLimit);

    // The numbers skip those that other files carry as their uuid, and no key is given twice.
    auto found = std::vector<FoundUserPreset> (4, collider);
    found.push_back ({ "x.preset", "user:a\\b.preset#2" });
    found.push_back ({ "y.preset", "user:a\\b.preset#4" });
    found.push_back ({ "z.preset", "user:a\\b.preset" });

    auto keys = makeUserPresetKeys (found, { "user:a\\b.preset#5" });
    EXPECT_EQ (keys[4], "user:a\\b.preset#2");
    EXPECT_EQ (keys[5], "user:a\\b.preset#4");
    EXPECT_EQ (keys[6], "user:a\\b.preset");

    keys.resize (4);
    std::sort (keys.begin(), keys.end());
    EXPECT_EQ (keys, (std::vector<juce::String> { "user:a\\b.preset#3", "user:a\\b.preset#6",
                                                  "user:a\\b.preset#7", "user:a\\b.preset#8" }));
}

// Two files with one uuid (a copy made in a file manager) are two presets: every operation on the
// copy's row reaches the copy's file, and building the list rewrites neither file.
TEST_F (PresetList, ACopyWithTheSameUuidIsAPresetOfItsOwn)
{
    markMigrated();
    writeText (presetFile ("Pad.preset"), wrappedPreset ("u-pad", "Pad", "", 0.2));
    writeText (presetFile ("Backup/Pad old.preset"), wrappedPreset ("u-pad", "Pad old", "", 0.6));
    writeText (presetFile (".favourites"), "u-pad");
    const auto original = presetFile ("Pad.preset").loadFileAsString();
    const auto copy = presetFile ("Backup/Pad old.preset").loadFileAsString();
    makeManager();

    const juce::String copyKey = "user:Backup\\Pad old.preset";
    EXPECT_EQ (listedKeys(), juce::StringArray ("u-pad", copyKey));
    EXPECT_TRUE (record ("u-pad").favourite);
    EXPECT_FALSE (record (copyKey).favourite);
    EXPECT_EQ (presetFile ("Pad.preset").loadFileAsString(), original);
    EXPECT_EQ (presetFile ("Backup/Pad old.preset").loadFileAsString(), copy);

    ASSERT_TRUE (manager->loadPreset (copyKey));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.6f);
    EXPECT_EQ (current()["name"].toString(), "Pad old");

    manager->setFavourite (copyKey, true);
    manager->setFavourite (copyKey, false);
    EXPECT_TRUE (record ("u-pad").favourite);

    // Renamed, the copy keeps its key: its file now carries it as its uuid.
    ASSERT_TRUE (manager->renamePreset (copyKey, "Pad older"));
    EXPECT_EQ (current()["uuid"].toString(), copyKey);
    EXPECT_EQ (current()["name"].toString(), "Pad older");
    EXPECT_EQ (PresetFile::readPresetFile (presetFile ("Backup/Pad older.preset"), "PARAMS")->metadata.uuid, copyKey);

    ASSERT_TRUE (manager->deletePreset (copyKey));
    EXPECT_FALSE (presetFile ("Backup/Pad older.preset").exists());
    EXPECT_EQ (presetFile ("Pad.preset").loadFileAsString(), original);
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "u-pad");

    // The next instance finds the same keys.
    writeText (presetFile ("Backup/Pad old.preset"), copy);
    manager.reset();
    makeManager();
    EXPECT_EQ (listedKeys(), juce::StringArray ("u-pad", copyKey));
}

// Folders linked into the Presets folder are searched, each once however many links lead to it.
TEST_F (PresetList, LinksThatDoubleAtEveryLevelListEachPresetOnce)
{
    // A library kept elsewhere, linked in: every level holds one preset and two links to the next.
    constexpr int levels = 12;
    const auto level = [this] (int i) { return userData.getRoot().getChildFile ("Library/level" + juce::String (i)); };

    juce::StringArray expected { "Kit" };
    for (int i = 0; i < levels; ++i)
    {
        expected.add ("L" + juce::String (i));
        writeText (level (i).getChildFile (expected[i + 1] + ".preset"), wrappedPreset ("", expected[i + 1], ""));
    }
    for (int i = 0; i + 1 < levels; ++i)
        for (const auto* link : { "a", "b" })
            ASSERT_TRUE (level (i + 1).createSymbolicLink (level (i).getChildFile (link), true));

    writeText (presetFile ("Own/Kit.preset"), wrappedPreset ("", "Kit", ""));
    ASSERT_TRUE (level (0).createSymbolicLink (presetFile ("Library"), true));
    ASSERT_TRUE (presetFile ("Own").createSymbolicLink (presetFile ("Also Own"), true));

    makeManager();

    juce::StringArray names;
    for (const auto& r : manager->getPresetList())
        names.add (r.name);
    names.sort (true);
    expected.sort (true);
    EXPECT_EQ (names, expected);

    // A folder inside the Presets folder is listed at its own path, never through a link to it.
    EXPECT_GE (manager->indexOfKey ("user:Own\\Kit.preset"), 0);
}

TEST_F (PresetList, FoldersLinkingToThemselvesAndTheirParentsAreSearchedOnce)
{
    const auto link = [] (const juce::File& from, const juce::String& to)
    {
        ASSERT_TRUE (juce::File::createSymbolicLink (from, to, true));
    };

    // Inside the Presets folder, links written relative to the folder holding them...
    writeText (presetFile ("Top.preset"), wrappedPreset ("", "Top", ""));
    writeText (presetFile ("Loop/Inner.preset"), wrappedPreset ("", "Inner", ""));
    for (const auto* name : { "self", "again" })
        link (presetFile ("Loop").getChildFile (name), ".");
    link (presetFile ("Loop/up"), "..");

    // ...and a folder linked in from elsewhere whose links name it by its own full path, which is
    // never the path the search came by.
    const auto elsewhere = userData.getRoot().getChildFile ("Elsewhere");
    writeText (elsewhere.getChildFile ("Outer.preset"), wrappedPreset ("", "Outer", ""));
    for (const auto* name : { "self", "again" })
        link (elsewhere.getChildFile (name), elsewhere.getFullPathName());
    link (elsewhere.getChildFile ("up"), userData.getRoot().getFullPathName());
    link (presetFile ("Linked"), elsewhere.getFullPathName());

    makeManager();

    EXPECT_EQ (listedKeys(), juce::StringArray ({ "user:Top.preset", "user:Linked\\Outer.preset", "user:Loop\\Inner.preset" }));
}

TEST_F (PresetList, NamesEqualIgnoringCaseKeepTheProvidersOrder)
{
    makeManager ({ factoryPreset ("first", "bass", "C", processor.stateXmlWith ("gain", 0.1)),
                   factoryPreset ("second", "Bass", "C", processor.stateXmlWith ("gain", 0.2)),
                   factoryPreset ("third", "BASS", "C", processor.stateXmlWith ("gain", 0.3)) });

    EXPECT_EQ (listedKeys(), juce::StringArray ({ "first", "second", "third" }));
}

TEST_F (PresetList, JsonShowsListAndCurrentPreset)
{
    auto preset = factoryPreset ("f-1", "Init", "Essentials", processor.stateXmlWith ("gain", 0.1));
    preset.tags = { "warm", "dark" };
    preset.author = "KORVA";
    writeText (presetFile ("Mine.preset"), wrappedPreset ("u-1", "Mine", ""));
    makeManager ({ preset });

    auto json = manager->getPresetStateJson();
    EXPECT_EQ (json["current"]["uuid"].toString(), "");
    EXPECT_EQ ((int) json["current"]["index"], -1);
    EXPECT_FALSE ((bool) json["current"]["modified"]);

    const auto* presets = json["presets"].getArray();
    ASSERT_EQ (presets->size(), 2);
    const auto factory = (*presets)[0];
    EXPECT_EQ (juce::JSON::toString (factory, true),
               R"({"uuid": "f-1", "name": "Init", "category": "Essentials", "tags": ["warm", "dark"], )"
               R"("author": "KORVA", "description": "", "source": "factory", "favorite": false, "readonly": true})");
    EXPECT_EQ ((*presets)[1]["source"].toString(), "user");
    EXPECT_FALSE ((bool) (*presets)[1]["readonly"]);

    manager->setCurrentPreset ("u-1");
    EXPECT_EQ (current()["name"].toString(), "Mine");
    EXPECT_EQ ((int) current()["index"], 1);

    // A key that is not in the list stays current, without name and index.
    manager->setCurrentPreset ("gone");
    EXPECT_EQ (current()["uuid"].toString(), "gone");
    EXPECT_EQ (current()["name"].toString(), "");
    EXPECT_EQ ((int) current()["index"], -1);
}

TEST_F (PresetList, RebuildKeepsTheCurrentPresetWhenItsRecordDisappears)
{
    writeText (presetFile ("Mine.preset"), wrappedPreset ("u-1", "Mine", "Cat"));
    makeManager();
    manager->setCurrentPreset ("u-1");

    presetFile ("Mine.preset").deleteFile();
    manager->rebuildPresetList();

    EXPECT_EQ (current()["uuid"].toString(), "u-1");
    EXPECT_EQ (current()["name"].toString(), "Mine");
    EXPECT_EQ (current()["category"].toString(), "Cat");
    EXPECT_EQ ((int) current()["index"], -1);
}

TEST_F (PresetList, Utf16FilesWithCharactersBeyondTheBasicPlaneAreListedAndWrittenBackAsUtf8)
{
    const auto name = juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5 Pad");
    const auto category = juce::String::fromUTF8 ("\xF0\x9F\x8E\xB9 Keys");
    for (const auto bigEndian : { false, true })
    {
        const auto bytes = utf16Bytes (wrappedPreset (bigEndian ? "u-be" : "u-le", name, category), bigEndian);
        const auto file = presetFile (bigEndian ? "be.preset" : "le.preset");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }
    makeManager();

    for (const auto* key : { "u-le", "u-be" })
    {
        SCOPED_TRACE (key);
        ASSERT_GE (manager->indexOfKey (key), 0);
        EXPECT_EQ (record (key).name, name);
        EXPECT_EQ (record (key).category, category);
    }

    // Written again by the plug-in: UTF-8, a character beyond ASCII as one reference to it (not
    // as the two halves of its UTF-16 form).
    ASSERT_TRUE (manager->renamePreset ("u-be", name + " 2"));
    juce::MemoryBlock written;
    ASSERT_TRUE (presetFile (name + " 2.preset").loadFileAsData (written));
    EXPECT_TRUE (isValidUtf8 (written.getData(), written.getSize()));
    EXPECT_TRUE (written.toString().contains ("category=\"&#" + juce::String (0x1F3B9) + "; Keys\"")) << written.toString();
    manager->rebuildPresetList();
    EXPECT_EQ (record ("u-be").name, name + " 2");
    EXPECT_EQ (record ("u-be").category, category);
}

TEST_F (PresetList, EmptyFolderAndNoFactoryPresetsGiveAnEmptyList)
{
    makeManager();
    // Construction alone (a host scanning the plug-in) creates nothing in the user's folder.
    EXPECT_FALSE (userData.getRoot().getChildFile ("KORVA").exists());

    const auto json = manager->getPresetStateJson();
    EXPECT_EQ (json["presets"].getArray()->size(), 0);
    EXPECT_EQ ((int) json["current"]["index"], -1);
    EXPECT_TRUE (userData.presetsFolder().isDirectory());
    EXPECT_TRUE (presetFile (".migrated").existsAsFile());
}

//==============================================================================
TEST_F (PresetList, LegacyFilesAreRewrittenOnceWithMetadataAndKeepTheirState)
{
    writeText (presetFile ("Old.preset"), barePreset (0.25));
    writeText (presetFile ("Drums/Old Kick.preset"), barePreset (0.75));
    const auto wrappedWithoutUuid = wrappedPreset ("", "New", "");
    writeText (presetFile ("New.preset"), wrappedWithoutUuid);
    writeText (presetFile ("junk.preset"), "junk");

    makeManager();
    EXPECT_TRUE (PresetFile::readPresetFile (presetFile ("Old.preset"), "PARAMS")->isLegacy);
    manager->getPresetList();   // the first look at the list upgrades them

    const auto old = PresetFile::readPresetFile (presetFile ("Old.preset"), "PARAMS");
    ASSERT_TRUE (old.has_value());
    EXPECT_FALSE (old->isLegacy);
    EXPECT_EQ (old->metadata.name, "Old");
    EXPECT_EQ (old->metadata.category, "");
    EXPECT_EQ (old->metadata.uuid.length(), 36);
    EXPECT_EQ (old->metadata.plugin, "Ktvl");
    EXPECT_EQ (old->metadata.pluginName, "Tarnovela");
    EXPECT_EQ (old->metadata.pluginVersion, "1.1.0");
    EXPECT_EQ ((double) old->state.getChild (0)["value"], 0.25);

    const auto kick = PresetFile::readPresetFile (presetFile ("Drums/Old Kick.preset"), "PARAMS");
    EXPECT_EQ (kick->metadata.category, "Drums");
    EXPECT_TRUE (record (kick->metadata.uuid).name == "Old Kick");

    // Wrapped files without uuid and unreadable files are left as they were.
    EXPECT_EQ (presetFile ("New.preset").loadFileAsString(), wrappedWithoutUuid);
    EXPECT_EQ (presetFile ("junk.preset").loadFileAsString(), "junk");
    EXPECT_TRUE (presetFile (".migrated").existsAsFile());

    // Once migrated, a bare file added later keeps its path key.
    manager.reset();
    writeText (presetFile ("Later.preset"), barePreset (0.5));
    makeManager();
    EXPECT_TRUE (PresetFile::readPresetFile (presetFile ("Later.preset"), "PARAMS")->isLegacy);
    EXPECT_GE (manager->indexOfKey ("user:Later.preset"), 0);
    EXPECT_GE (manager->indexOfKey (old->metadata.uuid), 0);
}

TEST_F (PresetList, LegacyFavouriteLinesTurnIntoKeys)
{
    markMigrated();
    writeText (presetFile ("Deep.preset"), wrappedPreset ("u-deep", "Deep", "Bass"));
    writeText (presetFile (".favourites"), "Bass\tDeep\r\nEssentials\tInit\r\nkept-key");

    makeManager ({ factoryPreset ("f-init", "Init", "Essentials", processor.stateXmlWith ("gain", 0.1)) });

    EXPECT_TRUE (record ("u-deep").favourite);
    EXPECT_TRUE (record ("f-init").favourite);
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "f-init\r\nkept-key\r\nu-deep");
}

TEST_F (PresetList, UnmatchedLegacyFavouriteLinesStayForALaterInstance)
{
    markMigrated();
    const auto text = juce::String ("Bass\tNot There\r\nsome-key");
    writeText (presetFile (".favourites"), text);

    makeManager();
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), text);

    manager.reset();
    writeText (presetFile ("Not There.preset"), wrappedPreset ("u-nt", "Not There", "Bass"));
    makeManager();
    EXPECT_TRUE (record ("u-nt").favourite);
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "some-key\r\nu-nt");
}
