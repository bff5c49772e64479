// The page in a window a host holds at a size of its own, in the real web view: left alone it
// comes to rest on one scale, and after every mode switch its display draws into as many device
// pixels as it covers. Counted in the page's frames, so a slow machine only takes longer.
#include "EditorFixture.h"

#include <cmath>

namespace
{
constexpr double normalSize = 1.0, largeSize = 1.3;
// The smallest change of scale the page makes.
constexpr double deadBand = 0.0015;

class EditorFit : public EditorFixture
{
protected:
    /** Opens the editor on the desktop in the mode and size stored, and waits until the page is
        drawn at that size in the window it asked for. */
    void open (const char* mode, double size)
    {
        writeSettings (juce::String (R"({"tourSeen":true,"mode":")") + mode + R"(","uiScale":)" + juce::String (size) + "}");
        openOnDesktop();
        ASSERT_TRUE (waitForPage()) << "the page never finished its boot";
        ASSERT_TRUE (pumpUntil ([&] { return (bool) run ("innerWidth === " + juce::String (juce::roundToInt (640 * size))
                                                         + " && Math.abs(zoom() - " + juce::String (size) + ") < 1e-6"); }));
        asked = openedEditor->getBounds();
        openedSize = size;
    }

    /** From now on the page's size requests go nowhere, as with a host that never takes them. */
    void refuseSizeRequests()
    {
        run (R"((() => {
            const bus = window.__JUCE__.backend, emit = bus.emitEvent.bind(bus);
            bus.emitEvent = (id, o) => (id === "__juce__invoke" && o && o.name === "setEditorSize" ? undefined : emit(id, o));
            return true; })())");
    }

    /** The host sets the window to w x h; waits until the page sees it. */
    void hold (int w, int h)
    {
        openedEditor->setSize (w, h);
        ASSERT_TRUE (pumpUntil ([&] { return (bool) run ("innerWidth === " + juce::String (w) + " && innerHeight === " + juce::String (h)); }));
    }

    /** Waits until the page's own timers for a size request or a mode switch have run out, then
        lets it settle for a few frames, and counts what it changes over the frames after those:
        {scales: changes of --uiscale, resizes: of the plug-in's box}. */
    juce::var restAndWatch (int settleFrames = 12, int watchedFrames = 30)
    {
        // Set after the page's own half-second timers, so it fires after them.
        run ("(window.__timersDone = false, setTimeout(() => { window.__timersDone = true; }, 600), true)");
        EXPECT_TRUE (pumpUntil ([&] { return (bool) run ("window.__timersDone"); }));
        watchFrames (settleFrames);
        return watchFrames (watchedFrames);
    }

    juce::var watchFrames (int frames)
    {
        run (R"((() => {
            const root = document.documentElement;
            let last = root.style.getPropertyValue("--uiscale");
            // The observer's first report is the box it finds when it starts.
            const w = window.__watch = { scales: 0, resizes: -1, done: false };
            const mo = new MutationObserver(() => {
                const v = root.style.getPropertyValue("--uiscale");
                if (v !== last) { last = v; w.scales++; } });
            mo.observe(root, { attributes: true, attributeFilter: ["style"] });
            const ro = new ResizeObserver(() => w.resizes++);
            ro.observe(plugin());
            let n = 0;
            const tick = () => {
                if (++n < )" + juce::String (frames) + R"() return requestAnimationFrame(tick);
                mo.disconnect(); ro.disconnect(); w.done = true; };
            requestAnimationFrame(tick);
            return true; })())");
        EXPECT_TRUE (pumpUntil ([&] { return (bool) run ("window.__watch.done"); }));
        return run ("({ scales: window.__watch.scales, resizes: window.__watch.resizes })");
    }

    /** Runs a script with the test's own measures at hand. */
    juce::var run (const juce::String& script)
    {
        return evaluate (R"((() => {
            const plugin = () => document.querySelector(".plugin");
            const zoom = () => parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"));
            // Boxes as the page converts them: design pixels per box unit from the plug-in's box
            // against its layout width, window pixels per box unit at the zoom.
            const designPerBox = () => plugin().offsetWidth / plugin().getBoundingClientRect().width;
            const perBox = () => zoom() * designPerBox();
            // The plug-in's own height in design pixels, without the stretch that fills the window.
            const designHeight = () => {
                const p = plugin(), fill = p.style.minHeight;
                p.style.minHeight = "";
                const h = p.getBoundingClientRect().height * designPerBox();
                p.style.minHeight = fill;
                return h; };
            return ()" + script + "); })()");
    }

    juce::Rectangle<int> asked;  // the window the page asked for when it opened
    double openedSize = normalSize;  // the user scale it opened at

    /** The host sets the window the page asked for, whatever the one before left behind; waits
        until the page is back at the full user scale. */
    void returnToAsked()
    {
        hold (asked.getWidth(), asked.getHeight());
        ASSERT_TRUE (pumpUntil ([&] { return (bool) run ("zoom() === " + juce::String (openedSize)); }));
    }

    /** Left alone in the window held, the page changes neither its scale nor its box. */
    void expectRest()
    {
        const auto seen = restAndWatch();
        EXPECT_EQ ((int) seen["scales"], 0) << describe();
        EXPECT_EQ ((int) seen["resizes"], 0) << describe();
    }

    struct RoundingCase { int n; double upper, lower; };

    /** Holds a window in which the plug-in's rounded design height flips with the page's own zoom,
        whatever fonts the page has: a block below its content takes, at every scale, the height
        that brings the plug-in to n + 1.7 design pixels at or above a scale between H / n and
        H / (n + 2), and to n + 0.3 below it. Lines of text do the same a pixel or two at a time,
        at heights that depend on the fonts. The window is as wide as asked and lower than the
        plug-in, so its height sets the scale, a step that the dead band does not hide. */
    RoundingCase makeRoundingCase()
    {
        returnToAsked();
        run (R"((() => {
            const root = document.documentElement, block = plugin().appendChild(document.createElement("div"));
            block.style.flex = "none";
            // Follows the zoom as soon as the page sets it: the style change is reported before
            // the page measures the plug-in again.
            window.__snapBlock = () => {
                const at = window.__snap;
                block.style.height = "0px";
                if (!at) return;
                const target = zoom() >= at.scale ? at.high : at.low;
                block.style.height = (target - designHeight()) / designPerBox() + "px";
            };
            new MutationObserver(window.__snapBlock).observe(root, { attributes: true, attributeFilter: ["style"] });
            return true; })())");
        // Room for the rest of the page to round a few pixels either way at any zoom.
        const auto n = (int) std::ceil ((double) run ("designHeight()")) + 4;
        const auto height = (int) std::floor (0.9 * n * openedSize);
        const RoundingCase made { n, height / (double) n, height / (n + 2.0) };
        // A step the dead band does not hide.
        EXPECT_GT (made.upper - made.lower, deadBand);
        hold (asked.getWidth(), height);
        run ("(window.__snap = { scale: " + juce::String ((made.upper + made.lower) / 2, 9) + ", high: " + juce::String (n + 1.7)
             + ", low: " + juce::String (n + 0.3) + " }, window.__snapBlock(), true)");
        return made;
    }

    juce::String describe()
    {
        return run ("innerWidth + 'x' + innerHeight + ' at ' + zoom() + ', design height ' + designHeight()").toString();
    }
};

