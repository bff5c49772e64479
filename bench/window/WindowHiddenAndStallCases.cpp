// Two costs of the window that a musician meets away from the page itself. A hidden window: hosts
// hide a closed plug-in window (and a minimised one stays open) but keep its editor, so its CPU is
// measured with the host's window unmapped, to compare with "no window". The stall: how long
// opening and closing the window hold the host's message loop, during which a DAW's whole
// interface (its running clock, its meters) stands still.
#include "bench/window/WindowBench.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace windowbench
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto pageSettings = R"({"tourSeen": true, "mode": "easy", "bullseye": true})";

/** Maps or unmaps the host's top-level window, as a host does when its plug-in window is closed
    and opened again while the editor lives on. */
void setHostWindowMapped (juce::Component& window, bool mapped)
{
    auto* peer = window.getPeer();
    auto* display = XOpenDisplay (nullptr);
    if (peer == nullptr || display == nullptr)
        return;

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (mapped)
        XMapWindow (display, handle);
    else
        XUnmapWindow (display, handle);
    XSync (display, False);
    XCloseDisplay (display);
}

const Registration hiddenWindow { 50, "hidden window: host window unmapped, silence playing", []
{
    const juce::String what = "hidden window: host window unmapped, silence playing";
    AudioPlayer player (AudioPlayer::Signal::silence);
    writePageSettings (pageSettings);
    HostWindow window;
    if (! window.waitUntilBootedAndSettled())
    {
        printFigure (what, "the page never booted");
        return;
    }

    setHostWindowMapped (window, false);
    runMessageLoop (options().settleSeconds);
    measureAndPrint (what, &player);
    setHostWindowMapped (window, true);
} };

//==============================================================================
/** Posts an empty message to the host's loop every millisecond, as a DAW's running clock and
    meters keep it busy: the loop then ticks about a thousand times a second whenever nothing holds
    it, so the longest gap between two ticks is the longest the host's interface stood still. */
class TickSource
{
public:
    TickSource() : thread ([this]
    {
        while (! stopping)
        {
            juce::MessageManager::callAsync ([] {});
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    })
    {
    }

    ~TickSource()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** The longest gap between the loop's ticks since it was last taken. */
class GapMeter
{
public:
    void tick()
    {
        const auto now = Clock::now();
        longest = std::max (longest, std::chrono::duration<double, std::milli> (now - last).count());
        last = now;
    }

    double take()
    {
        tick();
        return std::exchange (longest, 0.0);
    }

private:
    Clock::time_point last = Clock::now();
    double longest = 0.0;
};

juce::String milliseconds (const std::vector<double>& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v, 1));
    return parts.joinIntoString (" ");
}

const Registration stall { 60, "stall: opening and closing the window, 5 rounds", []
{
    constexpr int rounds = 5;
    AudioPlayer player (AudioPlayer::Signal::silence);
    TickSource ticks;
    GapMeter gaps;
    const auto tick = [&] { gaps.tick(); };
    std::vector<double> opening, closing;
    const auto load0 = loadAverage();

    for (int round = 0; round < rounds; ++round)
    {
        writePageSettings (pageSettings);
        runMessageLoop (0.5, tick);
        gaps.take();

        // The window is opened from the loop's own thread, as a host's menu command opens it; its
        // constructor is part of the first gap. Watched until the page has booted and settled.
        auto window = std::make_unique<HostWindow>();
        if (! window->waitUntilBooted (tick))
        {
            printFigure ("stall: opening the window", "the page never booted");
            return;
        }
        runMessageLoop (options().settleSeconds, tick);
        opening.push_back (gaps.take());

        window.reset();
        runMessageLoop (1.0, tick);
        closing.push_back (gaps.take());
    }

    const auto load = "   (load " + juce::String (load0, 1) + "-" + juce::String (loadAverage(), 1) + ")";
    printFigure ("stall: opening the window, longest gap per round",
                 milliseconds (opening) + " ms; max " + juce::String (*std::max_element (opening.begin(), opening.end()), 1) + " ms" + load);
    printFigure ("stall: closing the window, longest gap per round",
                 milliseconds (closing) + " ms; max " + juce::String (*std::max_element (closing.begin(), closing.end()), 1) + " ms" + load);
} };
} // namespace
} // namespace windowbench
