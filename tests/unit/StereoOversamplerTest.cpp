// The engine's oversampler gives, bit for bit, what the framework's oversampler gives with the same
// filters (half-band polyphase IIR, maximum quality, integer latency): the up-sampled data, the
// down-sampled output and the latency, for every factor, one or two channels, any block sizes,
// and across a reset.
#include "dsp/StereoOversampler.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cstring>

namespace
{
using Reference = juce::dsp::Oversampling<float>;

constexpr int maxBlock = 1024;

Reference makeReference (int numChannels, int factorIndex)
{
    return Reference ((size_t) numChannels, (size_t) factorIndex, Reference::filterHalfBandPolyphaseIIR, true, true);
}

/** The channel layouts: prepared channels, and whether every other block is mono (a host that
    hands a stereo-prepared plug-in one channel). */
struct Layout
{
    const char* name;
    int preparedChannels;
    bool mixMonoBlocks;
};

const Layout layouts[] = { { "mono", 1, false }, { "stereo", 2, false }, { "stereo with mono blocks", 2, true } };

struct BlockSizes
{
    const char* name;
    std::vector<int> sizes;
};

std::vector<BlockSizes> blockSizeSequences()
{
    std::vector<int> varying;
    juce::Random random (7);
    for (int i = 0; i < 24; ++i)
        varying.push_back (i % 8 == 0 ? (i % 16 == 0 ? 0 : maxBlock) : random.nextInt (maxBlock));

    return { { "512s", std::vector<int> (12, 512) },
             { "odd", { 1, 7, 333, 1, 7, 333, 333, 7, 1, 333 } },
             { "varying", varying } };
}

/** Noise; a sine well above full scale; noise bursts with silence between them, where the filter
    states decay to the framework's denormal guard. */
enum class Signal { noise, loudSine, bursts };

void fill (juce::AudioBuffer<float>& buffer, Signal signal, size_t blockIndex, juce::Random& random, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto noise = 2.0f * random.nextFloat() - 1.0f;
            const auto sine = 4.0f * std::sin (0.13f * (float) phase + (float) c);
            buffer.setSample (c, i, signal == Signal::loudSine ? sine
                                    : signal == Signal::bursts && blockIndex % 4 != 0 ? 0.0f
                                    : noise);
        }
}

const char* nameOf (Signal signal)
{
    return signal == Signal::noise ? "noise" : signal == Signal::loudSine ? "sine" : "bursts";
}

/** What the engine does between up and down: any processing, as long as both sides get the same. */
void shape (const juce::dsp::AudioBlock<float>& block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.setSample ((int) c, (int) i, std::tanh (1.5f * block.getSample ((int) c, (int) i)) - 0.01f);
}

/** -1 when the samples are the same bits, else the first index where they differ. */
int firstDifference (const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return (int) i;
    return -1;
}

void expectSameBits (const juce::dsp::AudioBlock<float>& expected, const juce::dsp::AudioBlock<float>& actual,
                     const std::string& where)
{
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels()) << where;
    ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples()) << where;
    for (size_t c = 0; c < expected.getNumChannels(); ++c)
        EXPECT_EQ (firstDifference (expected.getChannelPointer (c), actual.getChannelPointer (c), expected.getNumSamples()), -1)
            << where << ", channel " << c;
}
} // namespace

TEST (StereoOversampler, MatchesTheFrameworkOversamplerBitForBit)
{
    for (const int factorIndex : { 0, 1, 2 })
        for (const auto& layout : layouts)
            for (const auto& sequence : blockSizeSequences())
                for (const auto signal : { Signal::noise, Signal::loudSine, Signal::bursts })
                {
                    auto reference = makeReference (layout.preparedChannels, factorIndex);
                    reference.initProcessing (maxBlock);
                    StereoOversampler oversampler;
                    oversampler.prepare (layout.preparedChannels, factorIndex, maxBlock);

                    juce::Random random (factorIndex * 10 + layout.preparedChannels);
                    int phase = 0;
                    for (size_t b = 0; b < sequence.sizes.size(); ++b)
                    {
                        const auto where = std::string ("factor index ") + std::to_string (factorIndex) + ", "
                                         + layout.name + ", " + sequence.name + ", "
                                         + nameOf (signal) + ", block "
                                         + std::to_string (b);

                        // Half way through, both start again from silence.
                        if (b == sequence.sizes.size() / 2)
                        {
                            reference.reset();
                            oversampler.reset();
                        }

                        const auto channels = layout.mixMonoBlocks && b % 2 == 1 ? 1 : layout.preparedChannels;
                        juce::AudioBuffer<float> input (channels, sequence.sizes[b]);
                        fill (input, signal, b, random, phase);
                        auto expected = input;
                        auto actual = input;
                        juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (actual);

                        const auto expectedUp = reference.processSamplesUp (expectedBlock);
                        const auto actualUp = oversampler.processSamplesUp (actualBlock);
                        expectSameBits (expectedUp, actualUp, where + ", up");

                        shape (expectedUp);
                        shape (actualUp);
                        reference.processSamplesDown (expectedBlock);
                        oversampler.processSamplesDown (actualBlock);
                        expectSameBits (expectedBlock, actualBlock, where + ", down");

                        if (HasFailure())
                            return;
                    }
                }
}

TEST (StereoOversampler, ReportsTheFrameworkLatencyAndFactor)
{
    for (const int factorIndex : { 0, 1, 2 })
        for (const int channels : { 1, 2 })
        {
            auto reference = makeReference (channels, factorIndex);
            reference.initProcessing (512);
            StereoOversampler oversampler;
            oversampler.prepare (channels, factorIndex, 512);

            EXPECT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples()) << factorIndex;
            EXPECT_EQ (oversampler.getOversamplingFactor(), reference.getOversamplingFactor()) << factorIndex;
        }
}
