/*
 * Tests saving, renaming, deleting and starring presets through the preset manager, using real
 * files in the fixture's user-data folder. Each test starts with one read-only factory preset,
 * "f-1"; helpers parse a file back as a preset or list every file under the user-data root, and
 * folder snapshots compared with changedFiles show exactly which files an operation wrote. Much
 * turns on savePreset's optional last argument, the key of the preset a name clash may replace:
 * without it, a name whose file belongs to another preset fails with nameTakenError. Failures are
 * forced with a directory in a file's place, a read-only folder and the Linux immutable flag, each
 * skipped where the process cannot set the condition up.
 */
#include "PresetTestSupport.h"

#include "tests/support/FolderSnapshot.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

using namespace korva;
using namespace korva::test;
using testfolders::changedFiles;
using testfolders::snapshot;

namespace
{
class PresetOperations : public PresetManagerTest
{
protected:
    // The single factory preset means a list starts with one entry: adding a sub-folder preset and
    // saving another gives the 3 checked later.
    void SetUp() override { makeManager ({ factoryPreset ("f-1", "Init", "", processor.stateXmlWith ("gain", 0.1)) }); }

    // Parses with PARAMS as the expected state type; an unreadable file gives an empty optional,
    // so tests check has_value where a read may fail.
    std::optional<LoadedPreset> readBack (const juce::String& relativePath) const
    {
        return PresetFile::readPresetFile (presetFile (relativePath), "PARAMS");
    }

    juce::Array<juce::File> everyFileBelowRoot() const
    {
        // A recursive search over the whole root lets the bad-name test prove that no file landed
        // outside the Presets folder.
        return userData.getRoot().findChildFiles (juce::File::findFiles, true, "*");
    }
};
} // namespace

TEST_F (PresetOperations, SavedPresetReadsBackWithStateAndMetadataAndBecomesCurrent)
{
    // Edits plus one check make the state modified with exactly one notification; changeCount is
    // then reset so the save's own effects are measured alone.
    processor.setValue ("gain", 0.8f);
    processor.setValue ("mode", 2.0f);
    manager->checkForEdits();
    deliverPostedMessages();
    ASSERT_EQ (changeCount, 1);
    ASSERT_TRUE (manager->isModified());
    changeCount = 0;

    // Padding around the name, category and description shows that saving trims each of them.
    const auto result = manager->savePreset ("  My Lead  ", " Leads ", { "warm", "dark" }, " bright ");
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto saved = readBack ("My Lead.preset");
    ASSERT_TRUE (saved.has_value());
    EXPECT_TRUE (saved->state.isEquivalentTo (processor.parameters.copyState()));
    EXPECT_EQ (saved->metadata.name, "My Lead");
    EXPECT_EQ (saved->metadata.category, "Leads");
    EXPECT_EQ (saved->metadata.tags, juce::StringArray ({ "warm", "dark" }));
    EXPECT_EQ (saved->metadata.description, "bright");
    EXPECT_EQ (saved->metadata.author, "");
    EXPECT_EQ (saved->metadata.plugin, "Ktvl");

    EXPECT_EQ (current()["uuid"].toString(), saved->metadata.uuid);
    EXPECT_EQ (current()["name"].toString(), "My Lead");
    EXPECT_FALSE (manager->isModified());
    manager->checkForEdits();             // the saved values are the preset's own now
    deliverPostedMessages();
    // Across the save and the following check there is exactly one notification, and the saved
    // preset is no longer modified.
    EXPECT_EQ (changeCount, 1);
}

