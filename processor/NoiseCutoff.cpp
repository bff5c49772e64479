// Block-start settings of the noise that moves the cutoff: colour or crackle, the band it is
// limited to and the targets of its sample-rate hold and inject curve.
#include "processor/PluginProcessor.h"

namespace
{
struct InjectRow
{
    float scale;       // octaves per unit of noise
    float offset;      // octaves
    float saturation;  // tanh drive of the noise before scaling; 0 leaves it linear
};

// Soft, Deep, Bright, Aggressive
constexpr InjectRow injectRows[] { { 4.0f, 0.0f, 0.0f }, { 6.5f, 0.0f, 0.0f }, { 6.5f, 1.0f, 0.0f }, { 7.0f, 0.0f, 4.0f } };
} // namespace

void KorvaLabAudioProcessor::setUpNoiseSources (BlockContext& ctx)
{
    const auto& core = parameterCache.coreParams;
    ctx.holdPost = core.noiseSrPos->load() > 0.5f;
    const auto decayType = (int) core.ndNoiseType->load();

    for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
    {
        auto& source = noise.cutoffNoise[c];
        if (ctx.crackle)
        {
            source.type = 3;
            source.crackleType = juce::jlimit (0, 3, (int) core.noiseCrackleType->load());
            source.density = juce::jlimit (0.0f, 1.0f, core.noiseDensity->load());
            source.updateCrackle();
        }
        else
        {
            source.type = ctx.noiseType;
        }
        noise.decayNoise[c].type = decayType;
    }
}

void KorvaLabAudioProcessor::updateNoiseBand (BlockContext& ctx)
{
    const auto& range = korva::frequencyRange;
    const auto& sums = modulation.blockSums;
    auto lo = parameterCache.coreParams.noiseLoHz->load();
    auto hi = parameterCache.coreParams.noiseHiHz->load();

    // The band always spans at least a quarter of the control's travel.
    const auto nLo = range.convertTo0to1 (lo), nHi = range.convertTo0to1 (hi);
    if (nLo + 0.25f > nHi)
    {
        const auto a = juce::jmin (0.75f, nLo);
        const auto b = juce::jmax (a + 0.25f, nHi);
        if (! juce::exactlyEqual (a, nLo))
            lo = range.convertFrom0to1 (a);
        if (! juce::exactlyEqual (b, nHi))
            hi = range.convertFrom0to1 (b);
    }

    const auto link = sums[(size_t) korva::ModTarget::BpLink];
    auto e = lo * std::exp2 (2.0f * (link + sums[(size_t) korva::ModTarget::BpLo]));
    e = e < 20.0f ? 20.0f : juce::jmin (ctx.maxCutoff, e);
    auto h = hi * std::exp2 (2.0f * (link + sums[(size_t) korva::ModTarget::BpHi]));
    h = e > h ? e : juce::jmin (ctx.maxCutoff, h);

    if (juce::exactlyEqual (e, noise.noiseBandLow) && juce::exactlyEqual (h, noise.noiseBandHigh))
        return;

    noise.noiseBandLow = e;
    noise.noiseBandHigh = h;
    noise.cutoffBand.setBand (e, h);
    noise.decayBand.setBand (e, h);
}

void KorvaLabAudioProcessor::setNoiseTargets()
{
    const auto& core = parameterCache.coreParams;
    noiseRateSmoother.setTargetValue (core.noiseSrHz->load());

    const auto& row = injectRows[juce::jlimit (0, 3, (int) core.noiseInject->load())];
    injectScaleSmoother.setTargetValue (row.scale);
    injectOffsetSmoother.setTargetValue (row.offset);
    injectSaturationSmoother.setTargetValue (row.saturation);
}
