// What a new instance costs with a large user preset library: every instance of a project is
// constructed when the project loads, and the preset list is wanted only once an editor opens.
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A home folder of its own holding `count` user presets of the full parameter set, made once.
juce::File homeWithUserPresets (int count)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarnovela-bench-home-" + juce::String (count));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto folder = korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
    if (folder.getNumberOfChildFiles (juce::File::findFiles, "*.preset") != count)
    {
        folder.deleteRecursively();
        folder.createDirectory();

        KorvaLabAudioProcessor source;
        for (int i = 0; i < count; ++i)
        {
            korva::PresetMetadata m;
            m.uuid = korva::PresetFile::createUuidString();
            m.name = "Preset " + juce::String (i);
            m.category = "Bench";
            const auto document = korva::PresetFile::createPresetXml (m, source.parameters.copyState().createXml());
            korva::PresetFile::writePresetXml (*document, folder.getChildFile (m.name + ".preset"));
        }
    }
    return home;
}

void constructProcessor (benchmark::State& state)
{
    homeWithUserPresets ((int) state.range (0));
    for (auto _ : state)
    {
        KorvaLabAudioProcessor p;
        benchmark::DoNotOptimize (&p);
    }
}

// Construction and the first request of the list, as an opening editor makes it.
void constructAndListPresets (benchmark::State& state)
{
    homeWithUserPresets ((int) state.range (0));
    for (auto _ : state)
    {
        KorvaLabAudioProcessor p;
        benchmark::DoNotOptimize (p.presetManager->getPresetStateJson());
    }
}
} // namespace

BENCHMARK (constructProcessor)->Arg (0)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (constructAndListPresets)->Arg (0)->Arg (1000)->Unit (benchmark::kMillisecond);
