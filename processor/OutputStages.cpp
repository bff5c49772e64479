// After the filter: granular echoes, the finish stage, the dry/wet mix with bass restore, the
// volume, the meters and display values, the recovery from non-finite output and the bypass.
#include "processor/PluginProcessor.h"

#include "dsp/BassRestore.h"
#include "processor/ModulationScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Every sample, not just the last: a NaN or infinity in mid-block reaches the host just the same.
// One branch-free pass the compiler turns into vector code: a float is NaN or infinite exactly
// when all its exponent bits are set.
bool allFinite (const float* samples, int numSamples) noexcept
{
    // Holds the largest exponent field seen so far; starting at 0 means an empty stretch
    // (numSamples 0) reports finite.
    std::uint32_t highestExponent = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        // Masking keeps only the exponent bits, so the running maximum reaches 0x7f800000 only if
        // some sample is NaN or infinite; memcpy reads the bits without breaking aliasing rules.
        highestExponent = std::max (highestExponent, bits & 0x7f800000u);
    }
    return highestExponent != 0x7f800000u;
}

// One-pole level follower: moves level a fraction of the way towards x, using attack while rising
// and release while falling; with level 0, x 1 and attack 0.1 it becomes 0.1.
void follow (float& level, float x, float attack, float release) noexcept
{
    level += (x - level) * (x > level ? attack : release);
}

// Processes a stretch of a buffer without copying it.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length)
{
    // This AudioBuffer constructor refers to the existing channel pointers from start onwards, so
    // the view writes straight into buffer and is only valid while buffer keeps its memory.
    return { buffer.getArrayOfWritePointers(), numChannels, start, length };
}
} // namespace

void KorvaLabAudioProcessor::handleGranularSwitch (BlockContext& ctx)
{
    auto& g = granularControl;
    const bool on = parameterCache.coreParams.grEnable->load() > 0.5f;
    ctx.granularOn = on;

    // Switching on while the echo tail is still counting down only cancels the countdown;
    // otherwise the engine starts from a cleared state and must warm up again.
    if (on && ! g.granularWasOn)
    {
        if (g.granularTailCount > 0)
        {
            g.granularTailCount = 0;  // still ringing out: carry on without a restart
        }
        else
        {
            granular.mix = 0.0f;
            granular.grainMixSmoother.setTargetValue (0.0f);
            granular.reset();
            g.granularNeedsWarmup = true;
        }
    }
    else if (! on && g.granularWasOn && g.granularRunning)
    {
        granular.mix = 0.0f;
        granular.grainMixSmoother.setTargetValue (0.0f);
        g.granularTailCount = g.granularTailLength;
    }
    g.granularWasOn = on;

    if (! on)
        return;

    // Flooring the tempo at 20 bpm keeps the delay and LFO rate finite when the host reports 0.
    const auto bpm = juce::jmax (hostBpm, 20.0f);
    // Two LFO cycles per beat: at 120 bpm that is 4 Hz, and at 48 kHz an increment of 4 / 48000
    // per sample.
    granular.lfo.increment = granular.lfo.sampleRate > 0.0 ? (bpm / 60.0f * 2.0f) / granular.lfo.sampleRate : 0.0;
    const auto delay = GranularEngine::noteDelayInSamples ((int) parameterCache.coreParams.grDelay->load(), bpm, preparedSampleRate);
    granular.setEchoDelay (delay);

    // The grain mix stays shut until the buffer holds what the grains and the echo will read.
    if (g.granularNeedsWarmup)
    {
        // Warm-up is 0.29 s plus the echo delay capped at 2 s, plus 4 samples; at 48 kHz with a
        // 24000-sample delay that is 13920 + 24000 + 4 = 37924 samples.
        g.granularWarmupCount = (int) std::ceil (0.29 * preparedSampleRate + juce::jmin (2.0 * preparedSampleRate, (double) delay)) + 4;
        g.granularNeedsWarmup = false;
    }
}