TEST_F (PresetOperations, OverwritingKeepsTheUuidAndRenewsCreated)
{
    ASSERT_TRUE (manager->savePreset ("Twice", "", {}, "").wasOk());
    const auto first = readBack ("Twice.preset")->metadata;

    // The 5 ms pause gives the second write a different created timestamp to compare.
    juce::Thread::sleep (5);
    ASSERT_TRUE (manager->savePreset ("Twice", "Other", {}, "").wasOk());
    const auto second = readBack ("Twice.preset")->metadata;

    EXPECT_EQ (second.uuid, first.uuid);
    EXPECT_NE (second.created, first.created);
    EXPECT_EQ (second.category, "Other");

    // A bare file of the same name, once the user agreed to replace it, keeps the key its path gave it.
    writeText (presetFile ("Bare.preset"), barePreset (0.3));
    // A bare file of the same name holds no uuid: saving without naming it is refused, and naming
    // its path key replaces it and writes that key as its uuid.
    EXPECT_EQ (manager->savePreset ("Bare", "", {}, "").getErrorMessage(), PresetManager::nameTakenError);
    ASSERT_TRUE (manager->savePreset ("Bare", "", {}, "", "user:Bare.preset").wasOk());
    EXPECT_EQ (readBack ("Bare.preset")->metadata.uuid, "user:Bare.preset");
}

TEST_F (PresetOperations, SavingNeverOverwritesAPresetInASubFolder)
{
    // A preset of the same name in a sub-folder does not block a save at the root: a new root file
    // appears, and the list holds f-1 and both Kicks.
    writeText (presetFile ("Drums/Kick.preset"), wrappedPreset ("u-sub", "Kick", ""));
    manager->rebuildPresetList();

    ASSERT_TRUE (manager->savePreset ("Kick", "", {}, "").wasOk());
    EXPECT_EQ (readBack ("Drums/Kick.preset")->metadata.uuid, "u-sub");
    EXPECT_TRUE (presetFile ("Kick.preset").existsAsFile());
    EXPECT_EQ (manager->getPresetList().size(), 3u);
}

// SAVE on a loaded preset writes the file it came from, even where the Presets folder holds
// another file under its name (a preset in a sub-folder, a copy renamed in a file manager).
TEST_F (PresetOperations, SavingOverAPresetWritesItsOwnFileAndKeepsItCurrent)
{
    // Without a uuid, Keyless is listed by its path key, the third case below.
    writeText (presetFile (".migrated"), "2026-01-01T00:00:00.000Z");   // the bare file stays bare
    writeText (presetFile ("Warm.preset"), wrappedPreset ("w-root", "Warm", "", 0.1));
    writeText (presetFile ("Bass/Warm.preset"), wrappedPreset ("w-bass", "Warm", "", 0.2));
    writeText (presetFile ("Lead.preset"), wrappedPreset ("l-orig", "Lead", "", 0.3));
    writeText (presetFile ("Lead copy.preset"), wrappedPreset ("l-copy", "Lead", "", 0.4));
    writeText (presetFile ("Keyless.preset"), barePreset (0.5));
    manager->rebuildPresetList();

    // Each key is paired with the one file that saving over it may change.
    const std::pair<const char*, const char*> cases[] {
        { "w-bass", "Bass/Warm.preset" }, { "l-copy", "Lead copy.preset" }, { "user:Keyless.preset", "Keyless.preset" },
    };
    for (const auto& [key, path] : cases)
    {
        SCOPED_TRACE (key);
        ASSERT_TRUE (manager->loadPreset (key));
        processor.setValue ("gain", 0.75f);
        const auto name = current()["name"].toString(), category = current()["category"].toString();
        const auto before = snapshot (userData.presetsFolder());

        // Passing the loaded key as the replace target sends the save to that preset's own file
        // and not to the root file the name maps to.
        ASSERT_TRUE (manager->savePreset (name, category, { "warm" }, "", key).wasOk());
        EXPECT_EQ (changedFiles (before, snapshot (userData.presetsFolder())), juce::StringArray (path));
        const auto saved = readBack (path);
        EXPECT_EQ (saved->metadata.uuid, juce::String (key));
        EXPECT_EQ (saved->metadata.name, name);
        EXPECT_EQ (saved->metadata.tags, juce::StringArray ("warm"));
        EXPECT_FLOAT_EQ ((float) saved->state.getChild (0)["value"], 0.75f);

        EXPECT_EQ (current()["uuid"].toString(), juce::String (key));
        EXPECT_EQ (current()["name"].toString(), name);
        // The current index points at the record whose file is the one written.
        EXPECT_EQ (manager->getPresetList()[(size_t) (int) current()["index"]].filePath,
                   presetFile (path).getFullPathName());
        EXPECT_FALSE ((bool) current()["modified"]);
    }
}

