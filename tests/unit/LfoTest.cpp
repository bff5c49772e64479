/*
 * Unit tests for the engine's coefficient helpers, its tempo-sync division table, the Lfo's
 * shapes, phase, smoothing and random draws, and the idle checks of the modulation sources.
 * preparedLfo builds a seeded, reset Lfo at 48 kHz and turns a rate in Hz into a per-sample phase
 * increment. run collects that Lfo's nextSample outputs. Several tests drive the per-sample,
 * skipping and block paths of the same Lfo side by side and require identical phase, held values
 * and output.
 */
#include "dsp/EngineMath.h"
#include "dsp/Lfo.h"
#include "dsp/ModulationSources.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Sample rate used by the helpers and by most tests.
    constexpr double rate = 48000.0;

    // prepare comes before setSeed because, as a later test notes, prepare draws the first held
    // value from the unseeded generator; reset follows the seed.
    Lfo preparedLfo (int wave, float hz, juce::int64 seed = 0xBEEF)
    {
        Lfo lfo;
        lfo.prepare (rate);
        lfo.random.setSeed (seed);
        lfo.reset();
        lfo.wave = wave;
        // The increment is cycles per sample, so 1 Hz at 48 kHz gives 1/48000.
        lfo.increment = hz / (float) rate;
        return lfo;
    }

    std::vector<float> run (Lfo& lfo, int numSamples)
    {
        std::vector<float> values ((size_t) numSamples);
        for (auto& v : values)
            v = lfo.nextSample();
        return values;
    }
}

//==============================================================================
TEST (EngineMath, TimeConstantReachesTwoThirdsAfterItsTime)
{
    // 20 ms at 48 kHz is 960 samples, so the coefficient is 1 - exp(-1/960); the next line
    // requires float and double sample rates to give the same result.
    EXPECT_FLOAT_EQ (msToCoefficient (20.0f, 48000.0), 1.0f - std::exp (-1.0f / 960.0f));
    EXPECT_EQ (msToCoefficient (20.0f, 48000.0f), msToCoefficient (20.0f, 48000.0));

    // A one-pole driven by a unit step passes 1 - 1/e after its time constant.
    for (const auto ms : { 1.5f, 10.0f, 150.0f })
    {
        const auto c = msToCoefficient (ms, rate);
        const auto target = 1.0f - std::exp (-1.0f);
        float y = 0.0f;
        int samples = 0;
        // A unit step through the one-pole is counted until it passes 1 - 1/e; for 10 ms this must
        // take 480 samples, give or take one.
        while (y < target)
        {
            y += (1.0f - y) * c;
            ++samples;
        }
        EXPECT_NEAR (samples, ms * 0.001 * rate, 1.0) << ms << " ms";
    }
}

TEST (EngineMath, CornerCoefficientMatchesItsFrequency)
{
    // 628.31854 is 2π·100, so the corner coefficient is 1 - exp(-2πf/fs); 188.49556 is 2π·30.
    EXPECT_FLOAT_EQ (hzToCoefficient (100.0f, 48000.0), 1.0f - std::exp (-628.31854f / 48000.0f));
    EXPECT_FLOAT_EQ (hzToCoefficient (30.0f, 44100.0f), 1.0f - std::exp (-188.49556f / 44100.0f));
}

TEST (EngineMath, SyncDivisionsInBeats)
{
    // Expected beats for each division index; the out-of-range indices 15, 20 and -1 must all fall
    // back to one beat.
    const std::pair<int, float> cases[] { { 0, 4.0f }, { 1, 3.0f }, { 2, 2.0f }, { 3, 1.5f }, { 4, 4.0f / 3.0f },
                                          { 5, 1.0f }, { 6, 0.75f }, { 7, 2.0f / 3.0f }, { 8, 0.5f }, { 9, 0.375f },
                                          { 10, 1.0f / 3.0f }, { 11, 0.25f }, { 12, 0.125f }, { 13, 0.0625f },
                                          { 14, 0.03125f }, { 15, 1.0f }, { 20, 1.0f }, { -1, 1.0f } };
    for (const auto& [index, beats] : cases)
        EXPECT_EQ (syncDivisionToBeats (index), beats) << "division " << index;
}

