// Text in any script crosses between the page and the plug-in whole, both ways, through the real
// web view; a message that cannot be read is dropped on its own and the window goes on answering.
#include "EditorFixture.h"

#include "editor/UiSettingsFile.h"
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"

namespace
{
// The names users give, one of each kind; the first is the control.
const char* const namesInAnyScript[] {
    "Wobble",
    "W\xC3\xB6" "bble",                       // an accent
    "Gr\xC3\xB6\xC3\x9F" "e",                 // an accent and a sharp s
    "\xE6\x97\xA5\xE6\x9C\xAC",               // CJK
    "\xF0\x9F\x8E\xB5 Pad",                   // beyond U+FFFF
    "Cafe\xCC\x81",                           // a combining accent
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",       // right to left
};

/** A script literal of the text in ASCII alone (\u escapes): what it carries into the page cannot
    depend on how the road carries characters beyond ASCII. */
juce::String asciiLiteral (const juce::var& value)
{
    return juce::JSON::toString (value, juce::JSON::FormatOptions{}.withSpacing (juce::JSON::Spacing::none)
                                                                   .withEncoding (juce::JSON::Encoding::ascii));
}

class EditorText : public EditorFixture
{
protected:
    void openPro()
    {
        writeSettings (R"({"mode":"pro","tourSeen":true})");
        openOnDesktop();
        ASSERT_TRUE (waitForPage()) << "the page never finished its boot";
    }

    /** Waits until the page's expression equals the value; compared in the page. */
    bool pageHolds (const juce::String& expression, const juce::var& expected)
    {
        return pumpUntil ([&] { return (bool) evaluate ("(" + expression + ") === " + asciiLiteral (expected)); });
    }

    /** Clicks the element, as the user does; false when there is none. */
    bool click (const juce::String& selector)
    {
        return (bool) evaluate ("(() => { const e = document.querySelector(" + asciiLiteral (selector)
                                + "); if (!e) return false; e.click(); return true; })()");
    }

    void expectStillAnswering()
    {
        EXPECT_EQ ((int) evaluate ("6 * 7"), 42) << "the page no longer answers";
        EXPECT_TRUE ((bool) evaluate ("document.getElementById('korva-diag') === null")) << "the page reported an error";
    }

    static void writePreset (const juce::File& folder, const juce::String& uuid, const juce::String& name)
    {
        // As another machine's plug-in wrote it.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KorvaPreset format=\"1\" uuid=\"" + uuid
                        + "\" name=\"" + name + "\" category=\"" + name + "\"><PARAMS schemaVersion=\"2\">"
                        + "<PARAM id=\"cutoff\" value=\"432.0\"/></PARAMS></KorvaPreset>";
        ASSERT_TRUE (folder.getChildFile (name + ".preset").replaceWithText (text));
    }
};

TEST_F (EditorText, MacroNamesInAnyScriptCrossBothWays)
{
    openPro();
    ASSERT_TRUE (click (".sec-tab[data-sec=\"env\"]"));   // the name fields are on the MOD2 tab

    for (const auto* utf8 : namesInAnyScript)
    {
        const auto name = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (utf8);

        // Typed into the page's name field, and left.
        ASSERT_TRUE ((bool) evaluate ("(() => { const f = document.querySelector('.macroname[data-macro=\"1\"]'); f.focus();"
                                      " if (document.activeElement !== f) return false; f.value = " + asciiLiteral (name)
                                      + "; f.blur(); return true; })()"));
        ASSERT_TRUE (pumpUntil ([&] { return processor().getMacroName (1) == name; })) << processor().getMacroName (1);

        // Set on the plug-in's side, as a restored project does.
        processor().setMacroName (2, name);
        EXPECT_TRUE (pageHolds ("document.querySelector('[data-macrolabel=\"1\"]').textContent", name));
        EXPECT_TRUE (pageHolds ("document.querySelector('[data-macrolabel=\"2\"]').textContent", name));
    }

    expectStillAnswering();
}

TEST_F (EditorText, UserPresetsNamedInAnyScriptAreListedLoadedAndShown)
{
    // In the folder before the plug-in starts, as when copied from another machine.
    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray names;
    for (const auto* utf8 : namesInAnyScript)
    {
        names.add (juce::String::fromUTF8 (utf8));
        writePreset (folder, "u-" + juce::String (names.size()), names[names.size() - 1]);
    }
    names.add (juce::String::fromUTF8 ("Caf\xC3\xA9 Noir"));
    writePreset (folder, "u-noir", names[names.size() - 1]);

    openPro();
    ASSERT_TRUE (click ("#pbName"));
    const juce::String listed = "[...document.querySelectorAll('#poResults .pname')].map(e => e.textContent)";
    for (const auto& name : names)
        EXPECT_TRUE ((bool) evaluate (listed + ".includes(" + asciiLiteral (name) + ")")) << name;

    // Loaded from the page: a click on its row.
    ASSERT_TRUE ((bool) evaluate ("(() => { const row = [...document.querySelectorAll('#poResults .prow')].find(r =>"
                                  " r.querySelector('.pname').textContent === " + asciiLiteral (names[7])
                                  + "); if (!row) return false; row.click(); return true; })()"));
    auto& manager = *processor().presetManager;
    ASSERT_TRUE (pumpUntil ([&] { return manager.getPresetStateJson()["current"]["uuid"].toString() == "u-noir"; }));
    EXPECT_NEAR (processor().parameters.getRawParameterValue ("cutoff")->load(), 432.0f, 0.01f);
    EXPECT_TRUE (pageHolds ("document.getElementById('pbNameText').textContent", names[7]));

    expectStillAnswering();
}

TEST_F (EditorText, SaveAndRenameFromThePageKeepEveryCharacter)
{
    openPro();
    const auto text = [] (int i) { return juce::String::fromUTF8 (namesInAnyScript[i]); };
    const auto name = text (4), category = text (2), description = text (5) + " " + text (6);
    const juce::StringArray tags { text (3), text (1) };

    ASSERT_TRUE (click ("#pbSaveAs"));
    ASSERT_TRUE (pageHolds ("document.getElementById('dlgBackdrop').classList.contains('open')", true));
    evaluate ("(() => { const v = " + asciiLiteral (juce::StringArray { name, category, tags.joinIntoString (", "), description })
              + "; ['dlgName', 'dlgCat', 'dlgTags', 'dlgDesc'].forEach((id, i) => document.getElementById(id).value = v[i]);"
              " document.getElementById('dlgOk').click(); return true; })()");

    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    ASSERT_TRUE (pumpUntil ([&] { return folder.getChildFile (name + ".preset").existsAsFile(); }));
    const auto saved = korva::PresetFile::readPresetFile (folder.getChildFile (name + ".preset"), "PARAMS");
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->metadata.name, name);
    EXPECT_EQ (saved->metadata.category, category);
    EXPECT_EQ (saved->metadata.tags, tags);
    EXPECT_EQ (saved->metadata.description, description);

