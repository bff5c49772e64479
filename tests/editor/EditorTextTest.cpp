// Text in any script crosses between the page and the plug-in whole, both ways, through the real
// web view; a message that cannot be read is dropped on its own and the window goes on answering.
#include "EditorFixture.h"

#include "editor/UiSettingsFile.h"
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "support/OutsideDocuments.h"

#include <csignal>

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

    /** From now on the page keeps the answers to native calls in window.__answers, by number. */
    void collectAnswers()
    {
        evaluate ("window.__answers = {}; window.__JUCE__.backend.addEventListener('__juce__complete',"
                  " e => window.__answers[e.promiseId] = e.result); true");
    }

    /** A native call as the framework's script library makes it: params is a script expression. */
    void callFromPage (const juce::String& name, const juce::String& params, int number)
    {
        evaluate ("window.__JUCE__.backend.emitEvent('__juce__invoke', { name: '" + name + "', params: " + params
                  + ", resultId: " + juce::String (number) + " }); true");
    }

    static juce::String answer (int number) { return "window.__answers[" + juce::String (number) + "]"; }

    void expectStillAnswering()
    {
        EXPECT_EQ ((int) evaluate ("6 * 7"), 42) << "the page no longer answers";
        EXPECT_TRUE ((bool) evaluate ("document.getElementById('korva-diag') === null")) << "the page reported an error";
    }

    /** A preset file as another machine's plug-in wrote it; the name is written as it is given,
        character references included. */
    static void writePreset (const juce::File& folder, const juce::String& uuid, const juce::String& name,
                             const juce::String& fileName = {})
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KorvaPreset format=\"1\" uuid=\"" + uuid
                        + "\" name=\"" + name + "\" category=\"" + name + "\"><PARAMS schemaVersion=\"2\">"
                        + "<PARAM id=\"cutoff\" value=\"432.0\"/></PARAMS></KorvaPreset>";
        ASSERT_TRUE (folder.getChildFile ((fileName.isEmpty() ? name : fileName) + ".preset").replaceWithText (text));
    }

    void openMacroNames()
    {
        openPro();
        ASSERT_TRUE (click (".sec-tab[data-sec=\"env\"]"));   // the name fields are on the MOD2 tab
    }

    /** The caption of macro 2 or 3 (1 or 2) under its box. */
    static juce::String macroLabel (int i)
    {
        return "document.querySelector('[data-macrolabel=\"" + juce::String (i) + "\"]').textContent";
    }

    static juce::String macroField (int i) { return "document.querySelector('.macroname[data-macro=\"" + juce::String (i) + "\"]')"; }
};

// Half of a character as writers that work in UTF-16 code units leave it, and as it reads.
const auto note = juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5");
const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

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

TEST_F (EditorText, PresetsNamedWithReferencesToHalvesOfACharacterAreListedWithAllTheOthers)
{
    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto* name : { "First", "Second", "Third" })
        writePreset (folder, "u-" + juce::String (name), name);
    writePreset (folder, "u-pair", "Bad &#xD83C;&#xDFB5; name", "pair");
    writePreset (folder, "u-lone", "Lone &#xD83C; half", "lone");

    openPro();
    ASSERT_TRUE (click ("#pbName"));
    const auto listed = processor().presetManager->getPresetList().size();
    EXPECT_EQ (listed, 55u + 5u);
    EXPECT_TRUE (pageHolds ("document.querySelectorAll('#poResults .prow').length", (int) listed));
    const juce::String names = "[...document.querySelectorAll('#poResults .pname')].map(e => e.textContent)";
    for (const auto& name : { "Bad " + note + " name", "Lone " + replacement + " half", juce::String ("First") })
        EXPECT_TRUE ((bool) evaluate (names + ".includes(" + asciiLiteral (name) + ")")) << name;

    expectStillAnswering();
}