// SAVE AS onto a name whose file belongs to another preset writes nothing until it is told which
// preset it may replace; the replaced preset keeps its key.
TEST_F (PresetOperations, ANameHeldByAnotherPresetIsOnlyReplacedWhenThatPresetIsNamed)
{
    writeText (presetFile ("Warm.preset"), wrappedPreset ("w-root", "Warm", "", 0.1));
    writeText (presetFile ("Bass/Warm.preset"), wrappedPreset ("w-bass", "Warm", "", 0.2));
    writeText (presetFile ("Broken.preset"), "not a preset");
    manager->rebuildPresetList();
    // The favourite on w-root lets the later replace show that a replaced preset keeps its star.
    manager->setFavourite ("w-root", true);
    // w-bass is current, so the refusals below cannot come from saving over the current preset.
    ASSERT_TRUE (manager->loadPreset ("w-bass"));
    deliverPostedMessages();
    changeCount = 0;
    const auto before = snapshot (userData.presetsFolder());

    // Each row holds a name, the key offered as replace target and the key expected to hold the
    // name. " Warm " is trimmed to Warm, a wrong key does not unlock it, and the broken file holds
    // its name by path key.
    struct Refused { const char* name; const char* overKey; const char* holder; };
    const Refused refused[] {
        { "Warm", "", "w-root" }, { " Warm ", "w-bass-typo", "w-root" }, { "Broken", "", "user:Broken.preset" },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (manager->savePreset (r.name, "", {}, "", r.overKey).getErrorMessage(), PresetManager::nameTakenError);
        EXPECT_EQ (manager->keyHoldingName (r.name), juce::String (r.holder));
    }
    // A name whose file does not exist is held by no key, so keyHoldingName returns an empty
    // string.
    EXPECT_EQ (manager->keyHoldingName ("Free"), "");
    EXPECT_EQ (changedFiles (before, snapshot (userData.presetsFolder())), juce::StringArray());
    EXPECT_EQ (current()["uuid"].toString(), "w-bass");
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 0);

    // Naming the holder writes only Warm.preset, makes w-root current and keeps its favourite.
    ASSERT_TRUE (manager->savePreset ("Warm", "Pads", {}, "", "w-root").wasOk());
    EXPECT_EQ (changedFiles (before, snapshot (userData.presetsFolder())), juce::StringArray ("Warm.preset"));
    EXPECT_EQ (readBack ("Warm.preset")->metadata.category, "Pads");
    EXPECT_EQ (current()["uuid"].toString(), "w-root");
    EXPECT_TRUE (manager->getPresetList()[(size_t) manager->indexOfKey ("w-root")].favourite);

    // Its own name, for the current preset, needs no question.
    ASSERT_TRUE (manager->savePreset ("Warm", "Pads", {}, "").wasOk());

    // A file that holds no preset has no key to keep.
    ASSERT_TRUE (manager->savePreset ("Broken", "", {}, "", "user:Broken.preset").wasOk());
    // The broken file carried no uuid to keep, so the save gave it a fresh 36-character one.
    EXPECT_EQ (readBack ("Broken.preset")->metadata.uuid.length(), 36);
}

