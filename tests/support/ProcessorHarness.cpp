/*
 * Builds a processor with one input and one output bus, puts every parameter at its layout default
 * and prepares it at the given rate and block size. Tests then set parameters by plain value and
 * render buffers, which are cut into blocks of that size. When the processor's play head is a
 * TestPlayHead, it is advanced after each block, so its song position follows the samples already
 * rendered.
 */
#include "ProcessorHarness.h"

ProcessorHarness::ProcessorHarness (double rate, int size, int oversamplingIndex, int channels)
    : sampleRate (rate), blockSize (size), numChannels (channels)
{
    // A channel count of 1 gives mono; any other count gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    // A new processor starts on the factory start preset; the engine tests are written against
    // the parameter layout's defaults.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    processor.oversamplingIndex = oversamplingIndex;
    processor.setRateAndBufferSizeDetails (rate, size);
    processor.prepareToPlay (rate, size);
}

void ProcessorHarness::set (const juce::String& id, float plainValue)
{
    // The assert only checks in debug builds, so an unknown id must not reach the next line in a
    // release build.
    auto* p = processor.parameters.getParameter (id);
    jassert (p != nullptr);
    // The plain value goes through the parameter's own range, so skewed parameters land where the
    // tests name them.
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

float ProcessorHarness::get (const juce::String& id) const
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void ProcessorHarness::render (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 give 512, then 488.
        const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // The block refers to the caller's channel data from start, so processing writes straight
        // into the buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlock (block, midi);

        if (auto* head = dynamic_cast<TestPlayHead*> (processor.getPlayHead()))
            head->advance (n);
    }
}

juce::AudioBuffer<float> ProcessorHarness::render (double seconds, const std::function<void (juce::AudioBuffer<float>&)>& fill)
{
    // The length is rounded to whole samples: 0.5 s at 48000 Hz gives 24000.
    juce::AudioBuffer<float> buffer (numChannels, (int) std::lround (seconds * sampleRate));
    buffer.clear();
    if (fill)
        fill (buffer);
    render (buffer);
    return buffer;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    info.setTimeInSamples (samples);
    // The quarter-note position is seconds times beats per second: 48000 samples at 48 kHz and 120
    // bpm give 1 s × 2 = 2.0.
    info.setPpqPosition ((double) samples / rate * bpm / 60.0);
    return info;
}
