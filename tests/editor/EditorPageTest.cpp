// The editor with its page loaded in the real web view: the bridge both ways.
#include "EditorFixture.h"

#include "editor/UiSettingsFile.h"
#include "editor/WebUiResources.h"
#include "presets/PresetManager.h"

namespace
{
using Clock = std::chrono::steady_clock;

class EditorPage : public EditorFixture
{
protected:
    KorvaLabAudioProcessorEditor& openOnDesktop()
    {
        const auto start = Clock::now();
        auto& e = EditorFixture::openOnDesktop();
        booted = waitForPage();
        revealMs = (int) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
        return e;
    }

    bool booted = false;
    int revealMs = 0;
};

/** Parameter gestures and changes as the host sees them. */
struct HostSide : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("change " + juce::String (index) + " " + juce::String (value, 3));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
    juce::StringArray events;
};

TEST_F (EditorPage, BootsAndAsksForItsSize)
{
    auto& window = openOnDesktop();
    ASSERT_TRUE (booted) << "the page never revealed itself";
    // Measured, not asserted: the page's own clock starts when its document starts loading.
    const auto sinceNavigation = (double) evaluate ("performance.now()");
    std::printf ("page revealed %d ms after the editor was opened, at most %.0f ms after its load began\n",
                 revealMs, sinceNavigation);

    EXPECT_TRUE (pumpUntil ([&] { return settingsFile().existsAsFile(); }));
    EXPECT_EQ ((int) korva::loadUiSettings()["editorW"], window.getWidth());
    EXPECT_EQ ((int) korva::loadUiSettings()["editorH"], window.getHeight());
    EXPECT_TRUE ((bool) evaluate ("document.getElementById('korva-diag') === null")) << "the page reported an error";
}

TEST_F (EditorPage, AHostChangeReachesThePageRelay)
{
    openOnDesktop();
    ASSERT_TRUE (booted);

    // The same channel the page's relay state listens on.
    evaluate (R"(window.__seen = [];
        window.__JUCE__.backend.addEventListener("__juce__slidercutoff", e => window.__seen.push(e));
        true)");

    auto* cutoff = processor().parameters.getParameter ("cutoff");
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2500.0f));

    ASSERT_TRUE (pumpUntil ([&] { return (int) evaluate ("window.__seen.length") > 0; }));
    const auto last = evaluate ("JSON.stringify(window.__seen[window.__seen.length - 1])");
    const auto event = juce::JSON::parse (last.toString());
    EXPECT_EQ (event["eventType"].toString(), "valueChanged");
    EXPECT_NEAR ((double) event["value"], 2500.0, 0.5);
}

TEST_F (EditorPage, APageChangeReachesTheProcessorInsideAGesture)
{
    openOnDesktop();
    ASSERT_TRUE (booted);

    HostSide host;
    processor().addListener (&host);
    const juce::ScopeGuard stopListening { [&] { processor().removeListener (&host); } };
    const auto index = processor().parameters.getParameter ("resonance")->getParameterIndex();

    // What the page's slider does while the user drags it.
    evaluate (R"((() => {
        const id = "__juce__sliderresonance", bus = window.__JUCE__.backend;
        bus.emitEvent(id, { eventType: "sliderDragStarted" });
        bus.emitEvent(id, { eventType: "valueChanged", value: 4.0 });
        bus.emitEvent(id, { eventType: "sliderDragEnded" });
        return true; })())");

    ASSERT_TRUE (pumpUntil ([&] { return host.events.contains ("end " + juce::String (index)); }))
        << host.events.joinIntoString (", ").toStdString();

    EXPECT_EQ (host.events[0], "begin " + juce::String (index));
    EXPECT_TRUE (host.events[1].startsWith ("change " + juce::String (index)));
    EXPECT_EQ (host.events[host.events.size() - 1], "end " + juce::String (index));
    EXPECT_NEAR (processor().parameters.getRawParameterValue ("resonance")->load(), 4.0f, 0.01f);
}

TEST_F (EditorPage, SendsVizAndThePresetStateBeforeTheMacroNames)
{
    auto& window = openOnDesktop();
    ASSERT_TRUE (booted);

    evaluate (R"(window.__order = []; window.__viz = null;
        for (const id of ["presetState", "macroNames"])
            window.__JUCE__.backend.addEventListener(id, () => window.__order.push(id));
        // Keep the event that carried the transient: the next ticks send it as 0 again, and a busy
        // page may not be asked before they arrive.
        window.__JUCE__.backend.addEventListener("viz", v => { if (window.__viz === null || v.hit === 0.5) window.__viz = v; });
        true)");

    processor().vizSnapshot.hit.store (0.5f);
    window.pushPresetState();

    ASSERT_TRUE (pumpUntil ([&] { return (int) evaluate ("window.__order.length") >= 2; }));
    EXPECT_EQ (evaluate ("window.__order.join(',')").toString(), "presetState,macroNames");

    // The next tick takes the transient and sends it.
    ASSERT_TRUE (pumpUntil ([&] { return processor().vizSnapshot.hit.load() == 0.0f; }));
    ASSERT_TRUE (pumpUntil ([&] { return (bool) evaluate ("window.__viz !== null && window.__viz.hit === 0.5"); }));
    const auto keys = evaluate ("Object.keys(window.__viz).join(',')").toString();
    EXPECT_EQ (keys, "sr,cutoff,reso,type,amount,modLow,modHigh,low,mid,high,inLvl,outLvl,hit");
}