    // The list shows it back: the bar, its row with its category, its tags among the facets.
    EXPECT_TRUE (pageHolds ("document.getElementById('pbNameText').textContent", name));
    ASSERT_TRUE (click ("#pbName"));
    const auto row = "[...document.querySelectorAll('#poResults .prow')].find(r => r.querySelector('.pname').textContent === "
                   + asciiLiteral (name) + ")";
    EXPECT_TRUE (pageHolds (row + ".querySelector('.pcat').textContent", category));
    for (const auto& tag : tags)
        EXPECT_TRUE (pageHolds ("[...document.querySelectorAll('#fTags .fname')].some(e => e.textContent === " + asciiLiteral (tag) + ")",
                                true)) << tag;

    // Renamed from its row.
    const auto renamed = text (6) + " " + text (3);
    ASSERT_TRUE ((bool) evaluate ("(() => { " + row + ".querySelector('.pren').click(); document.getElementById('dlgName').value = "
                                  + asciiLiteral (renamed) + "; document.getElementById('dlgOk').click(); return true; })()"));
    ASSERT_TRUE (pumpUntil ([&] { return folder.getChildFile (renamed + ".preset").existsAsFile(); }));
    EXPECT_FALSE (folder.getChildFile (name + ".preset").exists());
    const auto after = korva::PresetFile::readPresetFile (folder.getChildFile (renamed + ".preset"), "PARAMS");
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (after->metadata.name, renamed);
    EXPECT_EQ (after->metadata.category, category);
    EXPECT_TRUE (pageHolds ("document.getElementById('pbNameText').textContent", renamed));

    expectStillAnswering();
}

