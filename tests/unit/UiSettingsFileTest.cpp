#include "PresetTestSupport.h"

#include "editor/UiSettingsFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace korva;
using korva::test::ScopedUserDataFolder;
using korva::test::utf16Bytes;
using korva::test::writeText;

namespace
{
// No file can be opened while this lives: the process has used up its file handles. Opening the
// settings file then fails as it does for a file without read permission or one that another
// program holds locked, and this works for root as well.
class ScopedNoFileHandlesLeft
{
public:
    ScopedNoFileHandlesLeft()
    {
        ::getrlimit (RLIMIT_NOFILE, &previous);
        const auto lowestFree = ::open ("/dev/null", O_RDONLY);
        ::close (lowestFree);
        auto limited = previous;
        limited.rlim_cur = (rlim_t) lowestFree;
        ::setrlimit (RLIMIT_NOFILE, &limited);
    }

    ~ScopedNoFileHandlesLeft() { ::setrlimit (RLIMIT_NOFILE, &previous); }

private:
    rlimit previous {};
};

class UiSettings : public ::testing::Test
{
protected:
    juce::File file() const { return getUiSettingsFile(); }

    ScopedUserDataFolder userData;
};
} // namespace

TEST_F (UiSettings, LivesBesideThePresetsFolderAndReadingCreatesNothing)
{
    EXPECT_EQ (file(), userData.getRoot().getChildFile ("KORVA/Tarnovela/ui-settings.json"));

    const auto settings = loadUiSettings();
    EXPECT_NE (settings.getDynamicObject(), nullptr);
    EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 0);
    EXPECT_FALSE (file().exists());
}

TEST_F (UiSettings, AnythingButAJsonObjectReadsAsEmpty)
{
    const char* contents[] { "not json {", "[1, 2, 3]", "42", "\"text\"", "", "null",
                             R"({"w": --99999999999999999999})", R"({"w": -x})", R"({"w": -})" };

    for (const auto* text : contents)
    {
        SCOPED_TRACE (text);
        writeText (file(), text);
        const auto settings = loadUiSettings();
        ASSERT_NE (settings.getDynamicObject(), nullptr);
        EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 0);
    }

    file().deleteFile();
    file().getChildFile ("occupant").createDirectory();   // a folder where the file should be
    EXPECT_EQ (loadUiSettings().getDynamicObject()->getProperties().size(), 0);
}

TEST_F (UiSettings, FilesThatDoNotReadAsSettingsAreMovedAsideNotWrittenOver)
{
    // Each of these once read as empty and was replaced by a file with the one key stored next,
    // losing size, theme, oversampling and the page's settings.
    const std::pair<const char*, std::string> damaged[] {
        { "not JSON", R"({"editorW": 900, "theme": "white", )" },
        { "an array", R"(["an array"])" },
        { "not UTF-8", "{\"theme\": \"wh\xFFite\", \"editorW\": 900}" },
        { "empty", "" },
    };

    for (const auto& [what, bytes] : damaged)
    {
        SCOPED_TRACE (what);
        userData.getRoot().getChildFile ("KORVA/Tarnovela").deleteRecursively();
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (bytes.empty() ? file().create().wasOk() : file().replaceWithData (bytes.data(), bytes.size()));
        const auto backup = getUnreadableUiSettingsBackup();

        ASSERT_TRUE (storeUiSetting ("theme", "white"));
        EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"theme": "white"})");

        juce::MemoryBlock kept;
        ASSERT_TRUE (backup.existsAsFile());
        backup.loadFileAsData (kept);
        EXPECT_EQ (kept.toString().toStdString(), juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).toStdString());
    }

    // A second damaged file does not replace the first backup.
    const auto first = getUnreadableUiSettingsBackup().getSiblingFile ("ui-settings.unreadable.json");
    writeText (first, "older");
    writeText (file(), "damaged again {");
    saveEditorSize (800, 600);
    EXPECT_EQ (first.loadFileAsString(), "older");
    EXPECT_EQ ((int) loadUiSettings()["editorW"], 800);
}

