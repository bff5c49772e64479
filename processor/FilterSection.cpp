// The filter section's switches and its models. Every switch cross-fades: the model over 24 ms,
// the slope over 3 ms, the type inside each filter over 3 ms. Samples during a fade take the
// per-channel path; the rest of the block runs both channels at once, with the same results.
#include "processor/PluginProcessor.h"

#include "dsp/FilterModels.h"

namespace
{
using filtermodels::clean;
using filtermodels::comb;
using filtermodels::bite;
using filterlanes::Floats;
using filterlanes::pairOf;

/** The filter section's sub-samples of the host samples [begin, end) while nothing fades, both
    channels at once: per host sample `setParameters (i, q)`, then per sub-sample the feedback into
    the model, `process (x)`, the loudness compensation and soft clip, and the feedback path's
    low-pass and DC blocker. Per lane the arithmetic of runFilterFrames with no fade running. */
template <typename SetParameters, typename Process>
void runSteadyFrames (FilterSectionState& filters, float* const* channels, int begin, int end, int factor,
                      const float* resonances, const float* feedbacks, SetParameters&& setParameters,
                      Process&& process) noexcept
{
    // The feedback state of both channels moves into two-lane vectors for the whole range; lines
    // at the end split it back so the per-channel path continues from the same values.
    auto lowpass = pairOf (filters.feedbackLowpass[0], filters.feedbackLowpass[1]);
    auto previous = pairOf (filters.feedbackPrevious[0], filters.feedbackPrevious[1]);
    auto signal = pairOf (filters.feedbackSignal[0], filters.feedbackSignal[1]);
    const Floats lowpassCoefficient (filters.feedbackLowpassCoefficient);
    const Floats dcCoefficient (filters.feedbackDcCoefficient);
    // The loudness gain is recomputed only when q differs from the value it was last computed for.
    float gainQ = -1.0f, gain = 1.0f;

    for (int i = begin; i < end; ++i)
    {
        const auto q = resonances[i];
        const auto softClip = resonanceSoftClipAmount (q);
        if (! juce::exactlyEqual (q, gainQ))
        {
            gainQ = q;
            gain = filtermodels::resonanceGainCompensation (filters.currentModel, q);
        }
        setParameters (i, q);

        const auto feedback = feedbacks[i];
        // With zero feedback the tanh of the feedback signal is skipped altogether.
        const bool fed = ! juce::exactlyEqual (feedback, 0.0f);
        // Host sample i covers sub-samples i*factor to i*factor+factor-1; with a factor of 2, host
        // sample 3 runs sub-samples 6 and 7.
        for (auto index = i * factor; index < (i + 1) * factor; ++index)
        {
            auto x = pairOf (channels[0][index], channels[1][index]);
            if (fed)
                x += fastTanhLanes (signal) * feedback;

            const auto y = process (x);
            const auto out = gain * applyResonanceSoftClip (softClip, y);

            // The feedback path takes the model's raw output, before compensation and soft clip: a
            // one-pole low-pass, then a DC blocker on the low-pass's change. Its result is fed
            // into the next sub-sample's input.
            lowpass += (y - lowpass) * lowpassCoefficient;
            signal = dcCoefficient * signal + lowpass - previous;
            previous = lowpass;

            filterlanes::split (out, channels[0][index], channels[1][index]);
        }
    }

    filterlanes::split (lowpass, filters.feedbackLowpass[0], filters.feedbackLowpass[1]);
    filterlanes::split (previous, filters.feedbackPrevious[0], filters.feedbackPrevious[1]);
    filterlanes::split (signal, filters.feedbackSignal[0], filters.feedbackSignal[1]);
}
} // namespace

