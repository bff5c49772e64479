// The multiband dynamics, which run their stages over chunks with both channels and all bands in
// registers, held bit for bit to the stage as it ran before: a sample at a time, a channel at a
// time, through the framework's Linkwitz-Riley filters, with each band gain from the same
// functions (xsimd's log2 and exp2 on the vector path, the library's with useScalarReference).
// Cases cover rates, channel counts, block sizes that split chunks unevenly, moving depth and mix,
// and signals from silence to full-scale noise.

#include "dsp/FastMath.h"
#include "dsp/MultibandDynamics.h"
#include "support/TestSignals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** The stage as it was: per sample and channel, the framework's filters, one gain at a time. */
struct ReferenceDynamics
{
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // Used only as the source of coefficients, smoothers, input gain and static curve; its own
    // process is never called here.
    MultibandDynamics settings;  // coefficients, input gain and the static curve come from the stage
    // lowSplit splits at lowSplitHz and highSplit splits its high part at highSplitHz; lowAllpass
    // at highSplitHz gives the low band the same phase shift as the two upper bands.
    Filter lowSplit, highSplit, lowAllpass;
    // Indexed [band][channel] for three bands and at most two channels, starting from zero.
    float envelope[3][2] {};
    Smoother mixSmoother, depthSmoother, inputGainSmoother;

    // Mix and depth are set before settings.prepare, so the copied smoothers start at those
    // values; the channel count is then read back from the stage.
    void prepare (double rate, int channels, float mix, float depth)
    {
        settings.mix = mix;
        settings.depth = depth;
        settings.prepare (rate, 512, channels);
        const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) settings.numChannels };
        for (auto* f : { &lowSplit, &highSplit, &lowAllpass })
            f->prepare (spec);
        lowSplit.setCutoffFrequency (MultibandDynamics::lowSplitHz);
        highSplit.setCutoffFrequency (MultibandDynamics::highSplitHz);
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        lowAllpass.setCutoffFrequency (MultibandDynamics::highSplitHz);
        // Copied after prepare, so each starts from the stage's current value and ramp length.
        mixSmoother = settings.dynamicsMixSmoother;
        depthSmoother = settings.depthSmoother;
        inputGainSmoother = settings.inputGainSmoother;
    }

    // Turns an envelope (a power) into a band gain. 10·log10(e) is written as 3.0103·log2(e),
    // since 10·log10(2) = 3.0103, floored at levelFloorDb; for example e = 0.01 gives -20 dB. The
    // gain 10^(db/20) is written as 2^(db·0.1661), since log2(10)/20 = 0.1661; at -100 dB or below
    // it is exactly 0. A four-wide batch read at lane 0 runs xsimd's own log2 and exp2.
    float gain (float e, int band, float depthNow) const
    {
        if (settings.useScalarReference || ! std::isfinite (e))
            return MultibandDynamics::referenceGain (e, band, depthNow);
        using Vector = xsimd::make_sized_batch_t<float, 4>;
        const float levelDb = e > 0.0f ? std::max (3.0102999566398120f * xsimd::log2 (Vector (e)).get (0),
                                                   MultibandDynamics::levelFloorDb)
                                       : MultibandDynamics::levelFloorDb;
        const float db = MultibandDynamics::staticGainDb (band, levelDb) * depthNow;
        return db <= -100.0f ? 0.0f : xsimd::exp2 (Vector (db * 0.16609640474436813f)).get (0);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // Denormal results are flushed to zero for the rest of this block.
        juce::ScopedNoDenormals noDenormals;
        // Targets are set once per block, so a new depth or mix starts ramping at a block
        // boundary, which is where the test changes them.
        settings.updateTimes();
        mixSmoother.setTargetValue (settings.mix);
        depthSmoother.setTargetValue (settings.depth);
        inputGainSmoother.setTargetValue (settings.inputGain);

        const int channels = std::min (settings.numChannels, buffer.getNumChannels());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float m = mixSmoother.getNextValue();
            // Equal-power mix: at m = 0.5, wet and dry are both 0.7071. The max keeps dry from
            // taking the square root of a negative number when m rises above 1.
            const float wet = std::sqrt (m), dry = std::sqrt (std::max (0.0f, 1.0f - m));
            const float depthNow = depthSmoother.getNextValue();
            const float gin = inputGainSmoother.getNextValue();
            for (int c = 0; c < channels; ++c)
            {
                float* x = buffer.getWritePointer (c) + i;
                float bands[3], low1 = 0.0f, high1 = 0.0f;
                // Input gain is applied before the first split; its high part becomes the mid and
                // high bands, its low part goes through the all-pass.
                lowSplit.processSample (c, gin * *x, low1, high1);
                highSplit.processSample (c, high1, bands[1], bands[2]);
                bands[0] = lowAllpass.processSample (c, low1);

                float levels[3];
                for (int b = 0; b < 3; ++b)
                {
                    const float p = bands[b] * bands[b];
                    float& e = envelope[b][c];
                    // One-pole follower on the power: the attack coefficient while the power rises
                    // above the envelope, release otherwise. With e = 0, p = 1 and a coefficient
                    // of 0.9, e becomes 0.1.
                    e = p + (e - p) * (p > e ? settings.attackCoefficient[b] : settings.releaseCoefficient[b]);
                    levels[b] = e;
                }
                // If any band's envelope is not finite, all three bands of this sample take
                // referenceGain.
                const bool finite = std::isfinite (levels[0]) && std::isfinite (levels[1]) && std::isfinite (levels[2]);
                float sum = 0.0f;
                for (int b = 0; b < 3; ++b)
                    sum += (finite ? gain (levels[b], b, depthNow) : MultibandDynamics::referenceGain (levels[b], b, depthNow)) * bands[b];
                // At depth 0 the sum passes unchanged; above 0 it crossfades toward fastTanh,
                // fully saturated from depth 1 upward.
                if (depthNow > 0.0f)
                {
                    const float a = std::min (depthNow, 1.0f);
                    sum = (1.0f - a) * sum + a * fastTanh (sum);
                }
                *x = sum * wet + *x * dry;
            }
        }
    }
};

