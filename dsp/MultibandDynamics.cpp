/*
 * Splits the signal into low, mid and high bands with Linkwitz-Riley sections and follows each
 * band's power with an attack/release one-pole. It turns each level into a gain through upward and
 * downward dB curves scaled by depth, sums the gained bands, soft-clips them by depth and blends
 * the result with the dry input by an equal-power mix. process() works in chunks of at most
 * maxChunk samples: readRamps() fills the per-sample ramps, splitAndFollow() writes bands and
 * envelopes, bandGains() turns envelopes into gains, and applyGains() sums and mixes in place.
 * Filter state and envelopes persist in members between chunks, while each chunk's scratch lives
 * on the stack.
 */
#include "dsp/MultibandDynamics.h"

#include "dsp/FastMath.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

void MultibandDynamics::prepare (double newSampleRate, int /*maxBlockSize*/, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, maxChannels);

    // A Linkwitz-Riley pair is two identical sections, so each second section copies the first's
    // coefficients. Every lane gets the same cutoff because the lanes carry channels and bands,
    // not different filters.
    lowSplitFirst.setCutoffs ({ lowSplitHz, lowSplitHz, lowSplitHz, lowSplitHz }, sampleRate);
    lowSplitSecond = lowSplitFirst;
    highSplitFirstAndLowAllpass.setCutoffs ({ highSplitHz, highSplitHz, highSplitHz, highSplitHz }, sampleRate);
    highSplitSecond = highSplitFirstAndLowAllpass;

    // 20 ms ramps: at 48000 Hz that is floor(960.0) = 960 steps.
    const int rampLength = (int) std::floor (sampleRate * 0.02);
    for (auto* s : { &dynamicsMixSmoother, &depthSmoother, &inputGainSmoother })
        s->reset (rampLength);

    // Current and target start equal, so the first block does not ramp up from a default value.
    dynamicsMixSmoother.setCurrentAndTargetValue (mix);
    depthSmoother.setCurrentAndTargetValue (depth);
    inputGainSmoother.setCurrentAndTargetValue (decibelsToGainOrZero (maxInputGainDb * depth));

    reset();
    updateTimes();
}

void MultibandDynamics::reset() noexcept
{
    for (auto* section : { &lowSplitFirst, &lowSplitSecond, &highSplitFirstAndLowAllpass, &highSplitSecond })
        section->reset();

    for (auto& band : envelope)
        for (auto& e : band)
            e = 0.0f;
}

void MultibandDynamics::updateTimes() noexcept
{
    // Called for every chunk the owner processes: the exponentials only when their inputs moved.
    if (! (juce::exactlyEqual (time, timeOfCoefficients) && juce::exactlyEqual (sampleRate, rateOfCoefficients)))
    {
        timeOfCoefficients = time;
        rateOfCoefficients = sampleRate;
        // Time scales every band's attack and release: time 0 gives 0.15 times the band's own
        // milliseconds, and time 1 gives 2.0 times.
        const float s = time * 1.85f + 0.15f;
        const float rate = (float) sampleRate;

        for (int b = 0; b < numBands; ++b)
        {
            // One-pole coefficient exp(-1 / (seconds · rate)). For example, s = 1 and 10 ms at
            // 48000 Hz give exp(-1/480) ≈ 0.9979. The 10 µs floor keeps the divisor above zero
            // when a time is 0.
            attackCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].attackMs * 0.001f, 0.00001f) * rate));
            releaseCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].releaseMs * 0.001f, 0.00001f) * rate));
        }
    }

    if (! juce::exactlyEqual (depth, depthOfInputGain))
    {
        depthOfInputGain = depth;
        inputGain = decibelsToGainOrZero (maxInputGainDb * depth);
    }

    // Targets are set on every call, and the ramps move only toward whatever the latest values
    // are.
    dynamicsMixSmoother.setTargetValue (mix);
    depthSmoother.setTargetValue (depth);
    inputGainSmoother.setTargetValue (inputGain);
}

