// Opens the built bundle's window the way a DAW does: the framework's VST3 hosting asks the
// plug-in for its view and embeds it in a top-level window, here under Xvfb with WebKitGTK.
// The page must boot in the real web view and size the window through the bridge.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern juce::String tarnovelaBundlePath();

namespace
{
using Clock = std::chrono::steady_clock;

juce::File settingsFile()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_USER_DATA_DIR", {});
    return juce::File::getCurrentWorkingDirectory().getChildFile (root)
        .getChildFile ("KORVA").getChildFile ("Tarnovela").getChildFile ("ui-settings.json");
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, tarnovelaBundlePath());
    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

/** Runs the message loop until the condition holds or the time is up. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs)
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
    settingsFile().deleteFile();

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    const auto opened = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 535);
    EXPECT_FALSE (settingsFile().exists()) << "opening the window writes nothing";

    {
        HostWindow window (*editor);

        // The page's first "setEditorSize" comes from its boot: the window takes the page's size.
        const auto resized = pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 10000);
        ASSERT_TRUE (resized) << "the page never asked for its size";
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - opened).count();
        std::printf ("page's size request arrived %d ms after the window was opened\n", (int) ms);

        // It is stored for the next window.
        ASSERT_TRUE (pumpUntil ([&] { return settingsFile().existsAsFile(); }, 2000));
        const auto stored = juce::JSON::parse (settingsFile());
        EXPECT_EQ ((int) stored["editorW"], editor->getWidth());
        EXPECT_EQ ((int) stored["editorH"], editor->getHeight());

        pumpUntil ([] { return false; }, 300);
    }

    editor.reset();
    plugin.reset();
}
/** Opens the plug-in's window in a host window, lets the page boot, and closes it again. */
void openAndCloseWindow (juce::AudioPluginInstance& plugin, int settleMs)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window (*editor);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 10000))
        << "the page never booted";
    pumpUntil ([] { return false; }, settleMs);
}

TEST (HostedEditor, OversamplingStoredByThePageReachesTheHostsLatencyAndStays)
{
    // The OVERSAMPLING row stores its index in the settings file (the page tests click 4X and see
    // "setUiSetting" and "setOversampling" with 2); the window's page applies the stored index at
    // every boot. An instance made while the file said OFF must follow once its window opens.
    const auto writeSettings = [] (const char* json)
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (json));
    };
    writeSettings (R"({"oversampling": 0, "tourSeen": true})");
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto latencyOff = plugin->getLatencySamples();

    writeSettings (R"({"oversampling": 2, "tourSeen": true})");
    auto reference = loadPlugin();
    ASSERT_NE (reference, nullptr);
    reference->prepareToPlay (48000.0, 512);
    const auto latency4x = reference->getLatencySamples();
    reference.reset();
    ASSERT_GT (latency4x, latencyOff);

    ASSERT_EQ (plugin->getLatencySamples(), latencyOff) << "the file alone must not change a running instance";
    std::printf ("latency at 48 kHz: %d samples with oversampling off, %d with 4x\n", latencyOff, latency4x);
    openAndCloseWindow (*plugin, 300);
    EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == latency4x; }, 5000))
        << "latency " << plugin->getLatencySamples() << ", expected " << latency4x;

    // Closing and reopening keeps the choice: the processor keeps it, the file still holds it.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (plugin->getLatencySamples(), latency4x);
    openAndCloseWindow (*plugin, 300);
    EXPECT_EQ (plugin->getLatencySamples(), latency4x);
    EXPECT_EQ ((int) juce::JSON::parse (settingsFile())["oversampling"], 2);

    plugin->releaseResources();
    plugin.reset();
    settingsFile().deleteFile();
}
// ---- screenshots of the real window, kept as build output (screenshots/ beside the test) --------

/** The screen's pixels inside the area, through a connection of our own to the X server. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Image out;
    if (auto* xi = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        out = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
            return (juce::uint8) (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
        };
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (xi, x, y);
                out.setPixelAt (x, y, juce::Colour (channel (p, xi->red_mask), channel (p, xi->green_mask), channel (p, xi->blue_mask)));
            }
        XDestroyImage (xi);
    }
    XCloseDisplay (display);
    return out;
}

/** A left click at a screen position, as the X server would deliver a real one. */
void clickAt (juce::Point<int> p)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (display, -1, p.x, p.y, 0);
    XTestFakeButtonEvent (display, 1, True, 0);
    XTestFakeButtonEvent (display, 1, False, 20);
    XFlush (display);
    XCloseDisplay (display);
}

struct Shot
{
    const char* name;
    const char* settings;
    std::vector<juce::Point<int>> clicks;  // design pixels inside the window, one after another
};

