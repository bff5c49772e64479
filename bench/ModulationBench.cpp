/*
 * Times the modulation sources and the granular engine one 512-sample block per timed iteration,
 * the benchmark argument choosing an LFO wave, a follower mode or the granular engine's processing
 * form. The noise input is made before the timing loop from a fixed seed, so every run feeds the
 * same signal. Each benchmark ends with reportPerSample, which turns the total time into a cost
 * per sample.
 */
#include "dsp/EnvelopeFollower.h"
#include "dsp/GranularEngine.h"
#include "dsp/Lfo.h"

#include <benchmark/benchmark.h>

#include <vector>

// Cost per sample of the modulation sources and the granular engine at 48 kHz, in blocks of
// 512 samples. The "time/sample" counter is the figure to compare.

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void reportPerSample (benchmark::State& state)
    {
        // kIsIterationInvariantRate multiplies blockSize by the iteration count and divides by
        // elapsed time, and kInvert flips that into seconds per sample: 512 samples in 2.56 µs
        // reads as 5 ns.
        state.counters["time/sample"] = benchmark::Counter (blockSize,
                                                            benchmark::Counter::kIsIterationInvariantRate
                                                                | benchmark::Counter::kInvert);
    }

    std::vector<float> noise (int numSamples, float level)
    {
        // The seed is fixed, so two calls with the same length and level return identical vectors,
        // as left and right are in granularEngineStereo.
        juce::Random random (7);
        std::vector<float> samples ((size_t) numSamples);
        for (auto& s : samples)
            s = level * (2.0f * random.nextFloat() - 1.0f);
        return samples;
    }
}

static void lfoPerWave (benchmark::State& state)
{
    Lfo lfo;
    lfo.prepare (sampleRate);
    lfo.random.setSeed (0xBEEF);
    lfo.wave = (int) state.range (0);
    lfo.increment = 3.0f / (float) sampleRate;

    for (auto _ : state)
        for (int i = 0; i < blockSize; ++i)
            benchmark::DoNotOptimize (lfo.nextSample());

    reportPerSample (state);
}
// DenseRange includes both ends, giving one benchmark for every wave index from 0 to numWaves - 1.
BENCHMARK (lfoPerWave)->DenseRange (0, Lfo::numWaves - 1)->ArgName ("wave");

static void envelopeFollower (benchmark::State& state)
{
    EnvelopeFollower follower;
    follower.mode = (int) state.range (0);
    follower.prepare (sampleRate, blockSize);
    const auto input = noise (blockSize, 0.5f);

    for (auto _ : state)
    {
        follower.process (input.data(), blockSize);
        benchmark::DoNotOptimize (follower.output.data());
    }

    reportPerSample (state);
}
BENCHMARK (envelopeFollower)->Arg (EnvelopeFollower::follow)->Arg (EnvelopeFollower::trigger)->ArgName ("mode");

static void granularEngineStereo (benchmark::State& state)
{
    GranularEngine engine;
    engine.prepare (sampleRate, 2);
    engine.mix = 0.7f;
    engine.feedback = 0.6f;
    engine.sprayMs = 100.0f;
    engine.setEchoDelay (GranularEngine::noteDelayInSamples (1, 120.0f, sampleRate));
    engine.lfo.increment = 4.0f / (float) sampleRate;
    engine.reset();

    auto left = noise (blockSize, 0.5f), right = noise (blockSize, 0.5f);

    // 0: the per-sample reference form; 1: the block form the processor runs.
    engine.useScalarReference = state.range (0) == 0;

    for (auto _ : state)
    {
        engine.processBlock (left.data(), right.data(), 2, blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    reportPerSample (state);
}
BENCHMARK (granularEngineStereo)->Arg (0)->Arg (1)->ArgName ("block");
