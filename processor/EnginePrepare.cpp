// Preparation: everything that allocates or depends on the sample rate happens here, under the
// DSP lock, so that processBlock never allocates while blocks stay within the prepared size.
#include "processor/PluginProcessor.h"

#include "dsp/EngineMath.h"
#include "dsp/FilterModels.h"

namespace
{
// Fixed seeds: the same preparation always gives the same noise, LFO and grain sequences.
constexpr juce::int64 cutoffNoiseSeeds[] { 0x5EE1, 0xC0FFEE };
// Indexed by channel like cutoffNoiseSeeds, so the left and right decay noise sources start from
// different seeds.
constexpr juce::int64 decayNoiseSeeds[] { 0xDECA1, 0xFEED2 };
// Indexed by LFO in the loop below, so lfos may hold at most two entries.
constexpr juce::int64 lfoSeeds[] { 0xBEEF, 0x15D26 };

// The whole samples in the given time, rounded down: 48000 Hz over 0.02 s gives 960 steps, 44100
// Hz gives 882.
int rampSteps (double sampleRate, double seconds)
{
    return (int) std::floor (sampleRate * seconds);
}

// Sets the ramp length, then leaves the smoother sitting at its last target with no glide pending.
void resetRamp (EngineSmoother& s, int steps)
{
    s.reset (steps);
    s.setCurrentAndTargetValue (s.getTargetValue());
}

// Jumps straight to a value, so the first block after preparation starts there instead of gliding
// from whatever was held before.
void presetRamp (EngineSmoother& s, float value)
{
    s.setCurrentAndTargetValue (value);
}

// Neither keeps nor clears content, and avoids reallocating, so a buffer that is already large
// enough keeps its memory.
void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    buffer.setSize (channels, samples, false, false, true);
}

} // namespace

// Falls back to defaultValue when no parameter has this ID, since getRawParameterValue then
// returns null.
float KorvaLabAudioProcessor::getRawParameterValueOr (const juce::String& parameterId, float defaultValue) const
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value->load();
    return defaultValue;
}

void KorvaLabAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock sl (dspLock);
    const auto sr = sampleRate;

    preparedSampleRate = sr;
    vizSnapshot.sr.exchange (sr);
    // Buffers are sized for at least 4096 samples even when the host promises fewer: a promise of
    // 512 gives 4096, one of 8192 gives 8192.
    preparedBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 4096);

    bassRestoreCoefficient = hzToCoefficient (100.0f, sr);
    bassDryLowpass = {};
    bassWetLowpass = {};

    // The cached band edges, envelope settings and comb delay go back to the -1 and invalid
    // markers they start with, so nothing cached for the old rate stands as current.
    noise.noiseBandLow = noise.noiseBandHigh = -1.0f;
    envelopeSettingsCache.valid = false;
    noise.combDelaySamples = -1.0;

    // Index 0 to 2; the factor read from the oversampler below is then 1, 2 or 4, as runDriveStage
    // asserts.
    oversamplingIndex = juce::jlimit (0, 2, oversamplingIndex);
    oversampler = std::make_unique<StereoOversampler>();
    oversampler->prepare (juce::jmax (1, getTotalNumOutputChannels()), oversamplingIndex, preparedBlockSize);

    // The host is told of a new latency only when it differs from the one already reported.
    const auto latency = juce::roundToInt (oversampler->getLatencyInSamples());
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    oversamplingFactor = (int) oversampler->getOversamplingFactor();
    oversampledSampleRate = oversamplingFactor * sr;
    const auto osr = oversampledSampleRate;

    // The pole is 0.65 per sample at 96 kHz oversampled, raised to 96000/osr elsewhere, so its
    // time response stays put: at 96 kHz the coefficient is 0.35, at 48 kHz it is 1 - 0.4225 =
    // 0.5775.
    filters.feedbackLowpassCoefficient = (float) (1.0 - std::exp (std::log (0.65) * 96000.0 / osr));
    // The feedback DC blocker's leak; at 96 kHz it is 1 - 48/96000 = 0.9995.
    filters.feedbackDcCoefficient = (float) (1.0 - 48.0 / osr);

    sizeBuffer (dryBuffer, 2, preparedBlockSize);

    // Both delays take the oversampler's latency, so the dry and bypass signals line up with the
    // wet path.
    for (auto* delay : { &dryDelay, &bypassDelay })
        delay->prepare (latency);
    delaysPrepared = true;

    // The filter starts in the state the parameters ask for, so no switch fade runs after
    // preparation.
    const auto filterType = (int) parameterCache.coreParams.filterType->load();
    const auto filterSlope = (int) parameterCache.coreParams.filterSlope->load();
    const auto filterChar = (int) parameterCache.coreParams.filterChar->load();

    for (size_t c = 0; c < 2; ++c)
    {
        filters.stageA[c].prepare (osr);
        filtermodels::prepareCleanStageB (filters.stageB[c], osr);
        // Type 0 gives the comb negative polarity, every other type positive, as
        // setUpFilterSwitches does each block.
        filters.comb[c].prepare (osr, filterType == 0 ? -1.0f : 1.0f);

        noise.cutoffNoise[c].prepare (sr, cutoffNoiseSeeds[c]);
        noise.decayNoise[c].prepare (sr, decayNoiseSeeds[c]);
        noise.heldNoise[c] = 0.0f;
    }
    noise.prepareBandFilters (sr);
    noise.holdPhase = 0.0;
    noise.holdStarted = false;

    filters.waveshaper.prepare (osr);
    filters.bite.prepare (osr, juce::jlimit (0, 2, filterType));

    filters.slope24 = filterSlope == 1;
    // A counter of -1 means no fade is running, since modelFadeRunning and slopeFadeRunning test
    // for >= 0.
    filters.slopeFadeCounter = -1;
    // 3 ms and 24 ms of oversampled samples, at least 1: at 96 kHz that is 288 and 2304.
    filters.slopeFadeLength = juce::jmax (1, (int) (osr * 0.003));
    filters.modelFadeLength = juce::jmax (1, (int) (osr * 0.024));
    filters.modelFadeCounter = -1;
    // Pending equals current, so setUpFilterSwitches starts no model fade until the parameter
    // changes.
    filters.currentModel = filters.pendingModel = juce::jlimit (0, 2, filterChar);

    for (size_t i = 0; i < lfos.size(); ++i)
    {
        // Seeded first: preparing draws the first random value.
        lfos[i].lfo.random.setSeed (lfoSeeds[i]);
        lfos[i].lfo.prepare (sr);
    }

    filters.clearFeedback();

    // The follow-mode release set here stands only until setUpDecayNoise recomputes it each block
    // from the release parameter and its modulation.
    decay.decayAttackCoefficient = msToCoefficient (1.5f, sr);
    decay.decayReleaseCoefficient = msToCoefficient (150.0f, sr);
    decay.decaySlowCoefficient = msToCoefficient (200.0f, sr);
    decay.decayPreCoefficient = msToCoefficient (3.0f, sr);
    decay.decayTriggerAttackCoefficient = msToCoefficient (1.0f, sr);
    decay.decayTriggerReleaseCoefficient = msToCoefficient (10.0f, sr);
    // 20 ms of hold after a trigger, 960 samples at 48 kHz.
    decay.decayHoldLength = juce::roundToInt (sr * 0.02);
    decay.clearState();

    const auto outputChannels = juce::jmax (1, getTotalNumOutputChannels());
    granular.prepare (sr, outputChannels);
    granular.pitchSpreadSemitones = 0.2f;
    granular.panSpread = 0.5f;

    granularControl = {};
    // 30 ms of tail rounded up: 1440 samples at 48 kHz.
    granularControl.granularTailLength = (int) std::ceil (sr * 0.03);

    tiltTone.prepare (sr, juce::jlimit (1, 2, outputChannels));
    dynamics.prepare (sr, preparedBlockSize, outputChannels);

    finish.finishWasOn = true;
    finish.finishRanLastBlock = false;
    finish.finishFade.reset (rampSteps (sr, 0.05));
    // The finish fade is set to 50 ms and starts fully open.
    finish.finishFade.setCurrentAndTargetValue (1.0f);

    sizeBuffer (preFinishBuffer, 2, preparedBlockSize);
    sizeBuffer (preGranularBuffer, 2, preparedBlockSize);

    // Every listed smoother ramps over 20 ms; each is jumped to its current target, so nothing
    // glides at the start.
    const auto steps20ms = rampSteps (sr, 0.02);
    for (auto* s : { &cutoffSmoother, &resonanceSmoother, &amountSmoother, &widthSmoother, &driveSmoother,
                     &mixSmoother, &volumeSmoother, &feedbackSmoother, &decayLevelSmoother,
                     &finish.finishMixSmoother, &finish.finishDepthSmoother, &finish.tiltSmoother,
                     &finish.shelfSmoother, &injectScaleSmoother, &injectOffsetSmoother,
                     &injectSaturationSmoother, &noiseRateSmoother })
        resetRamp (*s, steps20ms);

    for (auto& lfo : lfos)
        lfo.resetRamps (steps20ms);

    envelopeFollower.prepare (sr, preparedBlockSize);
    envelopeTargets.resetRamps (steps20ms);
    sizeBuffer (envelopeInput, 1, preparedBlockSize);
    envelopeInput.clear();

    for (auto& macro : macros)
        macro.resetRamps (steps20ms);

    sizeBuffer (modulationBuffer, 2, preparedBlockSize);
    modulationBuffer.clear();
    sizeBuffer (controlFrames, ControlLane::count, preparedBlockSize);
    controlFrames.clear();

    presetRamp (mixSmoother, getRawParameterValueOr ("mix", 1.0f));
    const auto volumeDb = getRawParameterValueOr ("volume", 0.0f);
    // A volume at or below -100 dB means silence; otherwise, for example, -6 dB gives a gain of
    // about 0.501.
    presetRamp (volumeSmoother, volumeDb <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (volumeDb, -1000.0f));
    meanSquares = {};
    presetRamp (finish.finishMixSmoother, getRawParameterValueOr ("otMix", 0.0f));
    presetRamp (finish.finishDepthSmoother, getRawParameterValueOr ("otDepth", 0.5f));
    presetRamp (finish.tiltSmoother, getRawParameterValueOr ("shTilt", 0.0f));
    presetRamp (finish.shelfSmoother, getRawParameterValueOr ("shHz", 1000.0f));
    // The inject ramps start from fixed values rather than from parameters.
    presetRamp (injectScaleSmoother, 4.0f);
    presetRamp (injectOffsetSmoother, 0.0f);
    presetRamp (injectSaturationSmoother, 0.0f);
    // With no such parameter the noise rate starts at the host sample rate.
    presetRamp (noiseRateSmoother, getRawParameterValueOr ("noiseSrHz", (float) sr));

    // The display bands split at 220 Hz and 3 kHz, with their own attack and release times.
    bandAnalysis.lowSplitCoefficient = hzToCoefficient (220.0f, sr);
    bandAnalysis.highSplitCoefficient = hzToCoefficient (3000.0f, sr);
    bandAnalysis.bandAttack = msToCoefficient (8.0f, sr);
    bandAnalysis.bandRelease = msToCoefficient (120.0f, sr);
    bandAnalysis.fastAttack = msToCoefficient (1.0f, sr);
    bandAnalysis.fastRelease = msToCoefficient (20.0f, sr);
    bandAnalysis.slowAttack = msToCoefficient (40.0f, sr);
    bandAnalysis.slowRelease = msToCoefficient (120.0f, sr);
    bandAnalysis.clearState();
}
