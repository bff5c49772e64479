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

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