void KorvaLabAudioProcessor::setGranularSettings()
{
    const auto& core = parameterCache.coreParams;
    const auto& sums = modulation.blockSums;

    // Feedback stays below 0.95 however far modulation pushes it, so the echoes always decay.
    granular.feedback = juce::jlimit (0.0f, 0.95f, core.grFeedback->load() + sums[(size_t) korva::ModTarget::GrFb]);
    granular.grainFeedbackSmoother.setTargetValue (granular.feedback);
    // While the warm-up count is above 0 the grain mix target is forced to 0, whatever the
    // parameter and modulation say.
    granular.mix = granularControl.granularWarmupCount > 0
                     ? 0.0f
                     : juce::jlimit (0.0f, 1.0f, core.grMix->load() + sums[(size_t) korva::ModTarget::GrMix]);
    granular.grainMixSmoother.setTargetValue (granular.mix);
    // The spray sum is scaled to milliseconds before the clamp: a 50 ms setting with a sum of 0.2
    // gives 50 + 250 × 0.2 = 100 ms.
    granular.sprayMs = juce::jlimit (0.0f, 250.0f, core.grSpray->load() + korva::modscale::grainSprayMs * sums[(size_t) korva::ModTarget::GrSpray]);
}

void KorvaLabAudioProcessor::handleFinishSwitch (BlockContext& ctx)
{
    const auto& core = parameterCache.coreParams;
    const auto& sums = modulation.blockSums;
    const bool on = core.otEnable->load() > 0.5f;
    ctx.finishOn = on;

    if (on && ! finish.finishWasOn)
    {
        // A stage that had faded out completely restarts from a clean state.
        if (! (finish.finishFade.getCurrentValue() > 0.0f))
        {
            dynamics.reset();
            std::fill (std::begin (tiltTone.lowpassState), std::end (tiltTone.lowpassState), 0.0f);
            finish.finishFade.setCurrentAndTargetValue (0.0f);
        }
        finish.finishFade.setTargetValue (1.0f);
    }
    else if (! on && finish.finishWasOn)
    {
        // If the stage processed last block it fades out; if not, nothing is sounding, so the fade
        // jumps straight to 0.
        if (finish.finishRanLastBlock)
            finish.finishFade.setTargetValue (0.0f);
        else
            finish.finishFade.setCurrentAndTargetValue (0.0f);
    }
    finish.finishWasOn = on;

    // Mix, depth and tilt each add their block modulation sums and are clamped to their ranges
    // before becoming smoother targets.
    finish.finishMixSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, core.otMix->load() + sums[(size_t) korva::ModTarget::OttMix]));
    finish.finishDepthSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, core.otDepth->load() + sums[(size_t) korva::ModTarget::Depth]));
    finish.tiltSmoother.setTargetValue (juce::jlimit (-1.0f, 1.0f, core.shTilt->load() + sums[(size_t) korva::ModTarget::Tilt]));
    finish.shelfSmoother.setTargetValue (core.shHz->load());
}

void KorvaLabAudioProcessor::measureLevel (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                           double& meanSquare, std::atomic<float>& level) const noexcept
{
    double sum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            sum += (double) data[i] * data[i];
    }
    // Mean square per sample and channel; callers pass numSamples > 0, and jmax keeps a zero
    // channel count from dividing by zero.
    const auto m = sum / ((double) numSamples * juce::jmax (1, numChannels));
    // Per-block one-pole with a 0.4 s time constant: 512 samples at 48 kHz give a = exp(-0.0267) ≈
    // 0.974, so each block moves the average about 2.6 % of the way.
    const auto a = std::exp (-(double) numSamples / (getSampleRate() * 0.4));
    meanSquare += (1.0 - a) * (m - meanSquare);
    level.store ((float) std::sqrt (meanSquare), std::memory_order_relaxed);
}

