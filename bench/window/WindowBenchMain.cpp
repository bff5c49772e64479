// The window benchmark. Loads the built bundle through the framework's VST3 hosting, opens its
// window as a DAW does (under Xvfb: software rendering) and prints, for each case, the CPU of the
// whole process tree over 10 s: the host, the framework's GTK helper process and WebKit's web
// process, each and in total. Run by hand:
//
//   xvfb-run -a build/bench/window/tarnovela_window_bench_artefacts/Release/tarnovela_window_bench
//        [--bundle <Tarnovela.vst3>] [--case <text>] [--seconds <s>] [--settle <s>] [--threads] [--damage]
//
// It runs in a scratch home folder of its own (removed at the end), so the page's settings and
// the web view's files never touch the real user's folders.
#include "bench/window/WindowBench.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace
{
juce::String argument (int argc, char** argv, const char* name, const juce::String& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == name)
            return argv[i + 1];
    return fallback;
}

/** A fresh home folder: the framework's per-user folders (settings, the web view's data) follow $HOME. */
juce::String makeScratchHome()
{
    char folder[] = "/tmp/tarnovela-window-bench-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return {};
    setenv ("HOME", folder, 1);
    for (auto* variable : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        unsetenv (variable);
    return folder;
}
} // namespace

int main (int argc, char** argv)
{
    // As a DAW does: Xlib used from several threads, X errors logged rather than fatal, and a web
    // process that has gone does not take the host down.
    std::signal (SIGPIPE, SIG_IGN);
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    const auto home = makeScratchHome();
    if (home.isEmpty())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        windowbench::Options options;
        options.bundlePath = juce::File::getCurrentWorkingDirectory()
                                 .getChildFile (argument (argc, argv, "--bundle", TARNOVELA_BUILT_BUNDLE))
                                 .getFullPathName();
        options.seconds = argument (argc, argv, "--seconds", "10").getDoubleValue();
        options.settleSeconds = argument (argc, argv, "--settle", "3").getDoubleValue();
        options.threads = juce::StringArray (argv, argc).contains ("--threads");
        options.damage = juce::StringArray (argv, argc).contains ("--damage");
        const auto only = argument (argc, argv, "--case", {});

        if (! windowbench::startSession (options))
        {
            std::fprintf (stderr, "no plug-in in %s\n", options.bundlePath.toRawUTF8());
            result = 1;
        }
        else
        {
            std::printf ("bundle %s; %.0f s per figure; CPU as %% of one core (%d cores)\n",
                         options.bundlePath.toRawUTF8(), options.seconds, juce::SystemStats::getNumCpus());
            auto all = windowbench::cases();
            std::stable_sort (all.begin(), all.end(), [] (const auto& a, const auto& b) { return a.rank < b.rank; });
            for (const auto& c : all)
                if (only.isEmpty() || c.name.containsIgnoreCase (only))
                    c.run();
        }
        windowbench::endSession();
    }

    juce::File (home).deleteRecursively();
    return result;
}