// A preset without a uuid, once renamed, carries its old path key. A damaged file put back under
// the old name is another preset: saving under that name asks first, whichever preset is current,
// and the replace the user agrees to writes that file alone.
TEST_F (PresetOperations, ReplacingADamagedFileUnderARenamedPresetsOldNameLeavesTheRenamedOne)
{
    // Run twice so the refusal is shown both with the renamed preset current and with nothing
    // current.
    for (const bool keptIsCurrent : { false, true })
    {
        SCOPED_TRACE (keptIsCurrent ? "renamed preset current" : "no preset current");
        // Wiping the folder and clearing the current preset gives each pass the same fresh start.
        userData.presetsFolder().deleteRecursively();
        manager->setCurrentPreset ({});
        writeText (presetFile ("Old.preset"), wrappedPreset ("", "Old", "", 0.2));
        manager->rebuildPresetList();
        // Renaming the uuid-less Old writes its path key, user:Old.preset, into the new file.
        ASSERT_TRUE (manager->renamePreset ("user:Old.preset", "Kept"));
        if (keptIsCurrent)
            ASSERT_TRUE (manager->loadPreset ("user:Old.preset"));
        deliverPostedMessages();
        // A damaged file now sits at the old path, whose key the renamed preset already carries.
        writeText (presetFile ("Old.preset"), "not a preset");
        processor.setValue ("gain", 0.75f);
        const auto before = snapshot (userData.presetsFolder());

        EXPECT_EQ (manager->savePreset ("Old", "", {}, "").getErrorMessage(), PresetManager::nameTakenError);
        EXPECT_EQ (changedFiles (before, snapshot (userData.presetsFolder())), juce::StringArray());

        // keyHoldingName gives the damaged file a key that is not in the list (index -1), and
        // savePreset accepts it as the replace target.
        const auto taken = manager->keyHoldingName ("Old");
        EXPECT_EQ (manager->indexOfKey (taken), -1);
        ASSERT_TRUE (manager->savePreset ("Old", "", {}, "", taken).wasOk());
        EXPECT_EQ (changedFiles (before, snapshot (userData.presetsFolder())), juce::StringArray ("Old.preset"));
        const auto replaced = readBack ("Old.preset");
        ASSERT_TRUE (replaced.has_value());
        EXPECT_FLOAT_EQ ((float) replaced->state.getChild (0)["value"], 0.75f);
        EXPECT_EQ (current()["name"].toString(), "Old");
    }
}

