// The page bridge's functions, called as the framework calls them.
#include "EditorFixture.h"

#include "editor/NativeFunctions.h"
#include "editor/UiSettingsFile.h"
#include "presets/PatchRandomizer.h"
#include "presets/PresetManager.h"
#include "tests/support/FolderSnapshot.h"

#include <limits>

namespace
{
// Wraps each argument in a juce::var and adds them in the order given, so args() is the empty list
// a page call without arguments brings, and args (900) a list one short for a function that takes
// two.
template <typename... Values>
juce::Array<juce::var> args (Values... values)
{
    juce::Array<juce::var> list;
    (list.add (juce::var (values)), ...);
    return list;
}

// One page call's outcome as the function delivered it through its completion callback.
struct Answer
{
    // Counts completion calls; expectResult requires exactly one by the time call returns, so a
    // function that answers twice or only later fails.
    int calls = 0;
    // The last value passed to the completion; it stays void if the function never answered.
    juce::var value;
};

// Drives the bridge functions directly, with the argument lists and completion the framework would
// pass, against the fixture's editor.
class NativeFunctions : public EditorFixture
{
protected:
    // Builds the function table on first use from the open editor, opening one if needed. It then
    // runs one function by name and returns what it answered.
    Answer call (const juce::String& name, juce::Array<juce::var> args = {})
    {
        // The table belongs to the editor that was open when it was built; clearing it makes the
        // next call build it again.
        if (functions.empty())
            for (auto& [id, fn] : korva::makeNativeFunctions (openedEditor != nullptr ? *openedEditor : openEditor()))
                functions[id.toString()] = fn;

        Answer answer;
        const auto found = functions.find (name);
        // An unknown name records a test failure and returns an Answer with zero calls, so any
        // following expectResult fails as well.
        if (found == functions.end())
        {
            ADD_FAILURE() << "no function " << name;
            return answer;
        }

        // Each answer bumps the count and replaces the value, so a second answer shows up as calls
        // == 2 rather than being lost.
        found->second (args, [&answer] (juce::var v) { ++answer.calls; answer.value = std::move (v); });
        return answer;
    }

