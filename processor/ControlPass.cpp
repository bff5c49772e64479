// The control pass: for every host sample of the block the modulation sums, the noise that moves
// the cutoff (source, width, sample-rate hold, band, inject curve, octaves), the comb's glide and
// the decay burst, written to the lanes of controlFrames that the audio passes read. It works
// through stretches of up to 64 samples (ControlChunk) one step at a time.
#include "processor/PluginProcessor.h"

#include "dsp/FilterLanes.h"
#include "processor/ControlChunk.h"
#include "processor/ModulationScaling.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
constexpr float kLfoCutOctaves = korva::modscale::cutoffOctaves;
constexpr float kFbMax = korva::modscale::feedback;
constexpr int comb = 1;

using T = ModulationTargets::Target;

using Vector = xsimd::make_sized_batch_t<float, 4>;

float clampCutoff (float w, float maxCutoff) noexcept { return w < 20.0f ? 20.0f : juce::jmin (w, maxCutoff); }

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** clampCutoff in four lanes: the same clamp per lane. */
Vector clampCutoff (Vector w, Vector maxCutoff) noexcept
{
    return filterlanes::clampLanes (w, Vector (20.0f), maxCutoff);
}

/** The sample-rate hold in place: each tick takes the sample (times its gain, if any), and every
    sample reads the value held. */
void holdNoise (float* x, int numSamples, const bool* tick, const float* gain, float& held) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (tick[i])
            held = gain != nullptr ? x[i] * gain[i] : x[i];
        x[i] = held;
    }
}

// Loads, stores and the clamps of one sample or of four, so that both take the same steps.
template <typename V> V loadAt (const float* p) noexcept { if constexpr (std::is_same_v<V, float>) return *p; else return V::load_unaligned (p); }
void storeAt (float* p, float v) noexcept { *p = v; }
void storeAt (float* p, Vector v) noexcept { v.store_unaligned (p); }
float limit (float lo, float hi, float v) noexcept { return juce::jlimit (lo, hi, v); }
Vector limit (Vector lo, Vector hi, Vector v) noexcept { return filterlanes::clampLanes (v, lo, hi); }
float atLeast (float a, float b) noexcept { return juce::jmax (a, b); }
Vector atLeast (Vector a, Vector b) noexcept { return filterlanes::maxLanes (a, b); }

/** The drive, feedback, resonance, volume and mix values of sample i (and the next three for a
    Vector); keeps the clamped width and amount in the chunk and returns the largest amount so far. */
template <typename V>
V writeDirectValues (ControlChunk& chunk, int i, float* const* out, V largestAmount) noexcept
{
    const auto sum = [&] (int target) { return loadAt<V> (chunk.sums[target] + i); };
    const auto setting = [&] (const float* lane) { return loadAt<V> (lane + i); };
    const V zero (0.0f), one (1.0f);

    storeAt (chunk.width + i, limit (zero, one, setting (chunk.width) + sum (T::width)));
    storeAt (out[0] + i, limit (zero, one, setting (chunk.drive) + sum (T::drive)));
    storeAt (out[1] + i, limit (zero, V (kFbMax), setting (chunk.feedback) + korva::modscale::feedback * sum (T::fbAmount)));
    storeAt (out[2] + i, limit (V (0.1f), V (10.0f), setting (chunk.resonance) + korva::modscale::resonance * sum (T::reso)));
    storeAt (out[3] + i, sum (T::vol));
    storeAt (out[4] + i, sum (T::mix));
    const auto amount = limit (zero, one, setting (chunk.amount) + sum (T::amount));
    storeAt (chunk.amount + i, amount);
    return atLeast (largestAmount, amount);
}

/** holdNoise on every channel of the chunk's noise. A hold that ticks on every sample with a
    gain of 1 passes the noise as it is and only keeps the last sample. */