TEST_F (PresetOperations, BadNamesFailOrStayInsideThePresetsFolder)
{
    // Each case gives a name, whether saving succeeds, and the file name left once illegal
    // characters are removed: "../../escaped" loses its slashes to "....escaped", "a\\b/c" becomes
    // "abc", and names left empty or blank fail.
    struct Case { const char* name; bool ok; const char* legalName; };
    const Case cases[] {
        { "\"#@,;:<>*^|?\\/", false, "" },
        { "  ", false, "" },
        { "", false, "" },
        { "../../escaped", true, "....escaped" },
        { "..", true, ".." },
        { "~", true, "~" },
        { "~/home-escape", true, "~home-escape" },
        { "/etc/absolute", true, "etcabsolute" },
        { "a\\b/c", true, "abc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        changeCount = 0;
        const auto result = manager->savePreset (c.name, "", {}, "");
        EXPECT_EQ (result.wasOk(), c.ok);

        if (! c.ok)
        {
            // A refused name returns the invalid-name message and posts no notification.
            EXPECT_EQ (result.getErrorMessage(), "Ungueltiger Name");
            deliverPostedMessages();
            EXPECT_EQ (changeCount, 0);
            continue;
        }
        // Joined by hand: getChildFile would itself take "~..." for a path in the home folder.
        const juce::File expected (userData.presetsFolder().getFullPathName() + "/" + c.legalName + ".preset");
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_EQ (current()["name"].toString(), juce::String (c.legalName));
    }

    // No case, however its name was built, leaves a file outside the Presets folder.
    for (const auto& file : everyFileBelowRoot())
        EXPECT_TRUE (file.isAChildOf (userData.presetsFolder())) << file.getFullPathName();
}

TEST_F (PresetOperations, FailedWriteIsReportedAndChangesNothing)
{
    // A non-empty directory at the target path makes the write fail.
    presetFile ("Blocked.preset").getChildFile ("occupant").createDirectory();
    const auto before = manager->getPresetStateJson();

    const auto result = manager->savePreset ("Blocked", "", {}, "");
    EXPECT_EQ (result.getErrorMessage(), "Schreiben fehlgeschlagen");
    EXPECT_TRUE (presetFile ("Blocked.preset/occupant").isDirectory());
    // The JSON state, list and current preset included, is unchanged after the failure.
    EXPECT_EQ (juce::JSON::toString (manager->getPresetStateJson()), juce::JSON::toString (before));
}

TEST_F (PresetOperations, ReadOnlyFolderKeepsTheOldFileAndReportsFailure)
{
    // Root bypasses folder permissions, so the failure could not be produced this way.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, where a read-only folder does not stop writes; "
                        "FailedWriteIsReportedAndChangesNothing covers the failure path";

    ASSERT_TRUE (manager->savePreset ("Keep", "Old", {}, "").wasOk());
    const auto original = presetFile ("Keep.preset").loadFileAsString();

    // Writability is restored right after the attempt, before anything is checked.
    userData.presetsFolder().setReadOnly (true);
    const auto result = manager->savePreset ("Keep", "New", {}, "");
    userData.presetsFolder().setReadOnly (false);

    EXPECT_EQ (result.getErrorMessage(), "Schreiben fehlgeschlagen");
    EXPECT_EQ (presetFile ("Keep.preset").loadFileAsString(), original);
}

//==============================================================================
TEST_F (PresetOperations, RenameKeepsKeyFavouriteAndCurrentPreset)
{
    ASSERT_TRUE (manager->savePreset ("Before", "Cat", {}, "").wasOk());
    const auto key = current()["uuid"].toString();
    manager->setFavourite (key, true);
    changeCount = 0;

    // The renamed file keeps the key as uuid and the category, the old file is gone, and the
    // current name follows.
    ASSERT_TRUE (manager->renamePreset (key, "After"));
    EXPECT_FALSE (presetFile ("Before.preset").exists());
    EXPECT_EQ (readBack ("After.preset")->metadata.uuid, key);
    EXPECT_EQ (readBack ("After.preset")->metadata.category, "Cat");
    EXPECT_EQ (current()["name"].toString(), "After");
    EXPECT_TRUE (manager->getPresetList()[(size_t) manager->indexOfKey (key)].favourite);

    // Favourites survive into the next instance too.
    manager.reset();
    makeManager();
    EXPECT_TRUE (manager->getPresetList()[(size_t) manager->indexOfKey (key)].favourite);
}

TEST_F (PresetOperations, RenameOfAPathKeyedFileWritesTheOldKeyAsUuidAndStaysInItsFolder)
{
    // With no uuid the preset is keyed by its path, with a backslash separator; the renamed file
    // stays in Drums and takes that key as its uuid.
    writeText (presetFile ("Drums/Old.preset"), wrappedPreset ("", "Old", ""));
    manager->rebuildPresetList();

    ASSERT_TRUE (manager->renamePreset ("user:Drums\\Old.preset", "New"));
    const auto renamed = readBack ("Drums/New.preset");
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (renamed->metadata.uuid, "user:Drums\\Old.preset");
    EXPECT_EQ (renamed->metadata.plugin, "Ktvl");
    EXPECT_GE (manager->indexOfKey ("user:Drums\\Old.preset"), 0);
}

// Renaming writes the file anew: a repeated attribute must come out as the value the preset loads with.
TEST_F (PresetOperations, RenameKeepsTheFirstOfARepeatedAttribute)
{
    // The repeated value attribute loads as 0.6, the first occurrence; the rewritten file must
    // hold that value once.
    writeText (presetFile ("Twice.preset"),
               R"(<KorvaPreset uuid="t-1" name="Twice"><PARAMS><PARAM id="gain" value="0.6" value="0.0"/></PARAMS></KorvaPreset>)");
    ASSERT_TRUE (manager->loadPreset ("t-1"));
    deliverPostedMessages();
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.6f);

    ASSERT_TRUE (manager->renamePreset ("t-1", "Once"));
    const auto renamed = readBack ("Once.preset");
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (renamed->state.getChild (0)["value"].toString(), "0.6");
    const auto text = presetFile ("Once.preset").loadFileAsString();
    EXPECT_EQ (text.indexOf ("value="), text.lastIndexOf ("value="));
}