//==============================================================================
TEST (Lfo, DeterministicShapesAtKeyPhases)
{
    struct Case { int wave; float phase; float expected; };
    // The sine starts at 0 and the triangle at +1. The saw rises from -1, so phase 0.999 gives
    // 2·0.999 - 1 = 0.998. The square is high for the first half. The duck and gate shapes stay
    // within [-1, 0], and wave indices outside the enum give 0.
    const Case cases[] {
        { Lfo::sine, 0.0f, 0.0f },       { Lfo::sine, 0.25f, 1.0f },       { Lfo::sine, 0.75f, -1.0f },
        { Lfo::triangle, 0.0f, 1.0f },   { Lfo::triangle, 0.25f, 0.0f },   { Lfo::triangle, 0.5f, -1.0f },
        { Lfo::saw, 0.0f, -1.0f },       { Lfo::saw, 0.5f, 0.0f },         { Lfo::saw, 0.999f, 0.998f },
        { Lfo::square, 0.0f, 1.0f },     { Lfo::square, 0.499f, 1.0f },    { Lfo::square, 0.5f, -1.0f },
        { Lfo::duckA, 0.0f, -1.0f },     { Lfo::duckA, 0.475f, -0.875f },  { Lfo::duckA, 0.95f, 0.0f },
        { Lfo::duckA, 0.975f, -0.5f },   { Lfo::duckB, 0.475f, -0.984375f }, { Lfo::duckB, 0.975f, -0.5f },
        { Lfo::gateA, 0.0f, 0.0f },      { Lfo::gateA, 0.5f, -0.75f },     { Lfo::gateA, 0.999f, -1.0f },
        { Lfo::gateB, 0.0f, 0.0f },      { Lfo::gateB, 0.5f, -0.984375f },
        { Lfo::numWaves, 0.3f, 0.0f },   { -1, 0.3f, 0.0f },
    };

    // shapeAt is used without prepare, so only wave and phase feed the expected values.
    Lfo lfo;
    for (const auto& c : cases)
    {
        lfo.wave = c.wave;
        EXPECT_NEAR (lfo.shapeAt (c.phase), c.expected, 1.0e-5f) << "wave " << c.wave << " at phase " << c.phase;
    }
}