void holdChannels (ControlChunk& chunk, int numChannels, const float* gain, std::array<float, 2>& held) noexcept
{
    const auto n = chunk.length;
    for (int c = 0; c < numChannels; ++c)
    {
        if (chunk.holdPassesThrough)
            held[(size_t) c] = chunk.noise[c][n - 1];
        else
            holdNoise (chunk.noise[c], n, chunk.tick, gain, held[(size_t) c]);
    }
}

/** A ramp's next values, as that many getNextValue() calls; a settled ramp is its target. */
void fillRamp (EngineSmoother& ramp, float* out, int numSamples) noexcept
{
    int i = 0;
    for (; i < numSamples && ramp.isSmoothing(); ++i)
        out[i] = ramp.getNextValue();
    std::fill (out + i, out + numSamples, ramp.getTargetValue());
}
} // namespace

void KorvaLabAudioProcessor::runControl (BlockContext& ctx)
{
    static_assert (ControlChunk::capacity <= NoiseBandFilter::maxBlockSize);

    // The filter section ends a running model fade part-way through the block; the comb's glide
    // follows the model that will be sounding at each sample.
    ControlChunk chunk;
    chunk.modelFadeAtStart = filters.modelFadeRunning();

    for (int start = 0; start < ctx.numSamples; start += ControlChunk::capacity)
    {
        chunk.start = start;
        chunk.length = juce::jmin (ControlChunk::capacity, ctx.numSamples - start);

        fillSmoothedSettings (chunk);
        addChunkModulation (chunk);
        writeDirectLanes (chunk, ctx);
        runDecayDetector (chunk, ctx);
        writeDecayBursts (chunk, ctx);
        makeNoisePair (chunk, ctx);
        decideHoldTicks (chunk, ctx);
        holdAndFilterNoise (chunk, ctx);
        glideCombBase (chunk, ctx);
        writeCutoffs (chunk, ctx);
    }
}

void KorvaLabAudioProcessor::fillSmoothedSettings (ControlChunk& chunk)
{
    const auto n = chunk.length;
    fillRamp (cutoffSmoother, chunk.cutoff, n);
    fillRamp (resonanceSmoother, chunk.resonance, n);
    fillRamp (amountSmoother, chunk.amount, n);
    fillRamp (widthSmoother, chunk.width, n);
    fillRamp (driveSmoother, chunk.drive, n);
    fillRamp (feedbackSmoother, chunk.feedback, n);
    fillRamp (injectScaleSmoother, chunk.injectScale, n);
    fillRamp (injectOffsetSmoother, chunk.injectOffset, n);
    fillRamp (injectSaturationSmoother, chunk.injectSaturation, n);
    fillRamp (noiseRateSmoother, chunk.holdRate, n);
}

void KorvaLabAudioProcessor::writeDirectLanes (ControlChunk& chunk, BlockContext& ctx)
{
    // The lanes that are a smoothed setting plus its modulation, clamped; the amount and the width
    // are left in the chunk for the noise. Four samples at a time, then one at a time: the same
    // operations on every sample.
    const auto at = [&] (int lane) { return controlFrames.getWritePointer (lane) + chunk.start; };
    float* const out[] { at (ControlLane::drive), at (ControlLane::feedback), at (ControlLane::resonance),
                         modulationBuffer.getWritePointer (0) + chunk.start, modulationBuffer.getWritePointer (1) + chunk.start };
    auto largestAmount = Vector (ctx.maxAmount);
    int i = 0;
    for (; i + Vector::size <= chunk.length; i += Vector::size)
        largestAmount = writeDirectValues<Vector> (chunk, i, out, largestAmount);
    for (size_t lane = 0; lane < Vector::size; ++lane)
        ctx.maxAmount = atLeast (ctx.maxAmount, largestAmount.get (lane));
    for (; i < chunk.length; ++i)
        ctx.maxAmount = writeDirectValues<float> (chunk, i, out, ctx.maxAmount);
}