TEST_F (UiSettings, NumbersAreHeldToTheirRangeBeforeBecomingInts)
{
    struct Case { const char* json; int expected; };
    const Case cases[] {
        { R"({"w": 1000})", 1000 }, { R"({"w": 100})", 320 }, { R"({"w": 5000})", 2400 }, { R"({"w": 700.9})", 700 },
        { R"({"w": 1e40})", 2400 }, { R"({"w": -1e40})", 320 }, { R"({"w": 12345678901234567890})", 2400 },
        { R"({"w": -12345678901234567890})", 320 }, { R"({"w": "abc"})", 320 }, { R"({"w": true})", 320 },
        { R"({"w": 1e9999999999})", 2400 }, { R"({"w": -1e9999999999})", 320 }, { R"({"w": 1e-9999999999})", 320 },
        { R"({"w": 5e-99999999999999999999})", 320 },
        { R"({"x": 1})", 640 }, { R"([1])", 640 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        EXPECT_EQ (intSetting (juce::JSON::parse (c.json), "w", 640, 320, 2400), c.expected);
    }
}

TEST_F (UiSettings, StoreKeepsKeyOrder)
{
    ASSERT_TRUE (storeUiSetting ("theme", "white"));

    ASSERT_TRUE (storeUiSetting ("oversampling", 2));
    ASSERT_TRUE (storeUiSetting ("theme", "dark"));
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"theme": "dark", "oversampling": 2})");

    juce::MemoryBlock bytes;
    file().loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("{"));                    // no byte-order mark
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (UiSettings, EditorSizeIsRewrittenOnlyWhenItChanges)
{
    saveEditorSize (640, 535);
    ASSERT_TRUE (file().existsAsFile());

    const auto stamp = juce::Time (2001, 0, 1, 0, 0);
    file().setLastModificationTime (stamp);
    saveEditorSize (640, 535);
    EXPECT_EQ (file().getLastModificationTime(), stamp);

    saveEditorSize (640, 600);
    EXPECT_NE (file().getLastModificationTime(), stamp);
    EXPECT_EQ ((int) loadUiSettings()["editorW"], 640);
    EXPECT_EQ ((int) loadUiSettings()["editorH"], 600);
}

TEST_F (UiSettings, FailedWriteIsReportedAndTouchesNothing)
{
    // The folder that should hold the file is taken by a file: nothing can be written there.
    const auto folder = file().getParentDirectory();
    writeText (folder, "occupied");

    EXPECT_FALSE (storeUiSetting ("lang", "en"));
    EXPECT_EQ (folder.loadFileAsString(), "occupied");
    EXPECT_EQ (loadUiSettings().getDynamicObject()->getProperties().size(), 0);
}

TEST_F (UiSettings, FileThatCannotBeReadIsNeitherMovedNorWritten)
{
    // The page reports its size at every opening: a file that could not be read for a moment once
    // lost every setting to that report.
    ASSERT_TRUE (storeUiSetting ("theme", "white"));
    ASSERT_TRUE (storeUiSetting ("oversampling", 2));
    const auto before = file().loadFileAsString();

    bool stored = true;
    {
        const ScopedNoFileHandlesLeft noHandles;
        stored = storeUiSetting ("accent", "cyan");
        saveEditorSize (800, 600);
    }
    EXPECT_FALSE (stored);
    EXPECT_EQ (file().loadFileAsString(), before);
    EXPECT_FALSE (file().getSiblingFile ("ui-settings.unreadable.json").exists());

    if (::geteuid() != 0)   // root reads whatever the permissions say
    {
        ASSERT_EQ (::chmod (file().getFullPathName().toRawUTF8(), 0), 0);
        EXPECT_FALSE (storeUiSetting ("accent", "cyan"));
        ::chmod (file().getFullPathName().toRawUTF8(), 0644);
        EXPECT_EQ (file().loadFileAsString(), before);
    }
}

TEST_F (UiSettings, EmptyKeyIsRefused)
{
    // The framework writes an empty key but its parser refuses one, so the whole file would then
    // read as empty. A null key from the page arrives as the empty text.
    ASSERT_TRUE (storeUiSetting ("theme", "white"));
    EXPECT_FALSE (storeUiSetting (juce::var().toString(), 1));
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"theme": "white"})");
}

// Every setting as the plug-in and its page write them.
constexpr auto everySetting = R"({"editorW": 900, "editorH": 700, "theme": "white", "oversampling": 2, "accent": "rainbow", )"
                              R"("contrast": "normal", "combValue": "note", "uiScale": 1.3, "lang": "de", "mode": "pro", )"
                              R"("tourSeen": true, "bullseye": false})";

