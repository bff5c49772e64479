// What the pointer hits is what the page computes, at every size, in the real web view: the hover
// bubble shows whole at its fit width; the noise band's zones, drags, the flower, the tour's
// spotlight and the canvas measure in the pointer's unit; every visible control is the topmost
// element at its centre. The pointer is the X server's (XTest), as a user's mouse is.
#include "EditorFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
constexpr double normalSize = 1.0, largeSize = 1.3;

class EditorHits : public EditorFixture
{
protected:
    /** Opens the editor on the desktop in the mode and size stored, and waits until the page fills
        its window at that size. */
    void open (const char* mode, double size)
    {
        ASSERT_NE (display, nullptr);
        writeSettings (juce::String (R"({"tourSeen":true,"mode":")") + mode + R"(","uiScale":)" + juce::String (size) + "}");
        openOnDesktop();
        ASSERT_TRUE (waitForPage()) << "the page never finished its boot";
        ASSERT_TRUE (pumpUntil ([&] { return pageFillsWindowAt (size); }))
            << openedEditor->getWidth() << " x " << openedEditor->getHeight() << ", page " << run ("innerWidth + ' at ' + zoom()").toString();
    }

    /** The page is laid out at the scale, across the window's whole width, from its top left corner. */
    bool pageFillsWindowAt (double scale)
    {
        const auto width = juce::roundToInt (640 * scale);
        return openedEditor->getWidth() == width
            && (bool) run ("innerWidth === " + juce::String (width) + " && Math.abs(zoom() - " + juce::String (scale) + ") < 1e-6"
                           " && plugin().getBoundingClientRect().left === 0 && plugin().getBoundingClientRect().top === 0");
    }

    /** Runs a script with the test's own measures at hand. Boxes are turned into window pixels by
        the native window's width against the plug-in's box (the plug-in spans the window from its
        left edge), never by the page's own conversion. */
    juce::var run (const juce::String& script)
    {
        return evaluate ("(() => { const W = " + juce::String (openedEditor->getWidth()) + ";" + R"(
            const plugin = () => document.querySelector(".plugin");
            const zoom = () => parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"));
            const perBox = () => W / plugin().getBoundingClientRect().width;
            const $ = (s) => document.querySelector(s);
            const box = (el) => { const r = el.getBoundingClientRect(), k = perBox();
                return { left: r.left * k, top: r.top * k, width: r.width * k, height: r.height * k }; };
            const centre = (el) => { const b = box(el); return [b.left + b.width / 2, b.top + b.height / 2]; };
            const name = (el) => el ? el.id || el.dataset.param || el.dataset.pol || el.dataset.v || el.textContent.trim().slice(0, 16)
                                      || el.className.baseVal || el.className : "nothing";
            const topmost = (el) => { const hit = document.elementFromPoint(...centre(el));
                return hit && (hit === el || el.contains(hit)) ? "" : name(el) + " under " + name(hit); };
            return ()" + script + "); })()");
    }

    /** A point in window pixels that the page names, as [x, y]. */
    juce::Point<int> pointOf (const juce::String& script)
    {
        const auto p = run (script);
        EXPECT_TRUE (p.isArray() && p.size() == 2) << script << ": " << p.toString();
        return p.isArray() && p.size() == 2 ? juce::Point<int> (juce::roundToInt ((double) p[0]), juce::roundToInt ((double) p[1]))
                                            : juce::Point<int>();
    }

    void pointerTo (juce::Point<int> p)
    {
        const auto origin = openedEditor->getScreenPosition();
        XTestFakeMotionEvent (display.get(), -1, origin.x + p.x, origin.y + p.y, CurrentTime);
        XFlush (display.get());
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display.get(), 1, down ? True : False, CurrentTime);
        XFlush (display.get());
    }

    void clickAt (juce::Point<int> p)
    {
        pointerTo (p);
        button (true);
        button (false);
    }

    /** Presses at p, moves up by `up` pixels in steps the page sees one by one, releases. */
    void dragUp (juce::Point<int> p, int up)
    {
        run ("(window.__moves = 0, document.addEventListener('pointermove', () => window.__moves++, true), true)");
        pointerTo (p);
        button (true);
        for (int dy = 5; dy <= up; dy += 5)
        {
            const auto seen = (int) run ("window.__moves");
            pointerTo (p.translated (0, -dy));
            ASSERT_TRUE (pumpUntil ([&] { return (int) run ("window.__moves") > seen; }));
        }
        button (false);
    }

    bool pageHolds (const juce::String& expression)
    {
        return pumpUntil ([&] { return (bool) run (expression); });
    }

    float hostValue (const char* id) { return processor().parameters.getParameter (id)->getValue(); }
    void setHostValue (const char* id, float v) { processor().parameters.getParameter (id)->setValueNotifyingHost (v); }

    // Closed after the editor, which the fixture closes in its TearDown.
    std::unique_ptr<Display, int (*) (Display*)> display { XOpenDisplay (nullptr), XCloseDisplay };
};

