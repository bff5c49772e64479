// The X11 side of the keyboard handback, through the framework's own X11 connection and its lazily
// loaded Xlib entry points.
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HostWindowFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korva
{
namespace
{
using namespace juce;

class X11FocusWindows final : public FocusWindows
{
public:
    NativeWindow getFocus() override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return 0;

        XWindowSystemUtilities::ScopedXLock lock;
        ::Window focused = 0;
        int revertTo = 0;
        X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revertTo);

        // PointerRoot: the keyboard follows the pointer, no window holds it.
        return focused == PointerRoot ? 0 : (NativeWindow) focused;
    }

    bool isWithin (NativeWindow window, NativeWindow ancestor) override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return window == ancestor;

        XWindowSystemUtilities::ScopedXLock lock;
        ::Window root = 0;
        for (auto w = (::Window) window; w != 0; w = parentOf (display, w, root))
        {
            if (w == (::Window) ancestor)
                return true;
            if (w == root)
                return false;
        }
        return false;
    }

    /** The client window a window manager tagged with WM_STATE where there is one, else the
        ancestor just below the root. The highest client window wins: an embedded plug-in window
        never carries WM_STATE, the host's own top-level does, and a reparenting window manager's
        frame above it doesn't. */
    NativeWindow getTopLevel (NativeWindow window) override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return 0;

        XWindowSystemUtilities::ScopedXLock lock;
        ::Window root = 0, managed = 0;
        for (auto w = (::Window) window; w != 0;)
        {
            const auto parent = parentOf (display, w, root);
            if (parent == 0)
                return 0;

            if (isManagedTopLevel (display, w))
                managed = w;

            if (parent == root)
                return (NativeWindow) (managed != 0 ? managed : w);

            w = parent;
        }
        return 0;
    }

    /** GTK keeps a mapped 1 x 1 child of each top-level for the keyboard, and focuses it whenever
        the window manager gives the top-level the focus. */
    NativeWindow getKeyboardWindow (NativeWindow topLevel) override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return 0;

        XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = X11Symbols::getInstance();
        ::Window root = 0, parent = 0, * children = nullptr;
        unsigned int numChildren = 0;
        if (x11->xQueryTree (display, (::Window) topLevel, &root, &parent, &children, &numChildren) == 0)
            return 0;

        NativeWindow found = 0;
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
        {
            XWindowAttributes a {};
            if (x11->xGetWindowAttributes (display, children[i], &a) != 0 && a.width == 1 && a.height == 1
                && a.map_state == IsViewable)
                found = (NativeWindow) children[i];
        }

        if (children != nullptr)
            x11->xFree (children);

        return found;
    }

    bool canTakeFocus (NativeWindow window) override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return false;

        XWindowSystemUtilities::ScopedXLock lock;
        XWindowAttributes attributes {};
        return X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) window, &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    void setFocus (NativeWindow window) override
    {
        auto* display = getDisplay();
        if (display == nullptr)
            return;

        XWindowSystemUtilities::ScopedXLock lock;
        X11Symbols::getInstance()->xSetInputFocus (display, (::Window) window, RevertToParent, CurrentTime);
        X11Symbols::getInstance()->xFlush (display);
    }

private:
    static ::Display* getDisplay()
    {
        return XWindowSystem::getInstance()->getDisplay();
    }

    static ::Window parentOf (::Display* display, ::Window window, ::Window& root)
    {
        ::Window parent = 0, * children = nullptr;
        unsigned int numChildren = 0;

        if (X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return 0;

        if (children != nullptr)
            X11Symbols::getInstance()->xFree (children);

        return parent;
    }

    static bool isManagedTopLevel (::Display* display, ::Window window)
    {
        // Without a window manager the atom may not even exist, and asking for it would be an error.
        const auto wmState = XWindowSystem::getInstance()->getAtoms().state;
        if (wmState == None)
            return false;

        XWindowSystemUtilities::GetXProperty property (display, window, wmState, 0, 2, false, wmState);
        return property.success && property.actualType == wmState;
    }
};
} // namespace

FocusWindows& FocusWindows::forThisPlatform()
{
    static X11FocusWindows windows;
    return windows;
}

} // namespace korva

#endif
