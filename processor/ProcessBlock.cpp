// The audio block frame and the per-sample engine: modulation sums, the noise that moves the
// cutoff, the decay burst and the filter section at the oversampled rate.
#include "processor/PluginProcessor.h"

#include "dsp/FastMath.h"
#include "dsp/FilterModels.h"
#include "processor/ModulationScaling.h"

#include <cmath>

namespace
{
constexpr float kLfoCutOctaves = korva::modscale::cutoffOctaves;
constexpr float kFbMax = korva::modscale::feedback;
constexpr int comb = 1;

using T = ModulationTargets::Target;

bool isFiniteSample (float x) noexcept { return std::isfinite (x); }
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
    const auto sr = preparedSampleRate;
    auto* volumeModulation = modulationBuffer.getWritePointer (0);
    auto* mixModulation = modulationBuffer.getWritePointer (1);
    auto* const* lanes = controlFrames.getArrayOfWritePointers();
    SampleSums sums;
    float saturationOfNorm = -1.0f, saturationNorm = 1.0f;
    float holdRateOfGain = -1.0f, holdGainOfRate = 1.0f;

    // The filter section ends a running model fade part-way through the block; the comb's glide
    // follows the model that will be sounding at each sample.
    const bool fadeAtStart = filters.modelFadeRunning();
    const auto fadeRunsAt = [&] (int i)
    { return fadeAtStart && filters.modelFadeCounter + i * oversamplingFactor < filters.modelFadeLength; };