/** A chunk's scratch: each sample's ramps and the stages' results, laid out for the registers. */
struct MultibandDynamics::Chunk
{
    using Vector = LinkwitzRileyLanes::Vector;
    static constexpr int slack = lanes;  // room for the whole-register stores past the last sample

    int numSamples = 0;
    alignas (16) float inputGain[maxChunk];
    alignas (16) float depth[maxChunk + 4];
    alignas (16) float wet[maxChunk];
    alignas (16) float dry[maxChunk];
    alignas (16) float bands[2 * 4 * maxChunk];  // per sample: high L, high R, low L, low R | mid L, mid R, 0, 0
    alignas (16) float envelopes[lanesPerSample * maxChunk + slack];
    alignas (16) float gains[lanesPerSample * maxChunk + slack] {};  // zeroed: the last sample's mid gains load a whole register
    alignas (16) float sums[2 * maxChunk + slack];  // the band sums, left and right of each sample in turn
};

void MultibandDynamics::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Denormals are flushed for the block, since filter states and release tails decay toward
    // zero.
    juce::ScopedNoDenormals noDenormals;

    updateTimes();

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    float* const* data = buffer.getArrayOfWritePointers();

    Chunk chunk;
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        chunk.numSamples = std::min (maxChunk, numSamples - start);
        // The ramps are read even when there is no channel, so the smoothers advance with the
        // host's samples.
        readRamps (chunk);
        if (channels <= 0)
            continue;

        // With one channel both pointers name channel 0, and the second is only read when channels
        // is above 1.
        float* const pointers[maxChannels] = { data[0] + start, data[channels - 1] + start };
        splitAndFollow (chunk, pointers, channels);
        bandGains (chunk.envelopes, chunk.gains, chunk.depth, chunk.numSamples);
        applyGains (chunk, pointers, channels);
    }
}