TEST_F (PresetOperations, RenameRefusals)
{
    ASSERT_TRUE (manager->savePreset ("One", "", {}, "").wasOk());
    const auto one = current()["uuid"].toString();
    ASSERT_TRUE (manager->savePreset ("Two", "", {}, "").wasOk());
    deliverPostedMessages();
    changeCount = 0;

    const std::pair<juce::String, juce::String> refused[] {
        { one, "One" },          // its own name
        { one, "Two" },          // taken
        { one, "///" },          // nothing left after cleaning
        { "f-1", "Factory" },    // read-only
        { "nope", "Other" },     // not in the list
    };
    for (const auto& [key, name] : refused)
        EXPECT_FALSE (manager->renamePreset (key, name)) << key << " -> " << name;

    // None of the refused renames posted a notification, and One's file is still there.
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 0);
    EXPECT_TRUE (presetFile ("One.preset").existsAsFile());
}

namespace
{
// Marks a file immutable (no delete, even by root) for the object's lifetime; false when the
// file system or the process's rights do not allow it.
class ImmutableFile
{
public:
    // The constructor tries to set the flag and records whether it worked; the destructor clears
    // the flag only when it was set.
    explicit ImmutableFile (const juce::File& f) : file (f) { applied = setFlag (true); }
    ~ImmutableFile() { if (applied) setFlag (false); }
    bool isApplied() const { return applied; }

private:
    bool setFlag (bool on)
    {
        // The flag ioctls need an open descriptor; a file that cannot be opened counts as not
        // applied.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // Reading the current flags first means only the immutable bit changes; a failed read
        // skips the set.
        auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }

    juce::File file;
    bool applied = false;
};
} // namespace

TEST_F (PresetOperations, RenameWhoseOldFileCannotBeRemovedFailsAndLeavesOneFile)
{
    ASSERT_TRUE (manager->savePreset ("Stuck", "", {}, "").wasOk());
    const auto key = current()["uuid"].toString();

    // An immutable file cannot be removed, so the rename must fail without leaving a second file.
    const ImmutableFile stuck (presetFile ("Stuck.preset"));
    if (! stuck.isApplied())
        GTEST_SKIP() << "this file system or user cannot make a file undeletable";

    EXPECT_FALSE (manager->renamePreset (key, "Moved"));
    EXPECT_TRUE (presetFile ("Stuck.preset").existsAsFile());
    EXPECT_FALSE (presetFile ("Moved.preset").exists());
    // The current name stays Stuck, so a failed rename leaves the manager's state as it was.
    EXPECT_EQ (current()["name"].toString(), "Stuck");
}

TEST_F (PresetOperations, RenameOntoAnOccupiedPathLeavesTheOldFile)
{
    ASSERT_TRUE (manager->savePreset ("Source", "", {}, "").wasOk());
    const auto key = current()["uuid"].toString();

    // A directory with a child at the target path makes the rename fail, and the source file is
    // kept.
    presetFile ("Blocked.preset").getChildFile ("x").createDirectory();
    EXPECT_FALSE (manager->renamePreset (key, "Blocked"));
    EXPECT_TRUE (presetFile ("Source.preset").existsAsFile());
}

TEST_F (PresetOperations, DeleteRemovesFileFavouriteAndCurrentPreset)
{
    ASSERT_TRUE (manager->savePreset ("Gone", "", {}, "").wasOk());
    const auto key = current()["uuid"].toString();
    manager->setFavourite (key, true);

    // Deleting removes the file, the record, the favourite line and the current preset.
    ASSERT_TRUE (manager->deletePreset (key));
    EXPECT_FALSE (presetFile ("Gone.preset").exists());
    EXPECT_EQ (manager->indexOfKey (key), -1);
    EXPECT_FALSE (presetFile (".favourites").loadFileAsString().contains (key));
    EXPECT_EQ (current()["uuid"].toString(), "");
    EXPECT_EQ ((int) current()["index"], -1);

    // Factory keys and unlisted keys are refused, and the factory preset stays listed.
    EXPECT_FALSE (manager->deletePreset ("f-1"));
    EXPECT_FALSE (manager->deletePreset ("not-listed"));
    EXPECT_GE (manager->indexOfKey ("f-1"), 0);
}

