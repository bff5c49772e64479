/*
 * A phase-accumulator LFO. nextSample() reads the current shape at the phase, then steps the
 * phase, and at each wrap moves the random pair on. For saw, square and sample-and-hold it then
 * pulls its output toward the new value through a one-pole. fill() and skipSamples() repeat those
 * steps over a block, fill() through one compile-time loop per shape, so a block gives the values
 * per-sample calls would give. prepare() sets the smoothing coefficient and resets, so it comes
 * before use.
 */
#include "dsp/Lfo.h"

#include "dsp/EngineMath.h"

#include <cmath>

// Below 0.95 the rise is (x / 0.95)^power - 1. For example, x = 0.475 with power 3 gives 0.5³ - 1
// = -0.875, and the curve reaches 0 at x = 0.95.
float duckCurve (float x, float power) noexcept
{
    if (x < 0.95f)
        return std::pow (x / 0.95f, power) - 1.0f;

    // Falling back over the last 5 % with a smoothstep keeps the cycle's restart free of a click.
    const auto t = (x - 0.95f) / 0.05f;
    // t runs from 0 to 1, so the value falls from 0 to -1. At x = 0.975, t = 0.5 gives -0.5.
    return -(3.0f - 2.0f * t) * t * t;
}

void Lfo::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // A smoothing of 1 makes the one-pole pass each value straight through; it is used when the
    // rate is not positive.
    smoothing = sampleRate > 0.0 ? msToCoefficient (1.5f, sampleRate) : 1.0f;
    reset();
}

void Lfo::reset()
{
    phase = 0.0;
    output = 0.0f;
    // Held and next start equal, so Smooth Rnd stays flat over the first cycle.
    heldValue = nextRandomValue = drawBipolar();
}

void Lfo::advancePhase() noexcept
{
    phase += increment;

    // A single subtraction wraps the phase back into [0, 1) as long as increment is below 1.
    if (phase >= 1.0)
    {
        // The random values move on only after this sample's value was taken.
        phase -= 1.0;
        heldValue = nextRandomValue;
        nextRandomValue = drawBipolar();
    }
}

void Lfo::skipSample() noexcept
{
    // A smoothed shape needs its output history; the others are pure functions of the phase.
    if (isSmoothedWave())
        nextSample();
    else
        advancePhase();
}

float Lfo::nextSample() noexcept
{
    // The shape is read at the phase before the step, so the first sample after reset() is the
    // shape at 0.
    auto value = shapeAt ((float) phase);
    advancePhase();

    if (isSmoothedWave())
        value = output + (value - output) * smoothing;

    output = value;
    return value;
}

template <int shape>
void Lfo::fillShape (float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        auto value = shapeOf<shape> ((float) phase);
        advancePhase();
        // The same choice of smoothed shapes as isSmoothedWave(), fixed at compile time.
        if constexpr (shape == saw || shape == square || shape == sampleAndHold)
            value = output + (value - output) * smoothing;
        output = value;
        out[i] = value;
    }
}

void Lfo::fill (float* out, int numSamples) noexcept
{
    // One loop per shape, so that the sample loop holds no switch and no call: the same steps as
    // nextSample().
    switch (wave)
    {
        case sine:          fillShape<sine> (out, numSamples); break;
        case triangle:      fillShape<triangle> (out, numSamples); break;
        case saw:           fillShape<saw> (out, numSamples); break;
        case square:        fillShape<square> (out, numSamples); break;
        case sampleAndHold: fillShape<sampleAndHold> (out, numSamples); break;
        case smoothRandom:  fillShape<smoothRandom> (out, numSamples); break;
        case duckA:         fillShape<duckA> (out, numSamples); break;
        case duckB:         fillShape<duckB> (out, numSamples); break;
        case gateA:         fillShape<gateA> (out, numSamples); break;
        case gateB:         fillShape<gateB> (out, numSamples); break;
        default:
            // An out-of-range wave goes through nextSample(), whose shapeAt() gives 0.
            for (int i = 0; i < numSamples; ++i)
                out[i] = nextSample();
            break;
    }
}

void Lfo::skipSamples (int numSamples) noexcept
{
    if (isSmoothedWave())
    {
        for (int i = 0; i < numSamples; ++i)
            nextSample();
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        advancePhase();
}

template <int shape>
float Lfo::shapeOf (float x) const noexcept
{
    if constexpr (shape == sine)          return std::sin (juce::MathConstants<float>::twoPi * x);
    // The triangle is 1 at x = 0, -1 at 0.5, and climbs back toward 1.
    if constexpr (shape == triangle)      return 4.0f * std::abs (x - 0.5f) - 1.0f;
    if constexpr (shape == saw)           return 2.0f * x - 1.0f;
    if constexpr (shape == square)        return x < 0.5f ? 1.0f : -1.0f;
    if constexpr (shape == sampleAndHold) return heldValue;
    // Smoothstep from the held value to the next one over the cycle. At the wrap the next value
    // becomes the held one, so the curve stays continuous.
    if constexpr (shape == smoothRandom)  return heldValue + (nextRandomValue - heldValue) * (3.0f - 2.0f * x) * x * x;
    if constexpr (shape == duckA)         return duckCurve (x, 3.0f);
    if constexpr (shape == duckB)         return duckCurve (x, 6.0f);
    // gateA falls from 0 at the cycle start to -1 at its end; gateB is (1 - x)^6 - 1, which falls
    // faster.
    if constexpr (shape == gateA)         return juce::square (1.0f - x) - 1.0f;
    if constexpr (shape == gateB)         return juce::square (juce::square (1.0f - x) * (1.0f - x)) - 1.0f;
    return 0.0f;
}

float Lfo::shapeAt (float x) const noexcept
{
    switch (wave)
    {
        case sine:          return shapeOf<sine> (x);
        case triangle:      return shapeOf<triangle> (x);
        case saw:           return shapeOf<saw> (x);
        case square:        return shapeOf<square> (x);
        case sampleAndHold: return shapeOf<sampleAndHold> (x);
        case smoothRandom:  return shapeOf<smoothRandom> (x);
        case duckA:         return shapeOf<duckA> (x);
        case duckB:         return shapeOf<duckB> (x);
        case gateA:         return shapeOf<gateA> (x);
        case gateB:         return shapeOf<gateB> (x);
        default:            return 0.0f;
    }
}

float Lfo::drawBipolar() noexcept
{
    // nextFloat() lies in [0, 1), so the result lies in [-1, 1).
    return 2.0f * random.nextFloat() - 1.0f;
}

bool Lfo::isSmoothedWave() const noexcept
{
    // Only the shapes with jumps need softening; Smooth Rnd already glides.
    return wave == saw || wave == square || wave == sampleAndHold;
}
