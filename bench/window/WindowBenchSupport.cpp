/*
 * Holds the shared machinery of the window benchmark: one plug-in session kept for the whole run,
 * a message loop that dispatches one system event at a time, a real-time audio thread, the host
 * window, and CPU readings from /proc. startSession must succeed before plugin(), parameter(),
 * AudioPlayer or HostWindow are used, since each reaches the plug-in through the session it
 * stores; endSession releases it. measureAndPrint brackets one runMessageLoop interval with
 * snapshots of the process tree's CPU by role (and, with the options, per thread and of the X
 * server's repaints) and prints the differences as shares of one core.
 */
#include "bench/window/WindowBench.h"
#include "processor/ParameterTable.h"

#include <chrono>
#include <optional>
#include <algorithm>
#include <cmath>
#include <time.h>
#include <unistd.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace windowbench
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
// One block lasts 512 / 48000 s, about 10.67 ms, so a playing transport asks for about 94 blocks a
// second.
constexpr int blockSize = 512;

Options runOptions;
std::unique_ptr<juce::AudioPluginInstance> session;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Counts only the calling thread's CPU, so AudioPlayer must call it from its own thread for the
// figure to be the audio thread's.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

juce::File pageSettingsFile()
{
    // Where the plug-in finds it: the per-user application-data folder, which follows $HOME (the
    // benchmark's own scratch folder).
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("KORVA").getChildFile ("Tarnovela").getChildFile ("ui-settings.json");
}
} // namespace

//==============================================================================
std::vector<Case>& cases()
{
    // A function-local static, so Registration objects built by other files' static initialisers
    // can append to it before main, whatever order those files are initialised in.
    static std::vector<Case> all;
    return all;
}

Registration::Registration (int rank, const juce::String& name, std::function<void()> run)
{
    cases().push_back ({ rank, name, std::move (run) });
}

const Options& options() { return runOptions; }

bool startSession (const Options& o)
{
    // Stored before the bundle is checked, so options() returns the run's values even when loading
    // fails.
    runOptions = o;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, o.bundlePath);
    if (found.isEmpty())
        return false;

    juce::String error;
    // Only the first plug-in type the bundle declares is hosted.
    session = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (session == nullptr)
        return false;
    session->prepareToPlay (sampleRate, blockSize);
    return true;
}

void endSession()
{
    if (session != nullptr)
        session->releaseResources();
    session.reset();
}

juce::AudioPluginInstance& plugin()
{
    jassert (session != nullptr);
    return *session;
}

juce::AudioProcessorParameter& parameter (const juce::String& id)
{
    const auto& definitions = korva::parameterDefinitions();
    // A definition's index in the table is used as the parameter's index in the host's list, which
    // holds only while both keep the same order.
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].id == id)
            return *plugin().getParameters()[(int) i];
    jassertfalse;
    return *plugin().getParameters()[0];
}

void writePageSettings (const juce::String& json)
{
    // The scratch home starts empty, so the folder has to exist before the file can be written.
    pageSettingsFile().getParentDirectory().createDirectory();
    pageSettingsFile().replaceWithText (json);
}

//==============================================================================
void runMessageLoop (double seconds, const std::function<void()>& onTick)
{
    const auto start = Clock::now();
    // The elapsed time is checked only after a dispatch returns, so a loop can overrun `seconds`
    // by as long as one wait lasts.
    while (secondsSince (start) < seconds)
    {
        // Sleeps until an event or a timer is due (the framework wakes at least every 2 s).
        juce::detail::dispatchNextMessageOnSystemQueue (false);
        if (onTick)
            onTick();
    }
}

//==============================================================================
AudioPlayer::AudioPlayer (Signal s, std::function<void (int)> before)
    : signal (s), beforeBlock (std::move (before)), thread ([this] { run(); })
{
}

AudioPlayer::~AudioPlayer()
{
    // The thread finishes the block it is in (at most about one 10.7 ms sleep) before join
    // returns.
    running = false;
    thread.join();
}

