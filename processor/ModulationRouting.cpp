// Modulation routing: how the two LFOs, the envelope follower and the three macros add up per
// target, per block for the slow targets and per sample for the ones that move the sound.
#include "processor/PluginProcessor.h"

#include "dsp/EngineMath.h"
#include "processor/ControlChunk.h"

namespace
{
using korva::ModSource;
using korva::ModTarget;

// The per-sample targets, in the order of ModulationTargets.
constexpr ModTarget sampleTargets[ModulationTargets::numTargets] {
    ModTarget::Amount, ModTarget::Cutoff, ModTarget::Reso, ModTarget::NdLevel, ModTarget::FbAmount,
    ModTarget::Drive, ModTarget::Width, ModTarget::SrHz, ModTarget::Vol, ModTarget::Mix
};

// The targets that take one value per block.
constexpr ModTarget blockTargets[] {
    ModTarget::NdRelease, ModTarget::BpLo, ModTarget::BpHi, ModTarget::BpLink, ModTarget::GrFb,
    ModTarget::GrMix, ModTarget::GrSpray, ModTarget::Tilt, ModTarget::Depth, ModTarget::OttMix,
    ModTarget::Lfo1Rate, ModTarget::Lfo1Depth, ModTarget::Lfo2Rate, ModTarget::Lfo2Depth
};

constexpr ModSource lfoSources[] { ModSource::lfo1, ModSource::lfo2 };
constexpr ModSource macroSources[] { ModSource::macro1, ModSource::macro2, ModSource::macro3 };

float load (korva::RawValue value) noexcept { return value != nullptr ? value->load() : 0.0f; }

float modulated (const juce::NormalisableRange<float>& range, float value, float offset) noexcept
{
    if (juce::exactlyEqual (offset, 0.0f))
        return value;
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (value) + offset));
}

// Adds one source's values times its depth ramp to the sum of each target. A depth settled at
// exactly 0 is skipped: every source value is finite (the LFO shapes, the clamped envelope, the
// macros' parameter values and ramped depths), so it would add +0 or -0, and a sum that starts at
// +0 never becomes -0, so neither changes it.
void addScaledTargets (ModulationTargets& targets, const float* scale, ControlChunk& chunk) noexcept
{
    const auto n = chunk.length;
    for (size_t t = 0; t < ModulationTargets::numTargets; ++t)
    {
        auto& depth = targets.smoothers[t];
        auto* sum = chunk.sums[t];
        if (depth.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                sum[i] += scale[i] * depth.getNextValue();
            continue;
        }

        const auto d = depth.getTargetValue();
        if (juce::exactlyEqual (d, 0.0f))
            continue;
        for (int i = 0; i < n; ++i)
            sum[i] += scale[i] * d;
    }
}
} // namespace

void KorvaLabAudioProcessor::resolveEnvelopeRanges()
{
    // The macros move the envelope follower's settings within their ranges; resolved once here so
    // the audio thread never looks a parameter up by name.
    envThreshRange = parameters.getParameterRange ("envThresh");
    envAttackRange = parameters.getParameterRange ("envAttack");
    envDecayRange = parameters.getParameterRange ("envDecay");
}

float KorvaLabAudioProcessor::getModulatedParameterValue (const juce::String& parameterId, float value, float offset) const
{
    if (juce::exactlyEqual (offset, 0.0f))
        return value;
    const auto* p = parameters.getParameter (parameterId);
    return modulated (p != nullptr ? p->getNormalisableRange() : juce::NormalisableRange<float> {}, value, offset);
}

