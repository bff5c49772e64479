// The noise band (a high-pass into a low-pass, two channels in the lanes of one register) against
// the framework's StateVariableTPTFilter<float> pair per channel that it replaces: the same samples
// bit for bit, per block and per sample, through band changes, resets and blocks of every length.

#include "dsp/NoiseBandFilter.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
// The raw bit pattern, so ASSERT_EQ compares exactly and -0.0 differs from 0.0.
juce::uint32 bits (float x)
{
    juce::uint32 b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** Today's band: one framework filter per stage and channel, as the engine prepared them. */
struct ReferenceBand
{
    using Filter = juce::dsp::StateVariableTPTFilter<float>;
    // One filter per stage and channel; each filter is only ever fed channel index c.
    std::array<Filter, 2> highpass, lowpass;

    explicit ReferenceBand (double sampleRate)
    {
        for (size_t c = 0; c < 2; ++c)
            for (auto [f, type] : { std::pair { &highpass[c], juce::dsp::StateVariableTPTFilterType::highpass },
                                    std::pair { &lowpass[c], juce::dsp::StateVariableTPTFilterType::lowpass } })
            {
                // Prepared for two channels because processSample is called with channel c, which
                // must be a valid index on every filter.
                f->prepare ({ sampleRate, 512, 2 });
                f->reset();
                f->setType (type);
                // Matches band.setResonance (0.707f) below; both sides must use the same value to
                // agree bit for bit.
                f->setResonance (0.707f);
            }
    }

    void setBand (float low, float high)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            highpass[c].setCutoffFrequency (low);
            lowpass[c].setCutoffFrequency (high);
        }
    }

    // High-pass first, then low-pass, the same order as the band under test.
    float process (int c, float x) { return lowpass[(size_t) c].processSample (c, highpass[(size_t) c].processSample (c, x)); }

    void reset()
    {
        for (size_t c = 0; c < 2; ++c)
        {
            highpass[c].reset();
            lowpass[c].reset();
        }
    }
};
} // namespace

TEST (NoiseBandFilter, EqualsTheFrameworkFiltersBitForBit)
{
    // A fixed seed makes the noise, and any failing sample, repeat from run to run.
    juce::Random random (0x7E57);
    for (double sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        ReferenceBand reference (sampleRate);
        NoiseBandFilter band;
        band.prepare (sampleRate);
        band.setResonance (0.707f);

        // Large enough for every length: length·5 % maxBlockSize + 1 stays within 1..maxBlockSize.
        std::vector<float> left (NoiseBandFilter::maxBlockSize), right (NoiseBandFilter::maxBlockSize);
        const std::pair<float, float> bands[] { { 20.0f, 20000.0f }, { 1000.0f, 1000.0f }, { 73.5f, 12345.6f },
                                                { 20.0f, 21000.0f }, { 300.0f, 3000.0f } };
        // Lengths go 1, 6, 31, 156 and so on, wrapping at maxBlockSize, and carry on from one band
        // to the next.
        int length = 1;
        for (size_t b = 0; b < std::size (bands); ++b)
        {
            reference.setBand (bands[b].first, bands[b].second);
            band.setBand (bands[b].first, bands[b].second);
            // The reset comes after the new band is set, so both filters restart from zero state
            // at the new cutoffs.
            if (b == 3)
            {
                reference.reset();
                band.reset();
            }

            for (int block = 0; block < 12; ++block, length = length * 5 % NoiseBandFilter::maxBlockSize + 1)
            {
                for (int i = 0; i < length; ++i)
                {
                    left[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                    right[(size_t) i] = (block + i) % 16 < 8 ? 1.0f : -1.0f;  // a square wave's jumps ring through the states
                }

                // Every third block uses the per-sample form, alternating channels within each
                // sample; the state carries across both forms.
                if (block % 3 == 2)
                {
                    // The per-sample form, as the decay burst uses it between blocks.
                    for (int i = 0; i < length; ++i)
                        for (int c = 0; c < 2; ++c)
                        {
                            auto& x = (c == 0 ? left : right)[(size_t) i];
                            ASSERT_EQ (bits (band.processSample (c, x)), bits (reference.process (c, x)));
                        }
                    // Skips the block comparison; the loop increment still advances length.
                    continue;
                }

                // Expected values come from copies, computed before band.process overwrites left
                // and right in place.
                std::vector<float> expectedLeft (left.begin(), left.begin() + length), expectedRight (right.begin(), right.begin() + length);
                for (int i = 0; i < length; ++i)
                {
                    expectedLeft[(size_t) i] = reference.process (0, expectedLeft[(size_t) i]);
                    expectedRight[(size_t) i] = reference.process (1, expectedRight[(size_t) i]);
                }
                band.process (left.data(), right.data(), length);
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ (bits (left[(size_t) i]), bits (expectedLeft[(size_t) i])) << "rate " << sampleRate << ", length " << length << ", sample " << i;
                    ASSERT_EQ (bits (right[(size_t) i]), bits (expectedRight[(size_t) i])) << "rate " << sampleRate << ", length " << length << ", sample " << i;
                }
            }
        }
    }
}
