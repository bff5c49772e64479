// Decay noise: a second noise, band-limited like the cutoff noise, added in front of the filter.
// In follow mode it rises and falls with the input; in trigger mode each transient fires a burst.
#include "processor/PluginProcessor.h"
#include "processor/ModulationScaling.h"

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

float KorvaLabAudioProcessor::runDecayDetector (int sample, float ndLevelSum, const BlockContext& ctx) noexcept
{
    if (! ctx.decayOn)
        return 0.0f;

    auto& d = decay;
    const auto left = std::abs (dryBuffer.getReadPointer (0)[sample]);
    const auto right = ctx.numChannels > 1 ? std::abs (dryBuffer.getReadPointer (1)[sample]) : left;
    const auto x = (left + right) * 0.5f;
    float e;

    if (! ctx.decayTrigger)
    {
        d.decayEnvelope += (x - d.decayEnvelope) * (x > d.decayEnvelope ? d.decayAttackCoefficient : d.decayReleaseCoefficient);
        e = d.decayEnvelope;
    }
    else
    {
        d.decayPre += (x - d.decayPre) * d.decayPreCoefficient;
        d.decayEnvelope += (d.decayPre - d.decayEnvelope)
                         * (d.decayPre > d.decayEnvelope ? d.decayTriggerAttackCoefficient : d.decayTriggerReleaseCoefficient);
        if (d.decaySlow > d.decayEnvelope)
            d.decaySlow = d.decayEnvelope;
        else
            d.decaySlow += (d.decayEnvelope - d.decaySlow) * d.decaySlowCoefficient;

        if (d.decayArmed)
        {
            d.decayFloor = juce::jmin (d.decayEnvelope, d.decayFloor);
            if (d.decayEnvelope > 0.0025f && d.decayEnvelope > 1.8f * d.decaySlow && d.decayEnvelope > 1.5f * d.decayFloor)
            {
                d.decayArmed = false;
                d.decayHoldCount = d.decayHoldLength;
                d.decayPeak = d.decayEnvelope;
            }
        }
        if (! d.decayArmed)
            d.decayPeak = juce::jmax (d.decayEnvelope, d.decayPeak);

        if (d.decayHoldCount > 0)
        {
            d.decayBurst = juce::jmax (d.decayBurst, juce::jlimit (0.3f, 1.0f, std::sqrt (4.0f * d.decayEnvelope)));
            --d.decayHoldCount;
        }
        else if (! d.decayArmed && (1.5f * d.decaySlow > d.decayEnvelope || 0.55f * d.decayPeak > d.decayEnvelope))
        {
            d.decayArmed = true;
            d.decayFloor = d.decayEnvelope;
        }

        d.decayBurst -= d.decayBurst * d.decayReleaseCoefficient;
        e = d.decayBurst;
    }

    const auto level = decayLevelSmoother.getNextValue() + ndLevelSum;
    const auto levelSquared = level < 0.0f ? 0.0f : juce::square (juce::jmin (1.0f, level));
    const auto envelopeSquared = e * e;
    // Both factors must be non-zero for a burst; their product alone could underflow.
    return envelopeSquared > 0.0f && levelSquared > 0.0f ? juce::jmax (envelopeSquared * levelSquared, std::numeric_limits<float>::min())
                                                         : 0.0f;
}

float KorvaLabAudioProcessor::decayBurst (int channel, float envelopeTimesLevel) noexcept
{
    const auto c = (size_t) channel;
    auto x = noise.decayNoise[c].nextSample();
    x = noise.decayHighpass[c].processSample (channel, x);
    x = noise.decayLowpass[c].processSample (channel, x);

    auto b = x * envelopeTimesLevel * 10.0f;
    if (std::abs (b) > 4.0f)
        b = std::copysign (4.0f + 3.0f * std::tanh ((std::abs (b) - 4.0f) / 3.0f), b);
    return b;
}
