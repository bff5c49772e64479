// The crossover sections that run four signals at once, held bit for bit to the framework's
// LinkwitzRileyFilter<float>, the exact reference they replace: its low-pass, its all-pass and its
// split into low and high parts, for cutoffs from 20 Hz to near Nyquist at four rates, on noise, a
// full-scale square, an impulse and tiny (denormal-range) noise. Each lane has a cutoff of its own,
// so a lane that read its neighbour would show.

#include "dsp/LinkwitzRileyLanes.h"
#include "support/TestSignals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Lanes = LinkwitzRileyLanes;
using Reference = juce::dsp::LinkwitzRileyFilter<float>;

// One rate and a cutoff per lane. Most cases give each lane its own cutoff; the second repeats
// values in pairs, so equal neighbours are covered too.
struct LanesCase
{
    double rate;
    std::array<float, Lanes::numLanes> cutoffHz;
};

enum class Signal { noise, square, impulse, tiny };

// Builds one channel per lane. The impulse is 1 at sample 0 on every channel and 0 elsewhere. The
// tiny noise at 1e-38 sits near float's smallest normal value, so filter states fall into the
// denormal range.
juce::AudioBuffer<float> signalOf (Signal signal, double rate, int length)
{
    juce::AudioBuffer<float> b (Lanes::numLanes, length);
    switch (signal)
    {
        case Signal::noise:   testsignals::fillNoise (b, 1.0f, 3); break;
        case Signal::square:  testsignals::fillSquare (b, rate, 97.0, 1.0f); break;
        case Signal::impulse: b.clear(); for (int ch = 0; ch < b.getNumChannels(); ++ch) b.setSample (ch, 0, 1.0f); break;
        case Signal::tiny:    testsignals::fillNoise (b, 1.0e-38f, 5); break;
    }
    return b;
}

// One single-channel reference filter with a block size of 512. The type is set first and the
// cutoff after prepare; the filter is returned by value into the arrays below.
Reference referenceFor (Reference::Type type, float cutoffHz, double rate)
{
    Reference r;
    r.setType (type);
    r.prepare ({ rate, 512, 1 });
    r.setCutoffFrequency (cutoffHz);
    return r;
}

// Compares bytes, so 0.0 against -0.0 counts as a mismatch and identical NaNs as a match, unlike
// ==.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

class LinkwitzRileyLanesMatch : public ::testing::TestWithParam<LanesCase> {};

TEST_P (LinkwitzRileyLanesMatch, TheFrameworksFilterBitForBit)
{
    const auto c = GetParam();
    constexpr int length = 4000;
    using Type = Reference::Type;

    for (const auto signal : { Signal::noise, Signal::square, Signal::impulse, Signal::tiny })
    {
        const auto input = signalOf (signal, c.rate, length);

        // Separate lane objects per path, so no path shares filter state with another: two in
        // cascade for the low-pass, one for the all-pass and two for the split.
        Lanes lowFirst, lowSecond, allpass, splitFirst, splitSecond;
        for (auto* s : { &lowFirst, &lowSecond, &allpass, &splitFirst, &splitSecond })
            s->setCutoffs (c.cutoffHz, c.rate);

        // splits are low-pass filters, but the two-output processSample used on them yields both
        // the low and the high part.
        Reference lowpasses[Lanes::numLanes], allpasses[Lanes::numLanes], splits[Lanes::numLanes];
        for (int n = 0; n < Lanes::numLanes; ++n)
        {
            lowpasses[n] = referenceFor (Type::lowpass, c.cutoffHz[(size_t) n], c.rate);
            allpasses[n] = referenceFor (Type::allpass, c.cutoffHz[(size_t) n], c.rate);
            splits[n] = referenceFor (Type::lowpass, c.cutoffHz[(size_t) n], c.rate);
        }

        int mismatches = 0;
        for (int i = 0; i < length; ++i)
        {
            // load_aligned and store_aligned require memory aligned to the register, hence
            // alignas.
            alignas (16) float x[Lanes::numLanes], low[Lanes::numLanes], all[Lanes::numLanes], splitLow[Lanes::numLanes],
                splitHigh[Lanes::numLanes];
            for (int n = 0; n < Lanes::numLanes; ++n)
                x[n] = input.getSample (n, i);
            const auto in = Lanes::Vector::load_aligned (x);

            // The fourth-order low-pass is the low output of one section fed through a second
            // section.
            lowSecond.process (lowFirst.process (in).low).low.store_aligned (low);
            Lanes::allpass (allpass.process (in)).store_aligned (all);
            const auto first = splitFirst.process (in);
            const auto lowPart = splitSecond.process (first.low).low;
            lowPart.store_aligned (splitLow);
            (Lanes::allpass (first) - lowPart).store_aligned (splitHigh);

            for (int n = 0; n < Lanes::numLanes; ++n)
            {
                float refLow = 0.0f, refHigh = 0.0f;
                // Channel 0 because each reference filter was prepared with one channel; each
                // filter gets each sample exactly once, in order.
                splits[n].processSample (0, x[n], refLow, refHigh);
                mismatches += ! sameBits (low[n], lowpasses[n].processSample (0, x[n]));
                mismatches += ! sameBits (all[n], allpasses[n].processSample (0, x[n]));
                mismatches += ! sameBits (splitLow[n], refLow) + ! sameBits (splitHigh[n], refHigh);
            }
        }
        // Mismatches are counted rather than asserted, so the whole run finishes and each signal
        // reports once.
        EXPECT_EQ (mismatches, 0) << "rate " << c.rate << ", signal " << (int) signal;
    }
}

// Near-Nyquist cutoffs: 20000 of 22050, 23000 of 24000, 40000 of 48000 and 90000 of 96000 Hz.
INSTANTIATE_TEST_SUITE_P (CutoffsAndRates, LinkwitzRileyLanesMatch,
                          ::testing::Values (LanesCase { 44100.0, { 20.0f, 88.3f, 2500.0f, 20000.0f } },
                                             LanesCase { 48000.0, { 88.3f, 88.3f, 2500.0f, 2500.0f } },
                                             LanesCase { 48000.0, { 1000.0f, 23000.0f, 31.0f, 5000.0f } },
                                             LanesCase { 96000.0, { 88.3f, 2500.0f, 12000.0f, 40000.0f } },
                                             LanesCase { 192000.0, { 88.3f, 150.0f, 2500.0f, 90000.0f } }));

} // namespace