    std::map<juce::String, juce::WebBrowserComponent::NativeFunction> functions;
};

// The answer shapes the page relies on: void, false, true, any object, the fixed version text, and
// the failed-save object.
enum class Result { null, isFalse, isTrue, object, failedSave, version };

// Each check prints the answer as JSON on failure so the wrong shape is visible.
void expectResult (const Answer& a, Result expected)
{
    EXPECT_EQ (a.calls, 1);
    switch (expected)
    {
        case Result::null:    EXPECT_TRUE (a.value.isVoid()) << juce::JSON::toString (a.value); break;
        case Result::isFalse: EXPECT_TRUE (a.value.isBool() && ! (bool) a.value) << juce::JSON::toString (a.value); break;
        case Result::isTrue:  EXPECT_TRUE (a.value.isBool() && (bool) a.value) << juce::JSON::toString (a.value); break;
        case Result::object:  EXPECT_TRUE (a.value.isObject()); break;
        case Result::version: EXPECT_EQ (a.value.toString(), "1.1.0"); break;
        case Result::failedSave:
            // Compares the whole JSON text, so a failed save that also carried an error or taken
            // field would not match this case.
            EXPECT_EQ (juce::JSON::toString (a.value, true), R"({"ok": false})");
            break;
    }
}

// The full list is compared in order, so an added, dropped, renamed or moved function fails this
// test.
TEST_F (NativeFunctions, AreRegisteredInOrder)
{
    const juce::StringArray expected { "setEditorSize", "getUiSettings", "getPluginVersion", "setUiSetting",
                                       "setOversampling", "autoGain", "randomizePatch", "getPresetList",
                                       "loadPreset", "loadAdjacent", "savePreset", "deletePreset", "renamePreset",
                                       "setFavorite", "getMacroNames", "setMacroName", "setKeyboardOwner", "openURL" };
    juce::StringArray names;
    for (auto& [id, fn] : korva::makeNativeFunctions (openEditor()))
        names.add (id.toString());
    EXPECT_EQ (names, expected);
}

TEST_F (NativeFunctions, AnswerOnceWithTheirNothingDoneResultWhenArgumentsAreMissing)
{
    // Every function is called with no arguments and must still answer exactly once with its
    // do-nothing value.
    const std::pair<const char*, Result> cases[] {
        { "setEditorSize", Result::null },   { "getUiSettings", Result::object }, { "getPluginVersion", Result::version },
        { "setUiSetting", Result::null },    { "setOversampling", Result::null }, { "autoGain", Result::isFalse },
        { "getPresetList", Result::object }, { "loadPreset", Result::isFalse },   { "loadAdjacent", Result::isTrue },
        { "savePreset", Result::failedSave }, { "deletePreset", Result::isFalse }, { "renamePreset", Result::isFalse },
        { "setFavorite", Result::isTrue },   { "getMacroNames", Result::object }, { "setMacroName", Result::null },
        { "setKeyboardOwner", Result::null }, { "openURL", Result::null },
    };

    // The parameter state as XML before any call; it is compared after pumping so that work posted
    // for later is caught too.
    const auto state = processor().parameters.copyState().toXmlString();
    for (const auto& [name, result] : cases)
    {
        SCOPED_TRACE (name);
        expectResult (call (name), result);
    }

    // One argument short changes nothing either.
    expectResult (call ("setEditorSize", args (900)), Result::null);
    // A name without a category is refused like a call with no arguments.
    expectResult (call ("savePreset", args ("Name only")), Result::failedSave);
    expectResult (call ("renamePreset", args ("key")), Result::isFalse);
    expectResult (call ("setMacroName", args (0)), Result::null);
    // Lets anything the calls posted to the message thread run before the state is checked.
    pump (50);
    EXPECT_EQ (processor().parameters.copyState().toXmlString(), state);
    // 640 is the width the fixture's editor opened with, so no resize was applied.
    EXPECT_EQ (openedEditor->getWidth(), 640);
    // No settings file means none of the calls stored anything.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (NativeFunctions, WithoutPresetManagerOrRandomizerAnswerTheirNothingDoneResult)
{
    // With both helpers gone, each function that needs them must still answer once, with the same
    // result it gives for a failure.
    processor().presetManager.reset();
    processor().patchRandomizer.reset();

    const std::tuple<const char*, juce::Array<juce::var>, Result> cases[] {
        { "getPresetList", args(), Result::null },
        { "loadPreset", args ("factory-start-0001"), Result::isFalse },
        { "loadAdjacent", args (1), Result::isTrue },
        { "savePreset", args ("Mine", "Bass"), Result::failedSave },
        { "deletePreset", args ("anything"), Result::isFalse },
        { "renamePreset", args ("anything", "New"), Result::isFalse },
        { "setFavorite", args ("anything", true), Result::isTrue },
        { "randomizePatch", args(), Result::isFalse },
        { "setMacroName", args (1, "Wobble"), Result::null },
    };

    for (const auto& [name, args, result] : cases)
    {
        SCOPED_TRACE (name);
        expectResult (call (name, args), result);
    }
    // Macro names live on the processor itself, so renaming works without the preset manager.
    EXPECT_EQ (processor().getMacroName (1), "Wobble");
}

TEST_F (NativeFunctions, EditorSizeIsLimitedAppliedLaterAndStored)
{
    struct Case { juce::var w, h; int width, height; };
    // Traced: 100 x 5000 becomes 320 x 2400 at the limits; 800.7 drops its fraction to 800 and the
    // text "600" reads as 600; the text "wide" is no number and ends at the lowest width, 320.
    const Case cases[] { { 100, 5000, 320, 2400 }, { 800.7, "600", 800, 600 }, { "wide", 700, 320, 700 } };

    for (const auto& c : cases)
    {
        expectResult (call ("setEditorSize", args (c.w, c.h)), Result::null);
        // The size is applied after the call returns, so the message thread must run before it
        // shows.
        pump (30);
        EXPECT_EQ (openedEditor->getWidth(), c.width);
        EXPECT_EQ (openedEditor->getHeight(), c.height);
        // The applied size is also what the settings file holds.
        const auto stored = korva::loadUiSettings();
        EXPECT_EQ ((int) stored["editorW"], c.width);
        EXPECT_EQ ((int) stored["editorH"], c.height);

        // The host is held to the page's size.
        openedEditor->setBoundsConstrained ({ 0, 0, 1000, 1000 });
        EXPECT_EQ (openedEditor->getWidth(), c.width);
    }
}

TEST_F (NativeFunctions, TheCurrentSizeIsPinnedWithoutRewritingTheFile)
{
    // The stored size equals the size the editor opens with.
    writeSettings (R"({"editorW":640,"editorH":535})");
    const auto written = settingsFile().getLastModificationTime();
    // The pause makes a rewrite show as a later modification time even on file systems with coarse
    // timestamps.
    juce::Thread::sleep (20);

    expectResult (call ("setEditorSize", args (640, 535)), Result::null);
    pump (30);
    EXPECT_EQ (settingsFile().getLastModificationTime(), written);
}

TEST_F (NativeFunctions, RequestsPostedBeforeTheEditorClosedDoNothing)
{
    // Prepared at 48 kHz with 512-sample blocks so that an oversampling change has something to
    // apply to.
    processor().prepareToPlay (48000.0, 512);
    const auto index = processor().oversamplingIndex;

    expectResult (call ("setEditorSize", args (900, 700)), Result::null);
    // Asks for an index other than the current one, so an applied request would be visible.
    expectResult (call ("setOversampling", args (index == 2 ? 0 : 2)), Result::null);
    // The fixture drops its functions before the editor closes, so the only thing left to act is
    // what the calls had already posted.
    functions.clear();
    closeEditor();
    pump (50);

    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (processor().oversamplingIndex, index);
}

TEST_F (NativeFunctions, OversamplingIsLimitedAndAppliedLater)
{
    processor().prepareToPlay (48000.0, 512);

    expectResult (call ("setOversampling", args (7)), Result::null);
    // Just after the call the index is still the 1 it had after prepareToPlay.
    EXPECT_EQ (processor().oversamplingIndex, 1) << "applied later, not inside the call";
    pump (30);
    // 7 is clamped to the top index, 2; below, -3 is clamped to 0.
    EXPECT_EQ (processor().oversamplingIndex, 2);

    expectResult (call ("setOversampling", args (-3)), Result::null);
    pump (30);
    EXPECT_EQ (processor().oversamplingIndex, 0);
}

TEST_F (NativeFunctions, SettingsAreStoredAndOnlyTheExactThemeKeySwitchesTheBackground)
{
    expectResult (call ("setUiSetting", args ("theme", "white")), Result::null);
    // The theme value switches the editor's background immediately, with no pump needed.
    EXPECT_TRUE (openedEditor->isWhiteTheme());
    expectResult (call ("setUiSetting", args ("uiScale", 1.3)), Result::null);

    // Settings read back through the bridge hold both the text and the number as they were given.
    const auto stored = call ("getUiSettings").value;
    EXPECT_EQ (stored["theme"].toString(), "white");
    EXPECT_DOUBLE_EQ ((double) stored["uiScale"], 1.3);

    expectResult (call ("setUiSetting", args ("theme", "dark")), Result::null);
    EXPECT_FALSE (openedEditor->isWhiteTheme());
}

TEST_F (NativeFunctions, ASettingTheFileDoesNotKeepChangesNothing)
{
    expectResult (call ("setUiSetting", args ("theme", "white")), Result::null);
    const auto before = settingsFile().loadFileAsString();

    juce::Array<juce::var> list { "dark" };
    // Each entry is refused: a key in the wrong case, an unknown key, an array, an object, a
    // number where text belongs, and text one space run beyond the longest allowed length.
    const std::pair<juce::String, juce::var> refused[] {
        { "Theme", "dark" },
        { "unknown", 1 },
        { "theme", list },
        { "theme", juce::JSON::parse (R"({"theme": "dark"})") },
        { "theme", 0 },
        { "theme", "dark" + juce::String::repeatedString (" ", korva::longestUiSettingText) },
    };
    for (const auto& [key, value] : refused)
    {
        SCOPED_TRACE (key + " " + juce::JSON::toString (value, true));
        expectResult (call ("setUiSetting", args (key, value)), Result::null);
        EXPECT_TRUE (openedEditor->isWhiteTheme());
        // The file must stay byte for byte as it was after the accepted white theme.
        EXPECT_EQ (settingsFile().loadFileAsString(), before);
    }
}

TEST_F (NativeFunctions, AutoGainMatchesTheWetLevelToTheInput)
{
    struct Case { float in, wet; bool applied; float volumeDb; };
    // Gain is 20 log10 of input over wet: 0.2 over 0.2 gives 0 dB and is applied, even though it
    // changes nothing.
    const Case cases[] {
        { 0.0005f, 0.1f, false, 0.0f },                        // silent input
        { 0.5f, 0.0000001f, false, 0.0f },                      // silent wet signal
        { std::numeric_limits<float>::quiet_NaN(), 0.1f, false, 0.0f },
        { 0.2f, 0.2f, true, 0.0f },
        { 0.5f, 0.005f, true, 12.0f },                          // +40 dB, limited
        { 0.001f, 0.5f, true, -36.0f },                         // -54 dB, limited
        { 0.1f, 0.2f, true, -6.0f },                            // -6.02 dB on the 0.1 dB grid
    };

    // A reading just taken, on a clock that stands still.
    processor().levels.clock = [] () noexcept { return 1000.0; };
    // The reading's time equals the clock's, so it counts as taken just now.
    processor().levels.measuredAtMs = 1000.0;

    auto* volume = processor().parameters.getParameter ("volume");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        // Volume goes back to 0 dB before each case, so a refused case must leave it exactly
        // there.
        volume->setValueNotifyingHost (volume->convertTo0to1 (0.0f));
        processor().levels.inputLevel = c.in;
        processor().levels.wetLevel = c.wet;
        expectResult (call ("autoGain"), c.applied ? Result::isTrue : Result::isFalse);
        // The result is read in decibels through the parameter's own range conversion.
        EXPECT_NEAR (volume->convertFrom0to1 (volume->getValue()), c.volumeDb, 0.001f);
    }
}

// Only the exact lower-case words select a mode; any other text falls through to a fresh roll,
// which is what makes the final undo possible.
TEST_F (NativeFunctions, RandomizerModesAreExactWords)
{
    expectResult (call ("randomizePatch", args ("undo")), Result::isFalse);  // nothing to undo yet
    expectResult (call ("randomizePatch", args ("Undo")), Result::isTrue);   // not the word: a roll
    expectResult (call ("randomizePatch", args ("variation")), Result::isTrue);
    expectResult (call ("randomizePatch", args ("undo")), Result::isTrue);
}

TEST_F (NativeFunctions, PresetsAreSavedRenamedFavouredAndDeletedThroughTheBridge)
{
    // Name, category and two further texts; a successful answer carries no error field.
    const auto saved = call ("savePreset", args ("Bridge Test", "Bass", "dark, wide", "made by a test"));
    ASSERT_TRUE ((bool) saved.value["ok"]) << juce::JSON::toString (saved.value);
    EXPECT_FALSE (saved.value.hasProperty ("error"));

    // Finds a preset's key by its display name in the manager's list, or returns empty text.
    const auto keyOf = [this] (const juce::String& name)
    {
        for (const auto& record : processor().presetManager->getPresetList())
            if (record.name == name)
                return record.key;
        return juce::String();
    };
    const auto key = keyOf ("Bridge Test");
    ASSERT_TRUE (key.isNotEmpty());
    expectResult (call ("setFavorite", args (key, true)), Result::isTrue);
    // An empty key still answers true, the same as when the preset manager is missing.
    expectResult (call ("setFavorite", args ("", true)), Result::isTrue);
    expectResult (call ("renamePreset", args (key, "Bridge Renamed")), Result::isTrue);
    const auto renamed = keyOf ("Bridge Renamed");
    expectResult (call ("loadPreset", args (renamed)), Result::isTrue);
    expectResult (call ("loadPreset", args ("no-such-key")), Result::isFalse);
    expectResult (call ("deletePreset", args (renamed)), Result::isTrue);
    // The factory preset key cannot be deleted and answers false.
    expectResult (call ("deletePreset", args ("factory-start-0001")), Result::isFalse);

    const auto invalid = call ("savePreset", args ("", "Bass"));
    EXPECT_FALSE ((bool) invalid.value["ok"]);
    // An empty name fails with this exact error text, which the page shows.
    EXPECT_EQ (invalid.value["error"].toString(), "Ungueltiger Name");
}

// The page's numbers reach the functions as whatever the framework's JSON reader made of them: an
// int64 beyond int range, a double of any size, text. Each lands where the function's own limits
// put it, and where a number has no int (an index, a step) nothing happens.
TEST_F (NativeFunctions, NumbersBeyondIntRangeAreLimitedOrIgnored)
{
    // 4294967297 is 2^32 + 1; cut to 32 bits it would read as 1, a valid index, so the
    // oversampling and macro cases below show it is limited, not truncated.
    const juce::var int64Beyond ((juce::int64) 4294967297LL), huge (1e300), hugeNegative (-1e300),
        nan (std::numeric_limits<double>::quiet_NaN());
    processor().prepareToPlay (48000.0, 512);

    struct SizeCase { juce::var w, h; int width, height; };
    // Traced: 3e9 and the int64 3000000000 both end at 2400; -1e300 ends at 320 and the text "1e3"
    // at 1000; a NaN width drops the whole request, so the 700 height is ignored and 320 x 1000
    // stays.
    const SizeCase sizes[] {
        { 3e9, juce::var ((juce::int64) 3000000000LL), 2400, 2400 },
        { hugeNegative, "1e3", 320, 1000 },
        { nan, 700, 320, 1000 },            // no number: the size stays as it was
    };
    for (const auto& c : sizes)
    {
        SCOPED_TRACE (juce::JSON::toString (c.w) + " x " + juce::JSON::toString (c.h));
        expectResult (call ("setEditorSize", args (c.w, c.h)), Result::null);
        pump (30);
        EXPECT_EQ (openedEditor->getWidth(), c.width);
        EXPECT_EQ (openedEditor->getHeight(), c.height);
    }

    // 3e9 and 2^32 + 1 both clamp to the top index 2; -1e300 clamps to 0; NaN leaves the 2 set
    // just before it.
    const std::pair<juce::var, int> oversampling[] { { 3e9, 2 }, { hugeNegative, 0 }, { int64Beyond, 2 }, { nan, 2 } };
    for (const auto& [index, applied] : oversampling)
    {
        SCOPED_TRACE (juce::JSON::toString (index));
        expectResult (call ("setOversampling", args (index)), Result::null);
        pump (30);
        EXPECT_EQ (processor().oversamplingIndex, applied);
    }

    const auto names = juce::JSON::toString (call ("getMacroNames").value);
    // No macro index here names a slot, so the JSON of all names must stay the same.
    for (const auto& index : { int64Beyond, huge, hugeNegative, nan, juce::var (4294967297.0) })
        expectResult (call ("setMacroName", args (index, "Renamed")), Result::null);
    EXPECT_EQ (juce::JSON::toString (call ("getMacroNames").value), names);
    // Text holding a small whole number is taken as that index.
    expectResult (call ("setMacroName", args ("2", "Third")), Result::null);
    EXPECT_EQ (processor().getMacroName (2), "Third");

    const auto presetBefore = processor().presetManager->getCurrentKey();
    // Steps with no int value leave the current preset as it was, yet still answer true.
    for (const auto& step : { int64Beyond, huge, nan })
        expectResult (call ("loadAdjacent", args (step)), Result::isTrue);
    EXPECT_EQ (processor().presetManager->getCurrentKey(), presetBefore);

    // The flag arrives as text holding the lowest int and still counts as set, so the preset ends
    // up a favourite.
    expectResult (call ("setFavorite", args ("factory-start-0001", "-2147483648")), Result::isTrue);
    const auto& list = processor().presetManager->getPresetList();
    EXPECT_TRUE (list[(size_t) processor().presetManager->indexOfKey ("factory-start-0001")].favourite);
}

// SAVE names the preset it saves over; SAVE AS onto a name another preset's file holds answers
// which preset that is, and writes only once the page sends that key back.
TEST_F (NativeFunctions, SavingAskedAboutBeforeAnotherPresetIsReplaced)
{
    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    folder.getChildFile ("Bass").createDirectory();
    // Two presets with one display name, at the top level and in Bass, each with its own uuid.
    folder.getChildFile ("Warm.preset").replaceWithText (R"(<KorvaPreset uuid="w-root" name="Warm"><PARAMS/></KorvaPreset>)");
    folder.getChildFile ("Bass/Warm.preset").replaceWithText (R"(<KorvaPreset uuid="w-bass" name="Warm"><PARAMS/></KorvaPreset>)");
    auto& presets = *processor().presetManager;
    presets.rebuildPresetList();
    expectResult (call ("loadPreset", args ("w-bass")), Result::isTrue);

    // Without a confirming key, the save is refused and names w-root as the preset already holding
    // the name; nothing is written.
    const auto taken = call ("savePreset", args ("Warm", "Bass", "", ""));
    EXPECT_EQ (juce::JSON::toString (taken.value, true),
               R"({"ok": false, "error": "Name vergeben", "taken": "w-root"})");

    // The fifth argument is the key the page sends back to confirm which preset to overwrite.
    const auto over = call ("savePreset", args ("Warm", "Bass", "", "", "w-bass"));
    EXPECT_TRUE ((bool) over.value["ok"]);
    const auto current = call ("getPresetList").value["current"];
    EXPECT_EQ (current["uuid"].toString(), "w-bass");
    EXPECT_EQ (current["category"].toString(), "Bass");

    // Confirming w-root rewrites the top-level file with the new category and leaves the Bass file
    // untouched.
    const auto replaced = call ("savePreset", args ("Warm", "Keys", "", "", "w-root"));
    EXPECT_TRUE ((bool) replaced.value["ok"]);
    EXPECT_TRUE (folder.getChildFile ("Warm.preset").loadFileAsString().contains ("category=\"Keys\""));
    EXPECT_TRUE (folder.getChildFile ("Bass/Warm.preset").loadFileAsString().contains ("category=\"Bass\""));
}

// A host restores a project, then the user saves, renames and deletes through the window: the
// files those acts name change, and no other.
TEST_F (NativeFunctions, HostRestoreThenSaveRenameAndDeleteTouchOnlyTheirOwnFiles)
{
    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    // Writes a preset file with volume at -20, creating any missing folder first.
    const auto write = [&folder] (const char* path, const char* uuid, const char* name)
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("<KorvaPreset uuid=\"") + uuid + "\" name=\"" + name
                              + "\"><PARAMS><PARAM id=\"volume\" value=\"-20\"/></PARAMS></KorvaPreset>");
    };
    write ("Warm.preset", "w-root", "Warm");
    write ("Bass/Warm.preset", "w-bass", "Warm");
    write ("Pad.preset", "u-pad", "Pad");
    // This copy shares its uuid with Pad.preset, so the test addresses it by the path-based key
    // given below.
    write ("Backup/Pad old.preset", "u-pad", "Pad old");
    write ("Lead.preset", "l-orig", "Lead");
    write ("Lead copy.preset", "l-copy", "Lead");
    folder.getChildFile (".migrated").replaceWithText ("2026-01-01T00:00:00.000Z");
    folder.getChildFile (".favourites").replaceWithText ("u-pad");
    // The folder's files as they stand before the host round trip, for the change checks below.
    const auto before = testfolders::snapshot (folder);

    juce::MemoryBlock project;
    processor().getStateInformation (project);
    // The state is saved and restored as a host does with a project; afterwards no preset is
    // current.
    processor().setStateInformation (project.getData(), (int) project.getSize());
    pump (30);
    EXPECT_EQ (call ("getPresetList").value["current"]["uuid"].toString(), "");

    const juce::String padCopy = "user:Backup\\Pad old.preset";
    // Each preset is loaded, its volume changed, and saved back under its own key, so only its own
    // file may change.
    for (const auto* key : { "w-bass", "l-copy", "user:Backup\\Pad old.preset" })
    {
        SCOPED_TRACE (key);
        expectResult (call ("loadPreset", args (key)), Result::isTrue);
        auto* volume = processor().parameters.getParameter ("volume");
        volume->setValueNotifyingHost (volume->convertTo0to1 (7.5f));
        const auto current = call ("getPresetList").value["current"];
        EXPECT_TRUE ((bool) call ("savePreset", args (current["name"], current["category"], "", "", key)).value["ok"]);
    }
    EXPECT_EQ (testfolders::changedFiles (before, testfolders::snapshot (folder)),
               juce::StringArray ({ "Backup/Pad old.preset", "Bass/Warm.preset", "Lead copy.preset" }));

    // Renaming, favouring and deleting the copy must not add to the set of changed files.
    expectResult (call ("renamePreset", args (padCopy, "Pad older")), Result::isTrue);
    expectResult (call ("setFavorite", args (padCopy, true)), Result::isTrue);
    expectResult (call ("deletePreset", args (padCopy)), Result::isTrue);

    const auto after = testfolders::snapshot (folder);
    EXPECT_EQ (testfolders::changedFiles (before, after),
               juce::StringArray ({ "Backup/Pad old.preset", "Bass/Warm.preset", "Lead copy.preset" }));
    // Presets sharing a name or uuid with the edited ones, and the favourites file, must read
    // exactly as before.
    for (const auto* untouched : { "Warm.preset", "Pad.preset", "Lead.preset", ".favourites" })
        EXPECT_TRUE (after.count (untouched) > 0 && after.at (untouched) == before.at (untouched)) << untouched;
}

