// Whole-engine cost, printed as real-time factors ("realtime_x": seconds of 48 kHz stereo audio
// processed per second of CPU): processBlock for every factory preset at 1x, 2x and 4x
// oversampling, restored as a host restores a session (the plug-in state through
// setStateInformation); every stage on with many targets modulated; the start preset at block
// sizes from 32 to 2048; and the construction of one instance.
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;

void setPlain (KorvaLabAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void switchEverythingOn (KorvaLabAudioProcessor& p)
{
    const std::pair<const char*, float> settings[] {
        { "noiseModel", 1 }, { "noiseCrackleType", 1 }, { "noiseDensity", 0.6f }, { "filterChar", 2 },
        { "filterSlope", 1 }, { "filterDrive", 0.5f }, { "fbAmount", 0.25f }, { "ndEnable", 1 }, { "ndLevel", 0.4f },
        { "grEnable", 1 }, { "otEnable", 1 }, { "otMix", 0.6f }, { "width", 0.7f }, { "amount", 0.5f },
        { "lfoToCutoff", 0.3f }, { "lfoToVol", 0.1f }, { "lfoToBpLo", 0.2f }, { "lfoToReso", 0.1f },
        { "lfo2Wave", 5 }, { "lfo2ToDrive", 0.2f }, { "lfo2ToGrMix", 0.3f }, { "lfo2ToWidth", 0.3f },
        { "envToCutoff", 0.4f }, { "envToNdLevel", 0.3f }, { "envToTilt", 0.2f },
        { "macro1", 0.6f }, { "macro1ToAmount", 0.3f }, { "macro1ToMix", -0.1f }, { "macro2", 0.4f },
        { "macro2ToCutoff", -0.2f }, { "macro2ToSrHz", -0.2f }, { "macro3", 0.5f }, { "macro3ToReso", 0.2f },
        { "macro3ToFbAmount", 0.2f },
    };
    for (const auto& [id, v] : settings)
        setPlain (p, id, v);
}

/** The state a host would have saved with the given factory preset loaded. */
juce::MemoryBlock stateWithPreset (const juce::String& key)
{
    KorvaLabAudioProcessor source;
    source.presetManager->loadFactoryPresetSync (key);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

/** Stereo noise at -10 dBFS RMS, long enough that the blocks do not repeat every iteration;
    made once, outside the timing. */
const juce::AudioBuffer<float>& inputNoise()
{
    static const auto noise = []
    {
        juce::AudioBuffer<float> b (2, 1 << 16);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.55f * (random.nextFloat() - 0.5f));
        return b;
    }();
    return noise;
}

/** Times processBlock on a prepared processor; the input is copied in before every block. */
void timeBlocks (benchmark::State& state, KorvaLabAudioProcessor& p, int oversamplingIndex, int blockSize)
{
    p.oversamplingIndex = oversamplingIndex;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    const auto& noise = inputNoise();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    const auto processNextBlock = [&]
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, position, blockSize);
        position += blockSize;
        p.processBlock (buffer, midi);
    };

    // Settle the ramps and let the echoes build, as a host does before the part that counts.
    for (int warm = 0; warm < (int) rate / blockSize; ++warm)
        processNextBlock();

    for (auto _ : state)
    {
        processNextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void factoryPreset (benchmark::State& state, const juce::String& key)
{
    const auto presetState = stateWithPreset (key);
    KorvaLabAudioProcessor p;
    p.setStateInformation (presetState.getData(), (int) presetState.getSize());
    timeBlocks (state, p, (int) state.range (0), 512);
}

void everythingOn (benchmark::State& state)
{
    KorvaLabAudioProcessor p;
    switchEverythingOn (p);
    timeBlocks (state, p, (int) state.range (0), 512);
}

void startPresetBlockSizes (benchmark::State& state)
{
    KorvaLabAudioProcessor p;  // a new instance starts on the start preset
    timeBlocks (state, p, 1, (int) state.range (0));
}

/** The start preset at 2x with no window and with one open: an open window makes the engine measure
    levels and publish its display values, which must not cost the audio thread measurably. */
void startPresetWithWindow (benchmark::State& state)
{
    KorvaLabAudioProcessor p;
    const auto windowOpen = state.range (0) != 0;
    if (windowOpen)
        p.trackOpenEditor (true);
    timeBlocks (state, p, 1, 512);
    if (windowOpen)
        p.trackOpenEditor (false);
}

void construction (benchmark::State& state)
{
    for (auto _ : state)
    {
        KorvaLabAudioProcessor p;
        benchmark::DoNotOptimize (&p);
    }
}

} // namespace

/** Called by main once the user-data folder points at scratch space: restoring the presets makes
    processors, and a processor creates its preset folder. One benchmark per factory preset, in the
    factory set's order, named by the preset. */
void registerProcessBlockBenchmarks()
{
    // A fixed number of blocks instead of a fixed time, for instruction counts under callgrind.
    const auto* fixed = std::getenv ("TARNOVELA_BENCH_BLOCKS");
    const auto blocks = fixed != nullptr ? std::atoi (fixed) : 0;
    const auto timed = [blocks] (benchmark::internal::Benchmark* b)
    {
        if (blocks > 0)
            b->Iterations (blocks);
        return b;
    };

    for (const auto& preset : korva::buildFactoryPresetList())
    {
        const auto name = "FactoryPreset/" + preset.name.replaceCharacter (' ', '_');
        timed (benchmark::RegisterBenchmark (name.toRawUTF8(), factoryPreset, preset.uuid))
            ->ArgName ("os")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
    }

    timed (benchmark::RegisterBenchmark ("EverythingOn", everythingOn))
        ->ArgName ("os")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
    timed (benchmark::RegisterBenchmark ("StartPreset2x", startPresetBlockSizes))
        ->ArgName ("block")->RangeMultiplier (2)->Range (32, 2048)->Unit (benchmark::kMicrosecond);
    timed (benchmark::RegisterBenchmark ("StartPreset2xWindow", startPresetWithWindow))
        ->ArgName ("open")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("Construction", construction)->Unit (benchmark::kMillisecond);
}
