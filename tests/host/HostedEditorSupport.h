#pragma once
// What the tests that open the bundle's window share: the plug-in loaded as a DAW loads it, the
// page's settings file in the test's user-data folder, and a message loop run until a condition.
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Test framework before X11: X11's macros (None, Bool...) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

juce::String tarnovelaBundlePath();

/** The page's settings file as the plug-in finds it: in the per-user application-data folder, which
    follows $HOME (the tests' own). */
inline juce::File hostedSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("KORVA").getChildFile ("Tarnovela").getChildFile ("ui-settings.json");
}

inline std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, tarnovelaBundlePath());
    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

/** The suite whose tests need the host to let go of the module with its last instance, in a process
    where no other instance lives. */
constexpr auto lastInstanceSuite = "HostedLastInstance";

/** Whether the tests selected for this run are all of that suite. */
inline bool runsOnlyLastInstanceTests()
{
    const auto& run = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < run.total_test_suite_count(); ++i)
        if (const auto* suite = run.GetTestSuite (i); suite->should_run() && std::string (suite->name()) != lastInstanceSuite)
            return false;
    return true;
}

/** How long a wait may take before it counts as hung. Only a guard: waits end when their condition
    holds, and a busy machine may take long to get there. */
constexpr int patienceMs = 120000;

/** Runs the message loop until the condition holds or the time is up. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = patienceMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** The plug-in's view in a top-level host window, open until destroyed. */
struct HostedWindow
{
    explicit HostedWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
    }

    ~HostedWindow()
    {
        if (editor != nullptr)
            window.removeChildComponent (editor.get());
    }

    /** The page has booted once it sizes the view through the bridge (the view starts at 640 x 535). */
    bool waitForBoot (int timeoutMs = patienceMs)
    {
        return editor != nullptr
            && pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, timeoutMs);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
};

/** The window's pixels as the X server shows them (Xvfb keeps every window's contents). */
inline juce::Image grab (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image picture;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        picture = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (image, x, y);
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return picture;
}

/** One process as /proc shows it. */
struct ProcessStat
{
    juce::String name;
    char state;
    int parent;
    long long cpuTicks;  // user + system
};

/** Every process this process can see, by pid. */
inline std::map<int, ProcessStat> processStats()
{
    std::map<int, ProcessStat> processes;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // Fields after the command name, which sits in parentheses and may hold spaces.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (pid > 0 && fields.size() >= 14)
            processes[pid] = { stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
                               (char) fields[1][0], fields[2].getIntValue(),
                               fields[12].getLargeIntValue() + fields[13].getLargeIntValue() };
    }
    return processes;
}

/** Whether pid is this process or one below it. */
inline bool isInThisProcessTree (int pid, const std::map<int, ProcessStat>& processes)
{
    for (auto p = pid; p > 1; p = processes.count (p) != 0 ? processes.at (p).parent : 0)
        if (p == (int) getpid())
            return true;
    return false;
}

/** CPU time (user + system) of this process and every process it started, in seconds. */
inline double processTreeCpuSeconds()
{
    const auto processes = processStats();
    long long total = 0;
    for (const auto& [pid, process] : processes)
        if (isInThisProcessTree (pid, processes))
            total += process.cpuTicks;
    return (double) total / (double) sysconf (_SC_CLK_TCK);
}
