// Writes the factory preset set in resources/ and measures how the presets sound.
//
// The committed resources/manifest.json and resources/*.preset files are this program's output.
// To change a preset, edit its row below, then regenerate and rebuild:
//
//     cmake --build <build dir> --target tarnovela_make_factory_presets
//     <build dir>/tarnovela_make_factory_presets write resources
//     cmake --build <build dir>
//
// "measure <audio folder> [name filter]" renders every preset (or those whose name contains the
// filter) over pink noise and the WAV loops of the folder, and prints each one's level change,
// and what each macro does to level, brightness and movement. Use it to set a preset's volume.
//
// The rows are plain overrides of the parameter defaults; everything not named stays at its
// default. The parameter ids, ranges and defaults come from the plug-in's own parameter table,
// and the files are written by the plug-in's own preset writer, so they read exactly like a
// preset saved by the plug-in.

#include "dsp/NoiseSource.h"
#include "presets/PresetFile.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
using Setting = std::pair<const char*, double>;

/** The parameter sets the factory files were saved with over the plug-in's life. */
enum class Layout
{
    current,        // exactly the parameters of this version
    withRetired,    // this version's, plus five ids that later versions dropped
    beforeSpray,    // without grain spray, plus the five retired ids
    beforeSprayGr,  // without grain spray, plus only the old grain rate
    withLfo3        // without grain spray, plus the five and the ids of the third LFO and old feedback
};

// One row of the factory table. buildState turns its settings, layout and macro names into a
// PARAMS tree, and writeAll wraps that tree with metadata taken from the text fields and writes it
// under fileNameOf's name.
struct Design
{
    // Becomes the preset's uuid in the metadata. Init's key also appears in the manifest text that
    // writeAll writes by hand, so the two must stay equal.
    const char* key;
    // Used for the file name (name plus ".preset" unless fileName is set), as the text the measure
    // filter searches, as the report heading, and in buildState's error message.
    const char* name;
    // Copied into the metadata unchanged; an empty category is written as empty.
    const char* category;
    // One string handed to PresetFile::parseTagList; rows without tags pass an empty string.
    const char* tags;
    // Written as macroName1 to macroName3 in the uiMeta child, the same keys
    // PublishedMacroNames::keyFor builds, and ignored altogether when hasUiMeta is false.
    std::array<const char*, 3> macroNames;   // nullptr: no name stored, the default applies
    // A nullptr description is stored as an empty string by writeAll.
    const char* description;
    // Plain-unit overrides of the table defaults. Each id must exist in the parameter table or
    // buildState ends the program, and when a row names an id twice the later value wins.
    std::vector<Setting> settings;
    // Also picks the metadata: layouts that lack grain spray are written as older presets by
    // isOlderPreset.
    Layout layout = Layout::current;
    const char* fileName = nullptr;          // nullptr: the name plus ".preset"
    // False writes no uiMeta child at all, so on load no macro name is stored and getMacroName
    // returns the default name for all three.
    bool hasUiMeta = true;
};

// For rows that store no names. With hasUiMeta left true, such a row still gets an empty uiMeta
// child.
constexpr std::array<const char*, 3> noMacroNames { nullptr, nullptr, nullptr };

//==============================================================================
// Shorthands for the settings that recur. Plain numbers are in the parameter's own units.
namespace choice
{
// Choice parameters are given as their index in the choice list. For example, filterType highCut
// is stored as 2.
constexpr double lowCut = 0, bandpass = 1, highCut = 2;
// Indexes of the filterChar choices.
constexpr double clean = 0, comb = 1, bite = 2;
// Indexes used by noiseType and ndNoiseType.
constexpr double white = 0, pink = 1, brown = 2;
// Indexes used by noiseCrackleType, which the rows set together with noiseModel 1.
constexpr double dust = 0, crackle = 1, pops = 2, storm = 3;
// Indexes used by noiseInject.
constexpr double soft = 0, deep = 1, bright = 2, aggressive = 3;
// Indexes shared by lfoWave and lfo2Wave; the duck and gate shapes follow the plain waves.
constexpr double sine = 0, triangle = 1, saw = 2, square = 3, sampleHold = 4, smoothRandom = 5,
                 duckA = 6, duckB = 7, gateA = 8, gateB = 9;
// Indexes in the current 15-entry sync list. buildState writes schemaVersion 2, so
// migrateSyncDivisions leaves these as they are, and an index from the old 10-entry list written
// here would not be remapped.
constexpr double div1_1 = 0, div1_2 = 2, div1_4 = 5, div1_4T = 7, div1_8 = 8, div1_8d = 6, div1_8T = 10, div1_16 = 11;
// Indexes used by grDelay.
constexpr double gr1_16 = 0, gr1_8 = 1, gr1_6 = 2, gr1_4 = 3, gr1_3 = 4, gr1_2 = 5;
} // namespace choice

using namespace choice;

// The macros are bipolar wherever their default sits in the middle: v = 2m - 1, so the preset
// sounds as designed at 0.5 and the knob moves both ways.

