#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

void registerProcessBlockBenchmarks();

int main (int argc, char** argv)
{
    // Whatever a benchmark's processor writes goes below a home folder of the benchmarks' own,
    // never into the real per-user folders.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarnovela-bench-home");
    ::setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);

    registerProcessBlockBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
