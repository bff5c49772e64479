/*
 * Implements the follower declared in the header. prepare() sizes the output and derives
 * per-sample coefficients from the settings. process() then hands each block to one of two loops.
 * Both loops run the same 30 Hz high-pass detector. Follow mode smooths the detection with
 * one-pole attack and release. Trigger mode drives a linear attack, hold and release shape through
 * its stages. Each loop copies its state into locals for the block and writes it back at the end,
 * so the settings and updateCoefficients() must come before process().
 */
#include "dsp/EnvelopeFollower.h"

#include "dsp/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Per-sample retention exp(−1 / samples), with times below 0.01 ms held there so zero never
    // divides; 5 ms at 48 kHz is 240 samples, giving about 0.99584.
    float retentionForMs (float ms, float sampleRate)
    {
        return std::exp (-1.0f / (std::max (ms, 0.01f) * 0.001f * sampleRate));
    }

    // Per-sample slope of a linear ramp over the given time; anything shorter than a sample is a jump.
    float linearStepForMs (float ms, float sampleRate)
    {
        // 5 ms at 48 kHz gives 1/240 per sample; 0.01 ms is 0.48 samples and so gives a step of 1,
        // a jump in one sample.
        const auto samples = std::max (ms, 0.0f) * 0.001f * sampleRate;
        return samples < 1.0f ? 1.0f : 1.0f / samples;
    }

    float decibelsToGainAboveFloor (float db)
    {
        // −24 dB gives about 0.063; −100 dB and below give exactly 0.
        return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    // Large enough that the first transient after a reset may fire at once.
    constexpr int samplesSinceTriggerAfterReset = 268435456;
}

void EnvelopeFollower::prepare (double newSampleRate, int maxBlockSize)
{
    // A rate of zero or below falls back to 48 kHz.
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 48000.0f;
    // At least one slot; process() cuts longer blocks to this size.
    output.resize ((size_t) std::max (maxBlockSize, 1), 0.0f);
    updateCoefficients();
    reset();
}

void EnvelopeFollower::reset() noexcept
{
    armed = true;
    lastOutput = detectorLowpass = detection = envelope = holdCounter = peak = level = holdRemaining = 0.0f;
    stage = idle;
    // triggerSample() clamps the counter to minTriggerSpacing + 1 before comparing, so this value
    // passes the spacing test on the first sample.
    samplesSinceTrigger = samplesSinceTriggerAfterReset;
}

void EnvelopeFollower::updateCoefficients()
{
    const auto sr = sampleRate;

    attackCoefficient = retentionForMs (attackMs, sr);
    releaseCoefficient = retentionForMs (releaseMs, sr);
    attackStep = linearStepForMs (attackMs, sr);
    releaseStep = linearStepForMs (releaseMs, sr);
    // Fractional count, decremented by one per sample.
    holdSamples = std::max (holdMs, 0.0f) * 0.001f * sr;

    // The detector works on what is left after a 30 Hz low-pass is removed, so rumble and DC
    // never count as transients.
    detectorCoefficient = hzToCoefficient (30.0f, sr);

    triggerThreshold = decibelsToGainAboveFloor (thresholdDb);
    // With the default −24 dB this is −34 dB, about 0.020.
    rearmThreshold = decibelsToGainAboveFloor (thresholdDb - 10.0f);
    // The peak falls by a factor of e every 5 ms, which is 240 samples at 48 kHz.
    peakDecay = std::exp (-1.0f / std::max (sr * 0.005f, 1.0f));

    // At 120 BPM a beat is 0.5 s and a sixteenth 0.125 s, which is 6000 samples at 48 kHz; the
    // tempo is held to 20..400 BPM.
    const auto sixteenthSeconds = 60.0f / juce::jlimit (20.0f, 400.0f, tempoBpm) * 0.25f;
    minTriggerSpacing = std::max (1, (int) (sixteenthSeconds * sr));
}

void EnvelopeFollower::process (const float* input, int numSamples) noexcept
{
    const auto n = std::min (numSamples, (int) output.size());
    if (n <= 0)
        return;

    if (mode == follow)
        runFollow (input, n);
    else
        runOther (input, n);

    // The value of the last sample written in this block.
    lastOutput = output[(size_t) n - 1];
}

