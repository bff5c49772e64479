#pragma once

#include <vector>

/**
    Turns a mono signal into a control signal between 0 and 1.

    Follow mode tracks the signal's transients with attack, hold and release; trigger mode fires
    a linear attack-hold-release shape whenever a transient crosses the threshold, re-arming only
    once the signal has fallen 10 dB below it and a sixteenth note has passed.

    The owner writes the settings, calls updateCoefficients() after changing any of them, runs
    process() once per block and reads `output` (one value per sample) and `lastOutput`.
*/
class EnvelopeFollower
{
public:
    enum Mode { follow, trigger };
    enum Stage { idle, attack, hold, release };

    /** Sizes the output for the largest block, recomputes the coefficients and resets. */
    void prepare (double newSampleRate, int maxBlockSize);

    /** Clears the detector and shape state; leaves settings and buffer size alone. */
    void reset() noexcept;

    void updateCoefficients();

    /** Processes up to the output's size; a null input is treated as silence. */
    void process (const float* input, int numSamples) noexcept;

    // Settings, written by the owner
    int mode = follow;
    float thresholdDb = -24.0f;
    float attackMs = 5.0f;
    float holdMs = 0.0f;
    float releaseMs = 150.0f;
    float tempoBpm = 120.0f;
    float sampleRate = 48000.0f;

    std::vector<float> output;
    float lastOutput = 0.0f;

    // Detector and derived state
    float detectorLowpass = 0.0f;
    float detectorCoefficient = 0.0f;
    float detection = 0.0f;
    float envelope = 0.0f;
    float holdCounter = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float holdSamples = 0.0f;
    float peak = 0.0f;
    float peakDecay = 0.0f;
    float triggerThreshold = 0.1f, rearmThreshold = 0.03f;
    int minTriggerSpacing = 6000;
    int samplesSinceTrigger = 0;
    bool armed = true;
    int stage = idle;
    float level = 0.0f;
    float holdRemaining = 0.0f;
    float attackStep = 1.0f, releaseStep = 1.0f;

private:
    void runFollow (const float* input, int numSamples) noexcept;
    void runOther (const float* input, int numSamples) noexcept;
    /** The trigger mode's moving state, copied out for a block. */
    struct TriggerState
    {
        float detectorLowpass, detection, peak, level, holdRemaining;
        int samplesSinceTrigger, stage;
        bool armed;
    };

    float triggerSample (TriggerState&, float d) const noexcept;
    void advanceShape (TriggerState&) const noexcept;
};
