// Cost per sample of the sound-engine blocks: noise sources, filter models with the drive stage,
// and the finish stage. Every benchmark reports "ns/sample": nanoseconds per
// sample of one channel (the "per_sample" counter). The filter models run at the oversampled rate in the engine, so they are
// measured at 48, 96 and 192 kHz with the cutoff changing on every sample (a new coefficient set per
// sample, the engine's noise-modulated worst case).

#include "dsp/FilterModels.h"
#include "dsp/MultibandDynamics.h"
#include "dsp/NoiseBandFilter.h"
#include "dsp/NoiseSource.h"
#include "dsp/StereoOversampler.h"
#include "dsp/TiltTone.h"
#include "dsp/Waveshaper.h"

#include <benchmark/benchmark.h>

#include <tuple>
#include <vector>

namespace
{

constexpr int blockSize = 4096;

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    const double samples = (double) state.iterations() * samplesPerIteration;
    state.SetItemsProcessed ((int64_t) samples);
    // Seconds per sample, printed with its SI prefix (e.g. "3.2ns").
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> whiteNoise (float level, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x (blockSize);
    for (auto& v : x)
        v = level * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

/** A cutoff for every sample: 1 kHz moved by ±3 octaves of noise, as the noise-modulated cutoff does. */
std::vector<float> modulatedCutoffs (bool modulated)
{
    juce::Random random (42);
    std::vector<float> c (blockSize, 1000.0f);
    if (modulated)
        for (auto& v : c)
            v = 1000.0f * std::pow (2.0f, 6.0f * random.nextFloat() - 3.0f);
    return c;
}

const char* const noiseNames[] = { "white", "pink", "brown", "crackle" };

} // namespace

//==============================================================================
// One noise sample (48 kHz; crackle "Dust" at density 0.5, 900 clicks per second).

static void BM_NoiseSource (benchmark::State& state)
{
    NoiseSource n;
    n.prepare (48000.0, 0x5EE1);
    n.type = (int) state.range (0);
    n.crackleType = 0;
    n.density = 0.5f;
    n.updateCrackle();
    state.SetLabel (noiseNames[state.range (0)]);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += n.nextSample();
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_NoiseSource)->DenseRange (0, 3);

//==============================================================================
// One channel through a filter model, parameters set on every sample (as the engine's
// setFilterModelParameters does), q = 4 (Clean's saturated damping path active) unless an argument
// gives q in thousandths (707: the linear Clean filter).

static void BM_CleanModel (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    const bool slope24 = state.range (1) != 0;
    const bool modulated = state.range (2) != 0;
    const float q = (float) state.range (3) / 1000.0f;
    MultimodeFilter a, b;
    a.prepare (fs);
    filtermodels::prepareCleanStageB (b, fs);
    const auto x = whiteNoise (0.5f, 1);
    const auto cutoffs = modulatedCutoffs (modulated);
    state.SetLabel (std::string (slope24 ? "24 dB" : "12 dB") + (modulated ? ", cutoff per sample" : ", fixed cutoff")
                    + ", q " + std::to_string (q).substr (0, 5));

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            filtermodels::setCleanModelParameters (a, b, cutoffs[(size_t) i], q, slope24);
            sum += filtermodels::processCleanModel (a, b, slope24, false, 0.0f, x[(size_t) i]);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_CleanModel)
    ->ArgsProduct ({ { 48000, 96000, 192000 }, { 0, 1 }, { 1 }, { 4000, 707 } })
    ->Args ({ 48000, 0, 0, 4000 })
    ->Args ({ 48000, 1, 0, 4000 });

// Both channels of the Clean model with their own cutoff on every sample, as the engine's filter
// section runs them: two MultimodeFilters one after the other (pair 0) or one MultimodeFilterPair
// (pair 1). "per_sample" is per stereo sample.
static void BM_CleanModelStereo (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    const bool usePair = state.range (1) != 0;
    const float q = (float) state.range (2) / 1000.0f;
    MultimodeFilter left, right;
    left.prepare (fs);
    right.prepare (fs);
    MultimodeFilterPair pair;
    pair.load (left, right);
    const auto xl = whiteNoise (0.5f, 1), xr = whiteNoise (0.5f, 4);
    const auto cutoffs = modulatedCutoffs (true);
    state.SetLabel (std::string (usePair ? "pair" : "two filters") + ", q " + std::to_string (q).substr (0, 5));

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < (size_t) blockSize; ++i)
        {
            const auto cr = cutoffs[(i + 7) % (size_t) blockSize];
            if (usePair)
            {
                pair.setParameters (filterlanes::pairOf (cutoffs[i], cr), filterlanes::pairOf (q, q));
                float l, r;
                filterlanes::split (pair.processSample (filterlanes::pairOf (xl[i], xr[i])), l, r);
                sum += l + r;
            }
            else
            {
                filtermodels::setCleanModelParameters (left, left, cutoffs[i], q, false);
                filtermodels::setCleanModelParameters (right, right, cr, q, false);
                sum += left.processSample (xl[i]) + right.processSample (xr[i]);
            }
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_CleanModelStereo)->ArgsProduct ({ { 96000 }, { 0, 1 }, { 707, 4000 } });

static void BM_CombModel (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    const bool modulated = state.range (1) != 0;
    CombFilter comb;
    comb.prepare (fs, 1.0f);
    const auto x = whiteNoise (0.5f, 2);
    const auto cutoffs = modulatedCutoffs (modulated);
    state.SetLabel (modulated ? "cutoff per sample" : "fixed cutoff");

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            filtermodels::setCombModelParameters (comb, cutoffs[(size_t) i], 4.0f);
            sum += comb.processSample (x[(size_t) i]);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_CombModel)->ArgsProduct ({ { 48000, 96000, 192000 }, { 1 } })->Args ({ 48000, 0 });

static void BM_BiteModel (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    const bool modulated = state.range (1) != 0;
    BiteFilter bite;
    bite.prepare (fs, 2);
    const auto x = whiteNoise (0.5f, 3);
    const auto cutoffs = modulatedCutoffs (modulated);
    state.SetLabel (modulated ? "cutoff per sample" : "fixed cutoff");

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            filtermodels::setBiteModelParameters (bite, 0, cutoffs[(size_t) i], 4.0f);
            sum += bite.processSample (0, x[(size_t) i]);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_BiteModel)->ArgsProduct ({ { 48000, 96000, 192000 }, { 1 } })->Args ({ 48000, 0 });

// Both channels of the Bite model with their own cutoff on every sample: processSample on each
// channel (stereo 0, the scalar reference) or processStereo on both at once (stereo 1).
// "per_sample" is per stereo sample.
static void BM_BiteModelStereo (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    const bool stereo = state.range (1) != 0;
    BiteFilter bite;
    bite.prepare (fs, 2);
    const auto xl = whiteNoise (0.5f, 3), xr = whiteNoise (0.5f, 5);
    const auto cutoffs = modulatedCutoffs (true);
    state.SetLabel (stereo ? "both channels at once" : "one channel after the other");

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < (size_t) blockSize; ++i)
        {
            const auto cr = cutoffs[(i + 7) % (size_t) blockSize];
            if (stereo)
            {
                filtermodels::setBiteModelParametersStereo (bite, cutoffs[i], cr, 4.0f);
                float l, r;
                filterlanes::split (bite.processStereo (filterlanes::pairOf (xl[i], xr[i])), l, r);
                sum += l + r;
            }
            else
            {
                filtermodels::setBiteModelParameters (bite, 0, cutoffs[i], 4.0f);
                filtermodels::setBiteModelParameters (bite, 1, cr, 4.0f);
                sum += bite.processSample (0, xl[i]) + bite.processSample (1, xr[i]);
            }
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_BiteModelStereo)->ArgsProduct ({ { 96000 }, { 0, 1 } });

//==============================================================================
// The engine's drive stage around the Waveshaper (two shaper evaluations per sample), drive in
// percent: 30 % = 2 full stages, 100 % = 6 full stages and a partial seventh.

static void BM_DriveStage (benchmark::State& state)
{
    const float drive = (float) state.range (0) / 100.0f;
    Waveshaper w;
    w.prepare (48000.0);
    w.setDrive (drive);
    const auto x = whiteNoise (0.8f, 4);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += w.processDriveStage (0, x[(size_t) i], drive);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (BM_DriveStage)->Arg (30)->Arg (100);

// The engine's drive stage over a stereo block of 512 input samples at 1x, 2x and 4x (args:
// sub-samples per input sample, drive in percent or -1 for a drive moving on every input sample,
// and 0 for the stage called once per input sample on its sub-samples, 1 for the whole block at
// once). "per_sample" is per stereo input sample here.

static void BM_DriveStageBlock (benchmark::State& state)
{
    const auto frames = (int) state.range (0);
    const auto wholeBlock = state.range (2) != 0;
    constexpr int samples = 512;
    std::vector<float> drives (samples, (float) state.range (1) / 100.0f);
    if (state.range (1) < 0)
        for (int i = 0; i < samples; ++i)
            drives[(size_t) i] = 0.3f + 0.7f * (float) i / samples;

    Waveshaper w;
    w.prepare (48000.0 * frames);
    const auto x = whiteNoise (0.8f, 6);
    std::vector<float> left ((size_t) (samples * frames)), right ((size_t) (samples * frames));
    float* channels[2] { left.data(), right.data() };

    for (auto _ : state)
    {
        std::copy (x.begin(), x.begin() + samples * frames, left.begin());
        std::copy (x.end() - samples * frames, x.end(), right.begin());
        if (wholeBlock)
            w.processDriveStageBlock (channels, 2, samples, frames, drives.data());
        else
            for (int i = 0; i < samples; ++i)
            {
                w.setDrive (drives[(size_t) i]);
                w.processDriveStageFrames (channels, 2, i * frames, frames, drives[(size_t) i]);
            }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    reportPerSample (state, samples);
}
BENCHMARK (BM_DriveStageBlock)->ArgsProduct ({ { 1, 2, 4 }, { 30, 100, -1 }, { 0, 1 } });

//==============================================================================
// Stereo blocks of 512 at 48 kHz; ns/sample per channel.

static void BM_TiltTone (benchmark::State& state)
{
    TiltTone tilt;
    tilt.prepare (48000.0, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto x = whiteNoise (0.5f, 5);
    float t = 0.0f;

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, x.data(), 512);
        buffer.copyFrom (1, 0, x.data() + 512, 512);
        tilt.tilt = (t += 0.01f) > 1.0f ? (t = -1.0f) : t; // a new gain ramp every block
        tilt.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[511]);
    }
    reportPerSample (state, 2 * 512);
}
BENCHMARK (BM_TiltTone);

static void BM_MultibandDynamics (benchmark::State& state)
{
    MultibandDynamics dynamics;
    dynamics.depth = 0.5f;
    dynamics.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto x = whiteNoise (0.3f, 6);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, x.data(), 512);
        buffer.copyFrom (1, 0, x.data() + 512, 512);
        dynamics.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[511]);
    }
    reportPerSample (state, 2 * 512);
}
BENCHMARK (BM_MultibandDynamics);

