// The window's size in the real web view: the page asks for one height per mode on every start,
// and the window ends exactly as high as the page, whatever height the settings file held.
#include "HostWindowFixture.h"

namespace
{
class EditorSize : public HostWindowFixture
{
protected:
    /** Opens the editor in the host's window and waits for its page. Hidden during its boot, the
        page gets the answer to its settings call before any parameter: the framework drops the
        relays' events while the page is hidden, and showing it sends the held answers first. */
    KorvaLabAudioProcessorEditor& boot (bool hiddenDuringBoot)
    {
        auto& editor = embedEditor();
        if (hiddenDuringBoot)
        {
            setHostMapped (false);
            editor.timerCallback();
            // The page asks for its settings once its fonts are ready, two promise steps later;
            // a flag set three steps after the same promise means the call has been made, and has
            // reached the editor before the answer to the script that reads the flag.
            EXPECT_TRUE (pumpUntil ([&] { return (bool) evaluate ("window.__korvaBootOk === true"); }));
            evaluate ("document.fonts.ready.then(() => 0).then(() => 0).then(() => { window.__settingsAsked = true; }); true");
            EXPECT_TRUE (pumpUntil ([&] { return (bool) evaluate ("window.__settingsAsked === true"); }));
            setHostMapped (true);
            editor.timerCallback();
        }
        EXPECT_TRUE (waitForPage());
        return editor;
    }

    /** The page is laid out to the window's lower edge: no band below it, and not a pixel cut off. */
    bool pageFillsWindow()
    {
        return (bool) evaluate (R"((() => {
            const bottom = document.querySelector(".plugin").getBoundingClientRect().bottom;
            return bottom >= innerHeight && bottom < innerHeight + 1; })())");
    }

    /** The window has the page's height, at the NORMAL size (where the page's pixels are the window's). */
    bool windowIsThePage (KorvaLabAudioProcessorEditor& editor)
    {
        return (int) evaluate ("innerHeight") == editor.getHeight() && pageFillsWindow();
    }

    void clickModeButton (const char* toMode)
    {
        evaluate ("document.getElementById('modeToggle').click(); true");
        ASSERT_TRUE ((bool) evaluate (juce::String ("document.body.classList.contains('mode-") + toMode + "')"));
    }

    juce::String describe (KorvaLabAudioProcessorEditor& editor)
    {
        return "window " + juce::String (editor.getHeight()) + ", page "
             + evaluate ("innerHeight + ' x ' + document.querySelector('.plugin').getBoundingClientRect().bottom").toString();
    }
};

TEST_F (EditorSize, EveryBootAsksForOneEasyHeightWhicheverAnswerComesFirst)
{
    // The page pins its upper row to the pro panels' height when its settings arrive, and the
    // choice controls in those panels fill in when their relays name the choices: before, after or
    // between the two on a visible start, the settings first on a hidden one.
    std::vector<int> heights;
    for (const bool settingsFirst : { true, false, true })
    {
        writeSettings (R"({"tourSeen":true,"editorW":640,"editorH":420})");
        auto& editor = boot (settingsFirst);
        ASSERT_TRUE (pumpUntil ([&] { return windowIsThePage (editor); })) << describe (editor);
        heights.push_back (editor.getHeight());

        // The pinned row holds what the pro panels show once every choice is named.
        const auto overflowing = evaluate (R"((() => {
            document.body.classList.replace("mode-easy", "mode-pro");
            const cut = [...document.querySelectorAll(".col-left .panel, .col-right .panel")]
                .filter((p) => p.scrollHeight > p.clientHeight).map((p) => p.className + " " + p.scrollHeight + " in " + p.clientHeight);
            document.body.classList.replace("mode-pro", "mode-easy");
            return cut.join("; "); })())").toString();
        EXPECT_EQ (overflowing, "") << (settingsFirst ? "settings answered first" : "visible start");

        editor.removeFromDesktop();
        closeEditor();
    }
    EXPECT_EQ (heights, std::vector<int> (heights.size(), heights.front()));
}

TEST_F (EditorSize, AfterAModeSwitchTheWindowIsExactlyThePageWhateverHeightWasStored)
{
    // A height the page never asks for: the window opens at it.
    writeSettings (R"({"tourSeen":true,"editorW":640,"editorH":420})");
    auto& editor = boot (false);

    clickModeButton ("pro");
    ASSERT_TRUE (pumpUntil ([&] { return windowIsThePage (editor); })) << describe (editor);
    const auto proHeight = editor.getHeight();
    clickModeButton ("easy");
    ASSERT_TRUE (pumpUntil ([&] { return editor.getHeight() < proHeight && windowIsThePage (editor); })) << describe (editor);
    ASSERT_NE (editor.getHeight(), 420);

    // A host that keeps its window at the height it opened with (one that never shrinks it below
    // that) sets the editor to it, as the framework's plug-in wrapper does when the host resizes
    // the view: the page fills that window rather than leave a band below.
    editor.setBounds (0, 0, 640, 420);
    EXPECT_TRUE (pumpUntil ([&] { return windowIsThePage (editor); })) << describe (editor);
}
} // namespace