TEST_F (EditorHits, TheHoverBubbleShowsWholeAtItsFitWidthAtEverySize)
{
    // Two controls a mode, explained by the mouse-over the page listens for: in easy mode DRY/WET
    // lies under the open bubble, out of the pointer's reach.
    const std::map<juce::String, std::vector<std::pair<const char*, const char*>>> controls {
        { "easy", { { ".valknob[data-param=mix]", "DRY/WET · Output" }, { "#easyRing", "MACRO 1" } } },
        { "pro", { { ".knob[data-param=cutoff]", "CUTOFF · Filter" }, { ".knob[data-param=width]", "WIDTH · Output" } } },
    };
    for (const char* mode : { "easy", "pro" })
    {
        std::vector<int> widths;
        // The last: LARGE fitted into a host's window narrower than it asks for.
        for (const auto& [size, narrowerWindow] : { std::pair { normalSize, 0 }, { largeSize, 0 }, { largeSize, 736 } })
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (size) + (narrowerWindow > 0 ? " in a narrower window" : ""));
            open (mode, size);
            if (narrowerWindow > 0)
            {
                openedEditor->setSize (narrowerWindow, openedEditor->getHeight());
                ASSERT_TRUE (pageHolds ("Math.abs(zoom() - W / 640) < 1e-6 && plugin().getBoundingClientRect().left === 0"));
            }

            ASSERT_TRUE ((bool) run ("($('#titleTip').click(), $('#tipBubble').classList.contains('open'))"));
            for (const auto& [selector, caption] : controls.at (mode))
            {
                run ("($('" + juce::String (selector) + "').dispatchEvent(new MouseEvent('mouseover', { bubbles: true })), true)");
                EXPECT_EQ (run ("$('#tipBubble .bub-cap').textContent").toString(), juce::String::fromUTF8 (caption));
                EXPECT_EQ (run ("topmost($('#tipBubble .bub-cap'))").toString(), "");
                EXPECT_EQ (run ("topmost($('#tipClose'))").toString(), "");
            }
            // The real pointer over a control it can reach explains that control.
            if (juce::String (mode) == "pro")
            {
                pointerTo (pointOf ("centre($('.knob[data-param=cutoff]'))"));
                EXPECT_TRUE (pageHolds ("$('#tipBubble .bub-cap').textContent === 'CUTOFF \\u00b7 Filter'"));
            }
            // The fit rule: from the header's left edge to SAVE AS's right edge, in design pixels,
            // less the bubble's 150 px offset.
            widths.push_back ((int) run ("$('#tipBubble').offsetWidth"));
            EXPECT_NEAR (widths.back(), (double) run ("(box($('#pbSaveAs')).left + box($('#pbSaveAs')).width - box($('.header')).left) / zoom() - 150"), 1);

            clickAt (pointOf ("centre($('#tipClose'))"));
            EXPECT_TRUE (pageHolds ("!$('#tipBubble').classList.contains('open')")) << "the × did not close the bubble";
            closeEditor();
        }
        // Both edges lie at the same design places at every size.
        EXPECT_EQ (widths, std::vector<int> (3, widths.front())) << mode;
    }
}

