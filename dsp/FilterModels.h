#pragma once

// Filters and drive — what sits around the three filter models.
//
// `processFilterModel` and `setFilterModelParameters` live on the processor, which owns
// the per-channel filters and the slope-fade state. The per-model work of those two members is
// here as free functions, so that the processor's members can delegate to them and so that the
// models can be driven and tested without a processor:
//
//   KorvaLabAudioProcessor::processFilterModel (model, channel, x)
//       model 0 -> processCleanModel (stageA[c], stageB[c], slope24, slopeFadeCounter >= 0, f, x)
//       model 1 -> comb[c].processSample (x);   model 2 -> bite.processSample (c, x)
//   KorvaLabAudioProcessor::setFilterModelParameters (model, channel, cutoffHz, q)
//       model 0 -> setCleanModelParameters (stageA[c], stageB[c], cutoffHz, q,
//                                           slope24ThisBlock || slopeFadeCounter >= 0)
//       model 1 -> setCombModelParameters (comb[c], cutoffHz, q)
//       model 2 -> setBiteModelParameters (bite, c, cutoffHz, q)
//
// applyResonanceSoftClip is the soft limiter that follows every model.
//
// While nothing fades and both channels are there, the processor runs the channels side by side
// instead (runSteadyFilterSection): MultimodeFilterPair for the Clean model,
// setBiteModelParametersStereo with BiteFilter::processStereo for the Bite model, and the lane form
// of applyResonanceSoftClip, each the same arithmetic per lane as the one-channel form.

