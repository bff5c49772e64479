#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 // The framework's own X11 connection and its lazily loaded Xlib entry points.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "editor/HostWindowFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace korva
{

#if JUCE_WINDOWS

bool handFocusToHostWindow (void* pluginWindow, bool pageOwnsKeyboard)
{
    auto* plugin = static_cast<HWND> (pluginWindow);
    if (plugin == nullptr)
        return false;

    if (pageOwnsKeyboard)
        return true;

    const auto focused = GetFocus();
    if (focused == plugin || IsChild (plugin, focused))
        if (const auto root = GetAncestor (plugin, GA_ROOT); root != nullptr && root != plugin)
            SetFocus (root);

    return true;
}

#elif JUCE_LINUX || JUCE_BSD

namespace
{
using namespace juce;

::Window parentOf (::Display* display, ::Window window, ::Window& root)
{
    ::Window parent = 0, * children = nullptr;
    unsigned int numChildren = 0;

    if (X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return 0;

    if (children != nullptr)
        X11Symbols::getInstance()->xFree (children);

    return parent;
}

bool isInside (::Display* display, ::Window window, ::Window ancestor)
{
    ::Window root = 0;
    for (auto w = window; w != 0; w = parentOf (display, w, root))
    {
        if (w == ancestor)
            return true;
        if (w == root)
            return false;
    }
    return false;
}

bool isManagedTopLevel (::Display* display, ::Window window)
{
    // Without a window manager the atom may not even exist, and asking for it would be an error.
    const auto wmState = XWindowSystem::getInstance()->getAtoms().state;
    if (wmState == None)
        return false;

    XWindowSystemUtilities::GetXProperty property (display, window, wmState, 0, 2, false, wmState);
    return property.success && property.actualType == wmState;
}

/** The top-level window that holds `window`: the client window a window manager tagged with
    WM_STATE where there is one, else the ancestor just below the root. */
::Window topLevelAncestor (::Display* display, ::Window window)
{
    ::Window root = 0, managed = 0;

    for (auto w = window; w != 0;)
    {
        const auto parent = parentOf (display, w, root);
        if (parent == 0)
            return 0;

        // The highest client window wins: an embedded plug-in window never carries WM_STATE,
        // the host's own top-level does, and a reparenting window manager's frame above it doesn't.
        if (isManagedTopLevel (display, w))
            managed = w;

        if (parent == root)
            return managed != 0 ? managed : w;

        w = parent;
    }

    return 0;
}

bool isViewable (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable;
}
} // namespace

bool handFocusToHostWindow (void* pluginWindow, bool pageOwnsKeyboard)
{
    const auto plugin = (::Window) (juce::pointer_sized_uint) pluginWindow;
    if (plugin == 0)
        return false;

    if (pageOwnsKeyboard)
        return true;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();

    ::Window focused = 0;
    int revertTo = 0;
    x11->xGetInputFocus (display, &focused, &revertTo);

    if (focused == 0 || focused == PointerRoot || ! isInside (display, focused, plugin))
        return true;

    const auto topLevel = topLevelAncestor (display, plugin);
    if (topLevel != 0 && topLevel != plugin && isViewable (display, topLevel))
    {
        x11->xSetInputFocus (display, topLevel, RevertToParent, CurrentTime);
        x11->xFlush (display);
    }

    return true;
}

#else

bool handFocusToHostWindow (void* pluginWindow, bool)
{
    return pluginWindow != nullptr;
}

#endif

} // namespace korva
