#include "dsp/MultibandDynamics.h"

#include "dsp/FastMath.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <cmath>

void MultibandDynamics::prepare (double newSampleRate, int /*maxBlockSize*/, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, maxChannels);

    const juce::dsp::ProcessSpec processSpec { sampleRate, 512, (juce::uint32) numChannels };
    lowSplit.prepare (processSpec);
    highSplit.prepare (processSpec);
    lowAllpass.prepare (processSpec);

    using Type = juce::dsp::LinkwitzRileyFilterType;
    lowSplit.setType (Type::lowpass);
    lowSplit.setCutoffFrequency (lowSplitHz);
    highSplit.setType (Type::lowpass);
    highSplit.setCutoffFrequency (highSplitHz);
    lowAllpass.setType (Type::allpass);
    lowAllpass.setCutoffFrequency (highSplitHz);

    const int rampLength = (int) std::floor (sampleRate * 0.02);
    for (auto* s : { &dynamicsMixSmoother, &depthSmoother, &inputGainSmoother })
        s->reset (rampLength);

    dynamicsMixSmoother.setCurrentAndTargetValue (mix);
    depthSmoother.setCurrentAndTargetValue (depth);
    inputGainSmoother.setCurrentAndTargetValue (decibelsToGainOrZero (maxInputGainDb * depth));

    reset();
    updateTimes();
}

void MultibandDynamics::reset() noexcept
{
    lowSplit.reset();
    highSplit.reset();
    lowAllpass.reset();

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
        const float s = time * 1.85f + 0.15f;
        const float rate = (float) sampleRate;

        for (int b = 0; b < numBands; ++b)
        {
            attackCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].attackMs * 0.001f, 0.00001f) * rate));
            releaseCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].releaseMs * 0.001f, 0.00001f) * rate));
        }
    }

    if (! juce::exactlyEqual (depth, depthOfInputGain))
    {
        depthOfInputGain = depth;
        inputGain = decibelsToGainOrZero (maxInputGainDb * depth);
    }

    dynamicsMixSmoother.setTargetValue (mix);
    depthSmoother.setTargetValue (depth);
    inputGainSmoother.setTargetValue (inputGain);
}

void MultibandDynamics::process (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    updateTimes();

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    float* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = dynamicsMixSmoother.getNextValue();
        const float wet = std::sqrt (m);
        const float dry = std::sqrt (std::max (0.0f, 1.0f - m));
        const float depthNow = depthSmoother.getNextValue();
        const float gin = inputGainSmoother.getNextValue();

        // Band signals and levels of every channel first, so that the logarithms and the powers
        // of all bands and channels are one vector call each.
        float bandSamples[maxChannels][numBands] {};
        alignas (16) float levels[lanes] {};
        for (int c = 0; c < channels; ++c)
        {
            const float u = gin * data[c][i];
            float low1 = 0.0f, high1 = 0.0f;
            lowSplit.processSample (c, u, low1, high1);
            highSplit.processSample (c, high1, bandSamples[c][1], bandSamples[c][2]);
            bandSamples[c][0] = lowAllpass.processSample (c, low1);

            for (int b = 0; b < numBands; ++b)
            {
                const float v = bandSamples[c][b];
                const float p = v * v;
                float& e = envelope[b][c];
                e = p + (e - p) * (p > e ? attackCoefficient[b] : releaseCoefficient[b]);
                levels[c * numBands + b] = e;
            }
        }

        alignas (16) float gains[lanes] {};
        bandGains (levels, gains, channels, depthNow);

        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int b = 0; b < numBands; ++b)
                sum += gains[c * numBands + b] * bandSamples[c][b];

            if (depthNow > 0.0f)
            {
                const float a = std::min (depthNow, 1.0f);
                sum = (1.0f - a) * sum + a * fastTanh (sum);
            }

            data[c][i] = sum * wet + data[c][i] * dry;
        }
    }
}

