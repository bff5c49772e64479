#pragma once

// A state-variable filter (topology-preserving transform) with the states of two channels.
//
// The noise band filters run once per host sample on each channel; as the framework's
// juce::dsp::StateVariableTPTFilter<float> they cost a call, a channel lookup and a type switch
// per sample and channel. This class does the same float operations in the same order, so its
// output matches that class bit for bit, but runs a whole block of a channel with the type and
// the coefficients fixed outside the sample loop.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

class StereoTptFilter
{
public:
    enum class Type { lowpass, highpass };

    void prepare (double newSampleRate, Type newType) noexcept
    {
        sampleRate = newSampleRate;
        type = newType;
        reset();
        update();
    }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
    }

    void setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffFrequency = newCutoffHz;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }

    /** One sample of one channel (0 or 1). */
    float processSample (int channel, float x) noexcept
    {
        return type == Type::highpass ? step<Type::highpass> (channel, x) : step<Type::lowpass> (channel, x);
    }

    /** A block of one channel, in place. */
    void processBlock (int channel, float* data, int numSamples) noexcept
    {
        if (type == Type::highpass)
            run<Type::highpass> (channel, data, numSamples);
        else
            run<Type::lowpass> (channel, data, numSamples);
    }

private:
    template <Type T>
    float step (int channel, float x) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];

        const auto yHP = h * (x - ls1 * gPlusR2 - ls2);
        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return T == Type::highpass ? yHP : yLP;
    }

    template <Type T>
    void run (int channel, float* data, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            data[i] = step<T> (channel, data[i]);
    }

    // The framework's coefficient formulas, with its float and double steps kept as they are.
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
        gPlusR2 = g + R2;
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f, gPlusR2 = 0.0f;
    std::array<float, 2> s1 {}, s2 {};
    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};