void KorvaLabAudioProcessor::runOutputStages (juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    // Order matters: granular, then finish, then the band analysis of the wet signal, then the
    // dry/wet mix, so the mix sees the fully processed signal.
    runGranular (buffer, ctx);
    runFinish (buffer, ctx);
    if (ctx.editorOpen)
        analyseBands (buffer, ctx);
    mixDryWet (buffer, ctx);

    const bool measure = ctx.editorOpen && ctx.numSamples > 0;
    // The wet level is taken after the dry/wet mix but before the volume, and only while an editor
    // is open.
    if (measure)
    {
        measureLevel (buffer, ctx.numChannels, ctx.numSamples, meanSquares.wet, levels.wetLevel);
        // Release order publishes the timestamp after the wet level it belongs to.
        levels.measuredAtMs.store (levels.clock(), std::memory_order_release);
    }

    applyVolume (buffer, ctx);

    // The output level and the display values are taken after the volume gain.
    if (measure)
    {
        measureLevel (buffer, ctx.numChannels, ctx.numSamples, meanSquares.output, levels.outputLevel);
        publishDisplayValues (ctx);
    }

    // A block with any NaN or infinity clears every DSP state and goes out as silence.
    if (! outputIsFinite (buffer, ctx))
    {
        resetDsp();
        buffer.clear();
    }
}

void KorvaLabAudioProcessor::runGranular (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    auto& g = granularControl;
    // Runs while switched on or while a tail is still counting down.
    if (! (ctx.granularOn || g.granularTailCount > 0))
        return;

    auto* left = buffer.getWritePointer (0);
    // A mono buffer passes the same channel as both sides.
    auto* right = ctx.numChannels > 1 ? buffer.getWritePointer (1) : left;
    granular.useScalarReference = useScalarReference;
    granular.processBlock (left, right, ctx.numChannels, ctx.numSamples);

    g.granularRunning = true;
    g.granularWarmupCount = juce::jmax (0, g.granularWarmupCount - ctx.numSamples);
    if (! ctx.granularOn)
    {
        // The tail counts down by whole blocks; once it reaches 0 the engine counts as stopped, so
        // the next switch-on resets and warms up.
        g.granularTailCount -= ctx.numSamples;
        if (g.granularTailCount <= 0)
        {
            g.granularTailCount = 0;
            g.granularRunning = false;
        }
    }
}

