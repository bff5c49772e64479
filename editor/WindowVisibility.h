#pragma once

// Hosts hide a closed plug-in window without deleting its editor (and minimised windows stay
// open), so the editor's own visible flags say nothing about whether anybody can see it: the
// native window is asked instead.

namespace korva
{

/** pluginWindow is the editor peer's native handle (an HWND on Windows, an X11 window id on
    Linux). True while that window is on screen: it and every window it sits in are shown, and
    the host's top-level window is not minimised. False without a handle. */
bool isWindowOnScreen (void* pluginWindow);

} // namespace korva