TEST (Lfo, EveryShapeStaysInRangeAndOnlyTheGatesJump)
{
    // Over two cycles at 1 Hz: the largest sample-to-sample step shows whether a shape clicks.
    // The shapes with edges are softened to a 1.5 ms glide; the gates restart on purpose.
    const auto glideStep = 2.0f * msToCoefficient (1.5f, rate);
    struct Case { int wave; float low, high, maxStep; };
    const Case cases[] {
        { Lfo::sine, -1, 1, 2.0e-4f },   { Lfo::triangle, -1, 1, 1.0e-4f }, { Lfo::saw, -1, 1, glideStep },
        { Lfo::square, -1, 1, glideStep }, { Lfo::sampleAndHold, -1, 1, glideStep },
        { Lfo::smoothRandom, -1, 1, 1.0e-4f }, { Lfo::duckA, -1, 0, 1.0e-3f }, { Lfo::duckB, -1, 0, 1.0e-3f },
        { Lfo::gateA, -1, 0, 1.0f },     { Lfo::gateB, -1, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto lfo = preparedLfo (c.wave, 1.0f);
        // Two cycles at 1 Hz are 96000 samples.
        const auto values = run (lfo, 2 * (int) rate);

        const auto [lowest, highest] = std::minmax_element (values.begin(), values.end());
        EXPECT_GE (*lowest, c.low) << "wave " << c.wave;
        EXPECT_LE (*highest, c.high) << "wave " << c.wave;
        // The gates range over [-1, 0], so their allowance of 1.0 admits a full restart jump.
        EXPECT_LE (testsignals::maxStep (values.data(), (int) values.size()), c.maxStep) << "wave " << c.wave;
    }
}

TEST (Lfo, RateSetsTheNumberOfCycles)
{
    for (const auto hz : { 0.5f, 7.0f, 30.0f })
    {
        auto lfo = preparedLfo (Lfo::sine, hz);
        const auto values = run (lfo, 4 * (int) rate);

        // Rising zero crossings of the sine count its cycles; over 4 s, 0.5 Hz must give 2
        // crossings, within one.
        int risingCrossings = 0;
        for (size_t i = 1; i < values.size(); ++i)
            risingCrossings += (values[i - 1] < 0.0f && values[i] >= 0.0f) ? 1 : 0;

        EXPECT_NEAR (risingCrossings, 4.0f * hz, 1.0f) << hz << " Hz";
    }
}

TEST (Lfo, SlowRatesKeepTimeAtEverySampleRate)
{
    // After the samples of whole cycles the phase is back where it started, however small the
    // step: a slow free-running LFO must neither lag nor run ahead of the clock.
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // Rate and increment are doubles here, so the phase step is not rounded to float.
        for (const auto hz : { 0.01, 0.03, 0.1, 1.0 })
        {
            Lfo lfo;
            lfo.prepare (sampleRate);
            lfo.wave = Lfo::sine;
            lfo.increment = hz / sampleRate;

            // Rates below 1 Hz run for one cycle, for example 0.01 Hz at 44.1 kHz for 4,410,000
            // samples; 1 Hz also runs for one.
            const auto cycles = std::max (1.0, hz);
            int wraps = 0;
            for (auto n = (long) std::llround (cycles * sampleRate / hz); n > 0; --n)
            {
                const double before = lfo.phase;
                lfo.skipSample();
                // The phase dropping below its previous value marks a wrap.
                wraps += lfo.phase < before ? 1 : 0;
            }

            const double phase = lfo.phase;
            const auto offset = std::min (phase, 1.0 - phase);
            // A phase that ends just short of 1 has not wrapped yet, so a final phase above 0.5
            // counts as the last wrap; the total must equal the number of cycles.
            EXPECT_EQ (wraps + (phase > 0.5 ? 1 : 0), (int) cycles) << hz << " Hz at " << sampleRate;
            EXPECT_LT (offset, 1.0e-4) << hz << " Hz at " << sampleRate;
        }
    }
}

TEST (Lfo, PhaseIsTakenBeforeTheStepAndWrapsAtExactlyOne)
{
    // At 0 Hz the increment is 0, so the phase stays wherever the test puts it.
    auto lfo = preparedLfo (Lfo::sine, 0.0f);
    lfo.phase = 0.25f;
    // nextSample returns the shape at the phase before stepping: phase 0.25 gives the sine's peak.
    EXPECT_FLOAT_EQ (lfo.nextSample(), 1.0f);

    lfo.phase = 0.0f;
    // Two steps of 0.5 land exactly on 1.0, which must wrap to 0 rather than stay at 1.
    lfo.increment = 0.5f;
    lfo.nextSample();
    lfo.nextSample();
    EXPECT_EQ (lfo.phase, 0.0f);
}

TEST (Lfo, SampleAndHoldGlidesToEachNewValueAfterTheWrap)
{
    // At 10 Hz one cycle is 4800 samples.
    auto lfo = preparedLfo (Lfo::sampleAndHold, 10.0f);
    const auto oldValue = lfo.heldValue;

    float atWrap = 0.0f;
    // The loop stops on the call that draws a new held value; atWrap is the sample that call
    // returned.
    while (juce::exactlyEqual (lfo.heldValue, oldValue))
        atWrap = lfo.nextSample();

    const auto newValue = lfo.heldValue;
    // 72 samples at 48 kHz are one 1.5 ms glide time constant.
    const auto after = run (lfo, 72); // 1.5 ms

    EXPECT_NEAR (atWrap, oldValue, 1.0e-5f) << "the wrap's own sample still shows the old value";
    EXPECT_NE (after[0], atWrap) << "the new value starts to show on the next sample";
    EXPECT_LT (std::abs (after[0] - atWrap), 0.05f * std::abs (newValue - oldValue)) << "as a glide, not a step";
    // After one time constant the remaining fraction of the gap between old and new value must be
    // close to e^-1.
    EXPECT_NEAR ((after.back() - newValue) / (oldValue - newValue), std::exp (-1.0f), 0.01f);
}

