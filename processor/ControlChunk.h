#pragma once

#include "dsp/ModulationTargets.h"

/**
    A stretch of host samples of the control pass, worked through one step at a time: the smoothed
    settings, the modulation sums, the noise and the detectors each fill their arrays for the whole
    stretch before the next step reads them. The stretch is short enough to live on the stack and
    stay in the cache. Every step does the same float operations per sample, in the same order, as
    taking the samples one at a time through all steps would: only the state that carries from
    sample to sample (the hold's clock, the comb's glide, the detectors) is stepped in order.
*/
struct ControlChunk
{
    static constexpr int capacity = 64;
    using Lane = float[capacity];

    int start = 0, length = 0;

    // The engine's smoothed settings.
    alignas (16) Lane cutoff, resonance, amount, width, drive, feedback;
    alignas (16) Lane injectScale, injectOffset, injectSaturation, holdRate;

    // The modulation sums, in the order of ModulationTargets.
    alignas (16) float sums[ModulationTargets::numTargets][capacity];

    // The cutoff noise of both channels, held and band-limited in place, then the exponents of
    // their cutoffs and then the octaves.
    alignas (16) float noise[2][capacity];
    alignas (16) float exponent[2][capacity];

    alignas (16) Lane decayEnergy;
    alignas (16) Lane holdGain;
    bool tick[capacity];
    bool holdPassesThrough = false;  // every sample ticks with a gain of exactly 1

    // The comb's gliding base cutoff, where it glides.
    alignas (16) Lane combBase;
    bool combGlides[capacity];

    // Values worked out again only when their input moves; kept for the whole block.
    float holdRateOfGain = -1.0f, holdGainOfRate = 1.0f;
    float saturationOfNorm = -1.0f, saturationNorm = 1.0f;
    bool modelFadeAtStart = false;
};