void KorvaLabAudioProcessor::runFinish (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    // While the stage is off and fully faded, its smoothers are still advanced so their values
    // stay in step for when it comes back.
    if (! (ctx.finishOn || finish.finishFade.getCurrentValue() > 0.0f))
    {
        for (auto* s : { &finish.tiltSmoother, &finish.shelfSmoother, &finish.finishDepthSmoother,
                         &finish.finishMixSmoother, &finish.finishFade })
            s->skip (ctx.numSamples);
        finish.finishRanLastBlock = false;
        return;
    }

    // The unprocessed input is kept so the fade can blend back to it.
    for (int ch = 0; ch < ctx.numChannels; ++ch)
        preFinishBuffer.copyFrom (ch, 0, buffer, ch, 0, ctx.numSamples);

    // Work in chunks of 32 so the tilt, shelf and depth ramps move without per-sample coefficient updates.
    constexpr int chunkLength = 32;
    float tilted[2][chunkLength];

    for (int start = 0; start < ctx.numSamples; start += chunkLength)
    {
        const auto n = juce::jmin (chunkLength, ctx.numSamples - start);
        auto chunk = viewOf (buffer, ctx.numChannels, start, n);

        // skip advances the ramp by n samples and returns where it lands, one value held for the
        // whole chunk.
        tiltTone.tilt = juce::jlimit (-1.0f, 1.0f, finish.tiltSmoother.skip (n));
        tiltTone.shelfHz = juce::jlimit (20.0f, 20000.0f, finish.shelfSmoother.skip (n));
        tiltTone.process (chunk);
        for (int ch = 0; ch < ctx.numChannels; ++ch)
            std::copy_n (chunk.getReadPointer (ch), n, tilted[ch]);

        dynamics.useScalarReference = useScalarReference;
        // The dynamics run fully wet; their blend with the tilt-only signal is done below.
        dynamics.mix = 1.0f;
        dynamics.time = 0.45f;
        dynamics.depth = juce::jlimit (0.0f, 1.0f, finish.finishDepthSmoother.skip (n));
        dynamics.process (chunk);

        // The fade and the mix of each sample first (their square roots only while the mix moves),
        // then each channel as one loop the compiler turns into vector code.
        float fade[chunkLength], wet[chunkLength], dry[chunkLength];
        for (int i = 0; i < n; ++i)
            fade[i] = finish.finishFade.getNextValue();
        const auto wetAndDry = [this] (float& w, float& d)
        {
            const auto m = juce::jlimit (0.0f, 1.0f, finish.finishMixSmoother.getNextValue());
            w = std::sqrt (m);
            d = std::sqrt (1.0f - m);
        };
        // Equal-power mix: m = 0.5 gives wet = dry ≈ 0.707; the square roots are taken per sample
        // only while the mix ramp moves.
        if (finish.finishMixSmoother.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                wetAndDry (wet[i], dry[i]);
        }
        else
        {
            // n is at least 1 here, since start is always below numSamples.
            wetAndDry (wet[0], dry[0]);
            std::fill_n (wet + 1, n - 1, wet[0]);
            std::fill_n (dry + 1, n - 1, dry[0]);
        }

        for (int ch = 0; ch < ctx.numChannels; ++ch)
        {
            auto* out = chunk.getWritePointer (ch);
            const auto* pre = preFinishBuffer.getReadPointer (ch, start);
            for (int i = 0; i < n; ++i)
                out[i] = ((wet[i] * out[i] + dry[i] * tilted[ch][i]) - pre[i]) * fade[i] + pre[i];
        }
    }
    // Remembered so that a later switch-off knows whether there is anything to fade.
    finish.finishRanLastBlock = ctx.finishOn || finish.finishFade.getCurrentValue() > 0.0f;
}

void KorvaLabAudioProcessor::analyseBands (const juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    auto& b = bandAnalysis;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (ctx.numChannels > 1 ? 1 : 0);

    for (int i = 0; i < ctx.numSamples; ++i)
    {
        // The bands are measured from the mono sum.
        const auto x = (left[i] + right[i]) * 0.5f;
        b.lowpass220 += (x - b.lowpass220) * b.lowSplitCoefficient;
        b.lowpass3k += (x - b.lowpass3k) * b.highSplitCoefficient;
        follow (b.lowLevel, std::abs (b.lowpass220), b.bandAttack, b.bandRelease);
        // Mid is the gap between the two low-passes and high is what the upper low-pass removes.
        follow (b.midLevel, std::abs (b.lowpass3k - b.lowpass220), b.bandAttack, b.bandRelease);
        follow (b.highLevel, std::abs (x - b.lowpass3k), b.bandAttack, b.bandRelease);
        follow (b.fastLevel, std::abs (x), b.fastAttack, b.fastRelease);
        follow (b.slowLevel, std::abs (x), b.slowAttack, b.slowRelease);
        // The transient is the largest amount by which the fast envelope leads the slow one, kept
        // across the block.
        ctx.transient = juce::jmax (ctx.transient, b.fastLevel - b.slowLevel);
    }
}

