// The audio block frame: pieces of the prepared size, the block-start settings, the oversampled
// passes (control values, drive stage, filter section) and the output stages.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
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