TEST_F (EditorPage, MacroNameFieldsRenameOnlyWhenChangedAndEveryRenameReachesTheLabels)
{
    // The name fields are on the MOD2 tab of pro mode.
    writeSettings (R"({"mode":"pro","tourSeen":true})");
    openOnDesktop();
    ASSERT_TRUE (booted);
    evaluate ("document.querySelector('.sec-tab[data-sec=\"env\"]').click(); true");
    auto& manager = *processor().presetManager;
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.isLoading(); }));
    ASSERT_FALSE (manager.isModified());
    const auto state = processor().parameters.copyState().toXmlString();

    // A field focused and left as it was; then a native call whose answer arrives only after the
    // page's earlier calls were handled.
    ASSERT_TRUE ((bool) evaluate (R"((() => {
        const f = document.querySelector('.macroname[data-macro="0"]');
        f.focus();
        if (document.activeElement !== f) return false;
        f.blur();
        window.__answered = false;
        window.__JUCE__.backend.addEventListener("__juce__complete", (e) => { if (e.promiseId === 424242) window.__answered = true; });
        window.__JUCE__.backend.emitEvent("__juce__invoke", { name: "getMacroNames", params: [], resultId: 424242 });
        return true; })())"));
    ASSERT_TRUE (pumpUntil ([&] { return (bool) evaluate ("window.__answered === true"); }));
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (processor().parameters.copyState().toXmlString(), state);

    // After any edit the preset is modified already, so its flag announces nothing: the rename must.
    manager.markModified();
    ASSERT_TRUE ((bool) evaluate (R"((() => {
        const f = document.querySelector('.macroname[data-macro="1"]');
        f.focus();
        if (document.activeElement !== f) return false;
        f.value = "Wobble";
        f.blur();
        return true; })())"));
    const auto label = [&] { return evaluate ("document.querySelector('[data-macrolabel=\"1\"]').textContent").toString(); };
    EXPECT_TRUE (pumpUntil ([&] { return label() == "Wobble"; })) << label();
    EXPECT_EQ (processor().getMacroName (1), "Wobble");

    // A host restore brings other names without touching the page.
    juce::MemoryBlock chunk;
    processor().setMacroName (1, "Before");
    processor().getStateInformation (chunk);
    processor().setMacroName (1, "After");
    EXPECT_TRUE (pumpUntil ([&] { return label() == "After"; })) << label();
    processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (pumpUntil ([&] { return label() == "Before"; })) << label();
}

TEST_F (EditorPage, SendsVizOnlyWhenItCarriesSomethingNew)
{
    auto& window = openOnDesktop();
    ASSERT_TRUE (booted);
    evaluate (R"(window.__hits = []; window.__JUCE__.backend.addEventListener("viz", v => window.__hits.push(v.hit)); true)");
    const auto pageHas = [&] (float hit)
    {
        return pumpUntil ([&] { return (bool) evaluate ("window.__hits.includes(" + juce::String (hit) + ")"); });
    };

    // No audio runs, so the display values stand still: once a tick has sent them, the next ones
    // have nothing to add. A transient is sent all the same, every time.
    processor().vizSnapshot.hit.store (0.5f);
    window.timerCallback();
    ASSERT_TRUE (pageHas (0.5f));
    evaluate ("window.__hits = []; true");
    for (int i = 0; i < 5; ++i)
        window.timerCallback();
    processor().vizSnapshot.hit.store (0.25f);
    window.timerCallback();
    ASSERT_TRUE (pageHas (0.25f));
    // Events arrive in order: the transient's event came last, after any the quiet ticks sent.
    EXPECT_EQ (evaluate ("window.__hits.join(',')").toString(), "0.25");
}

TEST_F (EditorPage, RefusesToNavigateAway)
{
    openOnDesktop();
    ASSERT_TRUE (booted);

    evaluate ("window.location.href = 'juce://juce.backend/bundle.js'; true");
    pump (300);
    EXPECT_TRUE ((bool) evaluate ("window.__korvaUiAlive === true")) << "the page was replaced";
}
} // namespace

namespace
{
TEST_F (EditorPage, TheWebViewReceivesItsFilesWholeAndAMissingOneAs404)
{
    openOnDesktop();
    ASSERT_TRUE (booted);

    // Served through the web view's process: every byte of the largest file, and no file at all.
    evaluate (R"(window.__fetched = null;
        Promise.all([fetch("juce://juce.backend/bundle.js").then(r => r.arrayBuffer()).then(b => b.byteLength),
                     fetch("juce://juce.backend/no-such-file.js").then(r => r.status)])
            .then(v => window.__fetched = v, e => window.__fetched = String(e));
        true)");
    ASSERT_TRUE (pumpUntil ([&] { return ! evaluate ("window.__fetched").isVoid(); }));

    const auto fetched = evaluate ("window.__fetched");
    ASSERT_TRUE (fetched.isArray()) << fetched.toString();
    EXPECT_EQ ((int) fetched[0], (int) korva::getResourceForPath ("/bundle.js")->data.size());
    EXPECT_EQ ((int) fetched[1], 404);
}
} // namespace
