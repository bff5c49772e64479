// The noise band filters' two-channel state-variable filter against the framework's
// StateVariableTPTFilter<float> that it replaces: the same samples bit for bit, per sample and per
// block, through cutoff changes and resets.

#include "dsp/StereoTptFilter.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Returns the float's raw bit pattern, so the assertions below demand identical bits: 0.0f and
// -0.0f count as different, and two NaNs count as equal only when every bit matches.
juce::uint32 bits (float x)
{
    juce::uint32 b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Pairs the filter's own type with the framework's matching type, so each instance sets the same
// mode in both filters at one sample rate.
struct TptCase
{
    StereoTptFilter::Type type;
    juce::dsp::StateVariableTPTFilterType frameworkType;
    double sampleRate;
};

class StereoTptFilterMatch : public ::testing::TestWithParam<TptCase> {};
} // namespace

TEST_P (StereoTptFilterMatch, EqualsTheFrameworkFilterBitForBit)
{
    const auto& p = GetParam();
    juce::dsp::StateVariableTPTFilter<float> reference;
    // The spec is sample rate, largest block 512, and two channels. Each channel keeps its own
    // state, so channel 0 and channel 1 are compared independently.
    reference.prepare ({ p.sampleRate, 512, 2 });
    reference.setType (p.frameworkType);
    reference.setResonance (0.707f);
    StereoTptFilter filter;
    filter.prepare (p.sampleRate, p.type);
    filter.setResonance (0.707f);

    juce::Random random (0x7E57);
    std::vector<float> left (333), right (333);
    int blockNumber = 0;
    // The cutoffs step from low to high and back down. At 48000 Hz, 0.45 * rate is 21600 Hz, close
    // to Nyquist. The final 20 Hz follows a high cutoff, so the states carry over a large jump.
    for (float cutoff : { 20.0f, 1000.0f, 73.5f, 12345.6f, 0.45f * (float) p.sampleRate, 20.0f })
    {
        reference.setCutoffFrequency (cutoff);
        filter.setCutoffFrequency (cutoff);
        // The post-increment compares the old count, so the reset runs before the fifth block (the
        // 0.45 * rate cutoff). The states are cleared partway through a run that has already built
        // up state.
        if (blockNumber++ == 4)
        {
            reference.reset();
            filter.reset();
        }

        // Left is seeded noise in [-1, 1), so every run sees the same input. Right is a square
        // wave with a period of 50 samples: 25 samples at +1, then 25 at -1, restarting at +1 in
        // each block.
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 2.0f * random.nextFloat() - 1.0f;
            right[i] = i % 50 < 25 ? 1.0f : -1.0f;  // a square wave's jumps ring through the states
        }

        // Left in one block, right sample by sample through the per-sample call.
        auto expectedLeft = left;
        // The reference works sample by sample while the filter takes the whole block, so this
        // also checks that its block path matches the framework's per-sample results.
        for (auto& x : expectedLeft)
            x = reference.processSample (0, x);
        filter.processBlock (0, left.data(), (int) left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (bits (left[i]), bits (expectedLeft[i])) << "left, cutoff " << cutoff << ", sample " << i;
            // The reference and the filter take each right sample in the same order, between
            // checks of the left channel. ASSERT stops at the first mismatch and reports its
            // cutoff.
            const auto expectedRight = reference.processSample (1, right[i]);
            ASSERT_EQ (bits (filter.processSample (1, right[i])), bits (expectedRight)) << "right, cutoff " << cutoff;
        }
    }
}

// Four runs: highpass at 48000 and 44100 Hz, lowpass at 48000 and 192000 Hz.
INSTANTIATE_TEST_SUITE_P (TypesAndRates, StereoTptFilterMatch,
                          ::testing::Values (TptCase { StereoTptFilter::Type::highpass, juce::dsp::StateVariableTPTFilterType::highpass, 48000.0 },
                                             TptCase { StereoTptFilter::Type::lowpass, juce::dsp::StateVariableTPTFilterType::lowpass, 48000.0 },
                                             TptCase { StereoTptFilter::Type::highpass, juce::dsp::StateVariableTPTFilterType::highpass, 44100.0 },
                                             TptCase { StereoTptFilter::Type::lowpass, juce::dsp::StateVariableTPTFilterType::lowpass, 192000.0 }));