void EnvelopeFollower::runFollow (const float* input, int n) noexcept
{
    // The detector and envelope in locals: stores to the output could otherwise alias them.
    auto* out = output.data();
    auto lowpass = detectorLowpass, d = detection, env = envelope, holding = holdCounter;
    const auto coefficient = detectorCoefficient, attack = attackCoefficient, release = releaseCoefficient;
    for (int j = 0; j < n; ++j)
    {
        const auto x = input != nullptr ? input[j] : 0.0f;
        lowpass += (x - lowpass) * coefficient;
        d = std::abs (x - lowpass);

        // A rising or equal detection restarts the hold and pulls env toward d with the attack
        // retention; a retention near 1 moves it slowly.
        if (d >= env)
        {
            holding = holdSamples;
            env = d + (env - d) * attack;
        }
        else if (holding > 0.0f)
        {
            holding -= 1.0f;
        }
        else
        {
            env = d + (env - d) * release;
        }

        // Only the output is clamped; env itself may exceed 1.
        out[j] = juce::jlimit (0.0f, 1.0f, env);
    }
    detectorLowpass = lowpass;
    detection = d;
    envelope = env;
    holdCounter = holding;
}

void EnvelopeFollower::runOther (const float* input, int n) noexcept
{
    if (mode != trigger)
    {
        // Any other mode value outputs zeros but still advances the detector, so its state is
        // current when the mode changes.
        for (int j = 0; j < n; ++j)
        {
            const auto x = input != nullptr ? input[j] : 0.0f;
            detectorLowpass += (x - detectorLowpass) * detectorCoefficient;
            detection = std::abs (x - detectorLowpass);
            output[(size_t) j] = 0.0f;
        }
        return;
    }

    // The trigger's state in a local copy: stores to the output could otherwise alias it.
    TriggerState t { detectorLowpass, detection, peak, level, holdRemaining, samplesSinceTrigger, stage, armed };
    auto* out = output.data();
    for (int j = 0; j < n; ++j)
    {
        const auto x = input != nullptr ? input[j] : 0.0f;
        t.detectorLowpass += (x - t.detectorLowpass) * detectorCoefficient;
        t.detection = std::abs (x - t.detectorLowpass);
        out[j] = triggerSample (t, t.detection);
    }
    detectorLowpass = t.detectorLowpass;
    detection = t.detection;
    peak = t.peak;
    level = t.level;
    holdRemaining = t.holdRemaining;
    samplesSinceTrigger = t.samplesSinceTrigger;
    stage = t.stage;
    armed = t.armed;
}

float EnvelopeFollower::triggerSample (TriggerState& t, float d) const noexcept
{
    // Taking the min before adding one keeps the counter from overflowing: it settles at
    // minTriggerSpacing + 1.
    t.samplesSinceTrigger = std::min (t.samplesSinceTrigger, minTriggerSpacing) + 1;
    // The peak keeps the larger of its decayed value and the new detection.
    t.peak = std::max (t.peak * peakDecay, d);

    if (t.armed && t.peak > triggerThreshold && t.samplesSinceTrigger > minTriggerSpacing)
    {
        // A retrigger restarts the attack from wherever the shape stands.
        t.armed = false;
        t.samplesSinceTrigger = 0;
        t.stage = attack;
    }

    // Re-arming needs the decayed peak to drop below the lower threshold.
    if (t.peak < rearmThreshold)
        t.armed = true;

    advanceShape (t);
    return juce::jlimit (0.0f, 1.0f, t.level);
}

void EnvelopeFollower::advanceShape (TriggerState& t) const noexcept
{
    switch (t.stage)
    {
        case attack:
            // The ramp starts from the current level, so a retrigger mid-release reaches 1 sooner.
            t.level += attackStep;
            if (t.level >= 1.0f)
            {
                t.level = 1.0f;
                t.holdRemaining = holdSamples;
                t.stage = hold;
            }
            break;

        case hold:
            // With holdSamples at 0, the level stays at 1 for one sample before release begins.
            if (t.holdRemaining <= 0.0f)
                t.stage = release;
            else
                t.holdRemaining -= 1.0f;
            break;

        case release:
            t.level -= releaseStep;
            if (t.level <= 0.0f)
            {
                t.level = 0.0f;
                t.stage = idle;
            }
            break;

        // Idle leaves the level where it is, at 0 after a release.
        default:
            break;
    }
}
