#include "PresetTestSupport.h"

#include "editor/UiSettingsFile.h"

using namespace korva;
using korva::test::ScopedUserDataFolder;
using korva::test::writeText;

namespace
{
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
    const char* contents[] { "not json {", "[1, 2, 3]", "42", "\"text\"", "", "null" };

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

TEST_F (UiSettings, StoreKeepsKeyOrderAndReplacesMalformedFiles)
{
    writeText (file(), "[\"an array\"]");
    ASSERT_TRUE (storeUiSetting ("theme", "white"));
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"theme": "white"})");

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
