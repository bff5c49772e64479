#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 // The framework's own X11 connection and its lazily loaded Xlib entry points.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "editor/WindowVisibility.h"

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

bool isWindowOnScreen (void* pluginWindow)
{
    auto* plugin = static_cast<HWND> (pluginWindow);
    if (plugin == nullptr)
        return false;

    // IsWindowVisible already looks at every parent; a minimised top-level keeps its children's
    // visible flags.
    const auto root = GetAncestor (plugin, GA_ROOT);
    return IsWindowVisible (plugin) && (root == nullptr || ! IsIconic (root));
}

#elif JUCE_LINUX || JUCE_BSD

bool isWindowOnScreen (void* pluginWindow)
{
    const auto plugin = (::Window) (juce::pointer_sized_uint) pluginWindow;
    if (plugin == 0)
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    // Viewable means mapped with every ancestor mapped: a host that unmaps its window, and a
    // window manager that iconifies it, both leave the plug-in window unviewable.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, plugin, &attributes) != 0
        && attributes.map_state == IsViewable;
}

#else

bool isWindowOnScreen (void* pluginWindow)
{
    return pluginWindow != nullptr;
}

#endif

} // namespace korva
