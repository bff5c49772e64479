// The Windows side of the keyboard handback. The plug-in window lives on the host's UI thread, so
// the focus functions of that thread's input queue see the host's windows.
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_WINDOWS

#include "editor/HostWindowFocus.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace korva
{
namespace
{
HWND hwndOf (NativeWindow window) { return reinterpret_cast<HWND> (window); }
NativeWindow windowOf (HWND hwnd) { return reinterpret_cast<NativeWindow> (hwnd); }

class Win32FocusWindows final : public FocusWindows
{
public:
    NativeWindow getFocus() override { return windowOf (GetFocus()); }

    bool isWithin (NativeWindow window, NativeWindow ancestor) override
    {
        return window == ancestor || IsChild (hwndOf (ancestor), hwndOf (window)) != FALSE;
    }

    NativeWindow getTopLevel (NativeWindow window) override { return windowOf (GetAncestor (hwndOf (window), GA_ROOT)); }

    // Windows' own toolkit keeps the keyboard in the focused window itself.
    NativeWindow getKeyboardWindow (NativeWindow) override { return 0; }

    bool canTakeFocus (NativeWindow window) override
    {
        const auto hwnd = hwndOf (window);
        return IsWindow (hwnd) != FALSE && IsWindowVisible (hwnd) != FALSE && IsWindowEnabled (hwnd) != FALSE;
    }

    void setFocus (NativeWindow window) override { SetFocus (hwndOf (window)); }
};
} // namespace

FocusWindows& FocusWindows::forThisPlatform()
{
    static Win32FocusWindows windows;
    return windows;
}

} // namespace korva

#endif