void KorvaLabAudioProcessor::setUpFilterSwitches (BlockContext& ctx)
{
    const auto& core = parameterCache.coreParams;
    const auto model = juce::jlimit (0, 2, (int) core.filterChar->load());
    const auto filterType = (int) core.filterType->load();

    // A new model waits while a fade runs; since the parameter is read every block, the change
    // starts in the first block after that fade ends.
    if (model != filters.currentModel && ! filters.modelFadeRunning())
    {
        filters.pendingModel = model;
        // Counter 0 starts the 24 ms fade; runFilterFrames moves it on once per sub-sample.
        filters.modelFadeCounter = 0;

        // The incoming model starts from silence rather than from whatever it held last time.
        if (ctx.numChannels > 0)
        {
            // The bite filter is shared by both channels, so it is reset once; the comb and clean
            // states are cleared per channel.
            if (model == bite)
                filters.bite.reset();

            for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
            {
                if (model == comb)
                {
                    filters.comb[c].clearState();
                }
                else if (model == clean)
                {
                    filters.stageA[c].clearState();
                    filters.stageB[c].clearState();
                }
            }
        }
        if (model == comb)
            noise.combDelaySamples = -1.0;
    }

    filters.bite.setMode (juce::jlimit (0, 2, filterType));

    const auto mode = filtermodels::cleanModeForFilterType (filterType);
    for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
    {
        filters.stageA[c].setMode (mode);
        filters.stageB[c].setMode (mode);
        // The comb only gets a target polarity here; any fade toward it is the comb's own work.
        filters.comb[c].targetPolarity = filterType == 0 ? -1.0f : 1.0f;
    }
}

void KorvaLabAudioProcessor::setUpSlope (BlockContext& ctx)
{
    const bool s = (int) parameterCache.coreParams.filterSlope->load() == 1;
    ctx.slopeSelects24 = s;

    // No new slope fade starts while one runs, and slope24 itself flips only when the fade ends in
    // runFilterFrames.
    if (s == filters.slope24 || filters.slopeFadeRunning())
        return;

    filters.slopeFadeCounter = 0;
    // Only a move to 24 dB clears stage B, so it enters from silence; a move to 12 dB fades stage
    // B out with its state intact.
    if (s)
        for (size_t c = 0; c < (size_t) ctx.numChannels; ++c)
            filters.stageB[c].clearState();
}

float KorvaLabAudioProcessor::processFilterModel (int model, int channel, float x, bool slopeFadeRuns,
                                                  float slopeFadePosition) noexcept
{
    const auto c = (size_t) channel;

    switch (model)
    {
        case comb:  return filters.comb[c].processSample (x);
        case bite:  return filters.bite.processSample (channel, x);
        case clean: return filtermodels::processCleanModel (filters.stageA[c], filters.stageB[c], filters.slope24,
                                                           slopeFadeRuns, slopeFadePosition, x);
        // A model index other than the three known passes the sample through unchanged.
        default:    return x;
    }
}

void KorvaLabAudioProcessor::runDriveStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The burst joins every sub-sample, the sub-sample count known to the compiler (a loop of its
    // own over one to four sub-samples cost more than the additions).
    const auto addBurst = [&] (auto factor)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* bursts = controlFrames.getReadPointer (ControlLane::burstLeft + c);
            auto* x = channels[c];
            for (int i = 0; i < numSamples; ++i)
                for (int j = 0; j < factor; ++j)
                    x[i * factor + j] += bursts[i];
        }
    };
    jassert (oversamplingFactor == 1 || oversamplingFactor == 2 || oversamplingFactor == 4);
    if (oversamplingFactor == 1)      addBurst (std::integral_constant<int, 1>{});
    else if (oversamplingFactor == 2) addBurst (std::integral_constant<int, 2>{});
    else                              addBurst (std::integral_constant<int, 4>{});

    // The drive stage comes before the feedback is added, so it runs on the whole block at once.
    const auto* drives = controlFrames.getReadPointer (ControlLane::drive);
    // The scalar path sets the drive per host sample and runs the waveshaper only where the drive
    // is above zero.
    if (! useScalarReference)
    {
        filters.waveshaper.processDriveStageBlock (channels, numChannels, numSamples, oversamplingFactor, drives);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto drive = drives[i];
        filters.waveshaper.setDrive (drive);
        if (drive > 0.0f)
            for (int c = 0; c < numChannels; ++c)
                for (int j = 0; j < oversamplingFactor; ++j)
                {
                    auto& x = channels[c][i * oversamplingFactor + j];
                    x = filters.waveshaper.processDriveStage (c, x, drive);
                }
    }
}