TEST_F (UiSettings, KeepsOnlyThePluginsSettingsHoldingTheKindOfValueItWritesThere)
{
    writeText (file(), everySetting);
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), juce::JSON::toString (juce::JSON::parse (everySetting), true));

    // Around the kept ones, what the plug-in never wrote: other keys, nested values, values of other
    // kinds, a text one character too long.
    const auto text = [] (int length) { return "\"" + juce::String::repeatedString ("n", length) + "\""; };
    writeText (file(), "{\"unknown\": 1, \"theme\": \"white\", \"Theme\": \"white\", \"mode\": {\"key\": \"pro\"}, "
                       "\"lang\": [\"de\"], \"editorW\": \"700\", \"oversampling\": true, \"tourSeen\": \"true\", "
                       "\"uiScale\": 1.3, \"contrast\": null, \"editorH\": 1e999, \"bullseye\": false, "
                       "\"combValue\": " + text (longestUiSettingText) + ", \"accent\": " + text (longestUiSettingText + 1) + "}");
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true),
               R"({"theme": "white", "uiScale": 1.3, "bullseye": false, "combValue": )" + text (longestUiSettingText) + "}");
}

TEST_F (UiSettings, ASettingItDoesNotKeepIsNeitherStoredNorWritten)
{
    writeText (file(), R"({"theme": "white"})");
    const auto before = file().loadFileAsString();

    juce::Array<juce::var> list { "de" };
    const std::pair<juce::String, juce::var> refused[] {
        { "unknown", 1 },
        { "Theme", "dark" },
        { "lang", list },
        { "accent", juce::JSON::parse (R"({"key": "cyan"})") },
        { "mode", 5 },
        { "tourSeen", "true" },
        { "oversampling", juce::var() },
        { "uiScale", std::numeric_limits<double>::infinity() },
        { "theme", juce::String::repeatedString ("w", longestUiSettingText + 1) },
    };
    for (const auto& [key, value] : refused)
    {
        SCOPED_TRACE (key + " " + juce::JSON::toString (value, true).substring (0, 40));
        EXPECT_FALSE (storeUiSetting (key, value));
        EXPECT_EQ (file().loadFileAsString(), before);
    }
}

TEST_F (UiSettings, TheLargestSettingsAreWrittenAndReadBackEqual)
{
    // Each text at its longest, of the characters the file writes longest: a control character takes
    // six bytes, a character beyond the basic plane four.
    juce::String longText;
    for (int i = 0; i < longestUiSettingText; ++i)
        longText << juce::String::charToString (i % 2 == 0 ? (juce::juce_wchar) 0x01 : (juce::juce_wchar) 0x1F600);

    auto* largest = new juce::DynamicObject();
    const juce::var largestSettings (largest);
    const auto written = juce::JSON::parse (everySetting);
    for (const auto& [key, value] : written.getDynamicObject()->getProperties())
    {
        const juce::var longest = value.isString() ? juce::var (longText)
                                : value.isBool()   ? juce::var (true)
                                                   : juce::var (-1.23456789012345e-300);
        largest->setProperty (key, longest);
        ASSERT_TRUE (storeUiSetting (key.toString(), longest)) << key.toString();
    }

    EXPECT_LT (file().getSize(), 8 * 1024);
    EXPECT_EQ (juce::JSON::toString (loadUiSettings()), juce::JSON::toString (largestSettings));
}

TEST_F (UiSettings, Utf16FilesWithCharactersBeyondTheBasicPlaneAreReadAndWrittenBackAsUtf8)
{
    const auto accent = juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5");
    file().getParentDirectory().createDirectory();
    for (const auto bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");
        const auto bytes = utf16Bytes (R"({"accent": ")" + accent + R"(", "uiScale": 1.25})", bigEndian);
        ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (loadUiSettings()["accent"].toString(), accent);

        // The next change writes UTF-8 with the character whole, and the file reads on as before.
        ASSERT_TRUE (storeUiSetting ("theme", "white"));
        juce::MemoryBlock written;
        ASSERT_TRUE (file().loadFileAsData (written));
        EXPECT_TRUE (juce::String::fromUTF8 ((const char*) written.getData(), (int) written.getSize()).contains (accent));
        EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true),
                   R"({"accent": ")" + accent + R"(", "uiScale": 1.25, "theme": "white"})");
        EXPECT_FALSE (getUnreadableUiSettingsBackup().getSiblingFile ("ui-settings.unreadable.json").exists());
    }
}
