// Opens the built bundle's window the way a DAW does: the framework's VST3 hosting asks the
// plug-in for its view and embeds it in a top-level window, here under Xvfb with WebKitGTK.
// The page must boot in the real web view and size the window through the bridge.
#include "HostedEditorSupport.h"

#include <algorithm>
#include <map>
#include <unistd.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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
        const auto resized = pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; });
        ASSERT_TRUE (resized) << "the page never asked for its size";
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - opened).count();
        std::printf ("page's size request arrived %d ms after the window was opened\n", (int) ms);

        // It is stored for the next window.
        ASSERT_TRUE (pumpUntil ([&] { return hostedSettingsFile().existsAsFile(); }));
        const auto stored = juce::JSON::parse (hostedSettingsFile());
        EXPECT_EQ ((int) stored["editorW"], editor->getWidth());
        EXPECT_EQ ((int) stored["editorH"], editor->getHeight());

        pumpUntil ([] { return false; }, 300);
    }

    editor.reset();
    plugin.reset();
}

//==============================================================================
/** The libraries of the web view that this process has mapped, one path a line. */
juce::String webViewLibrariesMapped()
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
        for (const auto* name : { "libwebkit2gtk", "libjavascriptcoregtk", "libsoup", "libgtk-3" })
            if (line.contains (name))
                found.addIfNotAlreadyThere (line.fromFirstOccurrenceOf ("/", true, false));
    return found.joinIntoString ("\n");
}

// WebKit runs in the web view's own process. Loaded into the host, its network library would
// stay there for good and abort the host when another plug-in brings the other major version of
// it (libsoup 2 and 3 cannot share a process).
TEST (HostedEditor, TheHostMapsNoneOfTheWebViewsLibraries)
{
    hostedSettingsFile().deleteFile();  // the page's size request is then what tells it booted
    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    {
        HostedWindow open (*plugin);
        ASSERT_TRUE (open.waitForBoot()) << "the page must have run for this to tell anything";
        EXPECT_EQ (webViewLibrariesMapped(), juce::String()) << "while the window is open";
    }
    plugin.reset();
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (webViewLibrariesMapped(), juce::String()) << "after the window and the instance are gone";
}

//==============================================================================
/** The processes whose parent is this process, with their state ('Z' for one that has exited and
    not been collected). */
std::map<int, char> childrenOfThisProcess()
{
    std::map<int, char> children;
    for (const auto& [pid, process] : processStats())
        if (process.parent == (int) getpid())
            children[pid] = process.state;
    return children;
}

// Some hosts run a plug-in's messages only while one of its windows is open. The web view's
// process, which a closed window leaves to quit by itself, is collected all the same: the host has
// no zombie child a little after the window closed, while it goes on running and the instance lives.
TEST (HostedEditor, AClosedWindowLeavesNoProcessBehindWhileTheInstanceLives)
{
    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto before = childrenOfThisProcess();

    std::map<int, char> started;
    {
        HostedWindow open (*plugin);
        ASSERT_TRUE (open.waitForBoot());
        for (const auto& child : childrenOfThisProcess())
            if (before.count (child.first) == 0)
                started.insert (child);
    }
    ASSERT_FALSE (started.empty()) << "the window's web view runs in a process of its own";

    // From here on the plug-in's messages wait, as in such a host with its window closed. A process
    // that does not quit by itself is ended within a few seconds: the wait only guards a hang.
    const auto stillThere = [&]
    {
        const auto now = childrenOfThisProcess();
        return std::any_of (started.begin(), started.end(), [&] (const auto& child) { return now.count (child.first) != 0; });
    };
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (stillThere() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);

    for (const auto& [pid, state] : childrenOfThisProcess())
        EXPECT_TRUE (started.count (pid) == 0) << "process " << pid << " in state " << state << " was left behind";

    plugin.reset();
    pumpUntil ([] { return false; }, 200);
}

//==============================================================================
/** CPU time, in clock ticks, of this process and of every process below it (the web view's),
    by process name. */
std::map<juce::String, long long> processTreeTicks()
{
    const auto processes = processStats();
    std::map<juce::String, long long> byName;
    for (const auto& [pid, process] : processes)
        if (isInThisProcessTree (pid, processes))
            byName[process.name] += process.cpuTicks;
    return byName;
}

// Measured, not asserted: run by hand with --gtest_also_run_disabled_tests.
TEST (HostedEditor, DISABLED_MeasuresIdleCpuOfTheWholeProcessTree)
{
    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    HostWindow window (*editor);
    pumpUntil ([] { return false; }, 3000);  // booted and settled

    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    auto startTicks = processTreeTicks();
    const auto start = Clock::now();
    // A DAW's event loop sleeps until something happens; pumpUntil's short naps would be measured.
    while (Clock::now() - start < std::chrono::seconds (10))
        juce::detail::dispatchNextMessageOnSystemQueue (false);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    double total = 0.0;
    for (const auto& [name, ticks] : processTreeTicks())
    {
        const auto share = (double) (ticks - startTicks[name]) / ticksPerSecond / seconds;
        std::printf ("  %-24s %.2f %%\n", name.toRawUTF8(), share * 100.0);
        total += share;
    }
    std::printf ("idle editor: %.2f %% of one core over %.1f s (host and web view processes)\n", total * 100.0, seconds);
}
} // namespace
