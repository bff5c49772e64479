#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

void registerProcessBlockBenchmarks();

int main (int argc, char** argv)
{
    // A processor creates its preset folder when it is made; the benchmarks keep theirs out of the
    // real per-user folder unless told where to put it.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarnovela-bench-user-data");
    ::setenv ("TARNOVELA_USER_DATA_DIR", scratch.getFullPathName().toRawUTF8(), 0);

    registerProcessBlockBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