void KorvaLabAudioProcessor::mixDryWet (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    mixSmoother.setTargetValue (parameterCache.coreParams.mix->load());

    // The mix of each sample, in place of its modulation (read nowhere else), so that each channel
    // then runs as one loop.
    auto* mixes = modulationBuffer.getWritePointer (1);
    // Channel 1 of the modulation buffer holds the per-sample mix offsets; each becomes the final
    // clamped mix.
    for (int i = 0; i < ctx.numSamples; ++i)
        mixes[i] = juce::jlimit (0.0f, 1.0f, mixSmoother.getNextValue() + mixes[i]);

    for (int c = 0; c < ctx.numChannels; ++c)
    {
        // The dry signal, aligned with the processed one; nothing reads the undelayed copy after this.
        dryDelay.process (c, dryBuffer.getWritePointer (c), ctx.numSamples);
    }

    // The bass restore's low-passes of both channels, then the saturation and the mix of each
    // channel, a stretch at a time.
    constexpr int chunkLength = 64;
    float restored[2][chunkLength];
    for (int start = 0; start < ctx.numSamples; start += chunkLength)
    {
        const auto n = juce::jmin (chunkLength, ctx.numSamples - start);
        // The low-pass states carry across chunks and blocks in bassDryLowpass and bassWetLowpass;
        // restored holds two channels at most.
        for (int c = 0; c < ctx.numChannels; ++c)
            BassRestore::lowDifference (dryBuffer.getReadPointer (c, start), preGranularBuffer.getReadPointer (c, start), restored[c], n,
                                        bassRestoreCoefficient, bassDryLowpass[(size_t) c], bassWetLowpass[(size_t) c]);
        for (int c = 0; c < ctx.numChannels; ++c)
            BassRestore::mix (buffer.getWritePointer (c, start), dryBuffer.getReadPointer (c, start), restored[c], mixes + start, n);
    }
}

void KorvaLabAudioProcessor::applyVolume (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    // Decibels to gain: −6 dB gives 10^−0.3 ≈ 0.501.
    volumeSmoother.setTargetValue (std::pow (10.0f, parameterCache.coreParams.volume->load() * 0.05f));
    // The gain of each sample, in place of its modulation (read nowhere else).
    auto* gains = modulationBuffer.getWritePointer (0);
    for (int i = 0; i < ctx.numSamples; ++i)
        gains[i] = juce::jlimit (0.0f, 2.0f, 1.0f + gains[i]) * volumeSmoother.getNextValue();

    for (int c = 0; c < ctx.numChannels; ++c)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), gains, ctx.numSamples);
}

void KorvaLabAudioProcessor::publishDisplayValues (const BlockContext& ctx)
{
    auto& v = vizSnapshot;
    constexpr auto relaxed = std::memory_order_relaxed;
    v.cutoff.store (cutoffSmoother.getCurrentValue(), relaxed);
    v.reso.store (resonanceSmoother.getCurrentValue(), relaxed);
    v.amount.store (ctx.maxAmount, relaxed);
    v.modLow.store (ctx.modLow, relaxed);
    v.modHigh.store (ctx.modHigh, relaxed);
    v.type.store ((int) parameterCache.coreParams.filterType->load(), relaxed);

    // Mid and high are weighted more heavily before the clamp so their smaller levels still show.
    v.low.store (juce::jlimit (0.0f, 1.0f, 4.0f * bandAnalysis.lowLevel), relaxed);
    v.mid.store (juce::jlimit (0.0f, 1.0f, 4.0f * 1.5f * bandAnalysis.midLevel), relaxed);
    v.high.store (juce::jlimit (0.0f, 1.0f, 4.0f * 2.5f * bandAnalysis.highLevel), relaxed);

    const auto h = juce::jlimit (0.0f, 1.0f, 6.0f * ctx.transient);
    // The hit value is only ever raised here, never lowered.
    if (h > v.hit.load (std::memory_order_relaxed))
        v.hit.store (h, std::memory_order_relaxed);
}