TEST (Lfo, RandomShapesAreReproducibleFromTheirSeed)
{
    for (const auto wave : { (int) Lfo::sampleAndHold, (int) Lfo::smoothRandom })
    {
        // Different generator histories before preparation: after the seed is set, only the
        // first held value (drawn by prepare) may differ.
        Lfo a, b;
        // One extra draw gives b a different generator history before prepare.
        b.random.nextInt();
        for (auto* lfo : { &a, &b })
        {
            lfo->prepare (rate);
            lfo->random.setSeed (0xBEEF);
            lfo->wave = wave;
            lfo->increment = 50.0f / (float) rate;
        }

        // From the third cycle on both glide between seeded values only; the smoothing's memory
        // of the first value has faded far below audibility by then.
        const auto valuesA = run (a, 4800), valuesB = run (b, 4800);
        // At 50 Hz a cycle is 960 samples, so the comparison covers samples 2880 to 4799.
        const auto cycle = (size_t) (rate / 50.0);
        for (auto i = 3 * cycle; i < valuesA.size(); ++i)
            ASSERT_NEAR (valuesA[i], valuesB[i], 1.0e-4f) << "wave " << wave << " at " << i;

        // Equal seeds must give identical output and a different seed different output.
        auto c = preparedLfo (wave, 50.0f, 0x15D26);
        auto d = preparedLfo (wave, 50.0f, 0x15D26);
        auto e = preparedLfo (wave, 50.0f, 0xBEEF);
        const auto valuesC = run (c, 4800);
        EXPECT_EQ (valuesC, run (d, 4800)) << wave;
        EXPECT_NE (valuesC, run (e, 4800)) << wave;
    }
}

TEST (Lfo, WithoutASampleRateTheEdgesAreNotSmoothed)
{
    Lfo lfo;
    // With a sample rate of 0 there is no glide: at increment 0.25 the phases 0, 0.25 and 0.5 give
    // 1, 1 and then -1 at once.
    lfo.prepare (0.0);
    lfo.wave = Lfo::square;
    lfo.increment = 0.25f;
    EXPECT_EQ (lfo.nextSample(), 1.0f);
    lfo.nextSample();
    EXPECT_EQ (lfo.nextSample(), -1.0f);
}

//==============================================================================
namespace
{
    // One idle scenario: the source's scale value, a settled depth per target, optional ramps on
    // the scale or on the cutoff depth, and the expected isIdle result.
    struct IdleCase
    {
        const char* name;
        float scale;
        std::array<float, ModulationTargets::numTargets> depths;
        bool rampScale, rampTarget, expectedIdle;
    };

    // Braced depth lists shorter than numTargets leave the remaining depths at 0; "scale 1, one
    // depth" sets only index 9.
    const IdleCase idleCases[] {
        { "all zero", 0.0f, {}, false, false, true },
        { "scale 0, depths set", 0.0f, { 0.5f, -0.25f }, false, false, true },
        { "scale 1, depths 0", 1.0f, {}, false, false, true },
        { "scale 1, one depth", 1.0f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f }, false, false, false },
        { "scale ramping", 0.0f, { 0.5f }, true, false, false },
        { "target ramping", 1.0f, {}, false, true, false },
    };

    // Works for both source types by taking the smoother that plays the role of scale: depth for
    // the LFO, value for the macro.
    template <typename Modulator>
    void configure (Modulator& modulator, juce::SmoothedValue<float>& scale, const IdleCase& c)
    {
        // The ramp length is set first, so the ramps started below run over 960 samples.
        modulator.resetRamps (960);
        // Setting current and target together leaves the value settled, with no ramp running.
        scale.setCurrentAndTargetValue (c.scale);
        for (size_t i = 0; i < c.depths.size(); ++i)
            modulator.targets.smoothers[i].setCurrentAndTargetValue (c.depths[i]);

        if (c.rampScale)
            scale.setTargetValue (c.scale + 0.5f);
        if (c.rampTarget)
            modulator.targets.smoothers[ModulationTargets::cutoff].setTargetValue (0.5f);
    }
}