void AudioPlayer::run()
{
    // One second of noise made up front and played in a loop, so the thread spends its time on
    // the plug-in, not on a random generator. Uniform noise with an RMS of 0.1 (-20 dBFS).
    juce::AudioBuffer<float> noise (2, (int) sampleRate);
    // A fixed seed makes every run play the same noise.
    juce::Random random (1);
    // Uniform noise in [-a, a] has an RMS of a / sqrt(3), so a = 0.1 * sqrt(3), about 0.173, gives
    // an RMS of 0.1.
    const auto peak = 0.1f * std::sqrt (3.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, signal == Signal::silence ? 0.0f : peak * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // CPU is counted from here, so building the noise is excluded, while beforeBlock and
    // processBlock are included.
    const auto start = threadCpuSeconds();
    auto next = Clock::now();
    int position = 0;
    for (int block = 0; running; ++block)
    {
        if (beforeBlock)
            beforeBlock (block);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, blockSize);
        // Wrapping at 48000 - 512 = 47488 keeps every block inside the buffer: positions run 0,
        // 512, ... 47104, then 47616 wraps to 128, and the last sample read is at most 47487 +
        // 511.
        position = (position + blockSize) % (noise.getNumSamples() - blockSize);
        plugin().processBlock (buffer, midi);
        cpu = threadCpuSeconds() - start;
        // Deadlines are absolute and accumulate, so a late block is followed by a shorter sleep
        // instead of the schedule drifting; the cast makes each step 10666 µs.
        next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
        std::this_thread::sleep_until (next);
    }
}

//==============================================================================
HostWindow::HostWindow() : editor (plugin().createEditorIfNeeded())
{
    // The window paints itself black behind the editor, so declaring it opaque lets the framework
    // skip painting anything beneath it.
    setOpaque (true);
    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
    }
    addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    setVisible (true);
}

HostWindow::~HostWindow()
{
    // Detaches the editor while it is still alive; the unique_ptr member deletes it only after
    // this body has run.
    if (editor != nullptr)
        removeChildComponent (editor.get());
}

bool HostWindow::waitUntilBooted (const std::function<void()>& onTick)
{
    if (editor == nullptr)
        return false;

    // The page sizes the view through the bridge once it has booted (the view opens at 640 x 535).
    const auto start = Clock::now();
    // Any size other than the view's opening size counts as booted.
    while (editor->getWidth() == 640 && editor->getHeight() == 535)
    {
        if (secondsSince (start) > 20.0)
            return false;
        // Runs the loop in 10 ms slices so the 20 s limit is checked often and onTick keeps being
        // called.
        runMessageLoop (0.01, onTick);
    }
    return true;
}

bool HostWindow::waitUntilBootedAndSettled()
{
    if (! waitUntilBooted())
        return false;

    // Waits without onTick, since callers that only measure CPU need no ticks.
    runMessageLoop (options().settleSeconds);
    return true;
}

void HostWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void HostWindow::childBoundsChanged (juce::Component*)
{
    // Keeps the host window the same size as the editor whenever the page resizes it.
    if (editor != nullptr)
        setSize (editor->getWidth(), editor->getHeight());
}

//==============================================================================
namespace
{
struct Stat
{
    int parent = 0;
    juce::String name;
    double seconds = 0.0;
};

/** A /proc stat file: parent, command name and CPU time (user + system). */
std::optional<Stat> readStat (const juce::File& file)
{
    const auto stat = file.loadFileAsString();
    // Fields after the command name, which sits in parentheses and may hold spaces.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    // The text after ")" starts with a space, so token 0 is empty: the state is token 1, the
    // parent is token 2, and user and system time are tokens 12 and 13, which need at least 14
    // tokens.
    if (fields.size() < 14)
        return std::nullopt;
    // /proc reports times in clock ticks; with 100 ticks a second, 250 ticks is 2.5 s.
    static const auto ticks = (double) sysconf (_SC_CLK_TCK);
    return Stat { fields[2].getIntValue(),
                  stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
                  (double) (fields[12].getLargeIntValue() + fields[13].getLargeIntValue()) / ticks };
}

/** Calls visit (pid, role, stat) for this process and every process below it. */
template <typename Visit>
void forEachProcessInTree (Visit&& visit)
{
    std::map<int, Stat> processes;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        if (const auto pid = entry.getFile().getFileName().getIntValue(); pid > 0)
            if (auto stat = readStat (entry.getFile().getChildFile ("stat")))
                processes[pid] = *stat;

    const auto self = (int) getpid();
    // Roles are checked in order: this process first, then WebKit's two process names (as /proc
    // shortens them to 15 characters), then any other direct child as the GTK helper.
    const auto role = [&] (int pid, const Stat& p) -> juce::String
    {
        if (pid == self)
            return "host";
        if (p.name.startsWith ("WebKitWebProces"))
            return "web process";
        if (p.name.startsWith ("WebKitNetworkPr"))
            return "network process";
        if (p.parent == self)
            return "GTK helper";
        return p.name;
    };

    // Walks each process's parent chain up to init, or to a parent not in the snapshot, and visits
    // the process if the chain passes this one; the host matches on its own first step.
    for (const auto& [pid, process] : processes)
        for (auto p = pid; p > 1; p = processes.count (p) != 0 ? processes[p].parent : 0)
            if (p == self)
            {
                visit (pid, role (pid, process), process);
                break;
            }
}
} // namespace