bool KorvaLabAudioProcessor::outputIsFinite (const juce::AudioBuffer<float>& buffer, const BlockContext& ctx) const noexcept
{
    // Stops at the first channel that holds a non-finite sample.
    for (int c = 0; c < ctx.numChannels; ++c)
        if (! allFinite (buffer.getReadPointer (c), ctx.numSamples))
            return false;
    return true;
}

void KorvaLabAudioProcessor::resetDsp()
{
    oversampler->reset();

    for (size_t c = 0; c < 2; ++c)
    {
        filters.stageA[c].clearState();
        filters.stageB[c].clearState();
        filters.comb[c].clearState();
    }
    noise.resetBandFilters();
    filters.clearFeedback();
    bassDryLowpass = {};
    bassWetLowpass = {};
    noise.heldNoise = {};
    noise.holdStarted = false;
    noise.holdPhase = 0.0;

    for (auto& lfo : lfos)
        lfo.lfo.reset();

    filters.bite.reset();
    filters.waveshaper.reset();

    granular.mix = 0.0f;
    granular.grainMixSmoother.setTargetValue (0.0f);
    granular.reset();
    // After a reset the grain mix stays shut until the buffer refills.
    granularControl.granularNeedsWarmup = true;

    dryDelay.reset();
    bypassDelay.reset();
    std::fill (std::begin (tiltTone.lowpassState), std::end (tiltTone.lowpassState), 0.0f);
    dynamics.reset();
    envelopeFollower.reset();

    noise.combDelaySamples = -1.0;
    // Negative band edges can never equal a computed band, so the next block always sets the noise
    // band filters again.
    noise.noiseBandLow = noise.noiseBandHigh = -1.0f;
    decay.clearState();

    const auto& core = parameterCache.coreParams;
    // These smoothers jump to the current parameter values without ramping.
    finish.finishMixSmoother.setCurrentAndTargetValue (core.otMix->load());
    finish.finishDepthSmoother.setCurrentAndTargetValue (core.otDepth->load());
    finish.tiltSmoother.setCurrentAndTargetValue (core.shTilt->load());

    bandAnalysis.clearState();
    meanSquares = {};
}

void KorvaLabAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearOutputsWithoutInput (buffer);

    // If the lock is held elsewhere or the delays are not prepared, the input passes through
    // undelayed.
    const juce::ScopedTryLock tryLock (dspLock);
    if (! tryLock.isLocked() || ! delaysPrepared)
        return;

    // The host hears the input delayed exactly as much as the processed signal would be. The
    // window's meters show that signal on both sides; the wet level has nothing to measure, so
    // its reading ages until processing resumes.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    // The input level is taken before the bypass delay and the output level after it.
    const bool measure = openEditorCount.load() > 0 && numSamples > 0;
    if (measure)
        measureLevel (buffer, numChannels, numSamples, meanSquares.input, levels.inputLevel);

    for (int c = 0; c < numChannels; ++c)
        bypassDelay.process (c, buffer.getWritePointer (c), numSamples);

    if (measure)
        measureLevel (buffer, numChannels, numSamples, meanSquares.output, levels.outputLevel);
}

FilterDisplaySnapshot KorvaLabAudioProcessor::getFilterDisplaySnapshot() const noexcept
{
    // Each value is read on its own, so one snapshot can hold values published by different
    // blocks.
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& v = vizSnapshot;
    FilterDisplaySnapshot s;
    s.sampleRate = v.sr.load (relaxed);
    s.cutoff = v.cutoff.load (relaxed);
    s.reso = v.reso.load (relaxed);
    s.type = v.type.load (relaxed);
    s.amount = v.amount.load (relaxed);
    s.modLow = v.modLow.load (relaxed);
    s.modHigh = v.modHigh.load (relaxed);
    s.low = v.low.load (relaxed);
    s.mid = v.mid.load (relaxed);
    s.high = v.high.load (relaxed);
    s.inputLevel = levels.inputLevel.load (relaxed);
    s.outputLevel = levels.outputLevel.load (relaxed);
    return s;
}
