// Keyboard focus handed back to the host's window, on X11 under Xvfb: plain X windows stand in for
// the host's top-level window (and, where a window manager would have one, its frame), for the
// windows inside it (a GTK host's 1 x 1 keyboard window, an entry field) and for another
// application; the editor's window is embedded in the host's as a plug-in window is.
#include "EditorFixture.h"

#include "editor/HostWindowFocus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>

namespace
{
class HostWindowFocus : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
    }

    void TearDown() override
    {
        if (openedEditor != nullptr)
            openedEditor->removeFromDesktop();
        closeEditor();
        for (auto w : windows)
            XDestroyWindow (display, w);
        XCloseDisplay (display);
        EditorFixture::TearDown();
    }

    Window makeWindow (Window parent, bool managed = false, juce::Rectangle<int> area = { 0, 0, 700, 600 })
    {
        const auto w = XCreateSimpleWindow (display, parent, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                            (unsigned) area.getHeight(), 0, 0, 0);
        if (managed)
        {
            // What a window manager puts on the client windows it manages.
            const auto wmState = XInternAtom (display, "WM_STATE", False);
            long state[2] { 1, 0 };
            XChangeProperty (display, w, wmState, wmState, 32, PropModeReplace, (unsigned char*) state, 2);
        }
        XMapWindow (display, w);
        XSync (display, False);
        windows.insert (windows.begin(), w);
        return w;
    }

    Window root() const { return DefaultRootWindow (display); }

    /** Opens the editor inside `host`, as a plug-in window. */
    Window embedEditor (Window host)
    {
        auto& e = openEditor();
        e.addToDesktop (0, (void*) host);
        e.setVisible (true);
        pump (100);
        XSync (display, False);
        return (Window) (juce::pointer_sized_uint) e.getPeer()->getNativeHandle();
    }

    void focus (Window w)
    {
        XSetInputFocus (display, w, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    Window focused()
    {
        XSync (display, False);
        Window w = 0;
        int revert = 0;
        XGetInputFocus (display, &w, &revert);
        return w;
    }

    Display* display = nullptr;
    std::vector<Window> windows;
};

TEST_F (HostWindowFocus, FocusInsideThePluginWindowGoesToTheHostsTopLevel)
{
    const auto host = makeWindow (root());
    const auto plugin = embedEditor (host);
    ASSERT_NE (plugin, 0u);
    const auto inner = makeWindow (plugin);  // a window inside it, as the web view's is

    for (auto w : { plugin, inner })
    {
        focus (w);
        ASSERT_EQ (focused(), w);
        openedEditor->setKeyboardOwner (false);
        EXPECT_EQ (focused(), host);
        EXPECT_FALSE (openedEditor->isKeyboardFocusUpdatePending());
    }
}

TEST_F (HostWindowFocus, FocusGoesWhereTheHostsKeyboardInputGoes)
{
    // The plug-in window sits in a container of the host's top-level. A GTK host's top-level keeps a
    // mapped 1 x 1 window for the keyboard; before the page took the focus, the host may have had it
    // there, in an entry field, in the container or in the top-level itself.
    struct Case { const char* what; bool keyboardWindow; const char* hadFocus; bool entryGone; const char* expected; };
    const Case cases[] {
        { "the keyboard window that had it", true, "keyboard", false, "keyboard" },
        { "the keyboard window, not the top-level that had it", true, "host", false, "keyboard" },
        { "the keyboard window, not the container that had it", true, "container", false, "keyboard" },
        { "the entry that had it", true, "entry", false, "entry" },
        { "the entry without a keyboard window", false, "entry", false, "entry" },
        { "the keyboard window once the entry is gone", true, "entry", true, "keyboard" },
        { "the top-level when there is nothing else", false, "entry", true, "host" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto host = makeWindow (root(), true);
        const auto keyboard = c.keyboardWindow ? makeWindow (host, false, { -1, -1, 1, 1 }) : Window {};
        const auto entry = makeWindow (host, false, { 10, 10, 120, 20 });
        const auto container = makeWindow (host, false, { 0, 40, 700, 560 });
        const std::map<std::string, Window> named { { "keyboard", keyboard }, { "entry", entry },
                                                    { "container", container }, { "host", host } };
        const auto plugin = embedEditor (container);
        const auto inner = makeWindow (plugin);

        focus (named.at (c.hadFocus));
        openedEditor->timerCallback();   // a tick sees where the host keeps the keyboard
        focus (inner);                   // the page is clicked
        if (c.entryGone)
        {
            XUnmapWindow (display, entry);
            XSync (display, False);
        }

        openedEditor->setKeyboardOwner (false);
        EXPECT_EQ (focused(), named.at (c.expected));

        openedEditor->removeFromDesktop();
        closeEditor();
    }
}

TEST_F (HostWindowFocus, ThePagesKeyboardAndOtherWindowsAreLeftAlone)
{
    const auto host = makeWindow (root());
    const auto other = makeWindow (root());
    const auto plugin = embedEditor (host);

    focus (plugin);
    openedEditor->setKeyboardOwner (true);
    EXPECT_EQ (focused(), plugin) << "the page needs the keyboard";
    EXPECT_FALSE (openedEditor->isKeyboardFocusUpdatePending());

    focus (other);
    openedEditor->setKeyboardOwner (false);
    EXPECT_EQ (focused(), other) << "focus in another application is not taken";
}

TEST_F (HostWindowFocus, UnderAWindowManagerTheClientWindowGetsTheFocusNotTheFrame)
{
    const auto frame = makeWindow (root());
    const auto client = makeWindow (frame, true);
    const auto plugin = embedEditor (client);

    focus (plugin);
    openedEditor->setKeyboardOwner (false);
    EXPECT_EQ (focused(), client);
}

TEST_F (HostWindowFocus, WithoutAWindowTheHandbackWaits)
{
    auto& e = openEditor();
    EXPECT_FALSE (e.handFocusToHostWindow (nullptr, false));
    EXPECT_FALSE (e.handFocusToHostWindow (nullptr, true));

    e.setKeyboardOwner (false);
    EXPECT_TRUE (e.isKeyboardFocusUpdatePending());

    // Once the window exists, the next tick does it.
    const auto host = makeWindow (root());
    e.addToDesktop (0, (void*) host);
    e.setVisible (true);
    pump (100);
    e.timerCallback();
    EXPECT_FALSE (e.isKeyboardFocusUpdatePending());
    e.removeFromDesktop();
}
} // namespace
