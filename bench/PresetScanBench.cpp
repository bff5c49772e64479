// What a new instance costs with a large user preset library: every instance of a project is
// constructed when the project loads, and the preset list is wanted only once an editor opens.
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

namespace
{
// Writes `count` user presets of the full parameter set, the i-th at relativePath (i).
void writeUserPresets (const juce::File& folder, int count, const std::function<juce::String (int)>& relativePath)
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
        const auto file = folder.getChildFile (relativePath (i));
        file.getParentDirectory().createDirectory();
        const auto document = korva::PresetFile::createPresetXml (m, source.parameters.copyState().createXml());
        korva::PresetFile::writePresetXml (*document, file);
    }
}

// Points HOME at a home folder of the benchmarks' own, named after its contents; its Presets folder.
juce::File presetsFolderInHome (const juce::String& name)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarnovela-bench-home-" + name);
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return korva::PresetManager::getPresetsFolder ("KORVA", "Tarnovela");
}

// A home folder of its own holding `count` user presets of the full parameter set, made once.
void homeWithUserPresets (int count)
{
    const auto folder = presetsFolderInHome (juce::String (count));
    if (folder.getNumberOfChildFiles (juce::File::findFiles, "*.preset") != count)
        writeUserPresets (folder, count, [] (int i) { return "Preset " + juce::String (i) + ".preset"; });
}

// `count` presets spread over 20 category folders of 5 sub-folders each, with two folder links a
// user might make: a second name for one category, and a link back to the Presets folder itself.
void homeWithNestedUserPresets (int count)
{
    const auto folder = presetsFolderInHome ("nested-" + juce::String (count));
    if (folder.findChildFiles (juce::File::findFiles, true, "*.preset", juce::File::FollowSymlinks::no).size() == count)
        return;

    writeUserPresets (folder, count, [] (int i)
    {
        return "Category " + juce::String (i % 20) + "/Style " + juce::String (i / 20 % 5) + "/Preset " + juce::String (i) + ".preset";
    });
    folder.getChildFile ("Category 3").createSymbolicLink (folder.getChildFile ("Favourite Category"), true);
    folder.createSymbolicLink (folder.getChildFile ("Category 7/Style 2/Everything"), true);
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
void constructAndList (benchmark::State& state)
{
    int listed = 0;
    for (auto _ : state)
    {
        KorvaLabAudioProcessor p;
        const auto json = p.presetManager->getPresetStateJson();
        listed = json["presets"].size();
        benchmark::DoNotOptimize (listed);
    }

    // Factory and user presets together: a folder searched twice would show here.
    state.counters["listed"] = listed;
}

void constructAndListPresets (benchmark::State& state)
{
    homeWithUserPresets ((int) state.range (0));
    constructAndList (state);
}

void constructAndListNestedPresets (benchmark::State& state)
{
    homeWithNestedUserPresets ((int) state.range (0));
    constructAndList (state);
}
} // namespace

BENCHMARK (constructProcessor)->Arg (0)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (constructAndListPresets)->Arg (0)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (constructAndListNestedPresets)->Arg (2000)->Unit (benchmark::kMillisecond);
