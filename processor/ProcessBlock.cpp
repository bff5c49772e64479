// The audio block frame and the per-sample engine: modulation sums, the noise that moves the
// cutoff, the decay burst and the filter section at the oversampled rate.
#include "processor/PluginProcessor.h"

#include "dsp/FastMath.h"
#include "dsp/FilterModels.h"
#include "processor/ControlChunk.h"
#include "processor/ModulationScaling.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLfoCutOctaves = korva::modscale::cutoffOctaves;
constexpr float kFbMax = korva::modscale::feedback;
constexpr int comb = 1;

using T = ModulationTargets::Target;

bool isFiniteSample (float x) noexcept { return std::isfinite (x); }

float clampCutoff (float w, float maxCutoff) noexcept { return w < 20.0f ? 20.0f : juce::jmin (w, maxCutoff); }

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

/** A ramp's next values, as that many getNextValue() calls; a settled ramp is its target. */
void fillRamp (EngineSmoother& ramp, float* out, int numSamples) noexcept
{
    int i = 0;
    for (; i < numSamples && ramp.isSmoothing(); ++i)
        out[i] = ramp.getNextValue();
    std::fill (out + i, out + numSamples, ramp.getTargetValue());
}
} // namespace

void KorvaLabAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearOutputsWithoutInput (buffer);

    const juce::ScopedTryLock tryLock (dspLock);
    if (! tryLock.isLocked() || oversampler == nullptr)
        return;

    // The host's position holds for the start of its block; later pieces move it on.
    BlockContext hostBlock;
    hostBlock.editorOpen = openEditorCount.load() > 0;
    readPlayHead (hostBlock);

    // Hosts that render offline or change their buffer size send blocks larger than they
    // announced. Such a block runs in pieces of the prepared size, so the audio thread never
    // allocates, resets the oversampler or changes the latency, and the sound goes on unbroken.
    const auto total = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    auto start = 0;
    do
    {
        const auto n = juce::jmin (preparedBlockSize, total - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, n);
        auto ctx = hostBlock;
        ctx.ppqPosition += (double) start / preparedSampleRate * (double) hostBpm / 60.0;
        processPiece (piece, ctx);
        start += n;
    }
    while (start < total);
}

void KorvaLabAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    ctx.input = &buffer;
    ctx.numSamples = buffer.getNumSamples();
    ctx.numChannels = buffer.getNumChannels();

    for (int ch = 0; ch < ctx.numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < ctx.numSamples; ++i)
            if (! isFiniteSample (data[i]))
                data[i] = 0.0f;
    }

    const auto& core = parameterCache.coreParams;
    ctx.noiseType = (int) core.noiseType->load();
    ctx.crackle = core.noiseModel->load() > 0.5f;
    cutoffSmoother.setTargetValue (core.cutoff->load());
    resonanceSmoother.setTargetValue (core.resonance->load());
    amountSmoother.setTargetValue (core.amount->load());
    widthSmoother.setTargetValue (core.width->load());
    driveSmoother.setTargetValue (core.filterDrive->load());

    handleGranularSwitch (ctx);
    setUpModulation (ctx);
    if (ctx.granularOn)
        setGranularSettings();

    setUpFilterSwitches (ctx);
    setUpNoiseSources (ctx);
    ctx.maxCutoff = juce::jmin (0.49f * (float) preparedSampleRate, 20000.0f);
    setUpSlope (ctx);
    updateNoiseBand (ctx);
    setNoiseTargets();
    feedbackSmoother.setTargetValue (core.fbAmount->load());
    handleFinishSwitch (ctx);
    setUpDecayNoise (ctx);

    for (int ch = 0; ch < ctx.numChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, ctx.numSamples);

    if (ctx.editorOpen && ctx.numSamples > 0)
        measureLevel (dryBuffer, ctx.numChannels, ctx.numSamples, meanSquares.input, levels.inputLevel);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) ctx.numChannels, (size_t) ctx.numSamples);
    auto upsampled = oversampler->processSamplesUp (block);

    decideIdleSources();
    runSamples (upsampled, ctx);

    oversampler->processSamplesDown (block);

    for (int ch = 0; ch < ctx.numChannels; ++ch)
        preGranularBuffer.copyFrom (ch, 0, buffer, ch, 0, ctx.numSamples);

    runOutputStages (buffer, ctx);
}

