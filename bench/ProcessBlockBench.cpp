// Whole-engine cost: processBlock at 48 kHz stereo in blocks of 512, per oversampling factor,
// with the start settings and with every stage on and many targets modulated.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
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

void runProcessBlock (benchmark::State& state, bool everything)
{
    KorvaLabAudioProcessor p;
    // The start settings: a high cut wide open, its noise amount brought in by the first macro.
    setPlain (p, "filterType", 2);
    setPlain (p, "cutoff", 20000);
    setPlain (p, "resonance", 0.1f);
    setPlain (p, "amount", 0);
    setPlain (p, "macro1", 0.715f);
    setPlain (p, "macro1ToAmount", 1);
    setPlain (p, "macro2ToCutoff", -1);
    setPlain (p, "macro3ToReso", 1);
    if (everything)
        switchEverythingOn (p);

    p.oversamplingIndex = (int) state.range (0);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 512);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * 512 / 48000.0, benchmark::Counter::kIsRate);
}
} // namespace

static void ProcessBlockStartSettings (benchmark::State& state) { runProcessBlock (state, false); }
static void ProcessBlockEverythingOn (benchmark::State& state) { runProcessBlock (state, true); }

BENCHMARK (ProcessBlockStartSettings)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessBlockEverythingOn)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