TEST_F (EditorHits, AtLargeTheNoiseBandOpensItsThreeZonesInMapMode)
{
    open ("pro", largeSize);
    // The band spans the whole range, so its top, middle and bottom are its three zones.
    setHostValue ("noiseLoHz", 0.0f);
    setHostValue ("noiseHiHz", 1.0f);
    ASSERT_TRUE (pageHolds ("$('#noiseBand .bandhandle.hi').style.bottom.startsWith('calc(100')"
                            " && $('#noiseBand .bandhandle.lo').style.bottom.startsWith('calc(0')"));
    clickAt (pointOf ("centre($('#mapBtn'))"));
    ASSERT_TRUE (pageHolds ("document.body.classList.contains('mode-map')"));

    const std::pair<const char*, const char*> zones[] { { "top + 4", "BP HI" }, { "top + height / 2", "BP SWP" },
                                                        { "top + height - 4", "BP LO" } };
    for (const auto& [at, hub] : zones)
    {
        SCOPED_TRACE (at);
        clickAt (pointOf (juce::String ("(() => { const { left, top, width, height } = box($('#noiseBand')); return [left + width / 2, ") + at + "]; })()"));
        ASSERT_TRUE (pageHolds ("window.__mapFlower.isOpen()"));
        EXPECT_EQ (run ("$('.flower .fhublabel').textContent").toString(), hub);
        run ("(window.__mapFlower.close(), true)");
    }
}

TEST_F (EditorHits, AtLargeDragsFlowersTheTourAndTheCanvasMeasureInWindowPixels)
{
    open ("pro", largeSize);

    // The canvas draws into as many pixels as it covers on screen.
    EXPECT_TRUE ((bool) run ("$('#bullseye').width === Math.round(box($('#bullseye')).width * devicePixelRatio)"))
        << run ("$('#bullseye').width + ' for ' + box($('#bullseye')).width").toString();

    // A press between the band's edges, far from both, takes the whole band; it then follows the
    // pointer over its travel times the zoom.
    setHostValue ("noiseLoHz", 0.3f);
    setHostValue ("noiseHiHz", 0.7f);
    ASSERT_TRUE (pageHolds ("$('#noiseBand .bandhandle.hi').style.bottom.startsWith('calc(70')"));
    const auto travel = (double) run ("($('#noiseBand').clientHeight - 12) * zoom()");
    dragUp (pointOf ("centre($('#noiseBand'))"), 25);
    ASSERT_TRUE (pumpUntil ([&] { return hostValue ("noiseHiHz") > 0.7f || hostValue ("noiseLoHz") > 0.3f; }));
    EXPECT_NEAR (hostValue ("noiseLoHz"), 0.3 + 25 / travel, 0.02);
    EXPECT_NEAR (hostValue ("noiseHiHz"), 0.7 + 25 / travel, 0.02);

    // A petal spans 200 px times the zoom: 65 window pixels up from 0 take it to +50.
    clickAt (pointOf ("centre($('#mapBtn'))"));
    ASSERT_TRUE (pageHolds ("document.body.classList.contains('mode-map')"));
    clickAt (pointOf ("centre($('.knob[data-param=cutoff]'))"));
    ASSERT_TRUE (pageHolds ("window.__mapFlower.isOpen() && !!$('.flower .petal[data-route=lfoToCutoff]')"));
    // The spring that opens the flower scales it; its petals stand still once it has played.
    ASSERT_TRUE (pageHolds ("$('.flower').getAnimations().every((a) => a.playState === 'finished')"));
    // The flower is centred on the knob that opened it.
    EXPECT_TRUE ((bool) run ("Math.hypot(...[0, 1].map((i) => centre($('.flower .fhub'))[i] - centre($('.knob[data-param=cutoff]'))[i])) < 0.5"))
        << run ("centre($('.flower .fhub')) + ' for ' + centre($('.knob[data-param=cutoff]'))").toString();
    dragUp (pointOf ("centre($('.flower .petal[data-route=lfoToCutoff] .pface'))"), 65);
    EXPECT_TRUE (pumpUntil ([&] { return (bool) run ("$('.flower .petal[data-route=lfoToCutoff] .pval').textContent === '+50'"); }))
        << run ("$('.flower .petal[data-route=lfoToCutoff] .pval').textContent").toString();

    // The tour's spotlight is its target grown by 6 design pixels on every side.
    run ("(window.__mapFlower.exitMap(), $('#cfgTourStart').click(), true)");
    EXPECT_TRUE (pageHolds (R"((() => { const hole = box($("#tourHole")), header = box($(".header")), pad = 6 * zoom();
        return Math.abs(hole.left - (header.left - pad)) < 0.5 && Math.abs(hole.top - (header.top - pad)) < 0.5
            && Math.abs(hole.width - (header.width + 2 * pad)) < 0.5 && Math.abs(hole.height - (header.height + 2 * pad)) < 0.5; })())"))
        << run ("JSON.stringify([box($('#tourHole')), box($('.header'))])").toString();
}

