// What the X server repaints while a case is measured: the DAMAGE extension reports every
// rectangle drawn anywhere on the screen (the benchmark's Xvfb display shows nothing but its own
// window), so the figures say how often the window is redrawn and how much of it each time.
#include "bench/window/WindowBench.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <mutex>

namespace windowbench
{
struct DamageCounter::Connection
{
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
};

DamageCounter::DamageCounter() : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay (nullptr);
    int errorBase = 0;
    if (c.display == nullptr || ! XDamageQueryExtension (c.display, &c.eventBase, &errorBase))
        return;

    c.damage = XDamageCreate (c.display, DefaultRootWindow (c.display), XDamageReportRawRectangles);
    XFlush (c.display);
    thread = std::thread ([this] { run(); });
}

DamageCounter::~DamageCounter()
{
    running = false;
    if (thread.joinable())
        thread.join();
    if (connection->display != nullptr)
    {
        if (connection->damage != 0)
            XDamageDestroy (connection->display, connection->damage);
        XCloseDisplay (connection->display);
    }
}

bool DamageCounter::isAvailable() const noexcept { return thread.joinable(); }

void DamageCounter::run()
{
    auto* display = connection->display;
    pollfd fd { ConnectionNumber (display), POLLIN, 0 };
    while (running)
    {
        if (XPending (display) == 0)
        {
            poll (&fd, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent (display, &event);
        if (event.type != connection->eventBase + XDamageNotify)
            continue;

        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);
        const juce::Rectangle<int> area { notify.area.x, notify.area.y, notify.area.width, notify.area.height };
        const std::scoped_lock lock (mutex);
        ++totals.rectangles;
        totals.pixels += (double) area.getWidth() * area.getHeight();
        // One drawing operation reports its rectangles as a run; the last has `more` unset.
        if (! notify.more)
            ++totals.drawings;
        totals.byArea[area] += 1.0;
    }
}

DamageCounter::Totals DamageCounter::take()
{
    const std::scoped_lock lock (mutex);
    return std::exchange (totals, {});
}

juce::String DamageCounter::describe (const Totals& t, double seconds, int largest)
{
    const auto perSecond = [seconds] (double x) { return juce::String (x / seconds, 1); };
    juce::String text;
    text << perSecond (t.drawings) << " drawings/s, " << perSecond (t.rectangles) << " rectangles/s, "
         << perSecond (t.pixels / 1000.0) << " kpx/s";

    // The rectangles that cost the most pixels: which elements are drawn, and how often.
    std::vector<std::pair<double, juce::Rectangle<int>>> costliest;
    for (const auto& [area, count] : t.byArea)
        costliest.emplace_back (count * area.getWidth() * area.getHeight(), area);
    std::sort (costliest.rbegin(), costliest.rend(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < std::min (largest, (int) costliest.size()); ++i)
    {
        const auto& [pixels, area] = costliest[(size_t) i];
        text << "\n      " << area.toString() << "  " << perSecond (t.byArea.at (area)) << "/s  ("
             << juce::String (100.0 * pixels / std::max (1.0, t.pixels), 1) << " % of the pixels)";
    }
    return text;
}
} // namespace windowbench
