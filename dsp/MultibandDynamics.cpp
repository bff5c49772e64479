#include "dsp/MultibandDynamics.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

void MultibandDynamics::prepare (double newSampleRate, int /*maxBlockSize*/, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, maxChannels);

    const juce::dsp::ProcessSpec processSpec { sampleRate, 512, (juce::uint32) numChannels };
    lowSplit.prepare (processSpec);
    highSplit.prepare (processSpec);
    lowAllpass.prepare (processSpec);

    using Type = juce::dsp::LinkwitzRileyFilterType;
    lowSplit.setType (Type::lowpass);
    lowSplit.setCutoffFrequency (lowSplitHz);
    highSplit.setType (Type::lowpass);
    highSplit.setCutoffFrequency (highSplitHz);
    lowAllpass.setType (Type::allpass);
    lowAllpass.setCutoffFrequency (highSplitHz);

    const int rampLength = (int) std::floor (sampleRate * 0.02);
    for (auto* s : { &dynamicsMixSmoother, &depthSmoother, &inputGainSmoother })
        s->reset (rampLength);

    dynamicsMixSmoother.setCurrentAndTargetValue (mix);
    depthSmoother.setCurrentAndTargetValue (depth);
    inputGainSmoother.setCurrentAndTargetValue (decibelsToGainOrZero (maxInputGainDb * depth));

    reset();
    updateTimes();
}

void MultibandDynamics::reset() noexcept
{
    lowSplit.reset();
    highSplit.reset();
    lowAllpass.reset();

    for (auto& band : envelope)
        for (auto& e : band)
            e = 0.0f;
}

void MultibandDynamics::updateTimes() noexcept
{
    const float s = time * 1.85f + 0.15f;
    const float rate = (float) sampleRate;

    for (int b = 0; b < numBands; ++b)
    {
        attackCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].attackMs * 0.001f, 0.00001f) * rate));
        releaseCoefficient[b] = std::exp (-1.0f / (std::max (s * bands[b].releaseMs * 0.001f, 0.00001f) * rate));
    }

    inputGain = decibelsToGainOrZero (maxInputGainDb * depth);

    dynamicsMixSmoother.setTargetValue (mix);
    depthSmoother.setTargetValue (depth);
    inputGainSmoother.setTargetValue (inputGain);
}

void MultibandDynamics::process (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    updateTimes();

    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    float* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = dynamicsMixSmoother.getNextValue();
        const float wet = std::sqrt (m);
        const float dry = std::sqrt (std::max (0.0f, 1.0f - m));
        const float depthNow = depthSmoother.getNextValue();
        const float gin = inputGainSmoother.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            const float x = data[c][i];
            const float u = gin * x;

            float low1 = 0.0f, high1 = 0.0f, mid = 0.0f, high = 0.0f;
            lowSplit.processSample (c, u, low1, high1);
            highSplit.processSample (c, high1, mid, high);
            const float low = lowAllpass.processSample (c, low1);

            const float bandSamples[numBands] = { low, mid, high };
            float sum = 0.0f;

            for (int b = 0; b < numBands; ++b)
            {
                const float v = bandSamples[b];
                const float p = v * v;
                float& e = envelope[b][c];
                e = p + (e - p) * (p > e ? attackCoefficient[b] : releaseCoefficient[b]);

                // 20·log10(sqrt(e)) = 10·log10(e) = 3.0103·log2(e)
                const float levelDb = e > 0.0f ? std::max (3.0102999566398120f * std::log2 (e), levelFloorDb) : levelFloorDb;
                const float gainDb = staticGainDb (b, levelDb) * depthNow;
                sum += decibelsToGainOrZero (gainDb) * v;
            }

            if (depthNow > 0.0f)
            {
                const float a = std::min (depthNow, 1.0f);
                sum = (1.0f - a) * sum + a * fastTanh (sum);
            }

            data[c][i] = sum * wet + x * dry;
        }
    }
}