#include "dsp/BiteFilter.h"
#include "dsp/FastMath.h"
#include "dsp/CombFilter.h"
#include "dsp/FilterLanes.h"
#include "dsp/MultimodeFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace filtermodels
{

enum Model
{
    clean = 0,
    comb = 1,
    bite = 2
};

/** Resonance gain compensation exponents e, indexed by model (Clean, Comb, Bite). */
inline constexpr float resonanceGainExponents[3] = { 1.0f, 0.0f, 0.4f };

/** (2/q)^e(model) for q above 2 (q clamped to at most 10), else 1. Other models: 1. */
inline float resonanceGainCompensation (int model, float q) noexcept
{
    if (model < 0 || model > 2)
        return 1.0f;

    const float qc = std::min (q, 10.0f);
    if (! (qc > 2.0f))
        return 1.0f;

    const float e = resonanceGainExponents[model];
    return juce::exactlyEqual (e, 0.0f) ? 1.0f : std::pow (2.0f / qc, e);
}

/** r = clamp((q − 0.1) / 9.9, 0, 1): the resonance as a fraction of its range. */
inline float resonanceFraction (float q) noexcept
{
    return std::clamp ((q - 0.1f) / 9.9f, 0.0f, 1.0f);
}

/** The Clean stages' mode for a value of "filterType": Low Cut -> 2 (high-pass), Bandpass -> 1,
    High Cut -> 0 (low-pass). */
inline int cleanModeForFilterType (int filterType) noexcept
{
    return filterType == 0 ? MultimodeFilter::highPass
                           : (filterType == 1 ? MultimodeFilter::bandPass : MultimodeFilter::lowPass);
}

/** The Clean model of processFilterModel: stage A, and stage B in series for 24 dB. While a slope
    fade runs (`slopeFadeRunning`, position `f` rising from 0 to 1) stage B runs on every sample and
    the result moves from the slope named by `slope24` to the other one. */
inline float processCleanModel (MultimodeFilter& stageA, MultimodeFilter& stageB, bool slope24,
                                bool slopeFadeRunning, float f, float x) noexcept
{
    const float a = stageA.processSample (x);

    if (slopeFadeRunning)
    {
        const float b = stageB.processSample (a);
        return slope24 ? (1.0f - f) * b + f * a   // 24 dB fading to 12 dB
                       : (1.0f - f) * a + f * b;  // 12 dB fading to 24 dB
    }

    return slope24 ? stageB.processSample (a) : a;
}

/** The Clean model of setFilterModelParameters. Stage A takes cutoff and q (coefficients recomputed
    only on a change); stage B, when `updateStageB` (24 dB selected this block or a slope fade
    running), takes the cutoff only and keeps its own q of 0.707. */
inline void setCleanModelParameters (MultimodeFilter& stageA, MultimodeFilter& stageB, float cutoffHz,
                                     float q, bool updateStageB) noexcept
{
    if (! juce::exactlyEqual (cutoffHz, stageA.cutoffHz) || ! juce::exactlyEqual (q, stageA.q))
    {
        stageA.cutoffHz = cutoffHz;
        stageA.q = q;
        stageA.updateCoefficients();
    }

    if (updateStageB && ! juce::exactlyEqual (cutoffHz, stageB.cutoffHz))
    {
        stageB.cutoffHz = cutoffHz;
        stageB.updateCoefficients();
    }
}

/** Stage B's fixed resonance (set by preparation): call after stageB.prepare(). */
inline void prepareCleanStageB (MultimodeFilter& stageB, double oversampledRate) noexcept
{
    stageB.prepare (oversampledRate);
    if (! juce::exactlyEqual (stageB.q, 0.707f))
    {
        stageB.q = 0.707f;
        stageB.updateCoefficients();
    }
}

/** The Comb model of setFilterModelParameters: frequency (delay recomputed only on a change) and
    feedback 0.66 + 0.31·sqrt(r), at most 0.97. */
inline void setCombModelParameters (CombFilter& comb, float cutoffHz, float q) noexcept
{
    if (! juce::exactlyEqual (cutoffHz, comb.frequencyHz))
    {
        comb.frequencyHz = cutoffHz;
        comb.updateDelay();
    }

    comb.feedback = std::clamp (0.66f + 0.31f * std::sqrt (resonanceFraction (q)), 0.0f, 0.97f);
}

/** The Bite model's damping for a resonance q (the same for both channels). */
inline double biteDamping (const BiteFilter& bite, float q) noexcept
{
    const double r = std::clamp (((double) q - 0.1) / 9.9, 0.0, 1.0);
    return 1.0 / (12.0 * r * r + (bite.mode == BiteFilter::bandPass ? 0.5 : 0.7071));
}

/** The Bite model of setFilterModelParameters, in double precision. */
inline void setBiteModelParameters (BiteFilter& bite, int channel, float cutoffHz, float q) noexcept
{
    const double f = std::clamp ((double) cutoffHz / bite.sampleRate, 0.00001, 0.49);
    bite.g[channel] = tangentBelowQuarterTurn (3.141592653589793 * f);
    bite.k[channel] = biteDamping (bite, q);
}

/** setBiteModelParameters for both channels at once (the same arithmetic per lane). */
inline void setBiteModelParametersStereo (BiteFilter& bite, float leftCutoffHz, float rightCutoffHz, float q) noexcept
{
    using namespace filterlanes;
    const auto f = clampLanes (pairOf ((double) leftCutoffHz, (double) rightCutoffHz) / bite.sampleRate,
                               Doubles (0.00001), Doubles (0.49));
    tangentLanes (3.141592653589793 * f).store_aligned (bite.g);
    bite.k[0] = bite.k[1] = biteDamping (bite, q);
}

} // namespace filtermodels

/** How far the soft limiter acts at resonance q: 0 up to q = 2, all of it from q = 4. */
inline float resonanceSoftClipAmount (float q) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (q - 2.0f) * 0.5f);
}

/** The soft limiter after the filter: above |y| = 2 it pulls y toward 2 + 2·tanh((|y| − 2)/2), which
    approaches ±4, by `amount` (0..1). */
inline float applyResonanceSoftClip (float amount, float y) noexcept
{
    if (amount <= 0.0f || std::abs (y) <= 2.0f)
        return y;

    const float c = std::copysign (2.0f + 2.0f * std::tanh ((std::abs (y) - 2.0f) * 0.5f), y);
    return y + (c - y) * amount;
}

/** applyResonanceSoftClip on both channels' lanes; only a sample beyond ±2 needs the limiter. */
inline filterlanes::Floats applyResonanceSoftClip (float amount, filterlanes::Floats y) noexcept
{
    if (amount <= 0.0f || xsimd::all (xsimd::abs (y) <= 2.0f))
        return y;

    float left, right;
    filterlanes::split (y, left, right);
    return filterlanes::pairOf (applyResonanceSoftClip (amount, left), applyResonanceSoftClip (amount, right));
}