struct ReferenceCase
{
    double rate;
    int channels;
    int blockSize;
    float depth, laterDepth;  // the depth moves to laterDepth a third of the way in
    float mix, laterMix;
    float level;              // noise peak; 0 gives silence then a full-scale square
    bool scalarReference;
};

class DynamicsReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (DynamicsReference, MatchesTheStageAsItWasBitForBit)
{
    const auto c = GetParam();
    // Half a second of samples, e.g. 24000 at 48 kHz.
    const int length = (int) (0.5 * c.rate);
    juce::AudioBuffer<float> input (c.channels, length);
    if (c.level > 0.0f)
    {
        testsignals::fillNoise (input, c.level, 9);
    }
    else
    {
        testsignals::fillSquare (input, c.rate, 61.0, 1.0f);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::clear (input.getWritePointer (ch), length / 2);
    }

    MultibandDynamics dynamics;
    dynamics.mix = c.mix;
    dynamics.depth = c.depth;
    dynamics.useScalarReference = c.scalarReference;
    // The flag, mix and depth are set before prepare, in the same order as the reference, so both
    // start identically.
    dynamics.prepare (c.rate, 512, c.channels);
    ReferenceDynamics reference;
    reference.settings.useScalarReference = c.scalarReference;
    reference.prepare (c.rate, c.channels, c.mix, c.depth);

    juce::AudioBuffer<float> ours, theirs;
    ours.makeCopyOf (input);
    theirs.makeCopyOf (input);
    for (int start = 0; start < length; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, length - start);
        // The change lands on the first block starting at or past a third: with 333-sample blocks
        // at 44100 Hz, the length is 22050 and the third is 7350, so the switch comes at 7659 (23
        // × 333).
        if (start >= length / 3)
        {
            dynamics.depth = reference.settings.depth = c.laterDepth;
            dynamics.mix = reference.settings.mix = c.laterMix;
        }
        // Views into ours and theirs over the same range, so both process in place without copies.
        juce::AudioBuffer<float> a (ours.getArrayOfWritePointers(), c.channels, start, n);
        juce::AudioBuffer<float> b (theirs.getArrayOfWritePointers(), c.channels, start, n);
        dynamics.process (a);
        reference.process (b);
    }

    int mismatches = 0, first = -1;
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < length; ++i)
            if (std::memcmp (ours.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)) != 0 && mismatches++ == 0)
                first = i;
    EXPECT_EQ (mismatches, 0) << "first at sample " << first;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicsReference,
    ::testing::Values (ReferenceCase { 48000.0, 2, 32, 0.5f, 0.5f, 1.0f, 1.0f, 0.3f, false },
                       ReferenceCase { 48000.0, 2, 32, 0.5f, 0.5f, 1.0f, 1.0f, 0.3f, true },
                       ReferenceCase { 44100.0, 2, 333, 0.0f, 1.0f, 1.0f, 0.4f, 1.0f, false },
                       ReferenceCase { 96000.0, 2, 512, 1.0f, 0.2f, 0.3f, 1.0f, 0.05f, false },
                       ReferenceCase { 96000.0, 2, 512, 1.0f, 0.2f, 0.3f, 1.0f, 0.05f, true },
                       ReferenceCase { 48000.0, 1, 45, 0.8f, 0.0f, 1.0f, 1.0f, 0.5f, false },
                       ReferenceCase { 48000.0, 2, 7, 1.0f, 0.6f, 1.0f, 1.0f, 0.0f, false },
                       ReferenceCase { 192000.0, 2, 1, 0.7f, 0.7f, 1.0f, 1.0f, 0.001f, false }));

} // namespace