void KorvaLabAudioProcessor::runFilterSection (float* const* channels, int numChannels, int numSamples,
                                               bool slopeSelects24) noexcept
{
    const auto* resonances = controlFrames.getReadPointer (ControlLane::resonance);
    const auto* feedbacks = controlFrames.getReadPointer (ControlLane::feedback);
    // All three gains are kept, since a model fade mixes two models, each with its own
    // compensation.
    float gainQ = -1.0f, modelGain[3] { 1.0f, 1.0f, 1.0f };  // the loudness compensation only moves with Q

    // Fades start only between blocks: once they have all run out, the rest of the block takes
    // the steady path.
    int i = 0;
    // The check is made before each host sample, so once every fade has run out the remaining
    // samples go to the steady path. A block whose channel count is not two never counts as
    // steady, so it stays on this path throughout.
    for (; i < numSamples && ! filterSectionIsSteady (numChannels); ++i)
    {
        const auto q = resonances[i];
        const auto softClip = resonanceSoftClipAmount (q);
        if (! juce::exactlyEqual (q, gainQ))
        {
            gainQ = q;
            for (int m = 0; m < 3; ++m)
                modelGain[m] = filtermodels::resonanceGainCompensation (m, q);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // Clean and bite take the cutoff lanes and the comb takes the comb lanes; during a
            // model fade both models are set.
            const auto w = controlFrames.getReadPointer (ControlLane::cutoffLeft + c)[i];
            const auto v = controlFrames.getReadPointer (ControlLane::combLeft + c)[i];
            setFilterModelParameters (filters.currentModel, c, filters.currentModel == comb ? v : w, q, slopeSelects24);
            if (filters.modelFadeRunning())
                setFilterModelParameters (filters.pendingModel, c, filters.pendingModel == comb ? v : w, q, slopeSelects24);
        }

        // The first sub-sample of host sample i is i times the oversampling factor.
        runFilterFrames (channels, numChannels, i * oversamplingFactor, feedbacks[i], softClip, modelGain);
    }

    if (i < numSamples)
        runSteadyFilterSection (channels, i, numSamples, slopeSelects24);
}

bool KorvaLabAudioProcessor::filterSectionIsSteady (int numChannels) const noexcept
{
    const auto fadeEnded = [] (const std::array<MultimodeFilter, 2>& stage)
    { return stage[0].crossfadeRemaining == 0 && stage[1].crossfadeRemaining == 0; };

    // Steady means stereo, no model or slope fade, and, for the clean model, the type fades inside
    // stage A finished on both channels, and inside stage B too while 24 dB sounds.
    return numChannels == 2 && ! filters.modelFadeRunning() && ! filters.slopeFadeRunning()
        && (filters.currentModel != clean
            || (fadeEnded (filters.stageA) && (! filters.slope24 || fadeEnded (filters.stageB))));
}