TEST_F (EditorText, EveryCharacterCrossesEveryRoadWhole)
{
    openPro();

    // Every kind of character: beyond ASCII, beyond U+FFFF, combining, right to left, the line and
    // paragraph separators, quotes and backslashes, and control characters.
    juce::String all;
    for (const auto* utf8 : namesInAnyScript)
        all << juce::String::fromUTF8 (utf8) << " ";
    all << juce::String::fromUTF8 ("\xE2\x80\xA8\xE2\x80\xA9") << "\"'\\ \x01\x1f\t\r\n end";
    evaluate ("window.__text = " + asciiLiteral (all) + "; true");

    // An evaluation's script (the text as it is) and its result.
    EXPECT_TRUE ((bool) evaluate ("window.__text === " + juce::JSON::toString (all)));
    EXPECT_EQ (evaluate ("window.__text").toString(), all);

    // An event.
    evaluate ("window.__events = []; window.__JUCE__.backend.addEventListener('textProbe', e => window.__events.push(e)); true");
    openedEditor->getBrowser().emitEventIfBrowserIsVisible ("textProbe", all);
    EXPECT_TRUE (pageHolds ("window.__events.length === 1 && window.__events[0] === window.__text", true));

    // A native call's arguments, and another's answer.
    evaluate ("window.__answers = {}; window.__JUCE__.backend.addEventListener('__juce__complete', e => window.__answers[e.promiseId] = e.result);"
              " window.__JUCE__.backend.emitEvent('__juce__invoke', { name: 'setUiSetting', params: ['accent', window.__text], resultId: 9001 });"
              " true");
    ASSERT_TRUE (pumpUntil ([&] { return korva::loadUiSettings()["accent"].toString() == all; })) << korva::loadUiSettings()["accent"].toString();
    evaluate ("window.__JUCE__.backend.emitEvent('__juce__invoke', { name: 'getUiSettings', params: [], resultId: 9002 }); true");
    EXPECT_TRUE (pageHolds ("window.__answers[9002] !== undefined && window.__answers[9002].accent === window.__text", true));

    expectStillAnswering();
}
} // namespace

namespace
{
class EditorBridge : public EditorText
{
protected:
    // Larger than any message either process sends the other.
    static constexpr int beyondLargestMessage = (64 << 20) + 1024;
};

TEST_F (EditorBridge, AMessageThatCannotBeReadIsDroppedOnItsOwnAndEveryCallIsAnswered)
{
    openPro();
    evaluate ("window.__answers = {}; window.__JUCE__.backend.addEventListener('__juce__complete', e => window.__answers[e.promiseId] = e.result);"
              " window.__events = []; window.__JUCE__.backend.addEventListener('probe', e => window.__events.push(e)); true");
    const auto call = [&] (const juce::String& name, const juce::String& params, int id)
    {
        evaluate ("window.__JUCE__.backend.emitEvent('__juce__invoke', { name: '" + name + "', params: " + params
                  + ", resultId: " + juce::String (id) + " }); true");
    };
    const auto answered = [&] (int id) { return "window.__answers[" + juce::String (id) + "]"; };

    // From the page: messages that are no call at all, and a call too large to pass on, which is
    // answered as nothing. The calls after them are answered as usual.
    evaluate ("window.__JUCE__.postMessage('not json'); window.__JUCE__.postMessage('{\"eventId\": 5}'); true");
    call ("setUiSetting", "['lang', 'x'.repeat(" + juce::String (beyondLargestMessage) + ")]", 7001);
    call ("getMacroNames", "[]", 7002);
    EXPECT_TRUE (pageHolds (answered (7001), juce::var()));
    EXPECT_TRUE (pageHolds (answered (7002) + ".m1", processor().getMacroName (0)));
    EXPECT_FALSE (korva::loadUiSettings().hasProperty ("lang"));

    // To the page: an evaluation too large to send is answered with an error at once, and the
    // evaluations after it get their own answers.
    bool failed = false;
    openedEditor->getBrowser().evaluateJavascript ("'" + juce::String::repeatedString ("x", beyondLargestMessage) + "'",
                                                   [&failed] (juce::WebBrowserComponent::EvaluationResult r) { failed = r.getError() != nullptr; });
    EXPECT_TRUE (pumpUntil ([&] { return failed; }));
    EXPECT_EQ ((int) evaluate ("6 * 7"), 42);
    EXPECT_EQ (evaluate ("'second'").toString(), "second");

    // An event too large for the page is dropped without the events sent beside it; a native
    // function's answer too large for it arrives as nothing.
    const juce::String huge = juce::String::repeatedString ("y", 9 << 20);
    auto& browser = openedEditor->getBrowser();
    browser.emitEventIfBrowserIsVisible ("probe", "before");
    browser.emitEventIfBrowserIsVisible ("probe", huge);
    browser.emitEventIfBrowserIsVisible ("probe", "after");
    auto* completion = new juce::DynamicObject();
    completion->setProperty ("promiseId", 7003);
    completion->setProperty ("result", huge);
    browser.emitEventIfBrowserIsVisible ("__juce__complete", juce::var (completion));
    EXPECT_TRUE (pageHolds ("window.__events.join(',')", "before,after"));
    EXPECT_TRUE (pageHolds (answered (7003), juce::var()));

    expectStillAnswering();
}
} // namespace