namespace
{
template <typename Smoother>
void readRamp (Smoother& smoother, float* values, int numSamples) noexcept
{
    if (smoother.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            values[i] = smoother.getNextValue();
    else
        std::fill_n (values, numSamples, smoother.getTargetValue());
}

using Vector = LinkwitzRileyLanes::Vector;

/** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
Vector lowHalves (Vector a, Vector b) noexcept
{
    using Pair = xsimd::make_sized_batch_t<double, 2>;
    // Each pair of floats is treated as one double, so zip_lo interleaves whole pairs.
    return xsimd::bitwise_cast<Vector> (xsimd::zip_lo (xsimd::bitwise_cast<Pair> (a), xsimd::bitwise_cast<Pair> (b)));
}

Vector laneVector (float l0, float l1, float l2, float l3) noexcept
{
    alignas (16) const float values[4] = { l0, l1, l2, l3 };
    return Vector::load_aligned (values);
}
} // namespace

void MultibandDynamics::readRamps (Chunk& chunk) noexcept
{
    const int n = chunk.numSamples;
    readRamp (inputGainSmoother, chunk.inputGain, n);
    readRamp (depthSmoother, chunk.depth, n);
    // bandGains() reads depths[first + 1] in pairs, so with an odd count it reads this padding,
    // which holds the chunk's last depth.
    std::fill_n (chunk.depth + n, 4, chunk.depth[n - 1]);  // the padding lanes of the last group

    // The mix's square roots only while it moves.
    const auto wetAndDry = [] (float m, float& wet, float& dry)
    {
        // Equal-power law: m = 0.25 gives wet 0.5 and dry ≈ 0.866, with wet² + dry² = 1. The max
        // keeps a mix above 1 from taking the root of a negative number.
        wet = std::sqrt (m);
        dry = std::sqrt (std::max (0.0f, 1.0f - m));
    };
    if (dynamicsMixSmoother.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            wetAndDry (dynamicsMixSmoother.getNextValue(), chunk.wet[i], chunk.dry[i]);
    }
    else
    {
        // While settled, the two roots are computed once and copied across the chunk.
        wetAndDry (dynamicsMixSmoother.getTargetValue(), chunk.wet[0], chunk.dry[0]);
        std::fill_n (chunk.wet + 1, n - 1, chunk.wet[0]);
        std::fill_n (chunk.dry + 1, n - 1, chunk.dry[0]);
    }
}

void MultibandDynamics::splitAndFollow (Chunk& chunk, const float* const* data, int channels) noexcept
{
    // Both channels in the first two lanes; a single channel leaves the second channel's lanes
    // (state and envelopes) as they were.
    auto a = lowSplitFirst, b = lowSplitSecond, c = highSplitFirstAndLowAllpass, d = highSplitSecond;
    // The sections run on local copies. After the loop, keep() restores the members' state in
    // lanes 1 and 3, the second channel's, so a mono chunk leaves that state untouched.
    const auto keepSecondChannel = laneVector (0.0f, channels > 1 ? 0.0f : 1.0f, 0.0f, channels > 1 ? 0.0f : 1.0f) != Vector (0.0f);
    const auto firstHalf = laneVector (1.0f, 1.0f, 0.0f, 0.0f) != Vector (0.0f);

    // Envelope lanes follow the band layout: high L, high R, low L, low R in one vector, and mid
    // L, mid R, 0, 0 in the other.
    auto highAndLow = laneVector (envelope[2][0], envelope[2][1], envelope[0][0], envelope[0][1]);
    auto mid = laneVector (envelope[1][0], envelope[1][1], 0.0f, 0.0f);
    const auto highAndLowAttack = laneVector (attackCoefficient[2], attackCoefficient[2], attackCoefficient[0], attackCoefficient[0]);
    const auto highAndLowRelease = laneVector (releaseCoefficient[2], releaseCoefficient[2], releaseCoefficient[0], releaseCoefficient[0]);
    const Vector midAttack (attackCoefficient[1]), midRelease (releaseCoefficient[1]);
    // Attack applies when the power rises above the envelope, release otherwise. Each sample, e
    // moves toward p by (1 - coefficient) of the gap.
    const auto follow = [] (Vector& e, Vector p, Vector attack, Vector release)
    { e = p + (e - p) * xsimd::select (p > e, attack, release); };

    const auto* left = data[0];
    const auto* right = data[channels - 1];
    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const float g = chunk.inputGain[i];
        // Only lanes 0 and 1 carry signal into the low split; lanes 2 and 3 see zeros.
        const auto u = laneVector (g * left[i], channels > 1 ? g * right[i] : 0.0f, 0.0f, 0.0f);

        // Two sections in series give the low band. The first section's all-pass minus the low
        // band gives everything above it.
        const auto first = a.process (u);
        const auto low1 = b.process (first.low).low;
        const auto high1 = LinkwitzRileyLanes::allpass (first) - low1;

        // Lanes 0 and 1 now carry the upper part and lanes 2 and 3 the low band. The high split's
        // first section therefore also all-passes the low band at the upper cutoff, keeping its
        // phase in line with the other bands.
        const auto split = c.process (lowHalves (high1, low1));
        // d sees only the upper part. Its lanes 2 and 3 get zeros, so their low output stays 0
        // from reset on, and lanes 2 and 3 of highAndLowBands are the all-passed low band.
        const auto midBand = d.process (xsimd::select (firstHalf, split.low, Vector (0.0f))).low;
        const auto highAndLowBands = LinkwitzRileyLanes::allpass (split) - midBand;

        // Eight floats per sample keep both stores aligned; the mid vector's last two lanes are 0.
        highAndLowBands.store_aligned (chunk.bands + 8 * i);
        midBand.store_aligned (chunk.bands + 8 * i + 4);

        // The followers track band power (the square), which the gain stage turns into dB.
        follow (highAndLow, highAndLowBands * highAndLowBands, highAndLowAttack, highAndLowRelease);
        follow (mid, midBand * midBand, midAttack, midRelease);
        // These stores are unaligned because a sample's lanes start at lanesPerSample · i rather
        // than at a multiple of eight.
        highAndLow.store_unaligned (chunk.envelopes + lanesPerSample * i);
        mid.store_unaligned (chunk.envelopes + lanesPerSample * i + 4);
    }
    // Whole groups of two samples for the gains: the padding lanes hold a finite level.
    std::fill (chunk.envelopes + lanesPerSample * chunk.numSamples, chunk.envelopes + lanesPerSample * chunk.numSamples + Chunk::slack, 0.0f);

    const auto keep = [&keepSecondChannel] (LinkwitzRileyLanes& after, const LinkwitzRileyLanes& before)
    {
        after.s1 = xsimd::select (keepSecondChannel, before.s1, after.s1);
        after.s2 = xsimd::select (keepSecondChannel, before.s2, after.s2);
    };
    keep (a, lowSplitFirst);
    keep (b, lowSplitSecond);
    keep (c, highSplitFirstAndLowAllpass);
    keep (d, highSplitSecond);
    lowSplitFirst = a;
    lowSplitSecond = b;
    highSplitFirstAndLowAllpass = c;
    highSplitSecond = d;

    alignas (16) float e[8];
    highAndLow.store_aligned (e);
    mid.store_aligned (e + 4);
    // Only the channels in use are written back, so a mono chunk leaves the second channel's
    // stored envelopes as they were.
    for (int ch = 0; ch < channels; ++ch)
    {
        envelope[2][ch] = e[ch];
        envelope[0][ch] = e[2 + ch];
        envelope[1][ch] = e[4 + ch];
    }
}

void MultibandDynamics::applyGains (Chunk& chunk, float* const* data, int channels) const noexcept
{
    // Per sample: low + mid + high of both channels, in that order, into the first two lanes.
    float* sums = chunk.sums;
    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto highAndLow = Vector::load_aligned (chunk.bands + 8 * i) * Vector::load_unaligned (chunk.gains + lanesPerSample * i);
        const auto mid = Vector::load_aligned (chunk.bands + 8 * i + 4) * Vector::load_unaligned (chunk.gains + lanesPerSample * i + 4);
        // The swizzle swaps halves so that lanes 0 and 1 of low hold the gained low band. The
        // parentheses fix the rounding order: low, then mid, then high. Lanes 2 and 3 of each
        // store are overwritten by the next sample's store, and the last sample's spill lands in
        // the slack.
        const auto low = xsimd::swizzle (highAndLow, xsimd::batch_constant<xsimd::batch<uint32_t, Vector::arch_type>, 2, 3, 0, 1>());
        ((Vector (0.0f) + low + mid) + highAndLow).store_unaligned (sums + 2 * i);
    }

    // The soft clip blended by depth and the mix, four samples of both channels at a time.
    const auto clip = [] (Vector sum, Vector depthNow)
    {
        // a is capped at 1, so any depth from 1 up blends fully. For example, depth 0.5 and sum 2
        // give 0.5 · 2 + 0.5 · tanh(2) ≈ 1.48. A depth of 0 leaves the sum untouched.
        const auto a = xsimd::min (Vector (1.0f), depthNow);
        return xsimd::select (depthNow > Vector (0.0f), (1.0f - a) * sum + a * fastTanhLanes (sum), sum);
    };
    // Whole groups of four samples take the vector path. The remaining 0 to 3 samples take the
    // scalar loop below, which does the same arithmetic.
    const int whole = chunk.numSamples & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        const auto depths = Vector::load_aligned (chunk.depth + i);
        // sums holds L0 R0 L1 R1 | L2 R2 L3 R3, so each depth is doubled to match: d0 d0 d1 d1,
        // then d2 d2 d3 d3.
        const auto first = clip (Vector::load_unaligned (sums + 2 * i), xsimd::zip_lo (depths, depths));
        const auto second = clip (Vector::load_unaligned (sums + 2 * i + 4), xsimd::zip_hi (depths, depths));
        // Transpose: evenSamples = L0 L2 R0 R2 and oddSamples = L1 L3 R1 R3, and zipping those
        // gives L0 L1 L2 L3 and R0 R1 R2 R3.
        const auto evenSamples = xsimd::zip_lo (first, second), oddSamples = xsimd::zip_hi (first, second);
        const Vector out[maxChannels] = { xsimd::zip_lo (evenSamples, oddSamples), xsimd::zip_hi (evenSamples, oddSamples) };

        const auto wet = Vector::load_aligned (chunk.wet + i), dry = Vector::load_aligned (chunk.dry + i);
        // The dry sample is loaded from the buffer before the same place is overwritten.
        for (int ch = 0; ch < channels; ++ch)
            (out[ch] * wet + Vector::load_unaligned (data[ch] + i) * dry).store_unaligned (data[ch] + i);
    }
    for (int i = whole; i < chunk.numSamples; ++i)
    {
        const float depthNow = chunk.depth[i];
        for (int ch = 0; ch < channels; ++ch)
        {
            float sum = sums[2 * i + ch];
            if (depthNow > 0.0f)
            {
                const float a = std::min (depthNow, 1.0f);
                sum = (1.0f - a) * sum + a * fastTanh (sum);
            }
            data[ch][i] = sum * chunk.wet[i] + data[ch][i] * chunk.dry[i];
        }
    }
}

namespace
{
/** One band-table column per lane, as the band gains are laid out. */
template <typename Column>
std::array<float, MultibandDynamics::lanes> laneTable (Column&& column)
{
    // Built once at static initialisation, each table holds its band column for every lane in lane
    // order, so one unaligned load gives four lanes' values.
    std::array<float, MultibandDynamics::lanes> t {};
    for (int n = 0; n < MultibandDynamics::lanes; ++n)
        t[(size_t) n] = column (MultibandDynamics::bands[MultibandDynamics::bandOfLane (n)]);
    return t;
}

const auto laneUpwardThresholds = laneTable ([] (const auto& b) { return b.upwardThresholdDb; });
const auto laneDownwardThresholds = laneTable ([] (const auto& b) { return b.downwardThresholdDb; });
// Stored as the slope 1/ratio - 1. A ratio of 4 gives -0.75, so a level 10 dB past the knee
// region's threshold is cut by 7.5 dB.
const auto laneCutSlopes = laneTable ([] (const auto& b) { return 1.0f / b.downwardRatio - 1.0f; });
const auto laneBandGains = laneTable ([] (const auto& b) { return b.bandGainDb; });
} // namespace

template <typename Vector>
forcedinline Vector MultibandDynamics::staticGainsDb (int firstLane, Vector levelDb) noexcept
{
    // staticGainDb with the band taken per lane: each branch worked out and the right one chosen,
    // operation for operation the scalar form.
    const auto lane = [firstLane] (const std::array<float, lanes>& t) { return Vector::load_unaligned (t.data() + firstLane); };
    const Vector knee (kneeHalfWidthDb), zero (0.0f);

    const auto tu = lane (laneUpwardThresholds);
    const auto upperKnee = tu + knee - levelDb;
    // Upward gain: below the knee it is the shortfall tu - level, within the knee the quadratic
    // (tu + knee - level)² / 12, and above it 0. The boost scales that and caps it at
    // maxUpwardGainDb.
    const auto upward = xsimd::select (levelDb <= tu - knee, tu - levelDb,
                                       xsimd::select (levelDb < tu + knee, upperKnee * upperKnee / 12.0f, zero));
    const auto boost = xsimd::min (Vector (maxUpwardGainDb), upward * upwardFactor);

    const auto td = lane (laneDownwardThresholds);
    const auto lowerKnee = levelDb - td + knee;
    // Downward mirrors it: level - td above the knee, the quadratic inside it, and 0 below.
    const auto downward = xsimd::select (levelDb >= td + knee, levelDb - td,
                                         xsimd::select (levelDb > td - knee, lowerKnee * lowerKnee / 12.0f, zero));
    const auto cut = lane (laneCutSlopes) * downward;

    // The dB terms add up: a negative cut, a positive boost, each band's fixed gain and the
    // overall offset.
    return cut + boost + lane (laneBandGains) + gainOffsetDb;
}

float MultibandDynamics::referenceGain (float envelope, int band, float depthNow) noexcept
{
    // 20·log10(sqrt(e)) = 10·log10(e) = 3.0103·log2(e)
    const float levelDb = envelope > 0.0f ? std::max (3.0102999566398120f * std::log2 (envelope), levelFloorDb) : levelFloorDb;
    // Depth scales the dB value before conversion, so depth 0 always gives 0 dB.
    return decibelsToGainOrZero (staticGainDb (band, levelDb) * depthNow);
}

void MultibandDynamics::bandGains (const float* envelopes, float* gains, const float* depths, int numSamples) const noexcept
{
    const auto referenceGains = [&] (int sample)
    {
        for (int n = lanesPerSample * sample; n < lanesPerSample * (sample + 1); ++n)
            gains[n] = referenceGain (envelopes[n], bandOfLane (n), depths[sample]);
    };
    if (useScalarReference)
    {
        // Every lane of every sample goes through referenceGain() one by one.
        for (int i = 0; i < numSamples; ++i)
            referenceGains (i);
        return;
    }

    using Vector = xsimd::make_sized_batch_t<float, 4>;
    // Samples are taken in pairs, so an odd count also computes one padded sample, whose envelopes
    // were zeroed and whose depth repeats the last.
    for (int first = 0; first < numSamples; first += 2)
    {
        // Two samples: the first's depth in the first vector and a half, the second's after it.
        const float d0 = depths[first], d1 = depths[first + 1];
        alignas (16) const float mixed[4] = { d0, d0, d1, d1 };
        // The first sample's lanes fill the first register and half the second, and the second
        // sample's lanes the rest: d0 ×4, then d0 d0 d1 d1, then d1 ×4.
        const Vector depthOfLanes[3] = { Vector (d0), Vector::load_aligned (mixed), Vector (d1) };

        for (int v = 0; v < 3; ++v)
        {
            const int n = lanesPerSample * first + 4 * v;
            const auto e = Vector::load_aligned (envelopes + n);
            const auto levelDb = xsimd::select (e > Vector (0.0f), xsimd::max (3.0102999566398120f * xsimd::log2 (e), Vector (levelFloorDb)),
                                                Vector (levelFloorDb));
            const auto db = staticGainsDb (4 * v, levelDb) * depthOfLanes[v];
            // exp2(db · log2(10)/20) equals 10^(db/20), so -6 dB gives about 0.501. At or below
            // -100 dB the gain is exactly 0.
            xsimd::select (db <= Vector (-100.0f), Vector (0.0f), xsimd::exp2 (db * 0.16609640474436813f)).store_aligned (gains + n);
        }
    }

    // The vector logarithms and powers are only promised for finite inputs; a broken signal (which
    // the engine's recovery catches) takes the library's path.
    std::uint32_t highestExponent = 0;
    // An exponent field of all ones marks an infinity or NaN, so one pass over the bits shows
    // whether any lane is not finite.
    for (int n = 0; n < lanesPerSample * numSamples; ++n)
    {
        std::uint32_t bits;
        std::memcpy (&bits, envelopes + n, sizeof (bits));
        highestExponent = std::max (highestExponent, bits & 0x7f800000u);
    }
    if (highestExponent != 0x7f800000u)
        return;

    // Only the samples holding a non-finite lane are redone by the scalar path, which overwrites
    // their vector results.
    for (int i = 0; i < numSamples; ++i)
        if (! std::all_of (envelopes + lanesPerSample * i, envelopes + lanesPerSample * (i + 1), [] (float e) { return std::isfinite (e); }))
            referenceGains (i);
}
