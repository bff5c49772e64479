// The page runs only while the plug-in window is on screen: hiding the host's window pauses it.
#include "HostWindowFixture.h"

namespace
{
class EditorVisibility : public HostWindowFixture
{
protected:
    juce::String pageVisibility() { return evaluate ("document.visibilityState").toString(); }
};

TEST_F (EditorVisibility, AHiddenHostWindowPausesThePageAndShowingItResumesItUpToDate)
{
    auto& editor = embedEditor();
    ASSERT_TRUE (waitForPage (30000));
    EXPECT_TRUE (editor.getBrowser().isVisible());
    EXPECT_EQ (pageVisibility(), "visible");

    // What reaches the page: "viz" events, and the value events of one parameter's relay.
    evaluate (R"(window.__viz = 0; window.__mix = null;
        window.__JUCE__.backend.addEventListener("viz", () => window.__viz++);
        window.__JUCE__.backend.addEventListener("__juce__slidermix", e => {
            if (e.eventType === "valueChanged") window.__mix = e.value; });
        true)");

    setHostMapped (false);
    editor.timerCallback();
    EXPECT_FALSE (editor.getBrowser().isVisible()) << "the editor's own flags still say visible";
    ASSERT_TRUE (pumpUntil ([&] { return pageVisibility() == "hidden"; })) << "the page was not paused";

    // Nothing is sent while hidden, and nothing is kept to be sent later.
    evaluate ("window.__viz = 0; true");
    auto& mix = *processor().parameters.getParameter ("mix");
    mix.setValueNotifyingHost (0.25f);
    for (int tick = 0; tick < 5; ++tick)
        editor.timerCallback();
    pump (200);
    EXPECT_EQ ((int) evaluate ("window.__viz"), 0);
    EXPECT_TRUE (evaluate ("window.__mix").isVoid());

    // Shown again: at the next tick, with what changed meanwhile.
    setHostMapped (true);
    editor.timerCallback();
    EXPECT_TRUE (editor.getBrowser().isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return pageVisibility() == "visible"; }));
    ASSERT_TRUE (pumpUntil ([&] { return (int) evaluate ("window.__viz") > 0; }));
    const auto pageMix = evaluate ("window.__mix");
    ASSERT_FALSE (pageMix.isVoid()) << "the change made while hidden never reached the page";
    EXPECT_NEAR ((double) pageMix, mix.convertFrom0to1 (0.25f), 1e-4);
}

TEST_F (EditorVisibility, EveryCallIsAnsweredInOrderAlsoWhileTheWindowIsHidden)
{
    auto& editor = embedEditor();
    ASSERT_TRUE (waitForPage (30000));

    // The framework's own call protocol, as the page's native functions use it.
    evaluate (R"(window.__answers = [];
        window.__JUCE__.backend.addEventListener("__juce__complete", e => { if (e.promiseId >= 9001) window.__answers.push(e); });
        true)");

    setHostMapped (false);
    editor.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return pageVisibility() == "hidden"; }));

    // The page may still be finishing calls of its own boot: those are held too, so only the rise counts.
    const auto heldBefore = editor.getNumHeldAnswers();
    evaluate (R"((() => {
        const bus = window.__JUCE__.backend;
        bus.emitEvent("__juce__invoke", { name: "getPluginVersion", params: [], resultId: 9001 });
        bus.emitEvent("__juce__invoke", { name: "getUiSettings", params: [], resultId: 9002 });
        return true; })())");
    ASSERT_TRUE (pumpUntil ([&] { return editor.getNumHeldAnswers() >= heldBefore + 2; })) << "the calls were answered into nothing";
    EXPECT_EQ ((int) evaluate ("window.__answers.length"), 0);

    setHostMapped (true);
    editor.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return (int) evaluate ("window.__answers.length") == 2; }));
    EXPECT_EQ (evaluate ("window.__answers.map(a => a.promiseId).join()").toString(), "9001,9002");
    EXPECT_EQ (evaluate ("window.__answers[0].result").toString(), "1.1.0");
    EXPECT_EQ (editor.getNumHeldAnswers(), 0u);
}

TEST_F (EditorVisibility, APageHiddenDuringItsBootFinishesItWhenShown)
{
    // No tourSeen: a first start, which begins with the tour.
    writeSettings (R"({ "theme": "white", "contrast": "normal" })");

    // Hidden before the page has even loaded: its boot waits for the stored settings meanwhile.
    auto& editor = embedEditor();
    setHostMapped (false);
    editor.timerCallback();
    ASSERT_FALSE (editor.getBrowser().isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return editor.getNumHeldAnswers() > 0; })) << "the page never asked for its settings";
    // Its view has had no size yet: fitted to it, the page would measure its heights many times too
    // large when the settings arrive on show, before the view gets its size.
    EXPECT_EQ (evaluate ("getComputedStyle(document.documentElement).getPropertyValue('--uiscale').trim()").toString(), "1")
        << evaluate ("window.innerWidth + ' x ' + window.innerHeight").toString();

    setHostMapped (true);
    editor.timerCallback();
    ASSERT_TRUE (waitForPage()) << "the page never finished its boot";

    EXPECT_TRUE ((bool) evaluate ("document.body.classList.contains('white') && ! document.body.classList.contains('hc')"))
        << "the stored settings were not applied";
    EXPECT_TRUE (pumpUntil ([&] { return (bool) evaluate ("document.getElementById('tourBackdrop').classList.contains('open')"); }))
        << "the first start's tour did not begin";
    EXPECT_TRUE (pumpUntil ([&] { return evaluate ("document.getElementById('pbNameText').textContent").toString() == "Start"; }))
        << "the preset bar never got the preset list";

    // The whole window is page: laid out for its height, with no band below.
    ASSERT_TRUE (pumpUntil ([&] { return (int) evaluate ("window.innerHeight") == editor.getHeight(); }));
    EXPECT_TRUE (pumpUntil ([&] {
        return (bool) evaluate ("Math.abs(document.querySelector('.plugin').getBoundingClientRect().height - window.innerHeight) <= 1");
    })) << evaluate ("document.querySelector('.plugin').getBoundingClientRect().height + ' of ' + window.innerHeight").toString();
}

TEST_F (EditorVisibility, WithoutAWindowThePageStaysPaused)
{
    auto& editor = openEditor();
    editor.timerCallback();
    EXPECT_FALSE (editor.getBrowser().isVisible());

    // Attached to a window that is on screen, it runs at once, before the next tick.
    editor.addToDesktop (0, (void*) host);
    editor.setVisible (true);
    EXPECT_TRUE (editor.getBrowser().isVisible());
    EXPECT_TRUE (waitForPage (30000));
}
} // namespace