void KorvaLabAudioProcessor::runSteadyFilterSection (float* const* channels, int begin, int end,
                                                     bool slopeSelects24) noexcept
{
    const auto* resonances = controlFrames.getReadPointer (ControlLane::resonance);
    const auto* feedbacks = controlFrames.getReadPointer (ControlLane::feedback);
    const auto run = [&] (auto&& setParameters, auto&& process)
    { runSteadyFrames (filters, channels, begin, end, oversamplingFactor, resonances, feedbacks, setParameters, process); };
    const bool libraryTanh = useScalarReference;

    if (filters.currentModel == clean)
    {
        const auto* left = controlFrames.getReadPointer (ControlLane::cutoffLeft);
        const auto* right = controlFrames.getReadPointer (ControlLane::cutoffRight);
        // Stage B is loaded and stored whenever either flag asks for 24 dB; slope24 decides
        // whether it sounds.
        const bool slope24 = filters.slope24, stageBInUse = slope24 || slopeSelects24;
        MultimodeFilterPair a, b;
        a.load (filters.stageA[0], filters.stageA[1]);
        if (stageBInUse)
            b.load (filters.stageB[0], filters.stageB[1]);

        // Stage B follows the cutoff only while 24 dB is selected (it keeps what it had otherwise).
        run ([&] (int i, float q)
             {
                 a.setParameters (pairOf (left[i], right[i]), pairOf (q, q));
                 if (slopeSelects24)
                     b.setCutoffFrom (a);
             },
             [&] (Floats x)
             {
                 const auto y = a.processSample (x);
                 // slope24 is read once before the loop; it can only change at the end of a slope
                 // fade, and none runs here.
                 return slope24 ? b.processSample (y) : y;
             });

        // The lane pairs are written back into the per-channel filters, which the fading path and
        // later blocks use.
        a.store (filters.stageA[0], filters.stageA[1]);
        if (stageBInUse)
            b.store (filters.stageB[0], filters.stageB[1]);
    }
    else if (filters.currentModel == bite)
    {
        const auto* left = controlFrames.getReadPointer (ControlLane::cutoffLeft);
        const auto* right = controlFrames.getReadPointer (ControlLane::cutoffRight);
        auto& biteFilter = filters.bite;
        run ([&] (int i, float q) { filtermodels::setBiteModelParametersStereo (biteFilter, left[i], right[i], q); },
             [&] (Floats x)
             {
                 // libraryTanh (the scalar reference) runs the bite filter per channel; otherwise
                 // one stereo call does both.
                 if (! libraryTanh)
                     return biteFilter.processStereo (x);
                 float l, r;
                 filterlanes::split (x, l, r);
                 return pairOf (biteFilter.processSample (0, l), biteFilter.processSample (1, r));
             });
    }
    else if (filters.currentModel == comb)
    {
        const auto* left = controlFrames.getReadPointer (ControlLane::combLeft);
        const auto* right = controlFrames.getReadPointer (ControlLane::combRight);
        auto& combs = filters.comb;
        // Each channel's comb gets its own comb-lane value, and both are processed one after the
        // other.
        run ([&] (int i, float q)
             {
                 filtermodels::setCombModelParameters (combs[0], left[i], q);
                 filtermodels::setCombModelParameters (combs[1], right[i], q);
             },
             [&] (Floats x)
             {
                 float l, r;
                 filterlanes::split (x, l, r);
                 return pairOf (combs[0].processSample (l), combs[1].processSample (r));
             });
    }
}

void KorvaLabAudioProcessor::runFilterFrames (float* const* channels, int numChannels, int first, float feedback,
                                              float softClip, const float* modelGain) noexcept
{
    for (int j = 0; j < oversamplingFactor; ++j)
    {
        const bool modelFade = filters.modelFadeRunning();
        // The position within the model fade: with a length of 2304 and a counter of 576 it is
        // 0.25, so the pending model gets a weight of 0.25 and the current one 0.75.
        const auto ao = modelFade ? (float) filters.modelFadeCounter / (float) filters.modelFadeLength : 0.0f;
        const bool slopeFade = filters.slopeFadeRunning();
        const auto f = slopeFade ? (float) filters.slopeFadeCounter / (float) filters.slopeFadeLength : 0.0f;
        const auto index = (size_t) (first + j);

        float x[2] {}, yc[2] {}, yp[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            x[c] = channels[c][index];
            // The feedback signal is the one left by the previous sub-sample.
            if (! juce::exactlyEqual (feedback, 0.0f))
                x[c] += fastTanh (filters.feedbackSignal[(size_t) c]) * feedback;
        }

        // The current model always runs; the pending model runs only while its fade runs, on the
        // same inputs.
        processFilterModelFrame (filters.currentModel, x, yc, numChannels, slopeFade, f);
        if (modelFade)
            processFilterModelFrame (filters.pendingModel, x, yp, numChannels, slopeFade, f);

        for (int c = 0; c < numChannels; ++c)
        {
            float out, raw;
            if (modelFade)
            {
                // Each model's output is compensated and soft-clipped on its own before the mix,
                // while the raw mix at the next line drives the feedback path.
                out = ao * modelGain[filters.pendingModel] * applyResonanceSoftClip (softClip, yp[c])
                    + (1.0f - ao) * modelGain[filters.currentModel] * applyResonanceSoftClip (softClip, yc[c]);
                raw = yc[c] * (1.0f - ao) + ao * yp[c];
            }
            else
            {
                out = modelGain[filters.currentModel] * applyResonanceSoftClip (softClip, yc[c]);
                raw = yc[c];
            }

            auto& lowpass = filters.feedbackLowpass[(size_t) c];
            lowpass += (raw - lowpass) * filters.feedbackLowpassCoefficient;
            filters.feedbackSignal[(size_t) c] = filters.feedbackDcCoefficient * filters.feedbackSignal[(size_t) c]
                                               + lowpass - filters.feedbackPrevious[(size_t) c];
            filters.feedbackPrevious[(size_t) c] = lowpass;

            channels[c][index] = out;
        }

        // Counters move once per sub-sample; after modelFadeLength sub-samples the pending model
        // becomes current and the fade ends.
        if (filters.modelFadeRunning() && ++filters.modelFadeCounter >= filters.modelFadeLength)
        {
            filters.currentModel = filters.pendingModel;
            filters.modelFadeCounter = -1;
        }
        if (filters.slopeFadeRunning() && ++filters.slopeFadeCounter >= filters.slopeFadeLength)
        {
            // The slope flag flips only at the end; during the fade processCleanModel blends by
            // slopeFadePosition.
            filters.slope24 = ! filters.slope24;
            filters.slopeFadeCounter = -1;
        }
    }
}