namespace
{
/** One band-table column per lane: lane n holds band n % numBands, as the band gains are laid out. */
template <typename Column>
std::array<float, MultibandDynamics::lanes> laneTable (Column&& column)
{
    std::array<float, MultibandDynamics::lanes> t {};
    for (int n = 0; n < MultibandDynamics::lanes; ++n)
        t[(size_t) n] = column (MultibandDynamics::bands[n % MultibandDynamics::numBands]);
    return t;
}

const auto laneUpwardThresholds = laneTable ([] (const auto& b) { return b.upwardThresholdDb; });
const auto laneDownwardThresholds = laneTable ([] (const auto& b) { return b.downwardThresholdDb; });
const auto laneCutSlopes = laneTable ([] (const auto& b) { return 1.0f / b.downwardRatio - 1.0f; });
const auto laneBandGains = laneTable ([] (const auto& b) { return b.bandGainDb; });
} // namespace

template <typename Vector>
Vector MultibandDynamics::staticGainsDb (int firstLane, Vector levelDb) noexcept
{
    // staticGainDb with the band taken per lane: each branch worked out and the right one chosen,
    // operation for operation the scalar form.
    const auto lane = [firstLane] (const std::array<float, lanes>& t) { return Vector::load_unaligned (t.data() + firstLane); };
    const Vector knee (kneeHalfWidthDb), zero (0.0f);

    const auto tu = lane (laneUpwardThresholds);
    const auto upperKnee = tu + knee - levelDb;
    const auto upward = xsimd::select (levelDb <= tu - knee, tu - levelDb,
                                       xsimd::select (levelDb < tu + knee, upperKnee * upperKnee / 12.0f, zero));
    const auto boost = xsimd::min (Vector (maxUpwardGainDb), upward * upwardFactor);

    const auto td = lane (laneDownwardThresholds);
    const auto lowerKnee = levelDb - td + knee;
    const auto downward = xsimd::select (levelDb >= td + knee, levelDb - td,
                                         xsimd::select (levelDb > td - knee, lowerKnee * lowerKnee / 12.0f, zero));
    const auto cut = lane (laneCutSlopes) * downward;

    return cut + boost + lane (laneBandGains) + gainOffsetDb;
}

void MultibandDynamics::bandGains (const float* envelopes, float* gains, int channels, float depthNow) const noexcept
{
    const int count = channels * numBands;

    // The vector logarithms and powers are only promised for finite inputs; a broken signal (which
    // the engine's recovery catches) takes the library's path.
    bool finite = true;
    for (int n = 0; n < count; ++n)
        finite = finite && std::isfinite (envelopes[n]);

    if (useScalarReference || ! finite)
    {
        for (int n = 0; n < count; ++n)
        {
            const float e = envelopes[n];
            // 20·log10(sqrt(e)) = 10·log10(e) = 3.0103·log2(e)
            const float levelDb = e > 0.0f ? std::max (3.0102999566398120f * std::log2 (e), levelFloorDb) : levelFloorDb;
            gains[n] = decibelsToGainOrZero (staticGainDb (n % numBands, levelDb) * depthNow);
        }
        return;
    }

    using Vector = xsimd::make_sized_batch_t<float, 4>;
    alignas (16) float levelsDb[lanes];
    for (int n = 0; n < lanes; n += 4)
    {
        const auto e = Vector::load_aligned (envelopes + n);
        const auto db = xsimd::max (3.0102999566398120f * xsimd::log2 (e), Vector (levelFloorDb));
        xsimd::select (e > Vector (0.0f), db, Vector (levelFloorDb)).store_aligned (levelsDb + n);
    }

    alignas (16) float gainsDb[lanes] {};
    for (int n = 0; n < lanes; n += 4)
        (staticGainsDb (n, Vector::load_aligned (levelsDb + n)) * depthNow).store_aligned (gainsDb + n);

    for (int n = 0; n < lanes; n += 4)
    {
        const auto db = Vector::load_aligned (gainsDb + n);
        xsimd::select (db <= Vector (-100.0f), Vector (0.0f), xsimd::exp2 (db * 0.16609640474436813f)).store_aligned (gains + n);
    }
}