void KorvaLabAudioProcessor::clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer) const noexcept
{
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());
}

void KorvaLabAudioProcessor::readPlayHead (BlockContext& ctx)
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm())
        hostBpm = (float) *bpm;

    ctx.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
    {
        ctx.hasPosition = true;
        ctx.ppqPosition = *ppq;
    }
}

void KorvaLabAudioProcessor::runSamples (juce::dsp::AudioBlock<float>& upsampled, BlockContext& ctx)
{
    float* const channels[2] { ctx.numChannels > 0 ? upsampled.getChannelPointer (0) : nullptr,
                               ctx.numChannels > 1 ? upsampled.getChannelPointer (1) : nullptr };

    // Nothing the modulation, the noise or the decay detector computes depends on the filter's
    // output, so the block's control values come first and the audio passes then run over them.
    runControl (ctx);
    runDriveStage (channels, ctx.numChannels, ctx.numSamples);
    runFilterSection (channels, ctx.numChannels, ctx.numSamples, ctx.slopeSelects24);
}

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
    // are left in the chunk for the noise.
    const auto n = chunk.length;
    const auto at = [&] (int lane) { return controlFrames.getWritePointer (lane) + chunk.start; };
    auto* drive = at (ControlLane::drive);
    auto* feedback = at (ControlLane::feedback);
    auto* resonance = at (ControlLane::resonance);
    auto* volume = modulationBuffer.getWritePointer (0) + chunk.start;
    auto* mix = modulationBuffer.getWritePointer (1) + chunk.start;
    const auto& sums = chunk.sums;

    for (int i = 0; i < n; ++i)
    {
        chunk.width[i] = juce::jlimit (0.0f, 1.0f, chunk.width[i] + sums[T::width][i]);
        drive[i] = juce::jlimit (0.0f, 1.0f, chunk.drive[i] + sums[T::drive][i]);
        volume[i] = sums[T::vol][i];
        mix[i] = sums[T::mix][i];
        feedback[i] = juce::jlimit (0.0f, kFbMax, chunk.feedback[i] + korva::modscale::feedback * sums[T::fbAmount][i]);
        chunk.amount[i] = juce::jlimit (0.0f, 1.0f, chunk.amount[i] + sums[T::amount][i]);
        resonance[i] = juce::jlimit (0.1f, 10.0f, chunk.resonance[i] + korva::modscale::resonance * sums[T::reso][i]);
        ctx.maxAmount = juce::jmax (ctx.maxAmount, chunk.amount[i]);
    }
}

void KorvaLabAudioProcessor::makeNoisePair (ControlChunk& chunk, const BlockContext& ctx)
{
    // Width 0 moves both channels' cutoffs together, width 1 independently.
    const auto n = chunk.length;
    noise.cutoffNoise[0].fill (chunk.noise[0], n);
    if (ctx.numChannels < 2)
        return;

    auto* right = chunk.noise[1];
    noise.cutoffNoise[1].fill (right, n);
    for (int i = 0; i < n; ++i)
    {
        const auto width = chunk.width[i];
        if (! juce::exactlyEqual (width, noise.cachedWidth))
        {
            noise.cachedWidth = width;
            noise.widthCos = std::cos (width * 1.5707964f);
            noise.widthSin = std::sin (width * 1.5707964f);
        }
        right[i] = chunk.noise[0][i] * noise.widthCos + right[i] * noise.widthSin;
    }
}