TEST_F (EditorHits, EveryVisibleControlIsTheTopmostElementAtItsCentre)
{
    // What a user can operate: buttons, fields, knobs, sliders, faders, cells, tabs, list items.
    const juce::String sweep = R"js((scope) => {
        const controls = [...document.querySelectorAll(scope + " :is(button, input, textarea, [data-param], [data-pol], [data-action],"
            + " .knob, .valknob, .hslider, .vfader, .bandfader, .ratek, .seg .cell, .tsamt, .tmore, .fitem, #poResults .prow,"
            + " .pstar, #easyRing, #habitat, #titleTip)")];
        const shown = (el) => { const r = el.getBoundingClientRect(), s = getComputedStyle(el);
            return r.width >= 1 && r.height >= 1 && s.visibility === "visible" && s.pointerEvents !== "none"; };
        // Inside every box that clips it (a scrolled list shows only part of its rows).
        const unclipped = (el) => { const [x, y] = centre(el);
            for (let a = el.parentElement; a; a = a.parentElement) {
                if (getComputedStyle(a).overflow === "visible") continue;
                const b = box(a);
                if (x < b.left || x > b.left + b.width || y < b.top || y > b.top + b.height) return false;
            }
            return x >= 0 && y >= 0 && x < innerWidth && y < innerHeight; };
        const checked = controls.filter((el) => shown(el) && unclipped(el));
        return checked.length + ":" + checked.map(topmost).filter(Boolean).join(", ");
    })js";
    const auto expectAllOnTop = [&] (const juce::String& what, const juce::String& scope, int atLeast)
    {
        const auto result = run ("(" + sweep + ")('" + scope + "')").toString();
        EXPECT_GE (result.upToFirstOccurrenceOf (":", false, false).getIntValue(), atLeast) << what;
        EXPECT_EQ (result.fromFirstOccurrenceOf (":", false, false), "") << what;
    };

    for (const auto size : { normalSize, largeSize })
    {
        SCOPED_TRACE (size);
        open ("pro", size);
        for (const char* tab : { "fx", "lfo", "env" })
        {
            run (juce::String ("($('.sec-tab[data-sec=") + tab + "]').click(), true)");
            expectAllOnTop (juce::String ("pro, tab ") + tab, ".plugin", 40);
        }

        // The overlays open over the hover bubble, which stays under each of them.
        ASSERT_TRUE ((bool) run ("($('#titleTip').click(), $('#tipBubble').classList.contains('open'))"));
        ASSERT_TRUE ((bool) run ("($('#pbName').click(), $('#poBackdrop').classList.contains('open'))"));
        expectAllOnTop ("preset browser", "#poBackdrop", 10);
        // The name button closes the browser it opened.
        EXPECT_EQ (run ("topmost($('#pbName'))").toString(), "");
        clickAt (pointOf ("centre($('#pbName'))"));
        EXPECT_TRUE (pageHolds ("!$('#poBackdrop').classList.contains('open')"));

        ASSERT_TRUE ((bool) run ("($('#pbSaveAs').click(), $('#dlgBackdrop').classList.contains('open'))"));
        expectAllOnTop ("name dialog", "#dlgBackdrop", 6);
        run ("($('#dlgCancel').click(), true)");

        ASSERT_TRUE ((bool) run ("($('#habitat').click(), $('#cfgBackdrop').classList.contains('open'))"));
        expectAllOnTop ("settings", "#cfgBackdrop", 20);
        run ("($('#cfgClose').click(), $('#titleTip').click(), true)");

        run ("(window.__applyMode('easy', false), true)");
        ASSERT_TRUE (pumpUntil ([&] { return pageFillsWindowAt (size) && (bool) run ("innerHeight === " + juce::String (openedEditor->getHeight())); }));
        expectAllOnTop ("easy", ".plugin", 12);

        closeEditor();
    }
}
} // namespace