TEST_F (PresetOperations, DeletingAPresetWhoseFileVanishedStillSucceeds)
{
    ASSERT_TRUE (manager->savePreset ("Vanished", "", {}, "").wasOk());
    const auto key = current()["uuid"].toString();
    manager->setFavourite (key, true);
    // The file is removed behind the manager's back; deleting still succeeds and drops the record
    // and favourite.
    presetFile ("Vanished.preset").deleteFile();

    EXPECT_TRUE (manager->deletePreset (key));
    EXPECT_EQ (manager->indexOfKey (key), -1);
    EXPECT_FALSE (presetFile (".favourites").loadFileAsString().contains (key));
}

TEST_F (PresetOperations, FavouritesAcceptUnknownKeysButNotTheEmptyOne)
{
    deliverPostedMessages();
    changeCount = 0;

    // An empty key is ignored: no notification, and no favourites file is created.
    manager->setFavourite ({}, true);
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 0);
    EXPECT_FALSE (presetFile (".favourites").exists());

    manager->setFavourite ("elsewhere", true);
    manager->setFavourite ("f-1", true);
    // As these cases show, the file holds one key per line, joined by CRLF in sorted order, and
    // keys not in the list are kept.
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "elsewhere\r\nf-1");
    EXPECT_TRUE (manager->getPresetList()[(size_t) manager->indexOfKey ("f-1")].favourite);

    manager->setFavourite ("f-1", false);
    EXPECT_FALSE (manager->getPresetList()[(size_t) manager->indexOfKey ("f-1")].favourite);
    deliverPostedMessages();
    // Three notifications: two additions and one removal; the ignored empty key added none.
    EXPECT_EQ (changeCount, 3);
}

TEST_F (PresetOperations, FavouritesOfTwoInstancesAddUpInTheFile)
{
    // A second manager over the same user-data folder, sharing the favourites file.
    SmallProcessor otherProcessor;
    PresetManager other (otherProcessor.parameters, "KORVA", "Tarnovela", "Ktvl", "1.1.0", {});

    manager->setFavourite ("x", true);
    other.setFavourite ("y", true);
    // Each write merges with what the file holds, so keys from both instances are kept.
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "x\r\ny");

    manager->setFavourite ("z", true);
    // The other instance's removal of x takes out the key the first instance wrote.
    other.setFavourite ("x", false);
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "y\r\nz");

    ASSERT_TRUE (manager->savePreset ("Shared", "", {}, "").wasOk());
    const auto shared = current()["uuid"].toString();
    other.setFavourite (shared, true);
    // Deleting the preset removes its key from the file even though the other instance starred it.
    ASSERT_TRUE (manager->deletePreset (shared));
    EXPECT_EQ (presetFile (".favourites").loadFileAsString(), "y\r\nz");
}

TEST_F (PresetOperations, DamagedFavouritesLinesAreDroppedAndTheRestKept)
{
    // Starring rewrites the file: the damaged lines must neither reach the writer nor cost the others.
    const std::pair<std::string, const char*> cases[] {
        { bytesFromHex ("7b 0a 67f1 0a 450c"), "E\x0c\r\nk\r\n{" },
        { bytesFromHex ("74ef0033 0a ef7530"), "k" },
    };
    // Each case stores raw bytes as the favourites file; starring "k" rewrites it, and the
    // expected text is what remains.
    for (const auto& [bytes, written] : cases)
    {
        // The manager is dropped before the file is replaced, so the next one reads the new bytes.
        manager.reset();
        userData.presetsFolder().createDirectory();
        ASSERT_TRUE (presetFile (".favourites").replaceWithData (bytes.data(), bytes.size()));
        makeManager();

        manager->setFavourite ("k", true);
        juce::MemoryBlock contents;
        presetFile (".favourites").loadFileAsData (contents);
        EXPECT_EQ (contents.toString(), written);
    }
}
