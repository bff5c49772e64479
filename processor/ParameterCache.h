#pragma once

#include "processor/ParameterTable.h"

#include <atomic>

namespace korva
{

/** A parameter's current plain value, owned by the parameter tree and read by the audio thread. */
using RawValue = std::atomic<float>*;

struct LfoParameterPointers
{
    RawValue rateHz = nullptr, sync = nullptr, syncDiv = nullptr, wave = nullptr, depth = nullptr, enable = nullptr;
};

struct MacroParameterPointers
{
    RawValue value = nullptr, polarity = nullptr;
};

struct EnvelopeParameterPointers
{
    RawValue enable = nullptr, mode = nullptr, thresh = nullptr, attack = nullptr, hold = nullptr, decay = nullptr;
};

/** The modulation depths by (source, target), as the engine reads them: the 149 depth parameters,
    and null where a source does not reach a target (an LFO its own rate and depth, the LFOs and
    the envelope the envelope's settings). */
using DepthTable = std::array<std::array<RawValue, numModTargets>, numModSources>;

struct CoreParameterPointers
{
    RawValue filterType = nullptr, filterSlope = nullptr, filterChar = nullptr, filterDrive = nullptr,
             cutoff = nullptr, resonance = nullptr, noiseType = nullptr, noiseModel = nullptr,
             noiseCrackleType = nullptr, noiseDensity = nullptr, noiseLoHz = nullptr, noiseHiHz = nullptr,
             noiseSrHz = nullptr, noiseSrPos = nullptr, noiseInject = nullptr, amount = nullptr,
             width = nullptr, mix = nullptr, volume = nullptr, fbAmount = nullptr, otEnable = nullptr,
             otMix = nullptr, otDepth = nullptr, shTilt = nullptr, shHz = nullptr, ndEnable = nullptr,
             ndLevel = nullptr, ndRelease = nullptr, ndMode = nullptr, ndNoiseType = nullptr,
             grEnable = nullptr, grFeedback = nullptr, grMix = nullptr, grSpray = nullptr, grDelay = nullptr;
};

/** Every parameter's raw value, resolved once so that the audio thread never looks an id up. */
struct ParameterCache
{
    std::array<LfoParameterPointers, 2> lfoParams;
    std::array<MacroParameterPointers, 3> macroParams;
    EnvelopeParameterPointers envParams;
    CoreParameterPointers coreParams;
    DepthTable depths {};

    /** The depth with which a source drives a target, or null when it cannot. */
    RawValue depth (ModSource source, ModTarget target) const noexcept
    {
        return depths[(size_t) source][(size_t) target];
    }

    /** Binds every entry through the tree's raw-value lookup. */
    void bind (juce::AudioProcessorValueTreeState& tree);

    /** Calls fn (id, pointer) for every entry, in binding order. */
    void forEachEntry (const std::function<void (const juce::String&, RawValue)>& fn) const;

private:
    template <typename Cache, typename Fn>
    static void forEachSlot (Cache& cache, Fn&& fn);
};

/** The 28 ids bound to each LFO's group: rate, sync, division, wave, depth, on, then its depths. */
std::array<juce::StringArray, 2> lfoParameterIds();

/** The 28 suffixes that, appended to "macro1".."macro3", give a macro group's ids after its value. */
juce::StringArray macroParameterSuffixes();

/** The 30 ids bound to the envelope follower's group. */
juce::StringArray envelopeParameterIds();

} // namespace korva
