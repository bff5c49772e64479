#pragma once

// Hosts route shortcuts (space for play, and so on) through their own windows. While the page does
// not need the keyboard, the plug-in therefore hands keyboard focus that sits in its window, or in
// a window inside it such as the web view, back to where the host's keyboard input goes. Focus that
// lies anywhere else (another host window, another application) is left alone.
//
// "Where the host's keyboard input goes" is, in this order: the host's window that last had the
// focus outside the plug-in's (a toolkit may keep the keyboard in a small window of its own inside
// the top-level, and on X11 focusing the top-level instead hands the keys to whatever window lies
// under the pointer, the web view's); else the window such a toolkit keeps for the keyboard; else
// the top-level window that holds the plug-in window.

#include <juce_core/juce_core.h>

namespace korva
{

/** A native window: an HWND on Windows, an X11 window id on Linux; 0 for none. */
using NativeWindow = juce::pointer_sized_uint;

/** What the handback asks of the platform's windows. */
class FocusWindows
{
public:
    virtual ~FocusWindows() = default;

    /** The window that has the keyboard focus; 0 when none does, or the platform won't say. */
    virtual NativeWindow getFocus() = 0;

    /** True when `window` is `ancestor` itself or lies inside it. */
    virtual bool isWithin (NativeWindow window, NativeWindow ancestor) = 0;

    /** The top-level window that holds `window`; 0 when there is none. */
    virtual NativeWindow getTopLevel (NativeWindow window) = 0;

    /** The window inside the top-level that its toolkit keeps for receiving the keyboard; 0 when
        it keeps none. */
    virtual NativeWindow getKeyboardWindow (NativeWindow topLevel) = 0;

    /** True when the window exists and is shown, so that it can take the focus. */
    virtual bool canTakeFocus (NativeWindow window) = 0;

    virtual void setFocus (NativeWindow window) = 0;

    /** This platform's windows; where the plug-in has no support, windows that never have focus. */
    static FocusWindows& forThisPlatform();
};

/** Hands the keyboard back to the host, one per editor. Message thread only. */
class HostWindowFocus
{
public:
    explicit HostWindowFocus (FocusWindows& windowsToUse = FocusWindows::forThisPlatform());

    /** Remembers the window that has the focus while it lies in the host's window but outside the
        plug-in's, the place a handback returns to. Cheap when the focus has not moved; the editor
        calls it at every tick. pluginWindow is the editor peer's native handle (may be null). */
    void noteFocus (void* pluginWindow);

    /** False only when there is no handle yet, so the caller tries again later; true once the
        handback has been done or was not needed. */
    bool handBack (void* pluginWindow, bool pageOwnsKeyboard);

private:
    NativeWindow chooseTarget (NativeWindow plugin, NativeWindow topLevel);

    FocusWindows& windows;
    NativeWindow lastSeenFocus = 0, lastHostFocus = 0;

    JUCE_DECLARE_NON_COPYABLE (HostWindowFocus)
};

} // namespace korva
