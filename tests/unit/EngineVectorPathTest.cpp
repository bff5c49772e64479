// The engine's vector paths (both channels at once, vector tanh and friends) against the engine's
// scalar forms with the library's functions: on every factory preset, with full-scale noise, a bass
// square and a low sine (and, where TARNOVELA_TEST_AUDIO_DIR names a folder of 48 kHz recordings,
// with those too), the outputs differ by less than -120 dBFS peak. Prints the worst difference per
// preset.
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;  // 1 s: past the ramps, with echoes and feedback built up
const double boundDb = -120.0;

/** Recordings to check by hand: 48 kHz files, mono ones in both channels; none unless the variable
    names a folder. */
std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> corpus()
{
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> signals;
    const auto* dir = std::getenv ("TARNOVELA_TEST_AUDIO_DIR");
    if (dir == nullptr)
        return signals;
    const juce::File folder { juce::String (dir) };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            continue;
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        reader->read (&b, 0, (int) juce::jmin ((juce::int64) length, reader->lengthInSamples), 0, true, true);
        if (reader->numChannels == 1)
            b.copyFrom (1, 0, b, 0, 0, length);
        signals.emplace_back (file.getFileNameWithoutExtension(), std::move (b));
    }
    std::sort (signals.begin(), signals.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return signals;
}

const std::vector<std::pair<juce::String, juce::AudioBuffer<float>>>& signals()
{
    static const auto all = []
    {
        auto s = corpus();
        juce::AudioBuffer<float> noise (2, length);
        testsignals::fillNoise (noise, 1.0f, 11);
        juce::AudioBuffer<float> bass (2, length);
        testsignals::fillSquare (bass, rate, 55.0, 0.5f);
        juce::AudioBuffer<float> low (2, length);
        testsignals::fillSine (low, rate, 110.0, 0.9f);
        s.emplace (s.begin(), "sine 110 Hz", std::move (low));
        s.emplace (s.begin(), "square 55 Hz", std::move (bass));
        s.emplace (s.begin(), "full-scale noise", std::move (noise));
        return s;
    }();
    return all;
}

juce::AudioBuffer<float> render (const juce::String& key, const juce::AudioBuffer<float>& input, int oversamplingIndex,
                                 bool scalarReference)
{
    KorvaLabAudioProcessor processor;
    processor.presetManager->loadFactoryPresetSync (key);
    processor.useScalarReference = scalarReference;
    processor.oversamplingIndex = oversamplingIndex;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer;
    buffer.makeCopyOf (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
    return buffer;
}

float peakDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            peak = juce::jmax (peak, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return peak;
}

class VectorPathsOnEveryFactoryPreset : public korva::test::PerFactoryPreset
{
};

TEST_P (VectorPathsOnEveryFactoryPreset, StayWithin120DbOfTheScalarEngine)
{
    static const auto presets = korva::buildFactoryPresetList();
    ASSERT_LT (GetParam(), (int) presets.size());
    const auto& preset = presets[(size_t) GetParam()];

    double worstDb = -400.0;
    for (const auto& [name, input] : signals())
        for (const int oversampling : { 0, 1, 2 })
        {
            // The other signals at the engine's usual 2x; the noise at every factor.
            if (oversampling != 1 && name != "full-scale noise")
                continue;
            const auto peak = peakDifference (render (preset.uuid, input, oversampling, false),
                                              render (preset.uuid, input, oversampling, true));
            const auto db = juce::Decibels::gainToDecibels ((double) peak, -400.0);
            worstDb = juce::jmax (worstDb, db);
            EXPECT_LT (db, boundDb) << preset.name << " on " << name << ", oversampling index " << oversampling;
        }

    std::printf ("vector paths | %-26s | worst difference %7.1f dBFS over %d signals\n", preset.name.toRawUTF8(),
                 worstDb, (int) signals().size());
}

INSTANTIATE_TEST_SUITE_P (FactorySet, VectorPathsOnEveryFactoryPreset, ::testing::Range (0, 55));

// The comparison above needs two instances to agree: the random LFO shapes must start from their
// fixed seeds, not from whatever the generator held before preparation.
TEST_F (VectorPathsOnEveryFactoryPreset, TwoInstancesWithRandomLfosRenderTheSame)
{
    int checked = 0;
    for (const auto& preset : korva::buildFactoryPresetList())
    {
        if (! preset.xml.contains ("id=\"lfoWave\" value=\"4"))  // sample and hold
            continue;
        ++checked;
        const auto& noise = signals().front().second;
        const auto first = render (preset.uuid, noise, 1, false);
        EXPECT_EQ (peakDifference (first, render (preset.uuid, noise, 1, false)), 0.0f) << preset.name;
    }
    EXPECT_GT (checked, 0);
}

} // namespace
