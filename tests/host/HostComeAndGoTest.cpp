// Instances and their windows come and go in one host process, as in a DAW session where tracks
// are added and removed: the bundle is loaded, its window opened and closed, the instance
// destroyed (which unloads the module when it was the last one), again and again. Nothing the
// window started may outlive it and bring the host down later.
#include "HostedEditorSupport.h"

namespace
{
/** The host's window holding the plug-in's view; the page boots while it is open. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
    }

    /** The page sizes the view through the bridge once it has booted. */
    bool waitForBoot()
    {
        return editor != nullptr
            && pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 15000);
    }

    ~HostWindow()
    {
        if (editor != nullptr)
            window.removeChildComponent (editor.get());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
};

void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

TEST (HostedComeAndGo, InstancesAndWindowsComeAndGoInOneProcess)
{
    // Windows are closed at the moments where work is still in flight: while the page boots, just
    // as it has resized the view, and once it has settled; the module goes at the end of each round.
    const auto rounds = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_COME_AND_GO_ROUNDS", "21").getIntValue();
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        const auto moment = round % 3;
        auto first = loadHostedPlugin();
        ASSERT_NE (first, nullptr);
        {
            HostWindow open (*first);
            ASSERT_NE (open.editor, nullptr);
            if (moment == 0)
                pump (150);
            else
                ASSERT_TRUE (open.waitForBoot());
            if (moment == 1)
                pump (round % 7);  // a resize's notification from the X server may be in flight
            if (moment == 2)
                pump (300);
        }
        // A second instance whose window opens while the first lives on windowless, then outlives it.
        auto second = loadHostedPlugin();
        ASSERT_NE (second, nullptr);
        {
            HostWindow open (*second);
            ASSERT_TRUE (open.waitForBoot());
            first.reset();
            pump (moment * 100);
        }
        second.reset();
        pump (moment * 150);
    }
}
}  // namespace
