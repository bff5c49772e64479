#pragma once

// Filters and drive — the Comb model.
//
// A feedback comb: out = x + tanh(delayed out) x feedback x polarity, with a fractional delay of
// sampleRate / frequencyHz samples read by four-point (third-order) Lagrange interpolation. Its
// resonances sit at the harmonics of frequencyHz with positive polarity and at the odd harmonics of
// frequencyHz / 2 with negative polarity (Low Cut); the polarity slews instead of jumping.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct CombFilter
{
    double sampleRate = 44100.0;
    std::vector<float> buffer;
    int writePosition = 0;
    float frequencyHz = 220.0f;
    float delaySamples = 100.0f;
    float feedback = 0.0f;
    float polarity = 1.0f;
    float targetPolarity = 1.0f;
    float polarityStep = 1.0f;

    //==============================================================================
    /** Preparation (allocates): rate, a buffer of 50 ms plus 4 samples, a 3 ms polarity
        swing, the delay for the current frequency, the polarity (−1 for "Low Cut", else +1) and a
        cleared buffer. */
    void prepare (double oversampledRate, float newTargetPolarity)
    {
        sampleRate = oversampledRate;
        buffer.resize ((size_t) std::max (4, 4 + (int) (oversampledRate / 20.0)));
        polarityStep = (float) (2.0 / std::max (oversampledRate * 0.003, 1.0));
        updateDelay();
        targetPolarity = newTargetPolarity;
        clearState();
    }

    /** Silence: an empty delay line with the polarity already at its target; settings kept. */
    void clearState() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePosition = 0;
        polarity = targetPolarity;
    }

    /** delaySamples = sampleRate / frequencyHz, held to [1, buffer size − 2]; no-op without buffer. */
    void updateDelay() noexcept
    {
        if (buffer.empty())
            return;

        delaySamples = (float) heldToBuffer (sampleRate / std::max ((double) frequencyHz, 1.0));
    }

    /** A delay in samples held to [1, buffer size − 2]; NaN counts as the shortest delay. The read
        index is formed from it, so nothing that reaches this may leave the buffer: a NaN cutoff or
        audio near the largest float would otherwise turn into an index far outside it. */
    double heldToBuffer (double d) const noexcept
    {
        const auto longest = (double) buffer.size() - 2.0;
        if (! (d >= 1.0))   // also NaN
            return 1.0;
        return d < longest ? d : longest;
    }

    /** Needs a prepared buffer (at least 4 samples). */
    inline float processSample (float x) noexcept
    {
        if (! juce::exactlyEqual (polarity, targetPolarity))
            polarity = polarity < targetPolarity ? std::min (polarity + polarityStep, targetPolarity)
                                                 : std::max (polarity - polarityStep, targetPolarity);

        const int size = (int) buffer.size();
        float* const b = buffer.data();

        // The read position is formed in double: in float, positions of some ten thousand samples
        // (50 ms at 192 kHz) would keep only 1/256 of a sample of the fractional part.
        double read = (double) writePosition - heldToBuffer ((double) delaySamples);
        if (read < 0.0)
            read += size;

        int i = (int) read;
        const float f = (float) (read - i);
        if (i >= size)
            i -= size;

        int im1 = i - 1;
        if (im1 < 0)
            im1 += size;
        int ip1 = i + 1;
        if (ip1 >= size)
            ip1 -= size;
        int ip2 = i + 2;
        if (ip2 >= size)
            ip2 -= size;

        const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
        const float y = -f * fm1 * fm2 * (1.0f / 6.0f) * b[im1]
                        + fp1 * fm1 * fm2 * 0.5f * b[i]
                        - fp1 * f * fm2 * 0.5f * b[ip1]
                        + fp1 * f * fm1 * (1.0f / 6.0f) * b[ip2];

        const float out = std::clamp (x + std::tanh (y) * (feedback * polarity), -10000.0f, 10000.0f);

        b[writePosition] = out;
        if (++writePosition >= size)
            writePosition = 0;

        return out;
    }
};