TEST (HostedEditor, Screenshots)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    const juce::Point<int> habitat { 45, 23 }, mapButton { 552, 23 }, cutoffKnob { 45, 195 };
    const std::vector<Shot> shots {
        { "dark-lavender-easy", R"({"tourSeen": true, "theme": "dark", "accent": "lavender", "mode": "easy"})", {} },
        { "dark-cyan-pro", R"({"tourSeen": true, "theme": "dark", "accent": "cyan", "mode": "pro"})", {} },
        { "white-amber-pro", R"({"tourSeen": true, "theme": "white", "accent": "amber", "mode": "pro"})", {} },
        { "white-sunset-easy", R"({"tourSeen": true, "theme": "white", "accent": "sunset", "mode": "easy"})", {} },
        { "settings-overlay", R"({"tourSeen": true, "mode": "easy"})", { habitat } },
        { "flower", R"({"tourSeen": true, "mode": "pro"})", { mapButton, cutoffKnob } },
        { "tour-step", R"({"mode": "easy", "accent": "rose"})", {} },
    };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& shot : shots)
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (shot.settings));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 10000));
            pumpUntil ([] { return false; }, 1500);
            for (auto click : shot.clicks)
            {
                clickAt (editor->getScreenPosition() + click);
                pumpUntil ([] { return false; }, 700);
            }
            const auto image = grabScreen (editor->getScreenBounds());
            ASSERT_TRUE (image.isValid());
            juce::FileOutputStream out (folder.getChildFile (juce::String (shot.name) + ".png"));
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
        editor.reset();
    }
    plugin.reset();
    settingsFile().deleteFile();
}
// ---- a measurement, not a test: run with --gtest_also_run_disabled_tests ------------------------

/** CPU seconds used so far by this process and every process it started (the web view's). */
double processTreeCpuSeconds()
{
    std::map<int, std::pair<int, double>> procs;  // pid -> (parent, cpu seconds)
    const auto tick = (double) sysconf (_SC_CLK_TCK);
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const auto pid = juce::String (entry.path().filename().string()).getIntValue();
        if (pid <= 0)
            continue;
        // /proc files report a size of 0, so they are read as a stream to their end.
        std::ifstream in (entry.path() / "stat");
        std::string line;
        std::getline (in, line);
        const auto stat = juce::String (line);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 13)
            procs[pid] = { fields[1].getIntValue(), (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / tick };
    }
    const auto self = (int) getpid();
    const auto descends = [&] (int pid)
    {
        for (int hops = 0; pid > 1 && hops < 64; ++hops, pid = procs.count (pid) ? procs[pid].first : 0)
            if (pid == self)
                return true;
        return false;
    };
    double total = 0.0;
    for (const auto& [pid, info] : procs)
        if (descends (pid))
            total += info.second;
    return total;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Feeds the plug-in noise in real time on its own thread; reports the thread's CPU per block. */
struct AudioPlayer
{
    explicit AudioPlayer (juce::AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}
    ~AudioPlayer() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const auto start = threadCpuSeconds();
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
            plugin.processBlock (buffer, midi);
            ++blocks;
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
        cpuPerBlockUs = 1.0e6 * (threadCpuSeconds() - start) / juce::jmax (1, blocks);
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    int blocks = 0;
    double cpuPerBlockUs = 0.0;
    std::thread thread;
};

TEST (HostedEditor, DISABLED_CpuOfTheWindowWhileAudioPlays)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (R"({"tourSeen": true, "mode": "easy", "oversampling": 1})"));
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto measure = [&] (const char* what)
    {
        AudioPlayer player (*plugin);
        const auto cpu0 = processTreeCpuSeconds();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        pumpUntil ([] { return false; }, 10000);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - t0) * 0.001;
        const auto cpu = processTreeCpuSeconds() - cpu0;
        player.stop();
        const auto audioCpu = player.cpuPerBlockUs * player.blocks * 1.0e-6;
        std::printf ("%s: process tree %.1f %% of one core over %.1f s (%.1f %% without the audio thread); "
                     "audio thread %.1f us per 512-sample block\n",
                     what, 100.0 * cpu / seconds, seconds, 100.0 * (cpu - audioCpu) / seconds, player.cpuPerBlockUs);
    };

    measure ("window closed");
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() != 640 || editor->getHeight() != 535; }, 10000));
        pumpUntil ([] { return false; }, 1000);
        measure ("window open (easy mode: visualiser, meters and mascot)");
    }
    plugin->releaseResources();
    plugin.reset();
    settingsFile().deleteFile();
}
} // namespace
