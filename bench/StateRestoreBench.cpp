// What a host's restore of a session costs: setStateInformation of the largest chunk the plug-in
// writes itself, every parameter away from its default and the three macros named as long as a
// name may be.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock largestOwnChunk()
{
    KorvaLabAudioProcessor source;

    // A value whose text takes all the digits a float gives.
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (0.3183099f);

    // Longer than a name may be, with letters that take more than one byte each.
    const auto longName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\x9c\xe2\x88\xbf"), 40);
    for (int i = 0; i < 3; ++i)
        source.setMacroName (i, longName);

    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return chunk;
}

void restoreLargestOwnChunk (benchmark::State& state)
{
    const auto chunk = largestOwnChunk();
    KorvaLabAudioProcessor restored;

    for (auto _ : state)
        restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    state.counters["chunkBytes"] = (double) chunk.getSize();
}
} // namespace

BENCHMARK (restoreLargestOwnChunk)->Unit (benchmark::kMicrosecond);
