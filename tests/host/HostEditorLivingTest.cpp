// The living page in the hosted window: the oversampling index the page applies reaches the host's
// latency and stays when the window is closed and reopened; pictures of the themes, accents, the
// settings overlay (both themes), the map, the modulation flower and a tour step go to screenshots/ for
// a reviewer; and,
// on demand, the CPU the window's process tree uses while audio plays.
#include "HostedEditorSupport.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <atomic>
#include <thread>
#include <time.h>

namespace
{
void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

void writeSettings (const char* json)
{
    hostedSettingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (hostedSettingsFile().replaceWithText (json));
}

/** The plug-in's window in a host window, open until destroyed; the page has booted when made. */
struct OpenWindow : HostedWindow
{
    explicit OpenWindow (juce::AudioPluginInstance& plugin) : HostedWindow (plugin)
    {
        booted = waitForBoot();
        if (editor != nullptr)
            window.setSize (editor->getWidth(), editor->getHeight());
    }

    bool booted = false;
};

TEST (HostedLivingPage, OversamplingAppliedByThePageReachesTheHostsLatencyAndStays)
{
    // The OVERSAMPLING row stores its index in the settings file (the page tests click 4X and see
    // "setUiSetting" and "setOversampling" with 2); the page applies the stored index at every
    // boot. An instance made while the file said OFF must follow once its window opens.
    writeSettings (R"({"oversampling": 0, "tourSeen": true})");
    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto latencyOff = plugin->getLatencySamples();

    writeSettings (R"({"oversampling": 2, "tourSeen": true})");
    pump (100);
    ASSERT_EQ (plugin->getLatencySamples(), latencyOff) << "the file alone must not change a running instance";
    {
        OpenWindow open (*plugin);
        ASSERT_TRUE (open.booted);
        EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() > latencyOff; }));
    }
    const auto latency4x = plugin->getLatencySamples();
    std::printf ("latency at 48 kHz: %d samples with oversampling off, %d with 4x\n", latencyOff, latency4x);

    // Closing and reopening keeps the choice: the processor keeps it, the file still holds it.
    pump (200);
    EXPECT_EQ (plugin->getLatencySamples(), latency4x);
    {
        OpenWindow open (*plugin);
        ASSERT_TRUE (open.booted);
        pump (300);
        EXPECT_EQ (plugin->getLatencySamples(), latency4x);
    }
    EXPECT_EQ ((int) juce::JSON::parse (hostedSettingsFile())["oversampling"], 2);
    plugin->releaseResources();
    plugin.reset();
    hostedSettingsFile().deleteFile();
}

/** A left click at a screen position, delivered by the X server as a real one. */
void clickAt (juce::Point<int> p)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, 20);
    XFlush (display);
    XCloseDisplay (display);
}

struct Picture
{
    const char* name;
    const char* settings;
    std::vector<juce::Point<int>> clicks;  // window pixels, one after another
};

TEST (HostedLivingPage, Screenshots)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    // The night scene at the header's left, the MAP button, the cutoff knob in pro mode.
    const juce::Point<int> habitat { 45, 23 }, mapButton { 552, 23 }, cutoffKnob { 45, 195 };
    const std::vector<Picture> pictures {
        { "dark-lavender-easy", R"({"tourSeen": true, "theme": "dark", "accent": "lavender", "mode": "easy"})", {} },
        { "dark-cyan-pro", R"({"tourSeen": true, "theme": "dark", "accent": "cyan", "mode": "pro"})", {} },
        { "white-amber-pro", R"({"tourSeen": true, "theme": "white", "accent": "amber", "mode": "pro"})", {} },
        { "white-sunset-easy", R"({"tourSeen": true, "theme": "white", "accent": "sunset", "mode": "easy"})", {} },
        { "settings-overlay", R"({"tourSeen": true, "mode": "easy"})", { habitat } },
        { "flower", R"({"tourSeen": true, "mode": "pro"})", { mapButton, cutoffKnob } },
        { "white-map", R"({"tourSeen": true, "theme": "white", "mode": "pro"})", { mapButton } },
        { "white-settings-overlay", R"({"tourSeen": true, "theme": "white", "mode": "easy"})", { habitat } },
        { "tour-step", R"({"mode": "easy", "accent": "rose"})", {} },
    };

    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& picture : pictures)
    {
        writeSettings (picture.settings);
        OpenWindow open (*plugin);
        ASSERT_TRUE (open.booted) << picture.name;
        pump (1500);
        for (auto click : picture.clicks)
        {
            clickAt (open.editor->getScreenPosition() + click);
            pump (700);
        }
        const auto image = grab (open.editor->getScreenBounds());
        ASSERT_TRUE (image.isValid());
        const auto file = folder.getChildFile (juce::String (picture.name) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    plugin.reset();
    hostedSettingsFile().deleteFile();
}

// ---- a measurement, not a test: run with --gtest_also_run_disabled_tests ------------------------

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Feeds the plug-in noise in real time on its own thread and keeps the thread's CPU per block. */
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
        cpuSeconds = threadCpuSeconds() - start;
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    int blocks = 0;
    double cpuSeconds = 0.0;
    std::thread thread;
};

TEST (HostedLivingPage, DISABLED_CpuOfTheWindowWhileAudioPlays)
{
    writeSettings (R"({"tourSeen": true, "mode": "easy", "oversampling": 1})");
    auto plugin = loadHostedPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto measure = [&] (const char* what)
    {
        AudioPlayer player (*plugin);
        const auto cpu0 = processTreeCpuSeconds();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        pump (10000);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - t0) * 0.001;
        const auto cpu = processTreeCpuSeconds() - cpu0;
        player.stop();
        std::printf ("%s: process tree %.1f %% of one core over %.1f s (%.1f %% without the audio thread); "
                     "audio thread %.1f us per 512-sample block\n",
                     what, 100.0 * cpu / seconds, seconds, 100.0 * (cpu - player.cpuSeconds) / seconds,
                     1.0e6 * player.cpuSeconds / juce::jmax (1, player.blocks));
    };

    measure ("window closed");
    {
        OpenWindow open (*plugin);
        ASSERT_TRUE (open.booted);
        pump (1000);
        measure ("window open (easy mode: visualiser, meters and mascot)");
    }
    plugin->releaseResources();
    plugin.reset();
    hostedSettingsFile().deleteFile();
}
} // namespace