TEST_F (EditorText, AMacroNameHoldingHalfACharacterShowsTheReplacementAndEverythingAfterItArrives)
{
    openMacroNames();

    // A project whose state names the first macro with a reference to half a character.
    auto state = processor().parameters.copyState();
    state.getOrCreateChildWithName ("uiMeta", nullptr).setProperty ("macroName1", "HALF", nullptr);
    const auto chunk = outsidedocs::chunkOfText (state.createXml()->toString().replace ("HALF", "Lone &#xD83C; half"));
    processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (processor().getMacroName (0), "Lone " + replacement + " half");
    EXPECT_TRUE (pageHolds (macroField (0) + ".value", "Lone " + replacement + " half"));

    // A name that holds half a character all the same, as only code can make it, goes to the page
    // as the replacement character; the names and events after it arrive.
    processor().setMacroName (1, "Held " + juce::String::charToString ((juce::juce_wchar) 0xd83c));
    EXPECT_TRUE (pageHolds (macroLabel (1), "Held " + replacement));
    processor().setMacroName (2, "Later");
    EXPECT_TRUE (pageHolds (macroLabel (2), "Later"));
    evaluate ("window.__cutoff = []; window.__JUCE__.backend.addEventListener('__juce__slidercutoff', e => window.__cutoff.push(e.value)); true");
    auto* cutoff = processor().parameters.getParameter ("cutoff");
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2500.0f));
    EXPECT_TRUE (pageHolds ("window.__cutoff.some(v => Math.abs(v - 2500) < 0.5)", true));
    collectAnswers();
    callFromPage ("getMacroNames", "[]", 8101);
    EXPECT_TRUE (pageHolds (answer (8101) + " && " + answer (8101) + ".m3", "Later"));

    expectStillAnswering();
}

TEST_F (EditorText, TheNameFieldTakesWholeCharactersAndALongNameLeftAloneStaysWhole)
{
    openMacroNames();

    // "a" and seven emoji, typed: eight characters, fifteen UTF-16 units.
    const auto typed = "a" + juce::String::repeatedString (note, 7);
    ASSERT_TRUE ((bool) evaluate ("(() => { const f = " + macroField (0) + "; f.focus(); if (document.activeElement !== f) return false;"
                                  " f.select(); for (const c of " + asciiLiteral (typed) + ") document.execCommand('insertText', false, c);"
                                  " f.blur(); return true; })()"));
    EXPECT_TRUE (pumpUntil ([&] { return processor().getMacroName (0) == typed; })) << processor().getMacroName (0);

    // Twenty characters from a project, more than the field takes: left as they were, they stay.
    const juce::String twenty ("abcdefghijklmnopqrst");
    processor().setMacroName (1, twenty);
    ASSERT_TRUE (pageHolds (macroField (1) + ".value", twenty));
    ASSERT_TRUE ((bool) evaluate ("(() => { const f = " + macroField (1) + "; f.focus(); if (document.activeElement !== f) return false;"
                                  " f.blur(); return true; })()"));
    // The page's later calls are answered after that blur's, had it sent one.
    collectAnswers();
    callFromPage ("getMacroNames", "[]", 8201);
    ASSERT_TRUE (pageHolds (answer (8201) + " !== undefined", true));
    EXPECT_EQ (processor().getMacroName (1), twenty);
    EXPECT_TRUE (pageHolds (macroField (1) + ".value", twenty));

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
    collectAnswers();
    callFromPage ("setUiSetting", "['accent', window.__text]", 9001);
    ASSERT_TRUE (pumpUntil ([&] { return korva::loadUiSettings()["accent"].toString() == all; })) << korva::loadUiSettings()["accent"].toString();
    callFromPage ("getUiSettings", "[]", 9002);
    EXPECT_TRUE (pageHolds (answer (9002) + " !== undefined && " + answer (9002) + ".accent === window.__text", true));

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
    collectAnswers();
    evaluate ("window.__events = []; window.__JUCE__.backend.addEventListener('probe', e => window.__events.push(e)); true");

    // From the page: messages that are no call at all, and a call too large to pass on, which is
    // answered as nothing. The calls after them are answered as usual.
    evaluate ("window.__JUCE__.postMessage('not json'); window.__JUCE__.postMessage('{\"eventId\": 5}'); true");
    callFromPage ("setUiSetting", "['lang', 'x'.repeat(" + juce::String (beyondLargestMessage) + ")]", 7001);
    callFromPage ("getMacroNames", "[]", 7002);
    EXPECT_TRUE (pageHolds (answer (7001), juce::var()));
    EXPECT_TRUE (pageHolds (answer (7002) + ".m1", processor().getMacroName (0)));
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
    EXPECT_TRUE (pageHolds (answer (7003), juce::var()));

    expectStillAnswering();
}
} // namespace

