// Decay noise: a second noise, band-limited like the cutoff noise, added in front of the filter.
// In follow mode it rises and falls with the input; in trigger mode each transient fires a burst.
#include "processor/PluginProcessor.h"
#include "processor/ControlChunk.h"
#include "processor/ModulationScaling.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>

namespace
{
// The band-limited noise scaled by the energy, with its peaks above 4 softly limited.
float shapeBurst (float x, float envelopeTimesLevel) noexcept
{
    auto b = x * envelopeTimesLevel * 10.0f;
    if (std::abs (b) > 4.0f)
        b = std::copysign (4.0f + 3.0f * std::tanh ((std::abs (b) - 4.0f) / 3.0f), b);
    return b;
}

/** shapeBurst over a stretch, in place: four samples at a time, the soft limit only where a peak
    passes 4 (the same float operations per sample as shapeBurst). */
void shapeBursts (float* x, const float* envelopeTimesLevel, int numSamples) noexcept
{
    using Lanes = xsimd::make_sized_batch_t<float, 4>;
    const Lanes ten (10.0f), limit (4.0f);
    int j = 0;
    for (; j + (int) Lanes::size <= numSamples; j += (int) Lanes::size)
    {
        const auto b = Lanes::load_unaligned (x + j) * Lanes::load_unaligned (envelopeTimesLevel + j) * ten;
        if (xsimd::any (xsimd::abs (b) > limit))
            for (int k = j; k < j + (int) Lanes::size; ++k)
                x[k] = shapeBurst (x[k], envelopeTimesLevel[k]);
        else
            b.store_unaligned (x + j);
    }
    for (; j < numSamples; ++j)
        x[j] = shapeBurst (x[j], envelopeTimesLevel[j]);
}
/** The burst's energy from the detector's value and the level. */
float burstEnergy (float e, float level) noexcept
{
    const auto levelSquared = level < 0.0f ? 0.0f : juce::square (juce::jmin (1.0f, level));
    const auto envelopeSquared = e * e;
    // Both factors must be non-zero for a burst; their product alone could underflow.
    return envelopeSquared > 0.0f && levelSquared > 0.0f
             ? juce::jmax (envelopeSquared * levelSquared, std::numeric_limits<float>::min())
             : 0.0f;
}
} // namespace

void KorvaLabAudioProcessor::setUpDecayNoise (BlockContext& ctx)
{
    const auto& core = parameterCache.coreParams;
    ctx.decayOn = core.ndEnable->load() > 0.5f;
    ctx.decayTrigger = core.ndMode->load() > 0.5f;

    const auto releaseSum = modulation.blockSums[(size_t) korva::ModTarget::NdRelease];
    const auto releaseMs = juce::jlimit (5.0f, 500.0f, core.ndRelease->load() * std::exp2 (korva::modscale::decayReleaseOctaves * releaseSum));
    decay.decayReleaseCoefficient = 1.0f - std::exp (-1.0f / ((float) preparedSampleRate * releaseMs * 0.001f));
    decayLevelSmoother.setTargetValue (core.ndLevel->load());
}

float DecayDetector::next (float x, bool trigger) noexcept
{
    if (! trigger)
    {
        decayEnvelope += (x - decayEnvelope) * (x > decayEnvelope ? decayAttackCoefficient : decayReleaseCoefficient);
        return decayEnvelope;
    }

    decayPre += (x - decayPre) * decayPreCoefficient;
    decayEnvelope += (decayPre - decayEnvelope) * (decayPre > decayEnvelope ? decayTriggerAttackCoefficient : decayTriggerReleaseCoefficient);
    if (decaySlow > decayEnvelope)
        decaySlow = decayEnvelope;
    else
        decaySlow += (decayEnvelope - decaySlow) * decaySlowCoefficient;

    if (decayArmed)
    {
        decayFloor = juce::jmin (decayEnvelope, decayFloor);
        if (decayEnvelope > 0.0025f && decayEnvelope > 1.8f * decaySlow && decayEnvelope > 1.5f * decayFloor)
        {
            decayArmed = false;
            decayHoldCount = decayHoldLength;
            decayPeak = decayEnvelope;
        }
    }
    if (! decayArmed)
        decayPeak = juce::jmax (decayEnvelope, decayPeak);

    if (decayHoldCount > 0)
    {
        decayBurst = juce::jmax (decayBurst, juce::jlimit (0.3f, 1.0f, std::sqrt (4.0f * decayEnvelope)));
        --decayHoldCount;
    }
    else if (! decayArmed && (1.5f * decaySlow > decayEnvelope || 0.55f * decayPeak > decayEnvelope))
    {
        decayArmed = true;
        decayFloor = decayEnvelope;
    }

    decayBurst -= decayBurst * decayReleaseCoefficient;
    return decayBurst;
}

