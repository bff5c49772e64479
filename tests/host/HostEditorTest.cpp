// Opens the built bundle's window the way a DAW does: the framework's VST3 hosting asks the
// plug-in for its view and embeds it in a top-level window, here under Xvfb with WebKitGTK.
// The page must boot in the real web view and size the window through the bridge.
#include "HostedEditorSupport.h"

#include <gtest/gtest.h>

namespace
{
using Clock = std::chrono::steady_clock;

/** The host's window: a plain top-level component holding the plug-in's view. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

TEST (HostedEditor, PageBootsInTheWebViewAndSizesTheWindow)
{
    hostedSettingsFile().deleteFile();

    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    const auto opened = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 535);
    EXPECT_FALSE (hostedSettingsFile().exists()) << "opening the window writes nothing";

    {
        HostWindow window (*editor);

        // The page's first "setEditorSize" comes from its boot: the window takes the page's size.
        const auto resized = pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 10000);
        ASSERT_TRUE (resized) << "the page never asked for its size";
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - opened).count();
        std::printf ("page's size request arrived %d ms after the window was opened\n", (int) ms);

        // It is stored for the next window.
        ASSERT_TRUE (pumpUntil ([&] { return hostedSettingsFile().existsAsFile(); }, 2000));
        const auto stored = juce::JSON::parse (hostedSettingsFile());
        EXPECT_EQ ((int) stored["editorW"], editor->getWidth());
        EXPECT_EQ ((int) stored["editorH"], editor->getHeight());

        pumpUntil ([] { return false; }, 300);
    }

    editor.reset();
    plugin.reset();
}
} // namespace