    for (int i = 0; i < ctx.numSamples; ++i)
    {
        const auto cutoffBase = cutoffSmoother.getNextValue();
        const auto resonanceBase = resonanceSmoother.getNextValue();
        const auto amountBase = amountSmoother.getNextValue();
        const auto widthBase = widthSmoother.getNextValue();
        const auto driveBase = driveSmoother.getNextValue();

        addSampleModulation (i, sums);

        const auto width = juce::jlimit (0.0f, 1.0f, widthBase + sums[T::width]);
        lanes[ControlLane::drive][i] = juce::jlimit (0.0f, 1.0f, driveBase + sums[T::drive]);
        volumeModulation[i] = sums[T::vol];
        mixModulation[i] = sums[T::mix];
        lanes[ControlLane::feedback][i] = juce::jlimit (0.0f, kFbMax, feedbackSmoother.getNextValue() + korva::modscale::feedback * sums[T::fbAmount]);

        const auto decayEnergy = runDecayDetector (i, sums[T::ndLevel], ctx);

        const auto amount = juce::jlimit (0.0f, 1.0f, amountBase + sums[T::amount]);
        const auto cutoffOffset = kLfoCutOctaves * sums[T::cutoff];
        const auto q = juce::jlimit (0.1f, 10.0f, resonanceBase + korva::modscale::resonance * sums[T::reso]);
        lanes[ControlLane::resonance][i] = q;

        // The noise pair: width 0 moves both channels' cutoffs together, width 1 independently.
        const auto nL = noise.cutoffNoise[0].nextSample();
        const auto nRraw = ctx.numChannels > 1 ? noise.cutoffNoise[1].nextSample() : 0.0f;
        if (! juce::exactlyEqual (width, noise.cachedWidth))
        {
            noise.cachedWidth = width;
            noise.widthCos = std::cos (width * 1.5707964f);
            noise.widthSin = std::sin (width * 1.5707964f);
        }
        const float pair[2] { nL, nL * noise.widthCos + nRraw * noise.widthSin };

        const auto injectScale = injectScaleSmoother.getNextValue();
        const auto injectOffset = injectOffsetSmoother.getNextValue();
        const auto injectSaturation = injectSaturationSmoother.getNextValue();
        auto holdRate = noiseRateSmoother.getNextValue();
        if (! juce::exactlyEqual (sums[T::srHz], 0.0f))
            holdRate *= std::exp2 (4.0f * sums[T::srHz]);
        holdRate = juce::jlimit (200.0f, 192000.0f, holdRate);
        const auto ratio = (double) holdRate / sr;

        bool tick = false;
        if (ratio >= 1.0 || ctx.crackle)
        {
            tick = true;
        }
        else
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

        float holdGain = 1.0f;
        if (! (ctx.holdPost || ctx.crackle || ctx.noiseType > 1))
        {
            if (! juce::exactlyEqual (holdRate, holdRateOfGain))  // worked out again only when the rate moves
            {
                holdRateOfGain = holdRate;
                const auto p = juce::jmin ((double) holdRate, sr) * 48000.0;
                const auto qq = juce::jmin ((double) holdRate, 48000.0) * sr;
                holdGainOfRate = ! juce::exactlyEqual (p, qq) ? (float) std::sqrt (p / qq) : 1.0f;
            }
            holdGain = holdGainOfRate;
        }

        // The comb glides toward its delay instead of jumping, so a cutoff jump does not click.
        const bool fadeRuns = fadeRunsAt (i);
        const auto modelNow = fadeAtStart && ! fadeRuns ? filters.pendingModel : filters.currentModel;
        const bool combInUse = modelNow == comb || (fadeRuns && filters.pendingModel == comb);
        double combBase = 0.0;
        bool combGlides = false;
        if (combInUse)
        {
            const auto target = oversampledSampleRate / juce::jlimit (20.0f, ctx.maxCutoff, cutoffBase);
            if (noise.combDelaySamples < 0.0)
                noise.combDelaySamples = target;
            if (! juce::exactlyEqual (target, noise.combDelaySamples))
            {
                const auto maxStep = 1.5 * oversamplingFactor;
                noise.combDelaySamples += juce::jlimit (-maxStep, maxStep, target - noise.combDelaySamples);
            }
            combGlides = ! juce::exactlyEqual (noise.combDelaySamples, target);
            combBase = combGlides ? oversampledSampleRate / noise.combDelaySamples : (double) cutoffBase;
        }

        // The inject curve's normalisation, worked out again only when the curve moves.
        if (injectSaturation > 0.01f && ! juce::exactlyEqual (injectSaturation, saturationOfNorm))
        {
            saturationOfNorm = injectSaturation;
            saturationNorm = std::tanh (injectSaturation);
        }

        float lastExponent = 0.0f, lastOctaves = 1.0f;  // with no width both channels share one power
        for (int c = 0; c < ctx.numChannels; ++c)
        {
            auto x = pair[c];
            if (! ctx.holdPost)
            {
                if (tick)
                    noise.heldNoise[(size_t) c] = x * holdGain;
                x = noise.heldNoise[(size_t) c];
            }
            x = noise.cutoffHighpass[(size_t) c].processSample (c, x);
            x = noise.cutoffLowpass[(size_t) c].processSample (c, x);
            if (ctx.holdPost)
            {
                if (tick)
                    noise.heldNoise[(size_t) c] = x;
                x = noise.heldNoise[(size_t) c];
            }

            lanes[ControlLane::burstLeft + c][i] = decayEnergy > 0.0f ? decayBurst (c, decayEnergy) : 0.0f;

            if (injectSaturation > 0.01f)
                x = std::tanh (x * injectSaturation) / saturationNorm;

            const auto k = (x * injectScale + injectOffset) * amount + cutoffOffset;
            if (c == 0 || ! juce::exactlyEqual (k, lastExponent))
                lastOctaves = ! juce::exactlyEqual (k, 0.0f) ? std::exp2 (k) : 1.0f;
            lastExponent = k;
            const auto octaves = lastOctaves;
            auto w = ! juce::exactlyEqual (k, 0.0f) ? cutoffBase * octaves : cutoffBase;
            w = w < 20.0f ? 20.0f : juce::jmin (w, ctx.maxCutoff);

            auto v = w;
            if (combInUse && combGlides)
            {
                v = ! juce::exactlyEqual (k, 0.0f) ? (float) combBase * octaves : (float) combBase;
                v = v < 20.0f ? 20.0f : juce::jmin (v, ctx.maxCutoff);
            }

            lanes[ControlLane::cutoffLeft + c][i] = w;
            lanes[ControlLane::combLeft + c][i] = v;
            ctx.modLow = juce::jmin (ctx.modLow, w);
            ctx.modHigh = juce::jmax (ctx.modHigh, w);
        }

        ctx.maxAmount = juce::jmax (ctx.maxAmount, amount);
    }
}