void KorvaLabAudioProcessor::makeNoisePair (ControlChunk& chunk, const BlockContext& ctx)
{
    // Width 0 moves both channels' cutoffs together, width 1 independently.
    const auto n = chunk.length;
    if (ctx.numChannels < 2)
    {
        noise.cutoffNoise[0].fill (chunk.noise[0], n);
        return;
    }

    auto* right = chunk.noise[1];
    NoiseSource::fillPair (noise.cutoffNoise[0], noise.cutoffNoise[1], chunk.noise[0], right, n);
    const auto* left = chunk.noise[0];
    const bool steady = std::all_of (chunk.width, chunk.width + n, [&] (float w) { return juce::exactlyEqual (w, chunk.width[0]); });
    int i = 0;
    if (steady)
    {
        setNoiseWidth (chunk.width[0]);
        const Vector c (noise.widthCos), s (noise.widthSin);
        for (; i + Vector::size <= n; i += Vector::size)
            (Vector::load_aligned (left + i) * c + Vector::load_aligned (right + i) * s).store_aligned (right + i);
    }

    for (; i < n; ++i)
    {
        setNoiseWidth (chunk.width[i]);
        right[i] = left[i] * noise.widthCos + right[i] * noise.widthSin;
    }
}

void KorvaLabAudioProcessor::setNoiseWidth (float width) noexcept
{
    if (juce::exactlyEqual (width, noise.cachedWidth))
        return;

    noise.cachedWidth = width;
    noise.widthCos = std::cos (width * 1.5707964f);
    noise.widthSin = std::sin (width * 1.5707964f);
}

void KorvaLabAudioProcessor::decideHoldTicks (ControlChunk& chunk, const BlockContext& ctx)
{
    // The sample-rate hold takes a new noise value on a tick of its own clock.
    const auto sr = preparedSampleRate;
    const bool gainFollowsRate = ! (ctx.holdPost || ctx.crackle || ctx.noiseType > 1);
    const auto* rateSums = chunk.sums[T::srHz];
    const auto n = chunk.length;
    const auto holdRateAt = [&] (int i)
    {
        auto holdRate = chunk.holdRate[i];
        if (! juce::exactlyEqual (rateSums[i], 0.0f))
            holdRate *= std::exp2 (4.0f * rateSums[i]);
        return juce::jlimit (200.0f, 192000.0f, holdRate);
    };

    // Most often the hold runs at the host's rate or above, unmodulated: every sample ticks.
    chunk.holdPassesThrough = false;
    const bool steady = std::all_of (chunk.holdRate, chunk.holdRate + n, [&] (float r) { return juce::exactlyEqual (r, chunk.holdRate[0]); })
                        && std::all_of (rateSums, rateSums + n, [] (float m) { return juce::exactlyEqual (m, 0.0f); });
    if (steady && n > 0 && (ctx.crackle || (double) holdRateAt (0) / sr >= 1.0))
    {
        noise.holdStarted = true;
        const auto holdGain = gainFollowsRate ? holdGainOfRate (chunk, holdRateAt (0)) : 1.0f;
        std::fill (chunk.tick, chunk.tick + n, true);
        std::fill (chunk.holdGain, chunk.holdGain + n, holdGain);
        chunk.holdPassesThrough = juce::exactlyEqual (holdGain, 1.0f);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto holdRate = holdRateAt (i);
        const auto ratio = (double) holdRate / sr;

        bool tick = true;
        if (ratio < 1.0 && ! ctx.crackle)
        {
            tick = ! noise.holdStarted;
            noise.holdPhase += ratio;
            if (noise.holdPhase >= 1.0)
            {
                noise.holdPhase -= 1.0;
                tick = true;
            }
        }
        noise.holdStarted = true;
        chunk.tick[i] = tick;

        chunk.holdGain[i] = gainFollowsRate ? holdGainOfRate (chunk, holdRate) : 1.0f;
    }
}

