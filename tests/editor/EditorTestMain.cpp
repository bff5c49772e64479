#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <csignal>

extern "C" __attribute__ ((visibility ("default"))) int tarnovelaEditorTestsMain (int argc, char** argv)
{
    // As a host does: Xlib from several threads, and X errors logged instead of ending the process
    // (a bare X server lacks the window manager's atoms that the framework asks for).
    // Hosts ignore SIGPIPE: a web process that has gone must not take the host down with it.
    std::signal (SIGPIPE, SIG_IGN);
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // A window manager creates WM_STATE when it starts, long before any host loads a plug-in, and
    // the framework looks it up once. Under Xvfb it is made here, so that a test which tags a
    // window as managed sees the same whichever test ran first. The connection stays open: an X
    // server left without clients resets, and forgets its atoms.
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        XInternAtom (display, "WM_STATE", False);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    if (display != nullptr)
        XCloseDisplay (display);
    return result;
}