void KorvaLabAudioProcessor::decideHoldTicks (ControlChunk& chunk, const BlockContext& ctx)
{
    // The sample-rate hold takes a new noise value on a tick of its own clock.
    const auto sr = preparedSampleRate;
    const bool gainFollowsRate = ! (ctx.holdPost || ctx.crackle || ctx.noiseType > 1);
    const auto* rateSums = chunk.sums[T::srHz];

    for (int i = 0; i < chunk.length; ++i)
    {
        auto holdRate = chunk.holdRate[i];
        if (! juce::exactlyEqual (rateSums[i], 0.0f))
            holdRate *= std::exp2 (4.0f * rateSums[i]);
        holdRate = juce::jlimit (200.0f, 192000.0f, holdRate);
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

        float holdGain = 1.0f;
        if (gainFollowsRate)
        {
            if (! juce::exactlyEqual (holdRate, chunk.holdRateOfGain))  // worked out again only when the rate moves
            {
                chunk.holdRateOfGain = holdRate;
                const auto p = juce::jmin ((double) holdRate, sr) * 48000.0;
                const auto q = juce::jmin ((double) holdRate, 48000.0) * sr;
                chunk.holdGainOfRate = ! juce::exactlyEqual (p, q) ? (float) std::sqrt (p / q) : 1.0f;
            }
            holdGain = chunk.holdGainOfRate;
        }
        chunk.holdGain[i] = holdGain;
    }
}

void KorvaLabAudioProcessor::holdAndFilterNoise (ControlChunk& chunk, const BlockContext& ctx)
{
    // The hold sits before the band filters or, when set so, after them (without the rate's gain).
    const auto n = chunk.length;
    if (! ctx.holdPost)
        for (int c = 0; c < ctx.numChannels; ++c)
            holdNoise (chunk.noise[c], n, chunk.tick, chunk.holdGain, noise.heldNoise[(size_t) c]);

    if (ctx.numChannels > 1)
        noise.cutoffBand.process (chunk.noise[0], chunk.noise[1], n);
    else
        for (int i = 0; i < n; ++i)
            chunk.noise[0][i] = noise.cutoffBand.processSample (0, chunk.noise[0][i]);

    if (ctx.holdPost)
        for (int c = 0; c < ctx.numChannels; ++c)
            holdNoise (chunk.noise[c], n, chunk.tick, nullptr, noise.heldNoise[(size_t) c]);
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
    const auto* cutoffSums = chunk.sums[T::cutoff];

    // The noise through the inject curve, to the cutoff's exponent in octaves.
    for (int c = 0; c < ctx.numChannels; ++c)
    {
        const auto* x = chunk.noise[c];
        auto* k = chunk.exponent[c];
        for (int i = 0; i < n; ++i)
        {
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

    // 2^k, and the cutoffs within 20 Hz and the highest cutoff. 2^0 is exactly 1, so an exponent of
    // 0 leaves the base cutoff as it is.
    for (int c = 0; c < ctx.numChannels; ++c)
    {
        auto* octaves = chunk.exponent[c];
        for (int i = 0; i < n; ++i)
            octaves[i] = std::exp2 (octaves[i]);

        auto* cutoff = controlFrames.getWritePointer (ControlLane::cutoffLeft + c) + chunk.start;
        auto* combCutoff = controlFrames.getWritePointer (ControlLane::combLeft + c) + chunk.start;
        for (int i = 0; i < n; ++i)
        {
            const auto w = clampCutoff (chunk.cutoff[i] * octaves[i], ctx.maxCutoff);
            cutoff[i] = w;
            combCutoff[i] = chunk.combGlides[i] ? clampCutoff (chunk.combBase[i] * octaves[i], ctx.maxCutoff) : w;
            ctx.modLow = juce::jmin (ctx.modLow, w);
            ctx.modHigh = juce::jmax (ctx.modHigh, w);
        }
    }
}