float KorvaLabAudioProcessor::holdGainOfRate (ControlChunk& chunk, float holdRate) const noexcept
{
    // Holding keeps the noise's level per band as at the rate of 48 kHz; worked out again only
    // when the rate moves.
    if (! juce::exactlyEqual (holdRate, chunk.holdRateOfGain))
    {
        const auto sr = preparedSampleRate;
        chunk.holdRateOfGain = holdRate;
        const auto p = juce::jmin ((double) holdRate, sr) * 48000.0;
        const auto q = juce::jmin ((double) holdRate, 48000.0) * sr;
        chunk.holdGainOfRate = ! juce::exactlyEqual (p, q) ? (float) std::sqrt (p / q) : 1.0f;
    }
    return chunk.holdGainOfRate;
}

void KorvaLabAudioProcessor::holdAndFilterNoise (ControlChunk& chunk, const BlockContext& ctx)
{
    // The hold sits before the band filters or, when set so, after them (without the rate's gain).
    if (! ctx.holdPost)
        holdChannels (chunk, ctx.numChannels, chunk.holdGain, noise.heldNoise);

    const auto n = chunk.length;
    if (ctx.numChannels > 1)
        noise.cutoffBand.process (chunk.noise[0], chunk.noise[1], n);
    else
        for (int i = 0; i < n; ++i)
            chunk.noise[0][i] = noise.cutoffBand.processSample (0, chunk.noise[0][i]);

    if (ctx.holdPost)
        holdChannels (chunk, ctx.numChannels, nullptr, noise.heldNoise);
}

void KorvaLabAudioProcessor::glideCombBase (ControlChunk& chunk, const BlockContext& ctx)
{
    // The comb glides toward its delay instead of jumping, so a cutoff jump does not click.
    const bool fadeAtStart = chunk.modelFadeAtStart;
    for (int j = 0; j < chunk.length; ++j)
    {
        const auto i = chunk.start + j;
        const bool fadeRuns = fadeAtStart && filters.modelFadeCounter + i * oversamplingFactor < filters.modelFadeLength;
        const auto modelNow = fadeAtStart && ! fadeRuns ? filters.pendingModel : filters.currentModel;
        chunk.combGlides[j] = false;
        if (modelNow != comb && ! (fadeRuns && filters.pendingModel == comb))
            continue;

        const auto cutoffBase = chunk.cutoff[j];
        const auto target = oversampledSampleRate / juce::jlimit (20.0f, ctx.maxCutoff, cutoffBase);
        if (noise.combDelaySamples < 0.0)
            noise.combDelaySamples = target;
        if (! juce::exactlyEqual (target, noise.combDelaySamples))
        {
            const auto maxStep = 1.5 * oversamplingFactor;
            noise.combDelaySamples += juce::jlimit (-maxStep, maxStep, target - noise.combDelaySamples);
        }
        chunk.combGlides[j] = ! juce::exactlyEqual (noise.combDelaySamples, target);
        chunk.combBase[j] = (float) (oversampledSampleRate / noise.combDelaySamples);
    }
}

