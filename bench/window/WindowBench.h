#pragma once
// What the window benchmark's cases share: the plug-in loaded from its bundle as a DAW loads it,
// the page's settings file in the benchmark's own home folder, an audio thread playing in real
// time, the editor in a host window, the host's message loop, and the CPU time of every process
// the host started (the framework's GTK helper, WebKit's processes).
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace windowbench
{
//==============================================================================
/** One measured situation. Cases run in the order of their rank; the name selects them with
    --case (any case whose name contains the text). */
struct Case
{
    int rank;
    juce::String name;
    std::function<void()> run;
};

std::vector<Case>& cases();

/** Adds a case from a source file of its own: `const windowbench::Registration r { 10, "idle", [] { ... } };` */
struct Registration
{
    Registration (int rank, const juce::String& name, std::function<void()> run);
};

//==============================================================================
/** The run's options, from the command line. */
struct Options
{
    juce::String bundlePath;
    double seconds = 10.0;      // each measured interval
    double settleSeconds = 3.0; // after the page has booted, before measuring
    bool threads = false;       // also print the busiest threads of each process
    bool damage = false;        // also print what the X server repainted
};

const Options& options();

/** Loads and prepares the plug-in for the run (main calls it); false when the bundle holds none. */
bool startSession (const Options&);
void endSession();

/** The plug-in, loaded once for the whole run (a DAW's session keeps its module loaded), prepared
    at 48 kHz with 512-sample blocks. */
juce::AudioPluginInstance& plugin();

/** A parameter of the hosted plug-in by its id (hosts list them in the table's order). */
juce::AudioProcessorParameter& parameter (const juce::String& id);

/** Replaces the page's settings file (the editor and the page read it when the window opens). */
void writePageSettings (const juce::String& json);

//==============================================================================
/** The host's message loop as a DAW runs it: it sleeps until an event comes, then dispatches it.
    onTick is called after every dispatched event (or wake-up). */
void runMessageLoop (double seconds, const std::function<void()>& onTick = {});

//==============================================================================
/** The audio thread: blocks of 512 samples at 48 kHz in real time, as a playing transport feeds
    them. Before each block, `beforeBlock` (if any) may set parameters, as automation does. */
class AudioPlayer
{
public:
    enum class Signal { silence, whiteNoiseMinus20dBFS };

    explicit AudioPlayer (Signal, std::function<void (int block)> beforeBlock = {});
    ~AudioPlayer();

    /** CPU time this thread has used so far, in seconds. */
    double cpuSeconds() const noexcept { return cpu.load(); }

private:
    void run();

    Signal signal;
    std::function<void (int)> beforeBlock;
    std::atomic<bool> running { true };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

//==============================================================================
/** The plug-in's editor in a plain top-level host window that follows the editor's size. */
class HostWindow : public juce::Component
{
public:
    /** Creates the editor and shows it; does not wait for the page. */
    HostWindow();
    ~HostWindow() override;

    /** Runs the message loop (calling onTick after each message) until the page has sized the
        window, which it does once it has booted; at most 20 s. False when it never did. */
    bool waitUntilBooted (const std::function<void()>& onTick = {});

    /** waitUntilBooted, then the message loop for the settling time. */
    bool waitUntilBootedAndSettled();

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void paint (juce::Graphics&) override;
    void childBoundsChanged (juce::Component*) override;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
/** CPU time, in seconds, of this process and of every process below it, grouped by role: "host"
    (this process), "GTK helper" (the framework's web-view process), "web process" (WebKit's),
    and any other by its name. */
std::map<juce::String, double> processTreeCpuSeconds();

/** CPU time and wake-ups (voluntary context switches) of threads. */
struct ThreadUse
{
    double seconds = 0.0;
    double wakeups = 0.0;
};

/** The same per thread, by "role / thread name" (threads of one name summed). */
std::map<juce::String, ThreadUse> processTreeThreadUse();

/** Counts the rectangles the X server repaints on the screen, from its own connection and thread,
    while it exists. Its own CPU counts toward the host's figure, so it runs only with --damage. */
class DamageCounter
{
public:
    DamageCounter();
    ~DamageCounter();

    bool isAvailable() const noexcept;

    struct AreaOrder
    {
        bool operator() (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b) const
        {
            return std::tuple (a.getX(), a.getY(), a.getWidth(), a.getHeight())
                 < std::tuple (b.getX(), b.getY(), b.getWidth(), b.getHeight());
        }
    };

    struct Totals
    {
        double drawings = 0.0, rectangles = 0.0, pixels = 0.0;
        std::map<juce::Rectangle<int>, double, AreaOrder> byArea; // how often each rectangle was drawn
    };

    /** What was repainted since the last call. */
    Totals take();

    /** One line of rates, then the `largest` rectangles that cost the most pixels. */
    static juce::String describe (const Totals&, double seconds, int largest);

private:
    struct Connection;
    void run();

    std::unique_ptr<Connection> connection;
    std::mutex mutex;
    Totals totals;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Measures the process tree's CPU over `seconds` of the host's message loop and prints one row:
    the total as a percentage of one core, then each role, the audio thread and the load average. */
void measureAndPrint (const juce::String& what, const AudioPlayer* player = nullptr,
                      const std::function<void()>& onTick = {});

/** Prints a row of the benchmark's output for a figure that is not a CPU share. */
void printFigure (const juce::String& what, const juce::String& figure);

/** The load average of the last minute, for the output beside each figure. */
double loadAverage();
} // namespace windowbench