std::map<juce::String, double> processTreeCpuSeconds()
{
    std::map<juce::String, double> byRole;
    // Per-process times in /proc are totals since each process started, so callers subtract two
    // snapshots to get an interval.
    forEachProcessInTree ([&] (int, const juce::String& role, const Stat& stat) { byRole[role] += stat.seconds; });
    return byRole;
}

std::map<juce::String, ThreadUse> processTreeThreadUse()
{
    std::map<juce::String, ThreadUse> byThread;
    forEachProcessInTree ([&] (int pid, const juce::String& role, const Stat&)
    {
        const auto tasks = juce::File ("/proc/" + juce::String (pid) + "/task");
        for (const auto& entry : juce::RangedDirectoryIterator (tasks, false, "*", juce::File::findDirectories))
            if (auto stat = readStat (entry.getFile().getChildFile ("stat")))
            {
                // Threads with the same role and name share one entry, so a pool of workers shows
                // as a single line.
                auto& use = byThread[role + " / " + stat->name];
                use.seconds += stat->seconds;
                const auto status = entry.getFile().getChildFile ("status").loadFileAsString();
                // The leading newline ties the match to the start of a line, so
                // "nonvoluntary_ctxt_switches" is never read instead.
                use.wakeups += status.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false).getDoubleValue();
            }
    });
    return byThread;
}

double loadAverage()
{
    // The first field of /proc/loadavg is the one-minute average.
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

void measureAndPrint (const juce::String& what, const AudioPlayer* player, const std::function<void()>& onTick)
{
    std::optional<DamageCounter> damage;
    if (options().damage)
        damage.emplace();
    const auto load0 = loadAverage();
    // Throws away what was repainted since the counter started, so the totals cover only the
    // measured interval.
    if (damage)
        damage->take();
    const auto before = processTreeCpuSeconds();
    const auto threadsBefore = options().threads ? processTreeThreadUse() : std::map<juce::String, ThreadUse> {};
    const auto audio0 = player != nullptr ? player->cpuSeconds() : 0.0;
    const auto start = Clock::now();
    runMessageLoop (options().seconds, onTick);
    const auto seconds = secondsSince (start);
    const auto after = processTreeCpuSeconds();
    const auto threadsAfter = options().threads ? processTreeThreadUse() : std::map<juce::String, ThreadUse> {};
    const auto audio = player != nullptr ? player->cpuSeconds() - audio0 : 0.0;
    const auto repainted = damage ? std::optional (damage->take()) : std::nullopt;

    // A share of one core: 0.5 s of CPU over 10 s prints "5.0", and several busy cores can push it
    // past 100.
    const auto percent = [&] (double cpu) { return juce::String (100.0 * cpu / seconds, 1); };
    double total = 0.0;
    juce::String parts;
    for (const auto& [role, cpu] : after)
    {
        // A role missing from the first snapshot, such as a process started during the interval,
        // is counted from zero.
        const auto used = cpu - (before.count (role) != 0 ? before.at (role) : 0.0);
        total += used;
        parts << "  " << role << " " << percent (used);
    }
    printFigure (what, percent (total) + " %   (" + parts.trim() + ";  audio thread " + percent (audio)
                           + ";  load " + juce::String (load0, 1) + "-" + juce::String (loadAverage(), 1) + ")");

    if (damage)
        printFigure ("    repainted", damage->isAvailable() ? DamageCounter::describe (*repainted, seconds, 6)
                                                          : juce::String ("(no DAMAGE extension)"));

    // The threads that used at least 0.5 % of a core, busiest first, with their wake-ups per second.
    std::vector<std::tuple<double, juce::String, double>> busiest;
    for (const auto& [thread, use] : threadsAfter)
    {
        const auto earlier = threadsBefore.count (thread) != 0 ? threadsBefore.at (thread) : ThreadUse {};
        // The threshold scales with the interval: over 10 s a thread needs at least 0.05 s of CPU
        // to be listed.
        if (const auto used = use.seconds - earlier.seconds; used >= 0.005 * seconds)
            busiest.emplace_back (used, thread, (use.wakeups - earlier.wakeups) / seconds);
    }
    // Sorting through reverse iterators puts the largest CPU time first, and ties are ordered by
    // thread name.
    std::sort (busiest.rbegin(), busiest.rend());
    for (const auto& [used, thread, wakeups] : busiest)
        printFigure ("    " + thread, percent (used) + " %   (" + juce::String (juce::roundToInt (wakeups)) + " wake-ups/s)");
}

void printFigure (const juce::String& what, const juce::String& figure)
{
    std::printf ("%-58s %s\n", what.toRawUTF8(), figure.toRawUTF8());
    // Flushes after each row so results appear as each case finishes, even when the output is
    // piped.
    std::fflush (stdout);
}
} // namespace windowbench