void KorvaLabAudioProcessor::writeCutoffs (ControlChunk& chunk, BlockContext& ctx)
{
    const auto n = chunk.length;
    for (int c = 0; c < ctx.numChannels; ++c)
        writeExponents (chunk, c);

    // 2^k with the library's exp2: a vector exp2 one unit in the last place off now and then moves
    // the combs' resonances audibly far. 2^0 is exactly 1, so an exponent of 0 leaves the base
    // cutoff as it is; with no width both channels share one power.
    const auto power = [] (float k) { return juce::exactlyEqual (k, 0.0f) ? 1.0f : std::exp2 (k); };
    auto* left = chunk.exponent[0];
    auto* right = chunk.exponent[1];
    const bool stereo = ctx.numChannels > 1;
    for (int i = 0; i < n; ++i)
    {
        const auto k = left[i];
        left[i] = power (k);
        if (stereo)
            right[i] = juce::exactlyEqual (right[i], k) ? left[i] : power (right[i]);
    }

    const bool combGlides = std::any_of (chunk.combGlides, chunk.combGlides + n, [] (bool g) { return g; });
    for (int c = 0; c < ctx.numChannels; ++c)
    {
        auto* cutoff = controlFrames.getWritePointer (ControlLane::cutoffLeft + c) + chunk.start;
        auto* combCutoff = controlFrames.getWritePointer (ControlLane::combLeft + c) + chunk.start;
        const auto* octaves = chunk.exponent[c];
        const auto maxCutoff = ctx.maxCutoff;
        int i = 0;
        if (! combGlides)
        {
            // The cutoffs and their range in four lanes, with the scalar loop's comparisons.
            auto low = Vector (ctx.modLow), high = Vector (ctx.modHigh);
            for (; i + Vector::size <= n; i += Vector::size)
            {
                const auto w = clampCutoff (Vector::load_aligned (chunk.cutoff + i) * Vector::load_aligned (octaves + i), Vector (maxCutoff));
                w.store_unaligned (cutoff + i);
                w.store_unaligned (combCutoff + i);
                low = xsimd::select (w < low, w, low);
                high = xsimd::select (high < w, w, high);
            }
            for (size_t lane = 0; lane < Vector::size; ++lane)
            {
                ctx.modLow = juce::jmin (ctx.modLow, low.get (lane));
                ctx.modHigh = juce::jmax (ctx.modHigh, high.get (lane));
            }
        }

        for (; i < n; ++i)
        {
            const auto w = clampCutoff (chunk.cutoff[i] * octaves[i], maxCutoff);
            cutoff[i] = w;
            combCutoff[i] = chunk.combGlides[i] ? clampCutoff (chunk.combBase[i] * octaves[i], maxCutoff) : w;
            ctx.modLow = juce::jmin (ctx.modLow, w);
            ctx.modHigh = juce::jmax (ctx.modHigh, w);
        }
    }
}

void KorvaLabAudioProcessor::writeExponents (ControlChunk& chunk, int channel)
{
    // The noise through the inject curve, to the cutoff's exponent in octaves.
    const auto n = chunk.length;
    const auto* x = chunk.noise[channel];
    auto* k = chunk.exponent[channel];
    const auto* cutoffSums = chunk.sums[T::cutoff];
    int i = 0;

    const bool linear = std::none_of (chunk.injectSaturation, chunk.injectSaturation + n, [] (float s) { return s > 0.01f; });
    if (linear)
        for (; i + Vector::size <= n; i += Vector::size)
        {
            const auto load = [i] (const float* lane) { return Vector::load_aligned (lane + i); };
            ((load (x) * load (chunk.injectScale) + load (chunk.injectOffset)) * load (chunk.amount) + kLfoCutOctaves * load (cutoffSums))
                .store_aligned (k + i);
        }

    // With no width both channels often carry the very same noise: the right one then takes the
    // left one's exponent, which the same steps on the same bits would give again.
    const auto* left = chunk.noise[0];
    for (; i < n; ++i)
    {
        if (channel > 0 && sameBits (x[i], left[i]))
        {
            k[i] = chunk.exponent[0][i];
            continue;
        }

        auto y = x[i];
        const auto saturation = chunk.injectSaturation[i];
        if (saturation > 0.01f)
        {
            if (! juce::exactlyEqual (saturation, chunk.saturationOfNorm))  // the curve's normalisation
            {
                chunk.saturationOfNorm = saturation;
                chunk.saturationNorm = std::tanh (saturation);
            }
            y = std::tanh (y * saturation) / chunk.saturationNorm;
        }
        k[i] = (y * chunk.injectScale[i] + chunk.injectOffset[i]) * chunk.amount[i] + kLfoCutOctaves * cutoffSums[i];
    }
}