void KorvaLabAudioProcessor::setUpModulation (BlockContext& ctx)
{
    auto& sums = modulation.blockSums;
    sums.fill (0.0f);
    auto depth = [this] (ModSource s, ModTarget t) { return load (parameterCache.depth (s, t)); };

    // Macro values, bipolar when their polarity is on.
    for (size_t m = 0; m < 3; ++m)
    {
        const auto& p = parameterCache.macroParams[m];
        auto v = p.value->load();
        if (p.polarity->load() > 0.5f)
            v = 2.0f * v - 1.0f;
        modulation.macroValues[m] = v;

        for (auto t : { ModTarget::EnvThresh, ModTarget::EnvAttack, ModTarget::EnvDecay })
            sums[(size_t) t] += v * depth (macroSources[m], t);
    }

    // The envelope follower runs over the whole block first, so its first sample can feed the block sums.
    auto* mono = envelopeInput.getWritePointer (0);
    const auto* left = ctx.input->getReadPointer (0);
    const auto* right = ctx.input->getReadPointer (ctx.numChannels > 1 ? 1 : 0);
    for (int i = 0; i < ctx.numSamples; ++i)
        mono[i] = ctx.numChannels > 1 ? (left[i] + right[i]) * 0.5f : left[i];

    const auto& env = parameterCache.envParams;
    EnvelopeSettingsCache settings;
    settings.mode = env.mode->load() > 0.5f ? 1 : 0;
    settings.thresholdDb = modulated (envThreshRange, env.thresh->load(), sums[(size_t) ModTarget::EnvThresh]);
    settings.attackMs = modulated (envAttackRange, env.attack->load(), sums[(size_t) ModTarget::EnvAttack]);
    settings.holdMs = env.hold->load();
    settings.releaseMs = modulated (envDecayRange, env.decay->load(), sums[(size_t) ModTarget::EnvDecay]);
    settings.tempoBpm = hostBpm;

    auto& cache = envelopeSettingsCache;
    if (! cache.valid || settings.mode != cache.mode || ! juce::exactlyEqual (settings.thresholdDb, cache.thresholdDb)
        || ! juce::exactlyEqual (settings.attackMs, cache.attackMs) || ! juce::exactlyEqual (settings.holdMs, cache.holdMs)
        || ! juce::exactlyEqual (settings.releaseMs, cache.releaseMs) || ! juce::exactlyEqual (settings.tempoBpm, cache.tempoBpm))
    {
        envelopeFollower.mode = settings.mode;
        envelopeFollower.thresholdDb = settings.thresholdDb;
        envelopeFollower.attackMs = settings.attackMs;
        envelopeFollower.holdMs = settings.holdMs;
        envelopeFollower.releaseMs = settings.releaseMs;
        envelopeFollower.tempoBpm = settings.tempoBpm;
        envelopeFollower.updateCoefficients();
        cache = settings;
        cache.valid = true;
    }
    envelopeFollower.process (mono, ctx.numSamples);

    const bool envOn = env.enable->load() > 0.5f;
    for (size_t t = 0; t < ModulationTargets::numTargets; ++t)
        envelopeTargets.smoothers[t].setTargetValue (envOn ? depth (ModSource::env, sampleTargets[t]) : 0.0f);

    if (envOn)
    {
        const auto e0 = envelopeFollower.output.empty() ? 0.0f : envelopeFollower.output[0];
        for (auto t : blockTargets)
            sums[(size_t) t] += e0 * depth (ModSource::env, t);
    }

    for (size_t m = 0; m < 3; ++m)
    {
        const auto v = modulation.macroValues[m];
        macros[m].value.setTargetValue (v);
        for (size_t t = 0; t < ModulationTargets::numTargets; ++t)
            macros[m].targets.smoothers[t].setTargetValue (depth (macroSources[m], sampleTargets[t]));
        for (auto t : blockTargets)
            sums[(size_t) t] += v * depth (macroSources[m], t);
    }

    for (size_t l = 0; l < 2; ++l)
    {
        const auto& p = parameterCache.lfoParams[l];
        auto& core = lfos[l].lfo;
        const bool synced = p.sync->load() > 0.5f;
        const auto beats = syncDivisionToBeats ((int) p.syncDiv->load());

        modulation.lfoRateHz[l] = synced ? hostBpm / 60.0f / beats : p.rateHz->load();

        // While the host plays, a synced LFO follows the song position instead of running free.
        if (synced && ctx.playing && ctx.hasPosition)
        {
            const auto x = ctx.ppqPosition / (double) beats;
            core.phase = x - std::floor (x);
        }

        core.wave = (int) p.wave->load();
        const bool on = p.enable->load() > 0.5f;
        const auto lfoDepth = p.depth->load();
        lfos[l].depth.setTargetValue (on ? lfoDepth : 0.0f);
        for (size_t t = 0; t < ModulationTargets::numTargets; ++t)
            lfos[l].targets.smoothers[t].setTargetValue (on ? depth (lfoSources[l], sampleTargets[t]) : 0.0f);

        const auto o = on ? core.shapeAt ((float) core.phase) * lfoDepth : 0.0f;
        for (auto t : blockTargets)
            sums[(size_t) t] += o * depth (lfoSources[l], t);
    }

    const ModTarget rateSums[] { ModTarget::Lfo1Rate, ModTarget::Lfo2Rate };
    const ModTarget depthSums[] { ModTarget::Lfo1Depth, ModTarget::Lfo2Depth };
    for (size_t l = 0; l < 2; ++l)
    {
        auto& core = lfos[l].lfo;
        const auto rate = juce::jlimit (0.01f, 30.0f, modulation.lfoRateHz[l] * std::exp2 (2.0f * sums[(size_t) rateSums[l]]));
        modulation.lfoRateHz[l] = rate;
        core.increment = core.sampleRate > 0.0 ? rate / core.sampleRate : 0.0;
        modulation.lfoDepthMultiplier[l] = juce::jmax (0.0f, 1.0f + sums[(size_t) depthSums[l]]);
    }
}

void KorvaLabAudioProcessor::decideIdleSources()
{
    for (size_t l = 0; l < 2; ++l)
        modulation.lfoIdle[l] = lfos[l].isIdle();
    modulation.envIdle = envelopeTargets.isIdle();
    for (size_t m = 0; m < 3; ++m)
        modulation.macroIdle[m] = macros[m].isIdle();
}

void KorvaLabAudioProcessor::addChunkModulation (ControlChunk& chunk)
{
    const auto n = chunk.length;
    for (auto& sum : chunk.sums)
        std::fill (sum, sum + n, 0.0f);

    float scale[ControlChunk::capacity];
    for (size_t l = 0; l < 2; ++l)
    {
        auto& source = lfos[l];
        // An idle LFO still runs on, so that it is in phase when it wakes up.
        if (modulation.lfoIdle[l])
        {
            source.lfo.skipSamples (n);
            continue;
        }

        source.lfo.fill (scale, n);
        const auto multiplier = modulation.lfoDepthMultiplier[l];
        for (int i = 0; i < n; ++i)
            scale[i] = scale[i] * multiplier * source.depth.getNextValue();
        addScaledTargets (source.targets, scale, chunk);
    }

    if (! modulation.envIdle)
        addScaledTargets (envelopeTargets, envelopeFollower.output.data() + chunk.start, chunk);

    for (size_t m = 0; m < 3; ++m)
    {
        if (modulation.macroIdle[m])
            continue;

        for (int i = 0; i < n; ++i)
            scale[i] = macros[m].value.getNextValue();
        addScaledTargets (macros[m].targets, scale, chunk);
    }
}
