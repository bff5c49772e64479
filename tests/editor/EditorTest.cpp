// The editor's construction and destruction with its real web view.
#include "EditorFixture.h"

#include "presets/PresetManager.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace
{
juce::Colour backgroundOf (KorvaLabAudioProcessorEditor& editor)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    editor.paint (g);
    return image.getPixelAt (1, 1);
}

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, WithoutSettingsOpensAt640By535InBlackAndWritesNothing)
{
    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), 640);
    EXPECT_EQ (window.getHeight(), 535);
    EXPECT_EQ (backgroundOf (window), juce::Colour (0xff000000));
    EXPECT_EQ (window.getBrowser().getBounds(), window.getLocalBounds());
    EXPECT_EQ (window.getControlParameterIndex (window), -1);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorWindow, TakesSizeAndThemeFromTheSettingsFile)
{
    struct Case { const char* json; int width, height; bool white; };
    const Case cases[] {
        { R"({"editorW":100,"editorH":9000})", 320, 2400, false },
        { R"({"editorW":5000,"editorH":400.9,"theme":"white"})", 2400, 400, true },
        { R"({"editorW":"700","theme":"White"})", 640, 535, false },  // a width the plug-in never wrote as text
        { R"({"editorW":1e40,"editorH":-1e40})", 2400, 320, false },  // no int holds these
        { R"([1,2,3])", 640, 535, false },
        { "not json", 640, 535, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        writeSettings (c.json);
        auto& window = openEditor();
        EXPECT_EQ (window.getWidth(), c.width);
        EXPECT_EQ (window.getHeight(), c.height);
        EXPECT_EQ (window.isWhiteTheme(), c.white);
        EXPECT_EQ (backgroundOf (window), c.white ? juce::Colour (0xffe3e5e8) : juce::Colour (0xff000000));
        closeEditor();
    }
}

TEST_F (EditorWindow, TheHostCannotResizeIt)
{
    auto& window = openEditor();
    ASSERT_TRUE (window.isResizable());
    ASSERT_EQ (window.getConstrainer(), &window.getSizeConstrainer());

    // What the framework's plug-in wrappers do with a host's resize request.
    window.setBoundsConstrained ({ 0, 0, 900, 700 });
    EXPECT_EQ (window.getWidth(), 640);
    EXPECT_EQ (window.getHeight(), 535);
}

TEST_F (EditorWindow, TheTransientIsConsumedAtEveryTickEvenWhileHidden)
{
    auto& window = openEditor();
    window.getBrowser().setVisible (false);

    processor().vizSnapshot.hit.store (0.7f);
    window.timerCallback();
    EXPECT_EQ (processor().vizSnapshot.hit.load(), 0.0f);
}

TEST_F (EditorWindow, CountsItselfOpenAndUnhooksOnClose)
{
    auto& p = processor();
    const auto before = p.openEditorCount.load();

    {
        std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor()), second (p.createEditor());
        ASSERT_NE (dynamic_cast<KorvaLabAudioProcessorEditor*> (first.get()), nullptr);
        EXPECT_TRUE (p.hasEditor());
        EXPECT_EQ (p.openEditorCount.load(), before + 2);
        EXPECT_TRUE (p.presetManager->onChange != nullptr);
    }

    EXPECT_EQ (p.openEditorCount.load(), before);
    EXPECT_TRUE (p.presetManager->onChange == nullptr);

    // A preset change after the window closed calls into nothing.
    p.presetManager->markModified();
    pump (120);
}

TEST_F (EditorWindow, OutlivesItsWebProcess)
{
    // Hosts that leave SIGPIPE at its default must not be ended by writing to a web process that
    // has gone (crashed, or killed by the system): before it answered, or once it runs.
    const auto previous = std::signal (SIGPIPE, SIG_DFL);
    for (const auto runningFor : { 0, 300 })
    {
        SCOPED_TRACE (runningFor);
        auto& window = openEditor();
        pump (runningFor);

        int web = 0;
        ASSERT_TRUE (pumpUntil ([&] { return (web = webProcessOfThisProcess()) > 0; }));
        ::kill (web, SIGKILL);
        pump (200);

        for (int tick = 0; tick < 5; ++tick)
            window.timerCallback();
        window.pushPresetState();
        closeEditor();
    }
    std::signal (SIGPIPE, previous);
}

TEST_F (EditorWindow, OpensAndClosesWithoutWaitingForItsWebProcess)
{
    // The web process starts WebKit before it can answer with its window, which takes seconds on
    // a busy machine: the window arrives later, on the message thread.
    auto& window = openEditor();
    EXPECT_EQ (window.getBrowser().getNumChildComponents(), 0) << "opening waited for the web process";
    ASSERT_TRUE (pumpUntil ([&] { return window.getBrowser().getNumChildComponents() == 1; }));

    const auto web = webProcessOfThisProcess();
    ASSERT_GT (web, 0);
    const auto webProcessEntry = juce::File ("/proc").getChildFile (juce::String (web));

    // Closing does not wait for it to go either; it is collected later, and leaves no zombie.
    closeEditor();
    EXPECT_TRUE (webProcessEntry.exists()) << "closing waited for the web process";
    EXPECT_TRUE (pumpUntil ([&] { return ! webProcessEntry.exists(); }));
}

TEST_F (EditorWindow, OpensWithoutAPresetManager)
{
    processor().presetManager.reset();
    auto& window = openEditor();
    window.pushPresetState();
    closeEditor();
    EXPECT_EQ (processor().openEditorCount.load(), 0);
}
} // namespace