void KorvaLabAudioProcessor::runDecayDetector (ControlChunk& chunk, const BlockContext& ctx) noexcept
{
    auto* energy = chunk.decayEnergy;
    if (! ctx.decayOn)
    {
        std::fill (energy, energy + chunk.length, 0.0f);
        return;
    }

    const auto* left = dryBuffer.getReadPointer (0) + chunk.start;
    const auto* right = ctx.numChannels > 1 ? dryBuffer.getReadPointer (1) + chunk.start : left;
    const auto* levelSums = chunk.sums[ModulationTargets::ndLevel];
    const auto n = chunk.length;

    // The detector and the level's ramp step in order; the energy of their values then goes four
    // samples at a time (min and max in the operand order of jmin and jmax, so ties and all give
    // the same values).
    alignas (16) float envelope[ControlChunk::capacity], level[ControlChunk::capacity];
    for (int i = 0; i < n; ++i)
    {
        envelope[i] = decay.next ((std::abs (left[i]) + std::abs (right[i])) * 0.5f, ctx.decayTrigger);
        level[i] = decayLevelSmoother.getNextValue() + levelSums[i];
    }

    using Lanes = xsimd::make_sized_batch_t<float, 4>;
    const Lanes zero (0.0f), one (1.0f), smallest (std::numeric_limits<float>::min());
    int i = 0;
    for (; i + (int) Lanes::size <= n; i += (int) Lanes::size)
    {
        const auto l = Lanes::load_aligned (level + i);
        const auto limited = xsimd::min (l, one);
        const auto levelSquared = xsimd::select (l < zero, zero, limited * limited);
        const auto e = Lanes::load_aligned (envelope + i);
        const auto envelopeSquared = e * e;
        xsimd::select (envelopeSquared > zero && levelSquared > zero, xsimd::max (envelopeSquared * levelSquared, smallest), zero)
            .store_aligned (energy + i);
    }
    for (; i < n; ++i)
        energy[i] = burstEnergy (envelope[i], level[i]);
}

void KorvaLabAudioProcessor::writeDecayBursts (const ControlChunk& chunk, const BlockContext& ctx) noexcept
{
    const auto n = chunk.length;
    const auto* energy = chunk.decayEnergy;
    // The decay noise and its band move on only on the samples that sound: their noise runs as
    // one block over just those samples, in order, and goes back to their places.
    int sounding[ControlChunk::capacity];
    int m = 0;
    for (int i = 0; i < n && ctx.decayOn; ++i)
        if (energy[i] > 0.0f)
            sounding[m++] = i;

    float* lanes[2] {};
    for (int c = 0; c < ctx.numChannels; ++c)
    {
        lanes[c] = controlFrames.getWritePointer (ControlLane::burstLeft + c) + chunk.start;
        if (m < n)
            std::fill (lanes[c], lanes[c] + n, 0.0f);
    }
    if (m == 0)
        return;

    float burst[2][ControlChunk::capacity];
    if (ctx.numChannels > 1)
        NoiseSource::fillPair (noise.decayNoise[0], noise.decayNoise[1], burst[0], burst[1], m);
    else
        noise.decayNoise[0].fill (burst[0], m);

    if (ctx.numChannels > 1)
        noise.decayBand.process (burst[0], burst[1], m);
    else
        for (int j = 0; j < m; ++j)
            burst[0][j] = noise.decayBand.processSample (0, burst[0][j]);

    // Every sample sounding (a burst or the follower held up): the stretch goes straight to the
    // lanes; otherwise the sounding samples' energies are gathered and the bursts scattered back.
    const bool all = m == n;
    float gathered[ControlChunk::capacity];
    if (! all)
        for (int j = 0; j < m; ++j)
            gathered[j] = energy[sounding[j]];

    for (int c = 0; c < ctx.numChannels; ++c)
    {
        shapeBursts (burst[c], all ? energy : gathered, m);
        if (all)
            std::copy (burst[c], burst[c] + n, lanes[c]);
        else
            for (int j = 0; j < m; ++j)
                lanes[c][sounding[j]] = burst[c][j];
    }
}
