#pragma once

#include "dsp/Lfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>
#include <vector>

/**
    Granular echoes: a tempo-synced echo tap with saturated feedback, and up to 16 Hann-windowed
    grains read from the same circular buffer with random pitch, pan and extra delay. The wet
    signal is blended with the input by an equal-power law.

    The owner writes `feedback`, `mix`, `sprayMs`, the echo delay and the LFO's increment before
    each block (handing the ramped ones to their smoothers) and calls processBlock().
*/
class GranularEngine
{
public:
    /** A grain's read position moves by (pitchRatio - 1), a step of at most about 0.012 samples,
        against a distance of up to several seconds of samples: single precision would keep too
        little of that step, so the distance and the ratio are doubles, as in the comb. */
    struct Grain
    {
        bool active = false;
        float age = 0.0f;
        float length = 0.0f;
        double readDelay = 0.0;
        double pitchRatio = 1.0;
        float gainLeft = 1.0f, gainRight = 1.0f;
    };

    static constexpr int maxGrains = 16;

    void prepare (double newSampleRate, int newNumChannels);
    void reset();

    /** Processes a block in place; `right` is left alone when n is 1. Gives the same samples,
        bit for bit, as processSample() called for each sample in turn. */
    void processBlock (float* left, float* right, int n, int numSamples) noexcept;

    /** Processes one sample in place; `right` is left alone when n is 1. The plain per-sample
        form, kept as the reference the block form is measured against (`useScalarReference`). */
    void processSample (float* left, float* right, int n) noexcept;

    /** Four-point Lagrange read of a channel buffer at a fractional position. */
    float readInterpolated (int channel, double position) const noexcept;

    /** Echo delay of a "grDelay" choice (1/16, 1/8, 1/6, 1/4, 1/3, 1/2) at a tempo, in samples. */
    static float noteDelayInSamples (int delayChoice, float bpm, double hostSampleRate) noexcept;

    /** Asks for an echo delay: stores the request and ramps the tap to it, kept within the buffer. */
    void setEchoDelay (float samples) noexcept;

    std::array<std::vector<float>, 2> buffers;
    std::array<Grain, maxGrains> grains;
    int bufferSize = 0;
    int bufferMask = 0;
    int writePosition = 0;
    int numChannels = 2;
    float sampleRate = 44100.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float delaySamples = 3.0f;
    float spawnCountdown = 0.0f;
    float pitchSpreadSemitones = 0.2f;
    float panSpread = 0.5f;
    float sprayMs = 0.0f;
    float requestedDelaySamples = 3.0f;
    float dcCoefficient = 0.0f;
    std::array<float, 2> dcInput {};
    std::array<float, 2> dcOutput {};
    Lfo lfo;
    juce::Random random;
    juce::SmoothedValue<float> grainMixSmoother;
    juce::SmoothedValue<float> grainFeedbackSmoother;
    juce::SmoothedValue<float> grainDelaySmoother;
    bool useScalarReference = false;

private:
    /** One grain's stretch of samples within a run: its slot, its first and one-past-last
        sample in the run, and its state at the first. */
    struct Segment
    {
        int slot, start, end;
        bool lastOfSlot;
        Grain grain;
    };

    // A run is the stretch a block is worked through in: the ramps and spawns first, the echo
    // loop sample by sample, then each grain over its samples, then the mix. The grains need
    // nothing from the echo loop but the buffer it wrote, and read it as the per-sample form does
    // (see renderSegment). Grains are due at least 16 samples apart, so a run of 512 holds at most
    // 16 + 33 segments; a run ends early should it ever hold more.
    static constexpr int maxRun = 512;
    static constexpr int maxSegments = 64;

    void processRun (float* left, float* right, int n, int numSamples, int& runLength) noexcept;
    int controlPass (int numSamples) noexcept;
    void echoPass (const float* left, const float* right, int n, int runLength) noexcept;
    void echoPassBySample (const float* left, const float* right, int n, int runLength) noexcept;
    void readEchoes (int runLength) noexcept;
    void writeFeedback (int channel, const float* input, int runLength) noexcept;
    void addSegment (int slot, int start, int runLength) noexcept;
    void renderSegment (const Segment& segment, int firstWritePosition) noexcept;
    void releaseFinishedGrains (int sample) noexcept;
    void mixRun (float* left, float* right, int n, int runLength) noexcept;
    float grainSpacing (float lfoValue) const noexcept;
    float grainLength (float spacing) const noexcept;
    void updateMixGains (float mixValue) noexcept;

    float clampedDelay (float samples) const noexcept;
    int spawnGrain (float lengthCandidate, float spraySamples, float delay) noexcept;
    void sumGrains (float& sumLeft, float& sumRight) noexcept;
    float feedbackWrite (int channel, float echo, float input, float fb) noexcept;
    int rightChannel() const noexcept { return numChannels > 1 ? 1 : 0; }

    std::array<Segment, maxSegments> segments;
    int numSegments = 0;
    std::array<int, maxGrains> freeFrom {};             // the run's sample from which a slot is free
    std::array<float, maxRun> runWindows {};
    std::array<float, maxRun> runDelays {};
    std::array<float, maxRun> runFeedbacks {};
    std::array<std::array<float, maxRun>, 2> runSums {};      // per channel: the grains, then the wet signal
    std::array<std::array<float, maxRun>, 2> runEchoes {};
    std::array<std::array<float, maxRun>, 2> runBlocked {};   // the echoes after the DC blockers

    // The equal-power mix gains of the last mix value, recomputed only when the value moves.
    float mixGainsValue = std::numeric_limits<float>::quiet_NaN();
    float mixWetGain = 0.0f, mixDryGain = 1.0f;
};