//==============================================================================
// The oversampler, up and down around a 512-sample stereo block at 48 kHz (ns/sample per channel
// at the host rate): the engine's two-channel form (framework:0) against the framework's
// oversampler with the same filters (framework:1).

static void BM_Oversampler (benchmark::State& state)
{
    const auto factorIndex = (int) state.range (0);
    const auto useFramework = state.range (1) != 0;

    juce::dsp::Oversampling<float> framework (2, (size_t) factorIndex,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    framework.initProcessing (512);
    StereoOversampler ours;
    ours.prepare (2, factorIndex, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto x = whiteNoise (0.5f, 7);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, x.data(), 512);
        buffer.copyFrom (1, 0, x.data() + 512, 512);
        juce::dsp::AudioBlock<float> block (buffer);
        if (useFramework)
        {
            framework.processSamplesUp (block);
            framework.processSamplesDown (block);
        }
        else
        {
            ours.processSamplesUp (block);
            ours.processSamplesDown (block);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[511]);
    }
    reportPerSample (state, 2 * 512);
}
BENCHMARK (BM_Oversampler)->ArgNames ({ "os", "framework" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

//==============================================================================
// The noise band (high-pass 200 Hz into low-pass 5 kHz) on both channels, 64-sample blocks at
// 48 kHz (ns/sample per channel): the engine's four-lane form (framework:0) against the
// framework's per-sample filters, one pair per channel (framework:1).

static void BM_NoiseBand (benchmark::State& state)
{
    const auto useFramework = state.range (0) != 0;
    using Tpt = juce::dsp::StateVariableTPTFilter<float>;
    Tpt highpass[2], lowpass[2];
    for (int c = 0; c < 2; ++c)
        for (auto [f, type, hz] : { std::tuple { &highpass[c], juce::dsp::StateVariableTPTFilterType::highpass, 200.0f },
                                    std::tuple { &lowpass[c], juce::dsp::StateVariableTPTFilterType::lowpass, 5000.0f } })
        {
            f->prepare ({ 48000.0, 512, 2 });
            f->setType (type);
            f->setCutoffFrequency (hz);
        }
    NoiseBandFilter band;
    band.prepare (48000.0);
    band.setBand (200.0f, 5000.0f);

    constexpr int n = NoiseBandFilter::maxBlockSize;
    const auto x = whiteNoise (0.5f, 11);
    float left[n], right[n];

    for (auto _ : state)
    {
        for (int start = 0; start + n <= blockSize; start += n)
        {
            std::copy (x.data() + start, x.data() + start + n, left);
            std::copy (x.data() + start, x.data() + start + n, right);
            if (useFramework)
            {
                for (int c = 0; c < 2; ++c)
                    for (auto& v : c == 0 ? left : right)
                        v = lowpass[c].processSample (c, highpass[c].processSample (c, v));
            }
            else
            {
                band.process (left, right, n);
            }
            benchmark::DoNotOptimize (left[n - 1] + right[n - 1]);
        }
    }
    reportPerSample (state, 2 * blockSize);
}
BENCHMARK (BM_NoiseBand)->ArgNames ({ "framework" })->Arg (0)->Arg (1);