namespace
{
TEST_F (EditorBridge, CallsHoldingHalfACharacterANulOrNoListOfArgumentsAreAnswered)
{
    openMacroNames();
    collectAnswers();
    const auto answeredNothing = [&] (int id) { return pageHolds (juce::String (id) + " in window.__answers && " + answer (id) + " === null", true); };

    // Through the framework's road, the text as the page holds it.
    callFromPage ("setMacroName", "[0, 'a\\ud83c b']", 8301);
    EXPECT_TRUE (answeredNothing (8301));
    EXPECT_EQ (processor().getMacroName (0), "a" + replacement + " b");
    const auto second = processor().getMacroName (1);
    callFromPage ("setMacroName", "[1, 'x\\u0000y']", 8302);
    EXPECT_TRUE (answeredNothing (8302));
    EXPECT_EQ (processor().getMacroName (1), second);
    callFromPage ("getMacroNames", "5", 8303);
    callFromPage ("noSuchFunction", "[]", 8304);
    EXPECT_TRUE (answeredNothing (8303));
    EXPECT_TRUE (answeredNothing (8304));

    // Through the page's own bridge: the name field, and SAVE AS whose answer is nothing.
    ASSERT_TRUE ((bool) evaluate ("(() => { const f = " + macroField (2) + "; f.focus(); if (document.activeElement !== f) return false;"
                                  " f.value = 'c\\udfb5'; f.blur(); return true; })()"));
    EXPECT_TRUE (pumpUntil ([&] { return processor().getMacroName (2) == "c" + replacement; })) << processor().getMacroName (2);
    EXPECT_TRUE (pageHolds (macroLabel (2), "c" + replacement));
    ASSERT_TRUE (click ("#pbSaveAs"));
    ASSERT_TRUE (pageHolds ("document.getElementById('dlgBackdrop').classList.contains('open')", true));
    evaluate ("document.getElementById('dlgName').value = 'With\\u0000NUL'; document.getElementById('dlgOk').click(); true");
    EXPECT_TRUE (pageHolds ("document.getElementById('dlgErr').textContent", "SAVE FAILED"));
    EXPECT_TRUE (pageHolds ("document.getElementById('dlgBackdrop').classList.contains('open')", true));

    expectStillAnswering();
}

TEST_F (EditorBridge, EvaluationsAreAnsweredWithAnErrorOnceTheWebViewProcessHasGone)
{
    openPro();
    auto& browser = openedEditor->getBrowser();
    struct Answer { bool done = false; juce::String error; };
    const auto ask = [&browser] (const juce::String& script)
    {
        auto answer = std::make_shared<Answer>();
        browser.evaluateJavascript (script, [answer] (juce::WebBrowserComponent::EvaluationResult r)
        {
            answer->done = true;
            answer->error = r.getError() != nullptr ? r.getError()->message : juce::String();
        });
        return answer;
    };

    // Waiting: the page is kept busy for longer than the kill takes.
    const auto waiting = ask ("(() => { const end = Date.now() + 5000; while (Date.now() < end); return 1; })()");
    const auto web = webProcessOfThisProcess();
    ASSERT_GT (web, 0);
    ::kill (web, SIGKILL);

    ASSERT_TRUE (pumpUntil ([&] { return waiting->done; }));
    EXPECT_EQ (waiting->error, "the web view's process has gone");
    const auto later = ask ("6 * 7");
    ASSERT_TRUE (pumpUntil ([&] { return later->done; }));
    EXPECT_EQ (later->error, "the web view's process has gone");
}
} // namespace
