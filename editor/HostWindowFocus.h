#pragma once

// Hosts route shortcuts (space for play, and so on) through their own top-level window. While
// the page does not need the keyboard, the plug-in therefore hands keyboard focus that sits in its
// window, or in a window inside it such as the web view, back to the top-level window that holds
// the plug-in window. Focus that lies anywhere else (another host window, another application)
// is left alone.

namespace korva
{

/** pluginWindow is the editor peer's native handle (an HWND on Windows, an X11 window id on
    Linux). False only when there is no handle yet, so the caller tries again later; true once
    the handback has been done or was not needed. */
bool handFocusToHostWindow (void* pluginWindow, bool pageOwnsKeyboard);

} // namespace korva