void KorvaLabAudioProcessor::processFilterModelFrame (int model, const float* x, float* y, int numChannels,
                                                      bool slopeFadeRuns, float slopeFadePosition) noexcept
{
    // A mono block runs silence in the right lane of the stereo bite call, and its right output is
    // dropped.
    if (model == bite && ! useScalarReference)
    {
        // Both channels at once; a mono block runs silence beside its channel.
        float left = x[0], right = numChannels > 1 ? x[1] : 0.0f;
        filters.bite.processStereo (left, right);
        y[0] = left;
        if (numChannels > 1)
            y[1] = right;
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        y[c] = processFilterModel (model, c, x[c], slopeFadeRuns, slopeFadePosition);
}

void KorvaLabAudioProcessor::setFilterModelParameters (int model, int channel, float cutoffHz, float q,
                                                       bool slopeSelects24) noexcept
{
    const auto c = (size_t) channel;

    if (model == clean)
    {
        // Stage B follows the cutoff while 24 dB is selected or a slope fade runs, so it tracks
        // both ways of the fade.
        const bool updateStageB = slopeSelects24 || filters.slopeFadeRunning();
        auto& a = filters.stageA[c];
        const auto& left = filters.stageA[0];

        // With no width the two channels' cutoffs agree; the right channel then copies what the
        // left one has just computed instead of computing it again.
        if (channel == 1 && juce::exactlyEqual (cutoffHz, left.cutoffHz) && juce::exactlyEqual (q, left.q)
            && ! (juce::exactlyEqual (cutoffHz, a.cutoffHz) && juce::exactlyEqual (q, a.q)))
        {
            // The right channel copies the left's coefficients only when the left already holds
            // these values and the right does not. Stage B is copied only when the left's stage B
            // already has this cutoff and the right's does not.
            a.takeCoefficientsFrom (left);
            if (updateStageB && ! juce::exactlyEqual (cutoffHz, filters.stageB[1].cutoffHz)
                && juce::exactlyEqual (cutoffHz, filters.stageB[0].cutoffHz))
                filters.stageB[1].takeCoefficientsFrom (filters.stageB[0]);
        }

        // This setter still runs for every channel, including after a copy.
        filtermodels::setCleanModelParameters (a, filters.stageB[c], cutoffHz, q, updateStageB);
    }
    else if (model == comb)
        filtermodels::setCombModelParameters (filters.comb[c], cutoffHz, q);
    else if (model == bite)
        filtermodels::setBiteModelParameters (filters.bite, channel, cutoffHz, q);
}
