#pragma once

// A whole-sample delay of up to two channels, run a block at a time: the latency alignment of the
// dry path and of the bypass. The framework's delay line costs a call per sample and channel, more
// than the copy it does; this ring buffer gives the same samples (output n is input n - delay,
// silence before the first) for a fraction of that.

#include <juce_core/juce_core.h>

#include <algorithm>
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
        scratch.assign ((size_t) juce::jmax (delay, 1), 0.0f);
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
        if (numSamples >= delay)
        {
            // The ring's contents (oldest first) come out first, the input follows them delayed, and
            // the input's last `delay` samples become the ring: three copies in place of a ring
            // step per sample.
            std::copy (samples + numSamples - delay, samples + numSamples, scratch.begin());
            std::copy_backward (samples, samples + numSamples - delay, samples + numSamples);
            const auto oldest = ring.begin() + position;
            std::copy (ring.begin(), oldest, std::copy (oldest, ring.end(), samples));
            ring.swap (scratch);
            position = 0;
            return;
        }

        // A block shorter than the delay: output n is what the ring held at the write position,
        // which then takes input n, a swap over the longest stretches that do not wrap.
        for (int done = 0; done < numSamples;)
        {
            const auto length = juce::jmin (numSamples - done, delay - position);
            std::swap_ranges (samples + done, samples + done + length, ring.data() + position);
            done += length;
            position += length;
            if (position == delay)
                position = 0;
        }
    }

    int getDelay() const noexcept { return delay; }

private:
    int delay = 0;
    std::vector<float> rings[maxChannels];
    std::vector<float> scratch;  // the next ring of a channel, swapped in
    int positions[maxChannels] {};
};