TEST_F (NativeFunctions, MacroNamesReadBackAsM1ToM3)
{
    // Index 2 is the third slot, m3, and the name is stored with its surrounding spaces trimmed.
    expectResult (call ("setMacroName", args (2, "  Growl  ")), Result::null);
    // Index 7 names no slot and is ignored.
    expectResult (call ("setMacroName", args (7, "ignored")), Result::null);
    const auto names = call ("getMacroNames").value;
    EXPECT_EQ (juce::JSON::toString (names, true),
               "{\"m1\": \"" + processor().getMacroName (0) + "\", \"m2\": \"" + processor().getMacroName (1)
                   + "\", \"m3\": \"Growl\"}");
}

TEST_F (NativeFunctions, OpenUrlAnswersNullAlsoForAnAddressItIgnores)
{
    // Which addresses leave for the browser is the browser launch's own test.
    expectResult (call ("openURL", args ("ftp://example.org")), Result::null);
}

TEST_F (NativeFunctions, KeyboardOwnerDefaultsToTheHost)
{
    // Opened before the first call, so the function table is built for this editor.
    openEditor();
    expectResult (call ("setKeyboardOwner", args (true)), Result::null);
    // With no argument the keyboard goes back to the host.
    expectResult (call ("setKeyboardOwner"), Result::null);
    // Without a window the handback waits for one.
    EXPECT_TRUE (openedEditor->isKeyboardFocusUpdatePending());
}
} // namespace
