#pragma once

// A whole-sample delay of up to two channels, run a block at a time: the latency alignment of the
// dry path and of the bypass. The framework's delay line costs a call per sample and channel, more
// than the copy it does; this ring buffer gives the same samples (output n is input n - delay,
// silence before the first) for a fraction of that.

#include <juce_core/juce_core.h>

#include <vector>

class SampleDelay
{
public:
    static constexpr int maxChannels = 2;

    /** Sizes the ring for `delaySamples` (allocates) and clears it. */
    void prepare (int delaySamples)
    {
        delay = juce::jmax (0, delaySamples);
        for (auto& ring : rings)
            ring.assign ((size_t) juce::jmax (delay, 1), 0.0f);
        reset();
    }

    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        for (auto& p : positions)
            p = 0;
    }

    /** Delays `numSamples` samples of one channel in place. */
    void process (int channel, float* samples, int numSamples) noexcept
    {
        if (delay == 0)
            return;

        auto& ring = rings[(size_t) channel];
        auto& position = positions[(size_t) channel];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto out = ring[(size_t) position];
            ring[(size_t) position] = samples[i];
            samples[i] = out;
            if (++position == delay)
                position = 0;
        }
    }

    int getDelay() const noexcept { return delay; }

private:
    int delay = 0;
    std::vector<float> rings[maxChannels];
    int positions[maxChannels] {};
};
