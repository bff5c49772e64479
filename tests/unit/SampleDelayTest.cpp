// The block delay that aligns the dry path and the bypass gives exactly what the framework's
// per-sample delay line gave, whatever the block sizes.
#include "dsp/SampleDelay.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

TEST (SampleDelay, MatchesTheFrameworkDelayLineSampleForSample)
{
    for (const int delay : { 0, 1, 2, 3, 7, 64 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> reference;
        reference.prepare ({ 48000.0, 512, 2 });
        reference.setMaximumDelayInSamples (juce::jmax (delay, 1) + 4);
        reference.setDelay ((float) delay);
        reference.reset();

        SampleDelay delayLine;
        delayLine.prepare (delay);

        juce::Random random (delay);
        for (int block = 0; block < 40; ++block)
        {
            const int n = block % 5 == 0 ? 0 : 1 + random.nextInt (delay + 70);  // shorter and longer than the delay
            for (int c = 0; c < 2; ++c)
            {
                std::vector<float> samples ((size_t) n);
                for (auto& s : samples)
                    s = random.nextFloat() - 0.5f;
                auto expected = samples;
                for (auto& s : expected)
                {
                    reference.pushSample (c, s);
                    s = reference.popSample (c);
                }
                delayLine.process (c, samples.data(), n);
                ASSERT_EQ (samples, expected) << "delay " << delay << ", block " << block << ", channel " << c;
            }
        }
    }
}
