#pragma once

#include <juce_core/juce_core.h>

/** The duck shape: a rise from -1 to 0 over 95 % of the cycle, then a smooth drop back to -1. */
float duckCurve (float x, float power) noexcept;

/**
    Low-frequency oscillator core: a phase accumulator with ten shapes, two of them random.

    The owner sets `increment` (rate / sampleRate), `phase` (for tempo sync) and `wave` directly
    and pulls one value per sample. Shapes with jumps are softened by a 1.5 ms one-pole so that
    their edges do not click when they modulate audio-rate parameters.
*/
struct Lfo
{
    enum Wave
    {
        sine, triangle, saw, square, sampleAndHold, smoothRandom, duckA, duckB, gateA, gateB, numWaves
    };

    void prepare (double newSampleRate);

    /** Restarts the cycle and draws a new random value, without reseeding the generator. */
    void reset();

    float nextSample() noexcept;

    /** Moves on by one sample like nextSample(), for an owner that does not need the value: the
        phase and the random values advance exactly the same way. */
    void skipSample() noexcept;

    /** `numSamples` calls of nextSample() into `out`. */
    void fill (float* out, int numSamples) noexcept;

    /** `numSamples` calls of skipSample(). */
    void skipSamples (int numSamples) noexcept;

    /** The raw shape of the current `wave` at phase x (0 <= x < 1), without smoothing or side effects. */
    float shapeAt (float x) const noexcept;

    double sampleRate = 44100.0;
    // Double: a slow LFO steps by a few millionths of a cycle per sample, which single precision
    // would round enough to run several per cent fast or slow.
    double phase = 0.0;
    double increment = 0.0;
    float heldValue = 0.0f;
    float nextRandomValue = 0.0f;
    float output = 0.0f;
    float smoothing = 1.0f;
    int wave = sine;
    juce::Random random;

private:
    template <int shape> float shapeOf (float x) const noexcept;
    template <int shape> void fillShape (float* out, int numSamples) noexcept;
    void advancePhase() noexcept;
    float drawBipolar() noexcept;
    bool isSmoothedWave() const noexcept;
};
