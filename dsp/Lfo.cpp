#include "dsp/Lfo.h"

#include "dsp/EngineMath.h"

#include <cmath>

float duckCurve (float x, float power) noexcept
{
    if (x < 0.95f)
        return std::pow (x / 0.95f, power) - 1.0f;

    // Falling back over the last 5 % with a smoothstep keeps the cycle's restart free of a click.
    const auto t = (x - 0.95f) / 0.05f;
    return -(3.0f - 2.0f * t) * t * t;
}

void Lfo::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    smoothing = sampleRate > 0.0 ? msToCoefficient (1.5f, sampleRate) : 1.0f;
    reset();
}

void Lfo::reset()
{
    phase = 0.0;
    output = 0.0f;
    heldValue = nextRandomValue = drawBipolar();
}

void Lfo::advancePhase() noexcept
{
    phase += increment;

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
    auto value = shapeAt ((float) phase);
    advancePhase();

    if (isSmoothedWave())
        value = output + (value - output) * smoothing;

    output = value;
    return value;
}

void Lfo::fill (float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = nextSample();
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

float Lfo::shapeAt (float x) const noexcept
{
    switch (wave)
    {
        case sine:          return std::sin (juce::MathConstants<float>::twoPi * x);
        case triangle:      return 4.0f * std::abs (x - 0.5f) - 1.0f;
        case saw:           return 2.0f * x - 1.0f;
        case square:        return x < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold: return heldValue;
        case smoothRandom:  return heldValue + (nextRandomValue - heldValue) * (3.0f - 2.0f * x) * x * x;
        case duckA:         return duckCurve (x, 3.0f);
        case duckB:         return duckCurve (x, 6.0f);
        case gateA:         return juce::square (1.0f - x) - 1.0f;
        case gateB:         return juce::square (juce::square (1.0f - x) * (1.0f - x)) - 1.0f;
        default:            return 0.0f;
    }
}

float Lfo::drawBipolar() noexcept
{
    return 2.0f * random.nextFloat() - 1.0f;
}

bool Lfo::isSmoothedWave() const noexcept
{
    // Only the shapes with jumps need softening; Smooth Rnd already glides.
    return wave == saw || wave == square || wave == sampleAndHold;
}
