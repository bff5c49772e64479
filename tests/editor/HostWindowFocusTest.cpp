// Keyboard focus handed back to the host's window, on X11 under Xvfb: plain X windows stand in for
// the host's top-level window (and, where a window manager would have one, its frame) and for
// another application; the editor's window is embedded in the host's as a plug-in window is.
#include "EditorFixture.h"

#include "editor/HostWindowFocus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

    Window makeWindow (Window parent, bool managed = false)
    {
        const auto w = XCreateSimpleWindow (display, parent, 0, 0, 700, 600, 0, 0, 0);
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
    EXPECT_FALSE (korva::handFocusToHostWindow (nullptr, false));
    EXPECT_FALSE (korva::handFocusToHostWindow (nullptr, true));

    auto& e = openEditor();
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
