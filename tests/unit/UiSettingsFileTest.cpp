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
    juce::File file() const { return UiSettingsFile::getFile(); }

    ScopedUserDataFolder userData;
};
} // namespace

TEST_F (UiSettings, LivesBesideThePresetsFolderAndReadingCreatesNothing)
{
    EXPECT_EQ (file(), userData.getRoot().getChildFile ("KORVA/Tarnovela/ui-settings.json"));

    const auto settings = UiSettingsFile::load();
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
        const auto settings = UiSettingsFile::load();
        ASSERT_NE (settings.getDynamicObject(), nullptr);
        EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 0);
    }

    file().deleteFile();
    file().getChildFile ("occupant").createDirectory();   // a folder where the file should be
    EXPECT_EQ (UiSettingsFile::load().getDynamicObject()->getProperties().size(), 0);
}

TEST_F (UiSettings, StoreKeepsKeyOrderAndReplacesMalformedFiles)
{
    writeText (file(), "[\"an array\"]");
    ASSERT_TRUE (UiSettingsFile::store ("theme", "white"));
    EXPECT_EQ (juce::JSON::toString (UiSettingsFile::load(), true), R"({"theme": "white"})");

    ASSERT_TRUE (UiSettingsFile::store ("oversampling", 2));
    ASSERT_TRUE (UiSettingsFile::store ("theme", "dark"));
    EXPECT_EQ (juce::JSON::toString (UiSettingsFile::load(), true), R"({"theme": "dark", "oversampling": 2})");

    juce::MemoryBlock bytes;
    file().loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("{"));                    // no byte-order mark
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (UiSettings, EditorSizeIsRewrittenOnlyWhenItChanges)
{
    UiSettingsFile::saveEditorSize (640, 535);
    ASSERT_TRUE (file().existsAsFile());

    const auto stamp = juce::Time (2001, 0, 1, 0, 0);
    file().setLastModificationTime (stamp);
    UiSettingsFile::saveEditorSize (640, 535);
    EXPECT_EQ (file().getLastModificationTime(), stamp);

    UiSettingsFile::saveEditorSize (640, 600);
    EXPECT_NE (file().getLastModificationTime(), stamp);
    EXPECT_EQ ((int) UiSettingsFile::load()["editorW"], 640);
    EXPECT_EQ ((int) UiSettingsFile::load()["editorH"], 600);
}

TEST_F (UiSettings, FailedWriteIsReportedAndTouchesNothing)
{
    // The folder that should hold the file is taken by a file: nothing can be written there.
    const auto folder = file().getParentDirectory();
    writeText (folder, "occupied");

    EXPECT_FALSE (UiSettingsFile::store ("lang", "en"));
    EXPECT_EQ (folder.loadFileAsString(), "occupied");
    EXPECT_EQ (UiSettingsFile::load().getDynamicObject()->getProperties().size(), 0);
}
