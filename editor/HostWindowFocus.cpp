#include "editor/HostWindowFocus.h"

namespace korva
{
namespace
{
NativeWindow windowOf (void* handle)
{
    return (NativeWindow) handle;
}
} // namespace

HostWindowFocus::HostWindowFocus (FocusWindows& windowsToUse) : windows (windowsToUse) {}

void HostWindowFocus::noteFocus (void* pluginWindow)
{
    const auto plugin = windowOf (pluginWindow);
    if (plugin == 0)
        return;

    const auto focused = windows.getFocus();
    if (focused == lastSeenFocus)
        return;

    lastSeenFocus = focused;
    if (focused == 0 || windows.isWithin (focused, plugin))
        return;

    if (const auto topLevel = windows.getTopLevel (plugin); topLevel != 0 && windows.isWithin (focused, topLevel))
        lastHostFocus = focused;
}

bool HostWindowFocus::handBack (void* pluginWindow, bool pageOwnsKeyboard)
{
    const auto plugin = windowOf (pluginWindow);
    if (plugin == 0)
        return false;

    if (pageOwnsKeyboard)
        return true;

    const auto focused = windows.getFocus();
    if (focused == 0 || ! windows.isWithin (focused, plugin))
        return true;

    const auto topLevel = windows.getTopLevel (plugin);
    if (topLevel == 0 || topLevel == plugin)
        return true;

    if (const auto target = chooseTarget (plugin, topLevel); target != 0)
        windows.setFocus (target);

    return true;
}

// A remembered window may have gone, or been moved, since it had the focus. A window that holds the
// plug-in's is the last resort: on X11 it passes the keys on to the window under the pointer, which
// may be the page's.
NativeWindow HostWindowFocus::chooseTarget (NativeWindow plugin, NativeWindow topLevel)
{
    for (const auto candidate : { lastHostFocus, windows.getKeyboardWindow (topLevel) })
        if (candidate != 0 && windows.isWithin (candidate, topLevel) && ! windows.isWithin (candidate, plugin)
            && ! windows.isWithin (plugin, candidate) && windows.canTakeFocus (candidate))
            return candidate;

    return windows.canTakeFocus (topLevel) ? topLevel : 0;
}

} // namespace korva

#if ! (JUCE_WINDOWS || JUCE_LINUX || JUCE_BSD)
namespace korva
{
FocusWindows& FocusWindows::forThisPlatform()
{
    // No window system the plug-in knows: nothing ever has the focus, so nothing is handed back.
    struct NoWindows final : FocusWindows
    {
        NativeWindow getFocus() override { return 0; }
        bool isWithin (NativeWindow window, NativeWindow ancestor) override { return window == ancestor; }
        NativeWindow getTopLevel (NativeWindow) override { return 0; }
        NativeWindow getKeyboardWindow (NativeWindow) override { return 0; }
        bool canTakeFocus (NativeWindow) override { return false; }
        void setFocus (NativeWindow) override {}
    };
    static NoWindows windows;
    return windows;
}
} // namespace korva
#endif