//==============================================================================
const std::vector<Design>& designs()
{
    // Built once on the first call and reused afterwards, including by every measuring job. Files
    // are written and reports printed in this row order.
    static const std::vector<Design> table {
        //==========================================================================
        { "factory-init-0001", "Init", "Essentials", "", noMacroNames, "Neutral starting point",
          { { "lfoRateHz", 0.9999998807907104 }, { "lfo2RateHz", 0.9999998807907104 },
            { "envThresh", -23.99999809265137 }, { "volume", 5.364418029785156e-7 } },
          Layout::withRetired, nullptr, false },

        { "factory-start-0001", "Start", "Essentials", "", { "Noise", "CUTOFF", "RESO" },
          "Neutral sound with the three macros ready to play",
          { { "filterType", highCut }, { "cutoff", 20000 }, { "resonance", 0.1000000014901161 }, { "amount", 0 },
            { "macro1", 0.7149999737739563 }, { "macro1ToAmount", 1 }, { "macro2ToCutoff", -1 }, { "macro3ToReso", 1 },
            { "lfoRateHz", 0.9999997019767761 }, { "lfo2RateHz", 0.9999998807907104 },
            { "envThresh", -23.99999809265137 }, { "volume", 5.364418029785156e-7 } },
          Layout::withRetired },

        //==========================================================================
        // Saved by earlier versions; kept in their old form, which the state migration completes.
        { "41ffd8c0-1007-4420-8af5-9f984f43973c", "Bassdrone will shine", "Bass", "", noMacroNames, nullptr,
          { { "filterType", highCut }, { "cutoff", 700 }, { "resonance", 1.8 }, { "filterDrive", 0.3 },
            { "noiseType", brown }, { "amount", 0.2 }, { "noiseHiHz", 60 },
            { "grEnable", 1 }, { "grFeedback", 0.5 }, { "grMix", 0.25 }, { "grDelay", gr1_2 }, { "volume", -3 } },
          Layout::beforeSpray, nullptr, false },

        { "2f3b9aa4-f72e-40e6-8aad-ec6b396dc672", "Kick Texture", "", "", noMacroNames, nullptr,
          { { "filterType", highCut }, { "cutoff", 12000 }, { "amount", 0.1 }, { "filterDrive", 0.2 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndNoiseType", brown }, { "ndLevel", 0.3 }, { "ndRelease", 120 },
            { "noiseLoHz", 40 }, { "noiseHiHz", 400 }, { "volume", -1.5 } },
          Layout::beforeSprayGr, nullptr, false },

        { "980c8939-fafe-4cc4-b237-a7b862ce6ae3", "My Favorite HiHat Preset", "Drums", "", { nullptr, "Grain", "Stereo" },
          nullptr,
          { { "filterType", lowCut }, { "cutoff", 3000 }, { "mix", 0.6 }, { "amount", 0.15 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.3 }, { "ndRelease", 60 },
            { "noiseLoHz", 6000 }, { "noiseHiHz", 16000 },
            { "grEnable", 1 }, { "grMix", 0 }, { "grFeedback", 0.3 }, { "grDelay", gr1_16 },
            { "macro2ToGrMix", 0.5 }, { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 1.5 } },
          Layout::withLfo3 },

        { "95b48dca-1c4d-4da9-831c-032c0eb96a7f", "Noise Accent", "Texture", "", { nullptr, "FQ", "RESO" }, nullptr,
          { { "filterType", bandpass }, { "cutoff", 1800 }, { "resonance", 0.9 }, { "amount", 0.3 }, { "mix", 0.6 },
            { "noiseType", pink }, { "envToAmount", 0.4 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToCutoff", 0.3 }, { "macro3ToReso", 0.4 }, { "volume", 4.5 } },
          Layout::beforeSpray },

        { "12b6de16-da5c-47e3-bb21-d3059d43004a", "Your Percs Need Grit", "Drums", "", { nullptr, "OTT", "Stereo" }, nullptr,
          { { "filterType", highCut }, { "cutoff", 14000 }, { "filterDrive", 0.4 }, { "amount", 0.25 },
            { "noiseSrHz", 4000 }, { "otEnable", 1 }, { "otMix", 0 }, { "macro2ToOttMix", 0.8 }, { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 },
            { "volume", -3.5 } },
          Layout::withLfo3 },

        //==========================================================================
        { "b499edd9-cc55-4007-b1ca-6bf2159d0863", "AM Radio", "Character", "dirty, gritty, mono, noisy",
          { "Tune", "Static", "Band" },
          "Schmales Mittenband mit Rauschen und Knistern, wie ein schlecht eingestellter Mittelwellensender.",
          { { "filterType", bandpass }, { "filterSlope", 1 }, { "cutoff", 1500 }, { "resonance", 1.2 }, { "filterDrive", 0.35 },
            { "amount", 0.12 }, { "noiseType", white }, { "noiseSrHz", 9000 }, { "width", 0 },
            { "ndEnable", 1 }, { "ndLevel", 0.3 }, { "ndNoiseType", white }, { "noiseLoHz", 400 }, { "noiseHiHz", 5000 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToCutoff", 0.15 },
            { "macro2ToNdLevel", 0.45 }, { "macro2ToAmount", 0.3 },
            { "macro3ToReso", 0.3 }, { "volume", 6.5 } } },

        { "6500e439-3a9a-4e5d-b6d4-1dd69220389b", "Bus Polish", "Essentials", "master, bus, bright, clean",
          { "Polish", "Air", "Stereo" },
          "Sanfte Mehrband-Verdichtung mit etwas Glanz in den Hoehen. Fuer Busse und die Summe.",
          { { "filterType", highCut }, { "cutoff", 20000 }, { "resonance", 0.5 }, { "amount", 0.08 }, { "noiseType", pink },
            { "otEnable", 1 }, { "otMix", 0.3 }, { "otDepth", 0.35 }, { "shTilt", 0.08 }, { "shHz", 3000 },
            { "macro1ToOttMix", 0.6 }, { "macro1ToDepth", 0.3 },
            { "macro2ToTilt", 0.4 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.15 }, { "volume", -1.5 } } },

        { "0188641c-b9a3-4caa-96d5-1ee321860b3c", "Comb Choir", "Texture", "keys, resonant, lush, modulated",
          { "Shimmer", "Detune", "Pitch" },
          "Ein Kammfilter singt mit, leicht verstimmt und von Koernern umspielt. Schoen auf Flaechen und Akkorden.",
          { { "filterChar", comb }, { "filterType", bandpass }, { "cutoff", 220 }, { "resonance", 4 },
            { "amount", 0.04 }, { "noiseType", pink }, { "noiseHiHz", 8 }, { "width", 0.7 },
            { "lfoWave", sine }, { "lfoRateHz", 0.3 }, { "lfoToCutoff", 0.01 },
            { "grEnable", 1 }, { "grMix", 0.3 }, { "grFeedback", 0.3 }, { "grSpray", 60 }, { "grDelay", gr1_4 },
            { "mix", 0.6 },
            { "macro1ToGrMix", 0.5 }, { "macro1ToGrFb", 0.3 },
            { "macro2ToAmount", 0.2 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.2 }, { "volume", -1 } } },

        { "f847b1ce-52a9-49e8-b857-5af827e0bb49", "Duck Pump", "Rhythmic", "bus, gated, modulated",
          { "Pump", "Texture", "Glue" },
          "Pumpt im Viertel wie ein Sidechain-Kompressor. Textur und Verdichtung kommen ueber die Makros dazu.",
          { { "filterType", highCut }, { "cutoff", 9000 }, { "amount", 0.05 }, { "noiseType", pink }, { "noiseInject", deep },
            { "lfoWave", duckA }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_4 }, { "lfoToVol", 0.5 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2ToAmount", 0.5 }, { "macro2ToNdLevel", 0.3 }, { "ndEnable", 1 }, { "ndLevel", 0 },
            { "ndNoiseType", pink },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro3ToOttMix", 0.6 }, { "volume", 5 } } },

        { "420f55db-7c42-4232-8ac0-8f6ae2ad2ebf", "Dust & Air", "Subtle", "bus, clean, bright",
          { "Dust", "Drift", "Stereo" },
          "Feiner Staub und ein Hauch Luft ueber den Hoehen. Klingt nach Vinyl, ohne den Mix zu trueben.",
          { { "filterType", highCut }, { "cutoff", 12000 }, { "amount", 0.15 }, { "noiseInject", aggressive },
            { "noiseModel", 1 }, { "noiseCrackleType", dust }, { "noiseDensity", 0.5 },
            { "ndEnable", 1 }, { "ndLevel", 0.2 }, { "ndNoiseType", white }, { "noiseLoHz", 6000 }, { "noiseHiHz", 20000 },
            { "shTilt", 0.1 }, { "otEnable", 1 }, { "otMix", 0 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.2 }, { "lfoToCutoff", 0.06 },
            { "macro1ToAmount", 0.7 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 0.5 } },
          Layout::current, "Dust  Air.preset" },

        { "92eaecf2-40a7-47de-8047-a92f891983d3", "Feedback Screamer", "Extreme", "distorted, resonant, dirty",
          { "Scream", "Answer", "FQ" },
          "Resonanz, Verzerrung und Rueckkopplung bis kurz vor dem Pfeifen. Laut gedacht, aber im Zaum gehalten.",
          { { "filterType", bandpass }, { "cutoff", 900 }, { "resonance", 5 }, { "filterDrive", 0.6 }, { "fbAmount", 0.3 },
            { "amount", 0.2 }, { "noiseInject", aggressive }, { "noiseType", pink }, { "mix", 0.8 },
            { "envMode", 1 }, { "envThresh", -30 }, { "envAttack", 2 }, { "envHold", 40 }, { "envDecay", 200 },
            { "envToCutoff", 0.15 },
            { "macro1ToFbAmount", 0.3 }, { "macro1ToDrive", 0.3 },
            { "macro2ToEnvDecay", 0.5 }, { "macro2ToReso", 0.15 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.25 }, { "volume", -12 } } },

        { "7962e08b-f767-45c5-b38e-3e56066198db", "Fireside", "Subtle", "bus, warm, dirty",
          { "Ember", "Flicker", "Stereo" },
          "Knisterndes Kaminfeuer unter dem Signal, warm abgerundet. Gibt sauberen Spuren etwas Patina.",
          { { "filterType", highCut }, { "cutoff", 9000 }, { "amount", 0.25 },
            { "noiseModel", 1 }, { "noiseCrackleType", crackle }, { "noiseDensity", 0.35 },
            { "filterDrive", 0.15 }, { "shTilt", -0.2 }, { "otEnable", 1 }, { "otMix", 0 },
            { "macro1ToDrive", 0.4 }, { "macro1ToTilt", -0.3 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 3 }, { "lfoToCutoff", 0.1 },
            { "macro2", 0.3 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -2 } } },

        { "45032230-273b-47ef-825a-41098252835e", "First Bite", "Essentials", "synth, gritty, filtered",
          { "Bite", "Motion", "FQ" },
          "Der Bite-Filter mit etwas Zerre und Rauschbewegung. Ein guter erster Griff fuer Synths.",
          { { "filterChar", bite }, { "filterType", highCut }, { "cutoff", 2500 }, { "resonance", 2.5 },
            { "filterDrive", 0.3 }, { "amount", 0.2 }, { "noiseType", pink },
            { "lfoWave", sine }, { "lfoRateHz", 0.5 }, { "lfoToCutoff", 0.12 },
            { "macro1ToDrive", 0.5 }, { "macro1ToReso", 0.2 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -1 } } },

        { "401c1839-3553-40a7-a002-e7a6a692d880", "Gate Sixteen", "Rhythmic", "synth, gated, modulated",
          { "Chop", "Sweep", "FQ" },
          "Zerhackt das Signal in Sechzehnteln. Ein langsamer Filterschwung laesst sich dazumischen.",
          { { "filterType", highCut }, { "cutoff", 5000 }, { "resonance", 1.5 }, { "amount", 0.1 },
            { "lfoWave", gateB }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_16 }, { "lfoToVol", 0.5 },
            { "lfo2Wave", sine }, { "lfo2RateHz", 0.25 }, { "lfo2ToCutoff", 0.2 },
            { "macro1", 0.7 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2", 0.3 }, { "macro2Pol", 1 }, { "macro2ToLfo2Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", 4.5 } } },

        { "51b96c36-a91d-43d0-a889-eb3ecedf0759", "Ghost Shaker", "Subtle", "drums, clean, warm",
          { "Shake", "Human", "Stereo" },
          "Jeder Schlag zieht einen leisen Shaker aus Rauschen hinter sich her. Fuer lebendigere Loops.",
          { { "filterType", highCut }, { "cutoff", 14000 }, { "amount", 0.1 }, { "noiseInject", bright },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.3 }, { "ndRelease", 60 }, { "ndNoiseType", pink },
            { "noiseLoHz", 3000 }, { "noiseHiHz", 12000 },
            { "lfoWave", sampleHold }, { "lfoRateHz", 4 }, { "lfoToNdLevel", 0.15 }, { "lfoToNdRelease", 0.3 },
            { "macro1ToNdLevel", 0.5 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 0 } } },

        { "3badf821-bd33-46b6-a305-df32ba1fa4bb", "Grain Avalanche", "Extreme", "noisy, wide, modulated, distorted",
          { "Avalanche", "Scatter", "Engulf" },
          "Koernige Echos stuerzen uebereinander und werden dabei schmutziger. Die Rueckkopplung bleibt begrenzt.",
          { { "filterType", highCut }, { "cutoff", 12000 }, { "filterDrive", 0.4 }, { "amount", 0.3 }, { "width", 1 },
            { "grEnable", 1 }, { "grMix", 0.55 }, { "grFeedback", 0.7 }, { "grSpray", 150 }, { "grDelay", gr1_16 },
            { "macro1ToGrFb", 0.25 }, { "macro1ToGrMix", 0.3 },
            { "macro2ToGrSpray", 0.4 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro3ToOttMix", 0.7 }, { "macro3ToGrMix", 0.2 }, { "volume", -4 } } },

        { "e9444a0c-1545-4e26-a808-f256c40355c8", "Grain Halo", "Texture", "lush, wide, modulated, keys",
          { "Halo", "Smear", "Stereo" },
          "Ein heller Kranz aus Koernern und Echos legt sich um Flaechen und Keys.",
          { { "filterType", highCut }, { "cutoff", 7000 }, { "amount", 0.15 }, { "noiseHiHz", 200 },
            { "grEnable", 1 }, { "grMix", 0.45 }, { "grFeedback", 0.55 }, { "grSpray", 80 }, { "grDelay", gr1_4 },
            { "shTilt", 0.2 }, { "otEnable", 1 }, { "otMix", 0 },
            { "macro1ToGrMix", 0.4 },
            { "macro2ToGrSpray", 0.5 }, { "macro2ToGrFb", 0.2 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 1.5 } } },

        { "76531a85-eac4-4d24-b163-509949720bd4", "Half Pump", "Rhythmic", "bus, gated, dark",
          { "Pump", "Texture", "Glue" },
          "Langsames, dunkles Pumpen in Halben. Gibt Bussen einen ruhigen Atem.",
          { { "filterType", highCut }, { "cutoff", 6000 }, { "amount", 0.08 }, { "noiseType", brown }, { "noiseInject", deep },
            { "lfoWave", duckB }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_2 }, { "lfoToVol", 0.5 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2ToAmount", 0.5 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro3ToOttMix", 0.6 }, { "volume", 5.5 } } },

        { "bb608a28-34ce-4f8d-baa5-628773c80f3a", "Hollow Talker", "Texture", "synth, resonant, modulated, dark",
          { "Hollow", "Talk", "Pitch" },
          "Ein hohles Resonanzband wandert wie ein sprechender Mund. Dunkel und lebendig.",
          { { "filterType", bandpass }, { "filterSlope", 1 }, { "cutoff", 800 }, { "resonance", 4 },
            { "amount", 0.1 }, { "noiseType", brown }, { "mix", 0.75 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 1.5 }, { "lfoToCutoff", 0.12 },
            { "macro1ToReso", 0.4 }, { "macro1ToMix", 0.25 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.25 }, { "volume", 6 } } },

        { "58a19f53-dc84-4734-ac8f-9e46ad462881", "Kick Dub Tail", "Character", "kick, dark, warm, modulated",
          { "Dub", "Drift", "FQ" },
          "Dunkle Dub-Echos haengen sich an die Bassdrum und driften langsam weg.",
          { { "filterType", highCut }, { "cutoff", 1800 }, { "amount", 0.1 }, { "noiseType", brown },
            { "grEnable", 1 }, { "grMix", 0.35 }, { "grFeedback", 0.5 }, { "grSpray", 20 }, { "grDelay", gr1_8 },
            { "mix", 0.7 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.3 }, { "lfoToCutoff", 0.15 },
            { "macro1ToGrFb", 0.4 }, { "macro1ToGrMix", 0.2 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", 1 } } },

        { "e3c42838-afa6-4668-8210-3f5b0f885fa4", "Loop Duster", "Character", "drums, dirty, warm",
          { "Dust", "Breathe", "Stereo" },
          "Staubt Drum-Loops ein: Knacken, etwas Rauschen auf den Schlaegen und weiche Hoehen.",
          { { "filterType", highCut }, { "cutoff", 8000 }, { "amount", 0.35 }, { "filterDrive", 0.25 },
            { "noiseModel", 1 }, { "noiseCrackleType", pops }, { "noiseDensity", 0.4 },
            { "ndEnable", 1 }, { "ndLevel", 0.2 }, { "ndNoiseType", pink }, { "noiseLoHz", 200 }, { "noiseHiHz", 6000 },
            { "shTilt", -0.15 }, { "otEnable", 1 }, { "otMix", 0 },
            { "lfoWave", sine }, { "lfoRateHz", 0.25 }, { "lfoToCutoff", 0.12 },
            { "macro1ToAmount", 0.4 }, { "macro1ToNdLevel", 0.3 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -2.5 } } },

        { "c11eab70-7fb7-44ac-937d-823e4b8ffd05", "Metal Hat", "Character", "drums, bright, resonant, gritty",
          { "Metal", "Jitter", "Stereo" },
          "Ein heller Kammfilter laesst Becken und Hats metallisch klingeln.",
          { { "filterChar", comb }, { "filterType", highCut }, { "cutoff", 3500 }, { "resonance", 5 },
            { "amount", 0.1 }, { "noiseInject", bright }, { "mix", 0.5 },
            { "macro1ToReso", 0.35 }, { "macro1ToMix", 0.3 },
            { "macro2ToAmount", 0.3 }, { "macro2ToSrHz", -0.5 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -4 } } },

        { "ee4ecafa-c5f0-4d78-8d24-ebcd11a568dd", "Mosquito Swarm", "Extreme", "noisy, resonant, modulated, distorted",
          { "Swarm", "Erratic", "Spread" },
          "Ein schwirrendes, verzerrtes Resonanzband, das nie stillhaelt.",
          { { "filterType", bandpass }, { "cutoff", 3000 }, { "resonance", 6 }, { "filterDrive", 0.5 },
            { "amount", 0.45 }, { "noiseInject", aggressive }, { "noiseHiHz", 40 }, { "width", 0.6 }, { "mix", 0.7 },
            { "lfoWave", square }, { "lfoRateHz", 6 }, { "lfoToCutoff", 0.05 },
            { "macro1ToAmount", 0.3 }, { "macro1ToDrive", 0.3 },
            { "macro2ToBpHi", 0.6 },
            { "macro3ToWidth", 1 }, { "volume", 3.5 } } },

        { "67c2356c-27bf-4f20-908b-23985d06dacf", "Open Hat Grit", "Character", "drums, bright, gritty, noisy",
          { "Grit", "OTT", "Stereo" },
          "Duenner, koerniger Drum-Sound mit zischendem Rauschen auf jedem Schlag.",
          { { "filterType", lowCut }, { "cutoff", 300 }, { "filterDrive", 0.35 }, { "amount", 0.2 }, { "noiseSrHz", 6000 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.22 }, { "ndRelease", 120 },
            { "noiseLoHz", 5000 }, { "noiseHiHz", 16000 },
            { "macro1ToDrive", 0.4 }, { "macro1ToSrHz", -0.4 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro2ToOttMix", 0.8 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -1 } } },

        { "907df794-fc05-4328-979c-b577ab86ed36", "Pad Undertow", "Texture", "keys, lush, dark, modulated",
          { "Undertow", "Tide", "Stereo" },
          "Ein dunkler Sog zieht langsam durch Flaechen, mit fernen Echos darunter.",
          { { "filterType", highCut }, { "cutoff", 1200 }, { "resonance", 1.5 }, { "amount", 0.2 },
            { "noiseType", brown }, { "noiseHiHz", 20 },
            { "lfoWave", sine }, { "lfoRateHz", 0.08 }, { "lfoToCutoff", 0.2 },
            { "grEnable", 1 }, { "grMix", 0.3 }, { "grFeedback", 0.6 }, { "grDelay", gr1_2 },
            { "macro1ToCutoff", -0.3 }, { "macro1ToGrMix", 0.2 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -1 } } },

        { "866c4376-3db2-47f4-b80b-5bf495d844cf", "Rumble Decks", "Character", "kick, bass, dark, warm",
          { "Rumble", "Tide", "FQ" },
          "Tiefes Grollen folgt dem Signal, warm angezerrt. Fuer Kicks und Basslaeufe.",
          { { "filterType", highCut }, { "cutoff", 600 }, { "resonance", 1.2 }, { "filterDrive", 0.35 },
            { "ndEnable", 1 }, { "ndLevel", 0.4 }, { "ndNoiseType", brown }, { "noiseLoHz", 20 }, { "noiseHiHz", 300 },
            { "shTilt", -0.3 }, { "otEnable", 1 }, { "otMix", 0 },
            { "lfoWave", sine }, { "lfoRateHz", 0.15 }, { "lfoToCutoff", 0.1 },
            { "macro1ToNdLevel", 0.4 }, { "macro1ToDrive", 0.2 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -6 } } },

        { "ed4a0bd5-a6ea-4b79-ba55-d24d31b9e2f5", "Siren Howl", "Extreme", "distorted, resonant, noisy, modulated",
          { "Howl", "Sweep", "Stereo" },
          "Ein heulendes Resonanzband faehrt auf und ab wie eine Sirene.",
          { { "filterType", bandpass }, { "cutoff", 1200 }, { "resonance", 7 }, { "fbAmount", 0.25 }, { "filterDrive", 0.5 },
            { "amount", 0.12 }, { "mix", 0.75 },
            { "lfoWave", triangle }, { "lfoRateHz", 0.5 }, { "lfoToCutoff", 0.2 },
            { "macro1ToFbAmount", 0.3 }, { "macro1ToReso", 0.1 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -13 } } },

        { "344d3ee1-34e5-4274-b73f-29ee4e50ed5a", "Storm Warning", "Experimental", "noisy, dark, modulated, wide",
          { "Storm", "Gust", "Engulf" },
          "Ein Gewitter aus Knacken und dunklem Rauschen zieht auf. Breit und unruhig.",
          { { "filterType", highCut }, { "cutoff", 3000 }, { "resonance", 1.5 }, { "amount", 0.45 }, { "width", 1 },
            { "noiseModel", 1 }, { "noiseCrackleType", storm }, { "noiseDensity", 0.6 },
            { "ndEnable", 1 }, { "ndLevel", 0.35 }, { "ndNoiseType", brown },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.3 }, { "lfoToCutoff", 0.12 },
            { "grEnable", 1 }, { "grMix", 0.15 }, { "grFeedback", 0.5 }, { "grDelay", gr1_4 },
            { "macro1ToAmount", 0.3 }, { "macro1ToNdLevel", 0.3 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro3ToGrMix", 0.4 }, { "macro3ToOttMix", 0.4 }, { "volume", 0 } } },

        { "76c4f72b-40a7-4415-b04d-bab0b42096a3", "Sub Growl", "Character", "bass, dark, gritty",
          { "Growl", "Hang", "FQ" },
          "Knurrender Bite-Filter fuer Baesse: tief, angezerrt und mit Biss im Anschlag.",
          { { "filterChar", bite }, { "filterType", highCut }, { "cutoff", 400 }, { "resonance", 3 },
            { "filterDrive", 0.5 }, { "amount", 0.2 }, { "noiseType", brown },
            { "envToCutoff", 0.15 }, { "envAttack", 3 }, { "envDecay", 120 },
            { "macro1ToDrive", 0.4 }, { "macro1ToReso", 0.15 },
            { "macro2ToEnvDecay", 0.5 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -4 } } },

        { "4abeb977-dab2-48d4-a2d7-b3b179286ba1", "Tape Breath", "Subtle", "keys, warm, lush",
          { "Breath", "Wow", "Stereo" },
          "Leises Bandrauschen atmet mit dem Signal, die Hoehen schwanken sacht.",
          { { "filterType", highCut }, { "cutoff", 11000 }, { "amount", 0.12 }, { "noiseType", pink },
            { "lfoWave", sine }, { "lfoRateHz", 0.6 }, { "lfoToCutoff", 0.03 },
            { "ndEnable", 1 }, { "ndLevel", 0.15 }, { "ndNoiseType", pink }, { "noiseLoHz", 2000 }, { "noiseHiHz", 10000 },
            { "shTilt", -0.1 }, { "otEnable", 1 }, { "otMix", 0 },
            { "macro1ToNdLevel", 0.6 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -0.5 } } },

        { "6f9582d7-4a59-4638-9f87-aeb73a43a9b5", "Transient Ducker", "Subtle", "bus, gated, clean",
          { "Tail", "Sense", "Dark" },
          "Laesst jeden Anschlag durch und nimmt danach den Ausklang zurueck.",
          { { "filterType", highCut }, { "cutoff", 20000 }, { "amount", 0 },
            { "envMode", 1 }, { "envThresh", -26 }, { "envAttack", 15 }, { "envHold", 20 }, { "envDecay", 180 },
            { "envToVol", -0.5 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToEnvDecay", -0.4 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToEnvThresh", -0.3 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro3ToTilt", -0.4 }, { "macro3ToVol", -0.3 }, { "volume", 1 } } },

        { "650e7541-345f-4d48-a9d8-343b059f6619", "Triplet Chop", "Rhythmic", "synth, gated, modulated",
          { "Chop", "Jump", "FQ" },
          "Zerhackt in Achteltriolen, waehrend der Filter zufaellig springt.",
          { { "filterType", highCut }, { "cutoff", 4000 }, { "resonance", 1.5 }, { "amount", 0.1 },
            { "lfoWave", square }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_8T }, { "lfoToVol", 0.45 },
            { "lfo2Wave", sampleHold }, { "lfo2Sync", 1 }, { "lfo2SyncDiv", div1_4 }, { "lfo2ToCutoff", 0.15 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo2Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -1.5 } } },

        { "3d01f9f2-1756-4800-b8b7-e51f2d3b0273", "Vocal Air", "Subtle", "vocal, bright, clean",
          { "Air", "Sense", "Stereo" },
          "Legt einen Hauch Luft und Glanz auf Stimmen, der den Silben folgt.",
          { { "filterType", highCut }, { "cutoff", 20000 }, { "amount", 0.05 },
            { "otEnable", 1 }, { "otMix", 0.2 }, { "shTilt", 0.2 }, { "shHz", 4000 },
            { "ndEnable", 1 }, { "ndLevel", 0.1 }, { "ndNoiseType", white }, { "noiseLoHz", 6000 }, { "noiseHiHz", 20000 },
            { "envMode", 1 }, { "envThresh", -30 }, { "envAttack", 5 }, { "envHold", 60 }, { "envDecay", 250 },
            { "envToNdLevel", 0.3 },
            { "macro1ToTilt", 0.3 }, { "macro1ToNdLevel", 0.3 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToEnvThresh", -0.3 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.1 }, { "volume", -2 } } },

        { "f9e7180f-1d25-47ef-b39e-a809ce4f2112", "Wax Pops", "Character", "drums, dirty, gritty",
          { "Pops", "Wander", "FQ" },
          "Knackende Schallplatte: dicke Pops und ein abgedunkelter Filter, der langsam wandert.",
          { { "filterType", highCut }, { "cutoff", 7000 }, { "amount", 0.45 },
            { "noiseModel", 1 }, { "noiseCrackleType", pops }, { "noiseDensity", 0.5 },
            { "filterDrive", 0.2 }, { "shTilt", -0.1 }, { "otEnable", 1 }, { "otMix", 0 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.4 }, { "lfoToCutoff", 0.08 },
            { "macro1ToAmount", 0.35 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -1.5 } } },

        { "3551947e-55fa-4107-9491-bd481eb81aaf", "Bit Rot", "Character", "dirty, distorted, gritty",
          { "Rot", "Flicker", "FQ" },
          "Grob gerastertes Rauschen zerfrisst den Filter, die Zerre tut den Rest.",
          { { "filterType", highCut }, { "cutoff", 9000 }, { "resonance", 1.5 }, { "filterDrive", 0.45 },
            { "amount", 0.35 }, { "noiseSrHz", 2500 }, { "noiseInject", aggressive },
            { "lfoWave", sampleHold }, { "lfoRateHz", 8 }, { "lfoToAmount", 0.2 },
            { "macro1ToSrHz", -0.4 }, { "macro1ToDrive", 0.3 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -5 } } },

        { "1164111e-612d-44c7-b690-1468836b8593", "Boom Tail", "Character", "drums, kick, dark",
          { "Boom", "Fall", "FQ" },
          "Jeder Schlag zieht einen tiefen, rauschenden Nachhall hinter sich her.",
          { { "filterType", highCut }, { "cutoff", 5000 }, { "amount", 0.05 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.35 }, { "ndRelease", 300 }, { "ndNoiseType", brown },
            { "noiseLoHz", 20 }, { "noiseHiHz", 200 },
            { "macro1ToNdLevel", 0.4 },
            { "macro2ToNdRelease", 0.5 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToBpLink", 0.5 }, { "volume", -0.5 } } },

        { "148391af-df0d-4540-a332-85092310a6fd", "Cave In", "Extreme", "dark, resonant, distorted",
          { "Collapse", "Rubble", "FQ" },
          "Dunkel, resonant und verzerrt, mit polternden Echos aus der Tiefe.",
          { { "filterType", highCut }, { "cutoff", 500 }, { "resonance", 5 }, { "filterDrive", 0.6 }, { "fbAmount", 0.25 },
            { "amount", 0.3 }, { "noiseType", brown },
            { "grEnable", 1 }, { "grMix", 0.35 }, { "grFeedback", 0.6 }, { "grDelay", gr1_6 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0 }, { "ndNoiseType", brown }, { "ndRelease", 200 },
            { "macro1ToCutoff", -0.2 }, { "macro1ToDrive", 0.3 },
            { "macro2ToNdLevel", 0.5 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -4.5 } } },

        { "816c46c7-ced6-4e7e-977a-15f63cdae46e", "Cicada Chatter", "Experimental", "noisy, resonant, modulated, bright",
          { "Chatter", "Wave", "Spread" },
          "Ein hohes, zirpendes Resonanzband, von Knacken angetrieben.",
          { { "filterType", bandpass }, { "cutoff", 5000 }, { "resonance", 6 }, { "amount", 0.35 },
            { "noiseModel", 1 }, { "noiseCrackleType", storm }, { "noiseDensity", 0.7 }, { "mix", 0.5 },
            { "lfoWave", sine }, { "lfoRateHz", 0.3 }, { "lfoToCutoff", 0.1 },
            { "macro1ToAmount", 0.3 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "volume", 3.5 } } },

        { "c8f9b668-f459-4a13-b1b1-94e4aaff3b4a", "Clap Room", "Character", "drums, wide, noisy",
          { "Room", "Size", "Stereo" },
          "Ein kleiner, rauschender Raum fuer Claps und Snares.",
          { { "filterType", highCut }, { "cutoff", 14000 }, { "amount", 0.1 }, { "width", 0.5 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.25 }, { "ndRelease", 180 },
            { "noiseLoHz", 800 }, { "noiseHiHz", 9000 },
            { "grEnable", 1 }, { "grMix", 0.2 }, { "grFeedback", 0.3 }, { "grSpray", 30 }, { "grDelay", gr1_16 },
            { "macro1ToGrMix", 0.4 }, { "macro1ToNdLevel", 0.2 },
            { "macro2ToGrFb", 0.4 }, { "macro2ToNdRelease", 0.4 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -1 } } },

        { "259e59f4-6490-4e11-9e47-0d3434ea8b9d", "Drum Glue", "Essentials", "bus, drums, clean",
          { "Glue", "Ride", "Top" },
          "Mehrband-Verdichtung, die ein Drum-Set zusammenhaelt.",
          { { "filterType", highCut }, { "cutoff", 20000 }, { "amount", 0.03 },
            { "otEnable", 1 }, { "otMix", 0.35 }, { "otDepth", 0.45 },
            { "macro1ToOttMix", 0.5 },
            { "macro2ToDepth", 0.4 },
            { "macro3ToTilt", 0.4 }, { "volume", -3 } } },

        { "13bbdf63-5140-46de-bdd0-c1ce1109a32d", "Flutter Mix", "Rhythmic", "dirty, modulated, gated",
          { "Flutter", "Contrast", "FQ" },
          "Zufaelliges Flattern in Lautstaerke und Filter, im Takt der Sechzehntel.",
          { { "filterType", highCut }, { "cutoff", 8000 }, { "amount", 0.15 },
            { "lfoWave", sampleHold }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_16 }, { "lfoToVol", 0.3 }, { "lfoToCutoff", 0.08 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "otEnable", 1 }, { "otMix", 0 }, { "macro2ToOttMix", 0.6 }, { "macro2ToDepth", 0.3 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", -0.5 } } },

        { "2db7ff9c-51e7-48a8-b926-68a0bc512959", "Gentle Motion", "Essentials", "synth, clean, modulated",
          { "Amount", "Motion", "Stereo" },
          "Ruhige Filterbewegung aus Rauschen und einem langsamen LFO.",
          { { "filterType", highCut }, { "cutoff", 6000 }, { "resonance", 1.2 }, { "amount", 0.1 }, { "noiseType", pink },
            { "noiseHiHz", 40 },
            { "lfoWave", sine }, { "lfoRateHz", 0.2 }, { "lfoToCutoff", 0.1 },
            { "macro1", 0.4 }, { "macro1ToAmount", 0.5 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 0 } } },

        { "6f01373b-2c36-42e1-8a0e-ea230e061558", "Noise Pump", "Rhythmic", "bus, noisy, gated",
          { "Floor", "Pump", "Stereo" },
          "Ein Rauschteppich folgt dem Signal und pumpt im Viertel mit.",
          { { "filterType", highCut }, { "cutoff", 12000 }, { "amount", 0.1 },
            { "ndEnable", 1 }, { "ndLevel", 0.25 }, { "ndNoiseType", pink },
            { "lfoWave", duckA }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_4 }, { "lfoToVol", 0.4 }, { "lfoToNdLevel", 0.2 },
            { "macro1ToNdLevel", 0.4 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 4 } } },

        { "de174676-4b0e-4228-bd4d-10e7d27f3c25", "Pitch Dice", "Character", "drums, modulated, resonant",
          { "Dice", "Ring", "Stereo" },
          "Ein Kammfilter wuerfelt in jedem Achtel eine neue Tonhoehe.",
          { { "filterChar", comb }, { "filterType", bandpass }, { "cutoff", 400 }, { "resonance", 4 },
            { "amount", 0.08 }, { "mix", 0.5 },
            { "lfoWave", sampleHold }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_8 }, { "lfoToCutoff", 0.15 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2ToReso", 0.4 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -1 } } },

        { "91b5e54c-0b9b-42b8-bfc0-2780b270a230", "Ride Shimmer", "Subtle", "drums, bright, lush",
          { "Shimmer", "Drift", "Stereo" },
          "Helle Koernerwolken ueber Becken und Ride, der Rest bleibt unberuehrt.",
          { { "filterType", lowCut }, { "cutoff", 2500 }, { "amount", 0.1 }, { "mix", 0.35 },
            { "grEnable", 1 }, { "grMix", 0.35 }, { "grFeedback", 0.45 }, { "grSpray", 60 }, { "grDelay", gr1_8 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.3 }, { "lfoToCutoff", 0.06 },
            { "macro1ToGrMix", 0.4 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 2 } } },

        { "51f1161f-ced3-4110-b2ab-a4a26c73668e", "Riser Coil", "Rhythmic", "synth, modulated, filtered",
          { "Lift", "Boil", "FQ" },
          "Ein Filter, der sich jeden Takt nach oben schraubt. Lift hebt ihn von Hand weiter an.",
          { { "filterType", highCut }, { "cutoff", 1500 }, { "resonance", 3 }, { "amount", 0.1 },
            { "lfoWave", saw }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_1 }, { "lfoToCutoff", 0.15 },
            { "macro1ToCutoff", 0.4 }, { "macro1ToReso", 0.2 },
            { "macro2ToAmount", 0.5 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", 2 } } },

        { "6de5d373-5cbf-40b8-9ce2-71b561e71055", "Snare Fur", "Character", "drums, noisy, wide",
          { "Fur", "Length", "Puff" },
          "Gibt Snares einen breiten, rauschenden Pelz aus Teppichgeraeusch.",
          { { "filterType", highCut }, { "cutoff", 16000 }, { "amount", 0.12 }, { "width", 1 },
            { "ndEnable", 1 }, { "ndMode", 1 }, { "ndLevel", 0.25 }, { "ndRelease", 140 },
            { "noiseLoHz", 2000 }, { "noiseHiHz", 10000 },
            { "macro1ToNdLevel", 0.4 },
            { "macro2ToNdRelease", 0.5 },
            { "macro3ToBpLink", -0.5 }, { "volume", -1 } } },

        { "e7dd3f15-d712-40da-952b-99ed46b47a65", "Space Echo Duck", "Texture", "drums, dark, modulated",
          { "Echo", "Warble", "Dark" },
          "Dunkle, leiernde Bandechos, die sich ducken, solange gespielt wird.",
          { { "filterType", highCut }, { "cutoff", 3500 }, { "amount", 0.1 },
            { "grEnable", 1 }, { "grMix", 0.4 }, { "grFeedback", 0.55 }, { "grSpray", 10 }, { "grDelay", gr1_4 },
            { "envToGrMix", -0.5 }, { "envDecay", 300 },
            { "lfoWave", sine }, { "lfoRateHz", 0.4 }, { "lfoToCutoff", 0.05 },
            { "macro1ToGrFb", 0.3 }, { "macro1ToGrMix", 0.2 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToCutoff", -0.3 }, { "mix", 0.7 }, { "volume", 0.5 } } },

        { "7eb03a81-1040-45a1-9b0e-26e4a0b6f124", "Strobe Width", "Rhythmic", "wide, modulated, gated",
          { "Strobe", "Texture", "Base Wide" },
          "Das Stereobild blitzt im Achtel auf und zu, dazu ein leichtes Stottern.",
          { { "filterType", highCut }, { "cutoff", 10000 }, { "amount", 0.35 },
            { "lfoWave", square }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_8 }, { "lfoToWidth", 1 },
            { "lfo2Wave", gateA }, { "lfo2Sync", 1 }, { "lfo2SyncDiv", div1_16 }, { "lfo2ToVol", 0.3 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo2Depth", 1 },
            { "macro2ToAmount", 0.4 },
            { "macro3ToWidth", 1 }, { "volume", 1.5 } } },

        { "a1601fcd-1a4f-42db-a989-487f82b73f25", "Swing Gate", "Rhythmic", "drums, gated, modulated",
          { "Chop", "Toggle", "FQ" },
          "Ein Gate im punktierten Achtel, das gegen den Takt schwingt.",
          { { "filterType", highCut }, { "cutoff", 8000 }, { "amount", 0.1 },
            { "lfoWave", gateA }, { "lfoSync", 1 }, { "lfoSyncDiv", div1_8d }, { "lfoToVol", 0.6 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2ToLfo1Rate", 0.5 },
            { "macro3", 0.5 }, { "macro3Pol", 1 }, { "macro3ToCutoff", 0.3 }, { "volume", 4 } } },

        { "a11c3463-64e1-43d6-ac0f-d48a12a94448", "Telephone Line", "Character", "vocal, filtered, mono",
          { "Line", "Unstable", "Band" },
          "Schmalbandig und leicht verzerrt wie eine alte Telefonleitung.",
          { { "filterType", bandpass }, { "filterSlope", 1 }, { "cutoff", 1400 }, { "resonance", 0.9 },
            { "filterDrive", 0.3 }, { "width", 0 }, { "amount", 0.08 }, { "noiseSrHz", 8000 },
            { "ndEnable", 1 }, { "ndLevel", 0.1 }, { "noiseLoHz", 300 }, { "noiseHiHz", 3400 },
            { "lfoWave", sampleHold }, { "lfoRateHz", 6 }, { "lfoToCutoff", 0.05 }, { "lfoToVol", 0.2 },
            { "macro1ToDrive", 0.5 }, { "macro1ToNdLevel", 0.2 },
            { "macro2", 0.3 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToReso", 0.3 }, { "volume", 7 } } },

        { "b369a20d-3f49-4eae-b32d-044e18d75f6a", "Warm Tremolo", "Subtle", "keys, warm, modulated",
          { "Depth", "Speed", "Stereo" },
          "Ein warmes, rundes Tremolo fuer Keys und Gitarren.",
          { { "filterType", highCut }, { "cutoff", 7000 }, { "amount", 0.1 },
            { "lfoWave", sine }, { "lfoRateHz", 4.5 }, { "lfoToVol", 0.35 },
            { "shTilt", -0.15 }, { "otEnable", 1 }, { "otMix", 0 },
            { "macro1", 0.5 }, { "macro1Pol", 1 }, { "macro1ToLfo1Depth", 1 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Rate", 0.5 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", -1 } } },

        { "d8e8338a-3bdc-46b0-8f64-b814397a4c91", "Wind Tunnel", "Texture", "dark, wide, noisy",
          { "Blow", "Gust", "Stereo" },
          "Dunkler Wind heult durch das Signal und wandert in Boeen durch das Spektrum.",
          { { "filterType", highCut }, { "cutoff", 2500 }, { "amount", 0.4 }, { "noiseType", pink }, { "width", 1 },
            { "ndEnable", 1 }, { "ndLevel", 0.45 }, { "ndNoiseType", pink }, { "noiseLoHz", 100 }, { "noiseHiHz", 1500 },
            { "lfoWave", smoothRandom }, { "lfoRateHz", 0.2 }, { "lfoToBpLink", 0.3 },
            { "macro1ToNdLevel", 0.4 },
            { "macro2", 0.5 }, { "macro2Pol", 1 }, { "macro2ToLfo1Depth", 1 },
            { "macro3ToWidth", 1 }, { "macro3ToAmount", 0.12 }, { "volume", 0.5 } } },
    };
    // A reference to the static table, so the Design pointers that measureAll collects stay valid
    // until the program ends.
    return table;
}

//==============================================================================
/** Where the ids that the current layout lacks sat in the older layouts, and which they were. */
struct OldIds
{
    // Maps an anchor id to the retired ids written right after it. addRetiredAfter also looks up
    // each inserted id as an anchor, so entries can chain behind one another.
    std::map<juce::String, juce::StringArray> after;   // inserted after the given current id
    // Ids whose PARAM child is written with an id and no value property, whether the id is retired
    // or still current.
    juce::StringArray valueless;                        // written without a value
};

// Yields 25 ids: the six plain third-LFO ids followed by one depth per target, in the order
// listed.
juce::StringArray lfo3Ids()
{
    juce::StringArray ids { "lfo3Wave", "lfo3RateHz", "lfo3Sync", "lfo3SyncDiv", "lfo3Depth", "lfo3Enable" };
    // Each target becomes "lfo3To" plus its name, for example "lfo3ToCutoff".
    for (const auto* target : { "Cutoff", "Reso", "NdLevel", "NdRelease", "FbAmount", "Tilt", "Depth", "Drive", "Width",
                                "BpLo", "BpHi", "BpLink", "SrHz", "GrFb", "GrMix", "Vol", "Mix", "OttMix", "Amount" })
        ids.add ("lfo3To" + juce::String (target));
    // Returned in insertion order, which is the order buildState writes them after lfo2ToXDepth.
    return ids;
}

// Layouts build on one another: each step adds to the previous one and returns when its own layout
// is reached. beforeSprayGr stops after grRate, withRetired and beforeSpray stop after the X ids,
// and only withLfo3 goes on.
OldIds oldIdsFor (Layout layout)
{
    // Starts empty, so the current layout writes just the parameter table.
    OldIds old;
    if (layout == Layout::current)
        return old;

    // grRate after grMix is shared by every non-current layout. It is the only retired id that
    // addRetiredAfter gives 4.0.
    old.after["grMix"].add ("grRate");
    if (layout == Layout::beforeSprayGr)
        return old;

    // With grRate these make the five retired ids of withRetired and beforeSpray; lfo2's pair
    // follows on the next line.
    old.after["lfoToAmount"].addArray ({ "lfoToXRate", "lfoToXDepth" });
    old.after["lfo2ToAmount"].addArray ({ "lfo2ToXRate", "lfo2ToXDepth" });
    // withRetired and beforeSpray leave here with the same retired ids. They differ only in
    // lacksSpray, which drops the spray parameters for beforeSpray.
    if (layout != Layout::withLfo3)
        return old;

    // Kept in a local because the same 25 ids are both inserted and marked valueless below.
    const auto lfo3 = lfo3Ids();
    // Anchored on a retired id, so they appear only through recursion: lfo2ToAmount, lfo2ToXRate,
    // lfo2ToXDepth, lfo3Wave, and so on through lfo3ToAmount.
    old.after["lfo2ToXDepth"].addArray (lfo3);
    // The four old feedback controls follow fbAmount, before whatever id the table lists next.
    old.after["fbAmount"].addArray ({ "fbDamp", "fbMode", "fbEnable", "fbPolarity" });
    // Each LFO's old damping depth follows its feedback-amount depth.
    old.after["lfoToFbAmount"].add ("lfoToFbDamp");
    old.after["lfo2ToFbAmount"].add ("lfo2ToFbDamp");
    // noiseBandLink follows noiseHiHz. It is also listed as valueless below, so it is written
    // without a value.
    old.after["noiseHiHz"].add ("noiseBandLink");

    // That version wrote controls it no longer used, and untouched depths, without a value.
    old.valueless = lfo3;
    // The 25 third-LFO ids plus these seven come to 32 entries before the loop below.
    old.valueless.addArray ({ "fbDamp", "fbMode", "fbEnable", "fbPolarity", "lfoToFbDamp", "lfo2ToFbDamp", "noiseBandLink" });
    // Adds current ids that start with envTo or lfo2To, in table order, skipping the GrSpray
    // depths that this layout does not write, until the list holds 75 entries. At most 43 are
    // added, and a value a withLfo3 row gives one of them is not written.
    for (const auto* source : { "envTo", "lfo2To" })
        for (const auto& definition : korva::parameterDefinitions())
            if (definition.id.startsWith (source) && ! definition.id.endsWith ("GrSpray") && old.valueless.size() < 75)
                old.valueless.add (definition.id);
    // Every layout except current returns a non-empty grRate entry in after.
    return old;
}

// True for the three layouts written before grain spray existed; current and withRetired both
// write grSpray and its depths.
bool lacksSpray (Layout layout)
{
    // Also decides the metadata through isOlderPreset.
    return layout == Layout::beforeSpray || layout == Layout::beforeSprayGr || layout == Layout::withLfo3;
}

// Builds the tree the file will hold. Children follow parameterDefinitions, not the row order.
// writeAll and measure both use it, so the sound measured is the sound of the written file.
juce::ValueTree buildState (const Design& design)
{
    // Row values keyed by id. A repeated id overwrites the earlier entry.
    std::map<juce::String, double> values;
    for (const auto& [id, value] : design.settings)
    {
        // An id missing from the table, which includes every retired id, ends the whole program
        // with status 1. When writing, files of earlier rows stay on disk.
        if (korva::findParameterDefinition (id) == nullptr)
        {
            std::fprintf (stderr, "%s: unknown parameter %s\n", design.name, id);
            // Exits without returning, so neither write nor measure goes on past a bad row.
            std::exit (1);
        }
        values[id] = value;
    }

    // Empty for the current layout, which makes add write every id with a value and
    // addRetiredAfter insert nothing.
    const auto old = oldIdsFor (design.layout);
    // The root type the migration and the processor load from.
    juce::ValueTree state ("PARAMS");
    // Equals the migration's currentSchemaVersion, so migrateSyncDivisions skips these files.
    // lfoToAmount is a table parameter (Bit Rot sets it), so every layout writes it and
    // migrateLfoAmounts returns early too.
    state.setProperty ("schemaVersion", 2, nullptr);

    // Appends one PARAM child. Valueless children are skipped by replaceNonFiniteValues, yet
    // addMissingParameters counts them as present and adds no default for them.
    auto add = [&] (const juce::String& id, double value)
    {
        // Same type and property names that StateMigration's findParamChild and makeParam use.
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        // Valueless ids keep only their id, whatever value is passed in.
        if (! old.valueless.contains (id))
            child.setProperty ("value", value, nullptr);
        // Children are appended in call order, which is the order the file lists them.
        state.appendChild (child, nullptr);
    };

    // Each id is followed by the retired ids that sat after it, and those by theirs.
    std::function<void (const juce::String&)> addRetiredAfter = [&] (const juce::String& anchor)
    {
        // Anchors without an entry add nothing. No retired id leads back to its own anchor, so the
        // recursion ends.
        if (const auto extra = old.after.find (anchor); extra != old.after.end())
            for (const auto& id : extra->second)
            {
                // grRate is written as 4.0 and every other retired id as 0.0, unless it is
                // valueless and gets no value at all.
                add (id, id == "grRate" ? 4.0 : 0.0);
                // Lets chains such as lfo2ToXDepth followed by the third-LFO ids come out in one
                // pass.
                addRetiredAfter (id);
            }
    };

    // Walks the parameter table in its own order; each current id is written before the retired
    // ids anchored on it.
    for (const auto& definition : korva::parameterDefinitions())
    {
        // Matches grSpray and every modulation depth that ends in ToGrSpray.
        const auto isSpray = definition.id == "grSpray" || definition.id.endsWith ("ToGrSpray");
        // Layouts without spray leave these out. When a processor loads such a state,
        // addMissingParameters adds them at their defaults; Bassdrone, for example, gets the
        // default grSpray.
        if (! (isSpray && lacksSpray (design.layout)))
        {
            // The row's value if given, otherwise the table default. Either one is rounded through
            // float below, so 0.1 is written as 0.10000000149011612.
            const auto it = values.find (definition.id);
            // Stored as the parameter itself holds it: a float.
            add (definition.id, (double) (float) (it != values.end() ? it->second : definition.defaultValue));
        }
        // Runs whether or not the anchor itself was written, so retired ids are never lost along
        // with a skipped parameter.
        addRetiredAfter (definition.id);
    }

    // The names child comes after every PARAM child, as the only non-PARAM child of the root.
    if (design.hasUiMeta)
    {
        // Same type name as PublishedMacroNames::uiMetaType, so the processor's names copy finds
        // this child after a load.
        juce::ValueTree uiMeta ("uiMeta");
        // Only non-null names are stored. The HiHat row's { nullptr, "Grain", "Stereo" } stores
        // macroName2 and macroName3, so macro 1 shows its default name.
        for (int i = 0; i < 3; ++i)
            if (design.macroNames[(size_t) i] != nullptr)
                uiMeta.setProperty ("macroName" + juce::String (i + 1), design.macroNames[(size_t) i], nullptr);
        // Appended even with no property set, so a row with noMacroNames and hasUiMeta true holds
        // an empty uiMeta child.
        state.appendChild (uiMeta, nullptr);
    }

    // The tree is returned without migration; measure's Processor migrates its own copy.
    return state;
}

// The three spray-less layouts count as older: writeAll gives them an empty author and the older
// version and creation strings. withRetired rows such as Init and Start get the current metadata.
bool isOlderPreset (const Design& design)
{
    return lacksSpray (design.layout);
}

// For example, "Fireside" becomes "Fireside.preset"; only rows with fileName set use their own
// name.
juce::String fileNameOf (const Design& design)
{
    // No characters are removed or replaced here; the name goes into the file name as it stands.
    return design.fileName != nullptr ? juce::String (design.fileName) : juce::String (design.name) + ".preset";
}

//==============================================================================
int writeAll (const juce::File& folder)
{
    // Nothing is written when the folder is missing; the caller returns status 1.
    if (! folder.isDirectory())
    {
        std::fprintf (stderr, "no such folder: %s\n", folder.getFullPathName().toRawUTF8());
        // Same failure status as a failed write, so a script sees either one as a failure.
        return 1;
    }

    // Only Init has an entry: it is the one preset that must be found even if its file lost its metadata.
    const juce::String manifest = "[\r\n"
                                  "  {\r\n"
                                  "    \"name\": \"Init\",\r\n"
                                  "    \"category\": \"Essentials\",\r\n"
                                  "    \"uuid\": \"factory-init-0001\",\r\n"
                                  "    \"tags\": [],\r\n"
                                  "    \"author\": \"KORVA\",\r\n"
                                  "    \"description\": \"Neutral starting point\"\r\n"
                                  "  }\r\n"
                                  "]\r\n";
    // Written first, as plain text without a Unicode header; the null line-ending argument keeps
    // the CRLF endings written out above. A failure returns 1 with no message.
    if (! folder.getChildFile ("manifest.json").replaceWithText (manifest, false, false, nullptr))
        return 1;

    // Rows are written in table order. The first failed write stops the loop with status 1 and
    // leaves the manifest and earlier files in place.
    for (const auto& design : designs())
    {
        // Computed once because author, version and creation time all depend on it.
        const auto older = isOlderPreset (design);

        // Filled fresh for each row, so no field carries over from the row before.
        korva::PresetMetadata m;
        m.uuid = design.key;
        m.name = design.name;
        m.category = design.category;
        // The tag string is split by the preset reader's own parser, so the tags read back the
        // same way.
        m.tags = korva::PresetFile::parseTagList (design.tags);
        // Older presets carry an empty author; the others carry the factory author.
        m.author = older ? "" : "KORVA";
        // A null description becomes an empty string rather than a missing field.
        m.description = design.description != nullptr ? design.description : "";
        // Plug-in code and name are the same fixed strings for every row.
        m.plugin = "Ktvl";
        m.pluginName = "Tarnovela";
        // Version and creation strings are chosen together with the author by the same flag.
        m.pluginVersion = older ? "1.0.2" : "1.1.0";
        m.created = older ? "2024-03-18T21:04:11.000+01:00" : "2025-02-10T10:00:00.000+01:00";

        // The tree from buildState, as XML, inside the preset document the plug-in's own writer
        // produces.
        const auto document = korva::PresetFile::createPresetXml (m, buildState (design).createXml());
        // Relative to the given folder, using fileNameOf for the name.
        const auto file = folder.getChildFile (fileNameOf (design));
        // A failure names the file and stops before any later row is written.
        if (! korva::PresetFile::writePresetXml (*document, file))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // The count is the whole table and is printed only after every file was written.
    std::printf ("wrote manifest.json and %d presets to %s\n", (int) designs().size(),
                 folder.getFullPathName().toRawUTF8());
    // Zero only when the manifest and every preset file were written.
    return 0;
}

//==============================================================================
// Measuring
constexpr double rate = 48000.0;
// Audio goes through the processor in blocks of at most 512 samples. At this rate the first second
// is 48000 samples, which every measure below leaves out.
constexpr int blockSize = 512;

// One named stereo buffer that every chosen preset is rendered over.
struct Material
{
    juce::String name;
    // loadMaterial makes every buffer two channels, and render and the measures read channels 0
    // and 1.
    juce::AudioBuffer<float> audio;   // stereo
};

// At this rate 8 seconds make 384000 samples, which is exactly 750 blocks.
juce::AudioBuffer<float> pinkNoise (double seconds)
{
    // Two separate sources, one per channel.
    NoiseSource left, right;
    // The two channels are prepared with different second arguments; type 1 is then set on both.
    left.prepare (rate, 11);
    right.prepare (rate, 12);
    left.type = right.type = 1;

    // Sample count from seconds times rate, truncated to int.
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Each sample is scaled by 0.7 as it is written.
        b.setSample (0, i, 0.7f * left.nextSample());
        b.setSample (1, i, 0.7f * right.nextSample());
    }
    // Returned by value and moved into the material list.
    return b;
}

std::vector<Material> loadMaterial (const juce::File& folder)
{
    // The order here is the order of the level columns in each report.
    std::vector<Material> material;
    material.push_back ({ "pink", pinkNoise (8.0) });

    // Only the basic formats are registered, which include WAV.
    juce::AudioFormatManager formats;
    // Without this, createReaderFor would find no format for the WAV files.
    formats.registerBasicFormats();
    // The file names are fixed; only these five are looked for in the folder.
    for (const auto* name : { "drums", "bass", "pad", "speech", "mix" })
    {
        // Owned by the unique_ptr and released at the end of each pass.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (juce::String (name) + ".wav")));
        // A null reader, from a missing or unreadable file, skips this name.
        if (reader == nullptr)
            continue;
        // Always two channels, whatever the file holds, with the length taken from the file.
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        // Reads the whole file into the two-channel buffer from its start.
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        // A mono file gets its one channel copied to the right, so both channels carry it.
        if (reader->numChannels == 1)
            audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
        // Keeps the plain name, such as "speech", which measure compares against.
        material.push_back ({ name, std::move (audio) });
    }
    // Returned by value and read without change by every measuring job.
    return material;
}

// One plug-in processor loaded with a preset the way the plug-in loads one: migrated, then
// replaced and prepared. A fresh one is made for each render, so no delay or envelope state
// carries between renders.
struct Processor
{
    // Does all the setup, so an instance is ready to render as soon as it is built.
    explicit Processor (const juce::ValueTree& preset)
    {
        // Migration changes the tree in place, so it works on a copy and the state shared across
        // jobs stays untouched.
        auto state = preset.createCopy();
        // Older layouts get their spray parameters at defaults here, before the processor takes
        // the state.
        processor.migrateState (state);
        // The parameters now hold the migrated preset, as after a real load.
        processor.parameters.replaceState (state);
        // Set directly rather than through setOversamplingIndex, so no preparation runs here;
        // prepareToPlay two lines on reads it.
        processor.oversamplingIndex = 1;
        // Rate and block size are stored before preparing.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        // Prepared with the same rate and block size that render uses.
        processor.prepareToPlay (rate, blockSize);
    }

    // Takes a value in plain units, converts it with the parameter's own range and notifies as a
    // host change would; measure uses it only for the macro ids.
    void set (const juce::String& id, float plain)
    {
        // Looked up by id in the processor's parameter tree.
        auto* p = processor.parameters.getParameter (id);
        // The parameter's own range maps the plain value to its 0 to 1 form.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Renders a copy of the input in place, in blocks of 512 with a shorter last one; 100000
    // samples become 195 full blocks and one of 160. The MIDI buffer stays empty.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        // The caller's input is never changed; only this copy is processed.
        juce::AudioBuffer<float> b;
        b.makeCopyOf (input);
        // No MIDI is ever added, so the processor sees none.
        juce::MidiBuffer midi;
        // Steps through the buffer one block at a time.
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
        {
            // This buffer points into b's channel data at the offset start, so processBlock writes
            // straight into b.
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, b.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
        // b now holds the processed copy of the whole input.
        return b;
    }

    KorvaLabAudioProcessor processor;
};

// Average of the squared samples over every channel from index from onward. The divisor is at
// least 1, so a buffer no longer than from gives 0.
double meanSquare (const juce::AudioBuffer<float>& b, int from)
{
    // Summed in double, so long buffers keep their precision.
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    // Divides by samples times channels, so stereo and mono averages compare.
    return sum / juce::jmax (1, (b.getNumSamples() - from) * b.getNumChannels());
}

// Power ratio to dB: 0.5 gives about -3.0 dB. The floor of 1e-20 turns silence into -200 dB
// instead of minus infinity.
double db (double ratio) { return 10.0 * std::log10 (juce::jmax (ratio, 1.0e-20)); }

/** Level change in dB from input to output, leaving out the first second (ramps, echoes building). */
double levelChange (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    // Both buffers are measured over the same span after the first second, so a preset that halves
    // the power reads -3.0.
    return db (meanSquare (out, (int) rate) / meanSquare (in, (int) rate));
}

/** Share of the energy above about 2 kHz, in dB. */
double brightness (const juce::AudioBuffer<float>& b)
{
    // Energy of the part above the corner, and total energy, summed over both channels.
    double high = 0.0, all = 0.0;
    // One-pole lowpass coefficient for a corner near 2 kHz: 1 - exp(-2π·2000/48000) is about
    // 0.230.
    const auto c = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 2000.0 / rate));
    // Both channels are added into the same two sums.
    for (int ch = 0; ch < 2; ++ch)
    {
        // The filter restarts at zero for each channel and starts at the one-second mark, like the
        // other measures.
        float low = 0.0f;
        for (int i = (int) rate; i < b.getNumSamples(); ++i)
        {
            // The sample at index i of this channel, read as float.
            const auto x = b.getSample (ch, i);
            // low follows the part below the corner.
            low += (x - low) * c;
            // x - low is what lies above the corner; its energy is set against the total below.
            high += (double) (x - low) * (x - low);
            // Total energy, the divisor of the result.
            all += (double) x * x;
        }
    }
    // A ratio in dB, so presets compare regardless of level; a more negative value means less
    // energy above the corner.
    return db (high / juce::jmax (all, 1.0e-20));
}

/** Spread of the 20 ms levels in dB: how much the sound pumps, gates or moves in loudness. */
double movement (const juce::AudioBuffer<float>& b)
{
    // 20 ms at 48 kHz is 960 samples.
    const int window = (int) (0.02 * rate);
    // One level in dB per full window.
    std::vector<double> levels;
    // Windows start at one second and a partial last window is dropped: 8 s of audio gives 350
    // windows.
    for (int start = (int) rate; start + window <= b.getNumSamples(); start += window)
    {
        // Window energy summed over both channels.
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < start + window; ++i)
                sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        // Mean square of the window in dB. The 1e-12 floor makes a silent window read -120 dB, not
        // -200 dB.
        levels.push_back (db (sum / (2 * window) + 1.0e-12));
    }
    // The mean window level is needed before the spread can be taken.
    double mean = 0.0;
    for (auto l : levels) mean += l;
    // Divides by the window count.
    mean /= (double) levels.size();
    // Sum of squared deviations from the mean level.
    double var = 0.0;
    for (auto l : levels) var += (l - mean) * (l - mean);
    // Population standard deviation of the window levels: a steady level reads 0, and a gate that
    // switches between loud and quiet reads high.
    return std::sqrt (var / (double) levels.size());
}

/** How far a change moved the output, relative to its level, in dB (very negative: nothing moved). */
double difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Starts as a copy of a, the render at macro 0.
    juce::AudioBuffer<float> d;
    d.makeCopyOf (a);
    for (int ch = 0; ch < 2; ++ch)
        d.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);
    // Energy of the difference after the first second, relative to a's energy; identical renders
    // read -200 dB.
    return db (meanSquare (d, (int) rate) / juce::jmax (meanSquare (a, (int) rate), 1.0e-20));
}

// Largest absolute sample of either channel over the whole buffer, first second included.
float peakOf (const juce::AudioBuffer<float>& b)
{
    // Peak of channel 0 and of channel 1, whichever is larger.
    return juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}

// Builds one preset's report: level change on each material with the peak and mean, then a line
// for each macro swept on the last material.
juce::String measure (const Design& design, const std::vector<Material>& material)
{
    // Built once per design and shared by every Processor below, each of which migrates its own
    // copy.
    const auto state = buildState (design);
    // The report text grows line by line and is returned whole.
    juce::String report;
    report << design.name << "\n  level dB:";

    // peak and sum run across all materials; counted is the number that enter the mean.
    double peak = 0.0, sum = 0.0;
    int counted = 0;
    // Runs once for each loaded material, in load order.
    for (const auto& m : material)
    {
        // A new processor for each material, so earlier material leaves no tails or state behind.
        Processor p (state);
        const auto out = p.render (m.audio);
        // Input against output for this material, to one decimal.
        const auto change = levelChange (m.audio, out);
        report << " " << m.name << " " << juce::String (change, 1);
        // The peak is taken over every material, speech included.
        peak = juce::jmax (peak, (double) peakOf (out));
        // Speech is printed but left out of the mean.
        if (m.name != "speech")
        {
            sum += change;
            ++counted;
        }
    }
    // Peak amplitude in dBFS via 20·log10, floored at 1e-9 (-180 dBFS). The mean guards against
    // zero counted materials.
    report << "  | peak " << juce::String (20.0 * std::log10 (juce::jmax (peak, 1.0e-9)), 1)
           << " dBFS | mean " << juce::String (sum / juce::jmax (1, counted), 1) << "\n";

    // The macros, on the full mix: each swept from 0 to 1 with the others at their defaults.
    const auto& mix = material.back().audio;
    // Each macro is set to 0 on one processor and to 1 on another, with the other macros at the
    // preset's stored values. Both levels are against the dry input, so "-2.0 -> 1.5" means the
    // macro raises the level by 3.5 dB.
    for (int macro = 1; macro <= 3; ++macro)
    {
        // The ids macro1 to macro3.
        const auto id = "macro" + juce::String (macro);
        // Two separate processors, so neither render affects the other.
        Processor low (state), high (state);
        // Set after construction, so the macro moves only in this processor.
        low.set (id, 0.0f);
        high.set (id, 1.0f);
        // Both renders come from the same input, which difference relies on.
        const auto a = low.render (mix), b = high.render (mix);
        // Names are indexed from zero, so macro 1 reads entry 0. A missing name prints as "-",
        // padded to ten characters.
        const auto* name = design.macroNames[(size_t) macro - 1];
        report << "  M" << macro << " " << juce::String (name != nullptr ? name : "-").paddedRight (' ', 10)
               << " 0->1: level " << juce::String (levelChange (mix, a), 1) << " -> " << juce::String (levelChange (mix, b), 1)
               << "  bright " << juce::String (brightness (a), 1) << " -> " << juce::String (brightness (b), 1)
               << "  move " << juce::String (movement (a), 1) << " -> " << juce::String (movement (b), 1)
               << "  diff " << juce::String (difference (a, b), 1) << "\n";
    }
    // One block of text per design, ending in a newline.
    return report;
}

// An empty filter chooses every design. Otherwise names containing the filter, ignoring case, are
// chosen: "pump" picks Duck Pump, Half Pump and Noise Pump.
int measureAll (const juce::File& audioFolder, const juce::String& filter)
{
    // Loaded once and shared read-only by every job.
    const auto material = loadMaterial (audioFolder);
    // Pointers into the static table, which outlives these jobs.
    std::vector<const Design*> chosen;
    for (const auto& d : designs())
        if (filter.isEmpty() || juce::String (d.name).containsIgnoreCase (filter))
            chosen.push_back (&d);

    // One slot per chosen design. Each job writes only its own slot, so reports print in table
    // order whatever order the jobs finish in.
    std::vector<juce::String> reports (chosen.size());
    // Four threads. The vectors the jobs capture by reference are declared before the pool, so
    // they are destroyed after it.
    juce::ThreadPool pool (4);
    // Each design becomes one job on the pool.
    for (size_t i = 0; i < chosen.size(); ++i)
        pool.addJob ([&, i] { reports[i] = measure (*chosen[i], material); });
    // Polls every 50 ms until the pool reports no jobs left, so no report is printed half built.
    while (pool.getNumJobs() > 0)
        juce::Thread::sleep (50);

    // Printed in table order once every slot is filled.
    for (const auto& r : reports)
        std::printf ("%s", r.toRawUTF8());
    // Always 0; a missing audio folder only means fewer materials, or just the pink noise.
    return 0;
}
} // namespace

// Parses the command and runs writing or measuring, returning 0 on success, 1 on failure and 2 for
// bad usage.
int main (int argc, char** argv)
{
    // Sets up the framework for the whole of main; every processor is made while it is alive.
    juce::ScopedJuceInitialiser_GUI juce;

    // The processors made for measuring must not read or write the real user folder: they get a
    // home folder of their own (the framework's application-data folder follows $HOME).
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarnovela-preset-tool");
    // The scratch folder is made, and HOME points at it, before any processor is constructed.
    scratch.createDirectory();
    ::setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);

    // First argument, or an empty string, which falls through to the usage message.
    const juce::String command = argc > 1 ? argv[1] : "";
    // Second argument resolved from the working directory; an absolute path is used as it is.
    // Without one the folder is the working directory, but both commands below require it.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 2 ? argv[2] : "");

    // write needs the folder argument.
    if (command == "write" && argc > 2)
        return writeAll (folder);
    // measure needs the audio folder; a third argument is the optional name filter.
    if (command == "measure" && argc > 2)
        return measureAll (folder, argc > 3 ? argv[3] : "");

    // Shown for any other command or a missing folder argument.
    std::fprintf (stderr, "usage: %s write <resources folder> | measure <audio folder> [name filter]\n", argv[0]);
    // Status 2 sets bad usage apart from the status 1 of a failed write.
    return 2;
}
