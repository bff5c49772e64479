// The filter section's switches and its models. Every switch cross-fades: the model over 24 ms,
// the slope over 3 ms, the type inside each filter over 3 ms.
#include "processor/PluginProcessor.h"

namespace
{
constexpr int clean = 0, comb = 1, bite = 2;

// Low Cut runs the filters as high-passes, High Cut as low-passes.
int filterModeFor (int filterType) noexcept
{
    return filterType == 0 ? MultimodeFilter::highPass : filterType == 1 ? MultimodeFilter::bandPass : MultimodeFilter::lowPass;
}

float resonanceAmount (float q) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (q - 0.1f) / 9.9f);
}
} // namespace

void KorvaLabAudioProcessor::setUpFilterSwitches (BlockContext& ctx)
{
    const auto& core = parameterCache.coreParams;
    const auto model = juce::jlimit (0, 2, (int) core.filterChar->load());
    const auto filterType = (int) core.filterType->load();

    if (model != filters.currentModel && ! filters.modelFadeRunning())
    {
        filters.pendingModel = model;
        filters.modelFadeCounter = 0;

        // The incoming model starts from silence rather than from whatever it held last time.
        if (ctx.numChannels > 0)
        {
            if (model == bite)
                filters.bite.reset();

            for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
            {
                if (model == comb)
                {
                    auto& f = filters.comb[c];
                    std::fill (f.buffer.begin(), f.buffer.end(), 0.0f);
                    f.writePosition = 0;
                    f.polarity = f.targetPolarity;
                }
                else if (model == clean)
                {
                    for (auto* stage : { &filters.stageA[c], &filters.stageB[c] })
                        stage->s1 = stage->s2 = 0.0f, stage->crossfadeRemaining = 0;
                }
            }
        }
        if (model == comb)
            noise.combDelaySamples = -1.0;
    }

    filters.bite.setMode (juce::jlimit (0, 2, filterType));

    const auto mode = filterModeFor (filterType);
    for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
    {
        filters.stageA[c].setMode (mode);
        filters.stageB[c].setMode (mode);
        filters.comb[c].targetPolarity = filterType == 0 ? -1.0f : 1.0f;
    }
}

void KorvaLabAudioProcessor::setUpSlope (BlockContext& ctx)
{
    const bool s = (int) parameterCache.coreParams.filterSlope->load() == 1;
    ctx.slopeSelects24 = s;

    if (s == filters.slope24 || filters.slopeFadeRunning())
        return;

    filters.slopeFadeCounter = 0;
    if (s)
        for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
        {
            auto& b = filters.stageB[c];
            b.s1 = b.s2 = 0.0f;
            b.crossfadeRemaining = 0;
        }
}

float KorvaLabAudioProcessor::processFilterModel (int model, int channel, float x, bool slopeFadeRuns,
                                                  float slopeFadePosition) noexcept
{
    const auto c = (size_t) channel;

    switch (model)
    {
        case comb: return filters.comb[c].processSample (x);
        case bite: return filters.bite.processSample (channel, x);
        case clean: break;
        default: return x;
    }

    const auto a = filters.stageA[c].processSample (x);
    if (slopeFadeRuns)
    {
        const auto b = filters.stageB[c].processSample (a);
        const auto f = slopeFadePosition;
        return filters.slope24 ? (1.0f - f) * b + f * a : (1.0f - f) * a + f * b;
    }
    return filters.slope24 ? filters.stageB[c].processSample (a) : a;
}

void KorvaLabAudioProcessor::setFilterModelParameters (int model, int channel, float cutoffHz, float q,
                                                       bool slopeSelects24) noexcept
{
    const auto c = (size_t) channel;

    if (model == clean)
    {
        auto& a = filters.stageA[c];
        if (cutoffHz != a.cutoffHz || q != a.q)
        {
            a.cutoffHz = cutoffHz;
            a.q = q;
            a.updateCoefficients();
        }

        auto& b = filters.stageB[c];
        if ((slopeSelects24 || filters.slopeFadeRunning()) && cutoffHz != b.cutoffHz)
        {
            b.cutoffHz = cutoffHz;
            b.updateCoefficients();
        }
    }
    else if (model == comb)
    {
        auto& f = filters.comb[c];
        if (cutoffHz != f.frequencyHz)
        {
            f.frequencyHz = cutoffHz;
            f.updateDelay();
        }
        f.feedback = juce::jlimit (0.0f, 0.97f, 0.66f + 0.31f * std::sqrt (resonanceAmount (q)));
    }
    else if (model == bite)
    {
        auto& f = filters.bite;
        const auto normalised = juce::jlimit (0.00001, 0.49, (double) cutoffHz / f.sampleRate);
        const auto r = juce::jlimit (0.0, 1.0, ((double) q - 0.1) / 9.9);
        f.g[c] = std::tan (juce::MathConstants<double>::pi * normalised);
        f.k[c] = 1.0 / (12.0 * r * r + (f.mode == BiteFilter::bandPass ? 0.5 : 0.7071));
    }
}

float KorvaLabAudioProcessor::applyResonanceSoftClip (float amount, float y) noexcept
{
    if (amount <= 0.0f || std::abs (y) <= 2.0f)
        return y;
    const auto limited = std::copysign (2.0f + 2.0f * std::tanh ((std::abs (y) - 2.0f) * 0.5f), y);
    return y + (limited - y) * amount;
}