TEST (ModulationSources, IdleWhenSettledWithNothingToContribute)
{
    for (const auto& c : idleCases)
    {
        LfoModulator lfo;
        configure (lfo, lfo.depth, c);
        // A settled source is idle when its scale is 0 or every depth is 0.
        EXPECT_EQ (lfo.isIdle(), c.expectedIdle) << "LFO: " << c.name;

        MacroModulator macro;
        configure (macro, macro.value, c);
        EXPECT_EQ (macro.isIdle(), c.expectedIdle) << "macro: " << c.name;
    }
}

TEST (ModulationSources, SourceWakesUpForARampAndSleepsAfterIt)
{
    LfoModulator slot;
    slot.resetRamps (960);
    slot.depth.setCurrentAndTargetValue (1.0f);
    ASSERT_TRUE (slot.isIdle());

    // A ramp on one target wakes both the target set and the slot.
    slot.targets.smoothers[ModulationTargets::mix].setTargetValue (0.5f);
    EXPECT_FALSE (slot.isIdle());
    EXPECT_FALSE (slot.targets.isIdle());

    // After the ramp ends at 0.5 the slot still contributes, so it stays awake.
    slot.targets.smoothers[ModulationTargets::mix].skip (960);
    EXPECT_FALSE (slot.isIdle());

    // Ramping back to 0 and finishing it leaves nothing to contribute, so both report idle again.
    slot.targets.smoothers[ModulationTargets::mix].setTargetValue (0.0f);
    slot.targets.smoothers[ModulationTargets::mix].skip (960);
    EXPECT_TRUE (slot.isIdle());
    EXPECT_TRUE (slot.targets.isIdle());
}

TEST (Lfo, SkippingSamplesKeepsPhaseAndRandomValuesInStep)
{
    for (int wave = 0; wave < Lfo::numWaves; ++wave)
    {
        Lfo a, b;
        for (auto* l : { &a, &b })
        {
            l->prepare (48000.0);
            l->random.setSeed (99);
            l->reset();
            l->wave = wave;
            l->increment = 7.0f / 48000.0f;
        }
        // 20000 samples at 7 Hz are about 2.9 cycles, enough to cross several wraps and random
        // draws.
        for (int i = 0; i < 20000; ++i)
        {
            a.nextSample();
            b.skipSample();
        }
        EXPECT_EQ (a.phase, b.phase) << wave;
        EXPECT_EQ (a.heldValue, b.heldValue) << wave;
        // For wave indices 2 to 4 the skipping LFO's next sample must equal the playing one's; for
        // the other waves the played sample must equal the bare shape at the shared phase.
        EXPECT_EQ (a.nextSample(), wave >= 2 && wave <= 4 ? b.nextSample() : b.shapeAt (b.phase)) << wave;
    }
}

TEST (Lfo, BlocksGiveTheSamplesOfThePerSampleCalls)
{
    // fill() and skipSamples() have their own loops per shape; blocks of every length must leave
    // each shape on exactly the per-sample values, phase and random draws.
    for (int wave = 0; wave < Lfo::numWaves; ++wave)
    {
        auto perSample = preparedLfo (wave, 13.0f, 321);
        // The copy starts the block path with the same phase, generator and output state as the
        // per-sample path.
        auto blocks = perSample;

        std::vector<float> block (97);
        // Lengths follow length·7 mod 97 + 1, giving 1, 8, 57, 12, 85 and so on, always between 1
        // and 97 so they fit the buffer.
        for (int length = 1, n = 0; n < 40; ++n, length = length * 7 % 97 + 1)
        {
            // Every fourth block is skipped instead of filled, so skipSamples is checked against
            // repeated skipSample.
            if (n % 4 == 3)
            {
                blocks.skipSamples (length);
                for (int i = 0; i < length; ++i)
                    perSample.skipSample();
                continue;
            }

            blocks.fill (block.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (block[(size_t) i], perSample.nextSample()) << "wave " << wave << ", block " << n << ", sample " << i;
        }
        EXPECT_EQ (blocks.phase, perSample.phase) << wave;
        // The stored output must match as well, so the next block continues from the same
        // smoothing state.
        EXPECT_EQ (blocks.output, perSample.output) << wave;
    }
}