TEST_F (EditorFit, InAWindowHeldAtAnySizeThePageComesToRestOnOneScale)
{
    // Sizes smaller than the page asks for, where its scale is set by the window's height: heights
    // where, with the tests' fonts, the plug-in measured at the scale the fit gives rounds to
    // another height, which asks for a neighbouring scale, at which it rounds back (found by
    // stepping the height a pixel at a time); a few steady ones beside them. Other fonts round at
    // other heights: the case made after them is a rounding case whatever the fonts.
    struct Held { const char* mode; double size; std::vector<std::pair<int, int>> windows; };
    const Held table[] {
        { "pro", largeSize, { { 736, 590 }, { 736, 582 }, { 832, 468 }, { 832, 600 } } },
        { "easy", largeSize, { { 832, 304 }, { 832, 337 }, { 832, 320 } } },
        { "pro", normalSize, { { 640, 473 }, { 640, 489 }, { 640, 480 } } },
        { "easy", normalSize, { { 640, 254 }, { 640, 282 }, { 640, 300 } } },
    };
    for (const auto& [mode, size, windows] : table)
    {
        open (mode, size);
        for (const auto& [w, h] : windows)
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (size) + " in " + juce::String (w) + "x" + juce::String (h));
            returnToAsked();
            hold (w, h);
            expectRest();
        }

        SCOPED_TRACE (juce::String (mode) + " at " + juce::String (size) + ", a height that snaps with the zoom");
        const auto rounding = makeRoundingCase();
        expectRest();
        // The page came down from the upper scale, where the plug-in measures n + 2 and asks for
        // the lower one; at the lower it measures n and the fit would take it back up. It rests on
        // the lower, where it fits the window whole.
        EXPECT_TRUE ((bool) run ("zoom() === innerHeight / " + juce::String (rounding.n + 2))) << describe() << ", made for n = " << rounding.n;
        EXPECT_GE ((double) run ("Math.min(" + juce::String (size) + ", innerWidth / 640, innerHeight / Math.round(designHeight())) - zoom()"),
                   deadBand) << describe();
        closeEditor();
    }
}

TEST_F (EditorFit, AfterEveryModeSwitchTheDisplayDrawsIntoThePixelsItCovers)
{
    // A host that keeps its window at its own size and never takes the sizes asked: pro mode fits
    // below the user scale, easy mode at it.
    const std::pair<double, std::pair<int, int>> held[] { { largeSize, { 832, 520 } }, { normalSize, { 640, 440 } } };
    for (const auto& [size, window] : held)
    {
        open ("pro", size);
        refuseSizeRequests();
        hold (window.first, window.second);
        for (const char* mode : { "pro", "easy", "pro" })
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (size));
            if (! (bool) run (juce::String ("document.body.classList.contains('mode-") + mode + "')"))
                run ("(document.getElementById('modeToggle').click(), true)");
            restAndWatch (12, 1);
            EXPECT_EQ ((bool) run ("zoom() < " + juce::String (size)), juce::String (mode) == "pro") << describe();
            EXPECT_TRUE ((bool) run ("(() => { const c = document.getElementById('bullseye');"
                                     " return c.width === Math.round(c.getBoundingClientRect().width * perBox() * devicePixelRatio); })()"))
                << run ("(() => { const c = document.getElementById('bullseye');"
                        " return c.width + ' for ' + c.getBoundingClientRect().width * perBox(); })()").toString() << ", " << describe();
        }
        closeEditor();
    }
}
} // namespace
