// Every factory preset, loaded as a user would load it, on pink noise and on a drum loop: the
// output stays finite, below +6 dBFS, and near the input's level. Prints the measured levels.
#include "dsp/NoiseSource.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 10.0;

juce::AudioBuffer<float> silence()
{
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    b.clear();
    return b;
}

double rmsOf (const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (double) ((b.getNumSamples() - from) * b.getNumChannels()));
}

void scaleToRms (juce::AudioBuffer<float>& b, double targetDb)
{
    b.applyGain ((float) (juce::Decibels::decibelsToGain (targetDb) / rmsOf (b, 0)));
}

/** Independent pink noise in each channel at -18 dBFS RMS. */
juce::AudioBuffer<float> pinkNoise()
{
    auto b = silence();
    for (int ch = 0; ch < 2; ++ch)
    {
        NoiseSource source;
        source.prepare (rate, 101 + ch);
        source.type = 1;
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, source.nextSample());
    }
    scaleToRms (b, -18.0);
    return b;
}

/** A 120 bpm groove: kicks on 1 and 3 (a falling sine), snares on 2 and 4 (noise and tone),
    closed hats on the eighths (short bright noise); peaks near -6 dBFS, as a drum bus might. */
juce::AudioBuffer<float> drumLoop()
{
    auto b = silence();
    juce::Random random (7);
    const int beat = (int) (rate * 0.5);

    auto addHit = [&] (int start, double length, auto&& sampleAt)
    {
        for (int i = 0; i < (int) (length * rate) && start + i < b.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto [left, right] = sampleAt (t);
            b.addSample (0, start + i, left);
            b.addSample (1, start + i, right);
        }
    };

    for (int n = 0; n * beat < b.getNumSamples(); ++n)
    {
        const auto start = n * beat;
        if (n % 2 == 0)
        {
            double phase = 0.0;
            addHit (start, 0.35, [&] (double t) {
                phase += juce::MathConstants<double>::twoPi * (45.0 + 110.0 * std::exp (-t * 30.0)) / rate;
                const auto x = (float) (0.9 * std::sin (phase) * std::exp (-t * 9.0));
                return std::pair { x, x };
            });
        }
        else
        {
            addHit (start, 0.2, [&] (double t) {
                const auto env = std::exp (-t * 22.0);
                const auto tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t) * std::exp (-t * 35.0);
                return std::pair { (float) (0.45 * env * random.nextFloat() * 2.0 - 0.45 * env + tone),
                                   (float) (0.45 * env * random.nextFloat() * 2.0 - 0.45 * env + tone) };
            });
        }

        for (int half = 0; half < 2; ++half)
        {
            float previous = 0.0f;
            addHit (start + half * beat / 2, 0.05, [&] (double t) {
                const auto white = random.nextFloat() * 2.0f - 1.0f;
                const auto bright = (white - previous) * 0.5f;   // a first difference: hats have no low end
                previous = white;
                const auto x = (float) (0.35 * bright * std::exp (-t * 70.0));
                return std::pair { x, 0.8f * x };
            });
        }
    }
    return b;
}

struct Signals
{
    juce::AudioBuffer<float> pink = pinkNoise(), drums = drumLoop();
};

const Signals& signals()
{
    static const Signals s;
    return s;
}

struct Measured
{
    double pinkDb = 0.0, drumsDb = 0.0;
};

// Wider tolerances where a preset's sound demands it, with the reason.
double toleranceFor (const juce::String& key)
{
    // Init is the layout's defaults: a 1 kHz bandpass, which by design takes a broadband signal
    // well down. It is the blank page to start from, not a sound for a mix.
    if (key == "factory-init-0001")
        return 12.0;
    return 6.0;
}

class EveryFactoryPreset : public korva::test::PerFactoryPreset
{
};

TEST_P (EveryFactoryPreset, LoadsCompleteAndKeepsTheLevel)
{
    static const auto presets = korva::buildFactoryPresetList();
    ASSERT_LT (GetParam(), (int) presets.size());
    const auto& preset = presets[(size_t) GetParam()];

    Measured measured;
    for (const auto* signal : { &signals().pink, &signals().drums })
    {
        KorvaLabAudioProcessor processor;
        ASSERT_TRUE (processor.presetManager->loadFactoryPresetSync (preset.uuid)) << preset.name;

        int parameters = 0;
        for (const auto& child : processor.parameters.state)
            parameters += korva::findParameterDefinition (child["id"].toString()) != nullptr ? 1 : 0;
        ASSERT_EQ (parameters, korva::numParameters) << preset.name;

        processor.oversamplingIndex = 1;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer;
        buffer.makeCopyOf (*signal);
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, buffer.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        ASSERT_TRUE (testsignals::allFinite (buffer)) << preset.name;
        EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 2.0f) << preset.name << ": above +6 dBFS";

        // Measured after the first second, once ramps have settled and echoes have built up.
        const auto from = (int) rate;
        const auto change = juce::Decibels::gainToDecibels (rmsOf (buffer, from) / rmsOf (*signal, from), -200.0);
        (signal == &signals().pink ? measured.pinkDb : measured.drumsDb) = change;
    }

    const auto tolerance = toleranceFor (preset.uuid);
    EXPECT_LE (std::abs (measured.pinkDb), tolerance) << preset.name << " on pink noise";
    EXPECT_LE (std::abs (measured.drumsDb), tolerance) << preset.name << " on drums";

    std::printf ("level change | %-26s | pink %+5.1f dB | drums %+5.1f dB\n", preset.name.toRawUTF8(),
                 measured.pinkDb, measured.drumsDb);
}

INSTANTIATE_TEST_SUITE_P (FactorySet, EveryFactoryPreset, ::testing::Range (0, 55));
} // namespace
