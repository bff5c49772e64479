// What one change to a settings or favourites file costs as its text grows: every change rewrites
// the whole file, line ends converted to CR LF on the way.
#include "presets/AtomicFile.h"

#include <benchmark/benchmark.h>

namespace
{
void replaceFileOfLines (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarnovela-bench-atomic-write.txt");
    const auto text = juce::String::repeatedString ("a-preset-key-of-some-length\n", (int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (korva::replaceFileAtomically (file, text));

    file.deleteFile();
}
} // namespace

BENCHMARK (replaceFileOfLines)->Arg (100)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
