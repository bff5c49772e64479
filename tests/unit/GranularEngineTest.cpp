/*
 * Tests a stereo granular echo engine through helpers that prepare it, set its public fields,
 * restart it and feed it audio in blocks. Most tests send a unit impulse and read where the echo
 * tap lands and how loud it is. Others check the dry/wet law, the feedback loop's decay and bound,
 * the circular buffer's size, mono handling and repeatable randomness. The last two step the
 * engine one sample at a time: one follows each grain's read path, the other matches the block
 * path against the per-sample reference to the bit while settings move and blocks fall unevenly.
 */
#include "dsp/GranularEngine.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    // Choice index 1 gives 12000 samples at 120 bpm and 48 kHz: one beat is 24000 samples, and the
    // tap is half of it.
    constexpr int eighthAt120 = 1; // "1/8"

    struct Settings
    {
        float mix = 1.0f, feedback = 0.0f, sprayMs = 0.0f;
        int delayChoice = eighthAt120;
        float bpm = 120.0f;
    };

    /** A stereo engine prepared, then restarted with its settings in place, as a switch-on does. */
    void start (GranularEngine& engine, const Settings& s, int numChannels = 2)
    {
        engine.prepare (rate, numChannels);
        engine.pitchSpreadSemitones = 0.2f;
        engine.panSpread = 0.5f;
        engine.mix = s.mix;
        engine.feedback = s.feedback;
        engine.sprayMs = s.sprayMs;
        engine.setEchoDelay (GranularEngine::noteDelayInSamples (s.delayChoice, s.bpm, rate));
        // The LFO runs at two cycles per beat, stepped once per sample. At 120 bpm that is 4 Hz,
        // so the increment is 4 / 48000. The rate is read from the LFO after prepare has set it.
        engine.lfo.increment = (s.bpm / 60.0f * 2.0f) / (float) engine.lfo.sampleRate;
        // Reset comes after every setting. MixRampsOverTwentyMilliseconds shows that a mix set
        // after reset needs its smoother target set too, and then ramps in over 960 samples.
        engine.reset();
    }

    /** Runs a buffer through the engine in blocks of `blockSize` (the whole buffer when 0). */
    void process (GranularEngine& engine, juce::AudioBuffer<float>& buffer, int blockSize = 0)
    {
        auto* left = buffer.getWritePointer (0);
        // A mono buffer passes its only channel as both pointers. The engine is then told one
        // channel, and the mono test shows it never touches the second pointer.
        auto* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0);
        const auto numSamples = buffer.getNumSamples();
        const auto step = blockSize > 0 ? blockSize : numSamples;
        for (int start = 0; start < numSamples; start += step)
        {
            // The last block takes whatever is left. A 96000-sample third in blocks of 333 ends
            // with one of 96 samples, because 288 × 333 = 95904.
            const auto n = std::min (step, numSamples - start);
            engine.processBlock (left + start, right + start, buffer.getNumChannels(), n);
        }
    }

    // The output at sample 0 is the dry gain alone. The first wet sample is the echo tap, because
    // the test with mix 1 finds nothing audible before it.
    juce::AudioBuffer<float> impulseResponse (const Settings& s, int numSamples)
    {
        GranularEngine engine;
        start (engine, s);
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        process (engine, buffer);
        return buffer;
    }

    // Only the left channel is scanned. The result is -1 when nothing passes 1e-6 from `from`
    // onward.
    int firstAudibleAfter (const juce::AudioBuffer<float>& buffer, int from)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > 1.0e-6f)
                return i;
        return -1;
    }
}

//==============================================================================
TEST (GranularEngine, EchoTapFollowsTheTempo)
{
    // In every case the tap lands on the expected sample. Choice 0 at 5 bpm is counted at 20 bpm:
    // one beat is 144000 samples and the tap is a quarter of it, 36000.
    struct Case { int choice; float bpm; int expectedSamples; };
    const Case cases[] {
        { 1, 120, 12000 }, { 0, 120, 6000 }, { 2, 120, 16000 }, { 3, 90, 32000 }, { 4, 120, 32000 },
        { 5, 120, 48000 },
        { 5, 40, 96000 },   // 2 beats at 40 bpm is 3 s: the tap stops at 2 s
        { 0, 5, 36000 },    // tempos below 20 bpm count as 20
    };

    for (const auto& c : cases)
    {
        // Each impulse response runs 100 samples past the tap, so the tap's own sample is always
        // inside the buffer.
        const auto out = impulseResponse ({ 1.0f, 0.0f, 0.0f, c.choice, c.bpm }, c.expectedSamples + 100);
        // Starting the scan at 1 skips the dry impulse at sample 0. With mix at 1 the dry gain is
        // cos(π/2), which is below the threshold.
        EXPECT_EQ (firstAudibleAfter (out, 1), c.expectedSamples) << "choice " << c.choice << " at " << c.bpm;
        EXPECT_FLOAT_EQ (out.getSample (0, c.expectedSamples), 0.5f) << "one repeat at half level";
    }
}

TEST (GranularEngine, GrainsStayAtLeastTwentyMillisecondsBehindTheEcho)
{
    // 960 samples is 20 ms at 48 kHz. The response runs one second past the guard.
    constexpr int echo = 12000, guard = 960;
    const auto out = impulseResponse ({}, echo + guard + 48000);

    // Only the echo itself before the grains' guard (interpolation may look two samples ahead).
    EXPECT_EQ (firstAudibleAfter (out, echo + 1), firstAudibleAfter (out, echo + guard - 2));
    // Past the guard the grains must be heard in both channels over that second. A panned or
    // one-sided grain stream would fail one of these.
    EXPECT_GT (testsignals::rms (out.getReadPointer (0), echo + guard - 2, 48000), 1.0e-3);
    EXPECT_GT (testsignals::rms (out.getReadPointer (1), echo + guard - 2, 48000), 1.0e-3);
}

TEST (GranularEngine, RepeatsDecayEvenAtMaximumFeedback)
{
    for (const auto feedback : { 0.5f, 0.95f })
    {
        GranularEngine engine;
        start (engine, { 1.0f, feedback });
        // 60001 samples reach the fourth repeat at 48000. That is far short of the 262144-sample
        // buffer at this rate, so indexing by sample count never wraps.
        juce::AudioBuffer<float> buffer (2, 5 * 12000 + 1);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        process (engine, buffer);

        // What the loop wrote at each repeat: the saturated echo times the feedback.
        EXPECT_NEAR (engine.buffers[0][12000], std::tanh (1.0f) * feedback, 1.0e-3f);
        // The loop saturates before it feeds back, so each repeat falls faster than the feedback
        // alone would make it. At 0.95 the first repeat is tanh(1) × 0.95 ≈ 0.7235, and the next
        // must fall below 0.7235 × 0.95 ≈ 0.687.
        for (int repeat = 2; repeat <= 4; ++repeat)
        {
            const auto previous = engine.buffers[0][(size_t) (12000 * (repeat - 1))];
            EXPECT_LT (engine.buffers[0][(size_t) (12000 * repeat)], previous * feedback) << "repeat " << repeat;
        }
    }
}

TEST (GranularEngine, FeedbackLoopIsBoundedForFullScaleInput)
{
    GranularEngine engine;
    // Mix 1, feedback 0.95, spray 250 ms and choice 0 at 240 bpm give a tap of 3000 samples, a
    // quarter of a 12000-sample beat. That is the shortest and hottest loop these settings reach.
    start (engine, { 1.0f, 0.95f, 250.0f, 0, 240.0f });
    juce::AudioBuffer<float> buffer (2, 3 * (int) rate);
    testsignals::fillSquare (buffer, rate, 40.0, 1.0f);
    process (engine, buffer);

    // The bound is the full-scale input of 1 plus 0.95 times a saturated echo, which never exceeds
    // 1.
    for (const auto& channel : engine.buffers)
        for (auto v : channel)
            ASSERT_LE (std::abs (v), 1.0f + 0.95f);
    EXPECT_TRUE (testsignals::allFinite (buffer));
}

TEST (GranularEngine, MixIsEqualPower)
{
    for (const auto mix : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto out = impulseResponse ({ mix }, 12001);
        // The impulse is 1, so the output at sample 0 is the dry gain itself.
        const auto dryGain = out.getSample (0, 0);
        // The tap plays the impulse at half level, so dividing by 0.5 recovers the wet gain.
        const auto wetGain = out.getSample (0, 12000) / 0.5f;

        EXPECT_NEAR (dryGain, std::cos (mix * juce::MathConstants<float>::halfPi), 1.0e-6f) << mix;
        // Equal power means the gains' squares sum to one. At mix 0.5 each gain is cos(π/4) ≈
        // 0.7071, and each square is 0.5.
        EXPECT_NEAR (dryGain * dryGain + wetGain * wetGain, 1.0f, 1.0e-5f) << mix;
    }
}

TEST (GranularEngine, MixZeroPassesTheInputUntouched)
{
    GranularEngine engine;
    // Heavy feedback and spray are set so that any leak of the wet path at mix 0 would show. The
    // comparison below is exact, not near.
    start (engine, { 0.0f, 0.95f, 250.0f });
    juce::AudioBuffer<float> input (2, 48000), output;
    testsignals::fillNoise (input, 1.0f);
    output.makeCopyOf (input);
    process (engine, output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST (GranularEngine, MixRampsOverTwentyMilliseconds)
{
    GranularEngine engine;
    // Starting at mix 0 and raising the target afterwards forces a ramp instead of a jump.
    start (engine, { 0.0f });
    engine.mix = 1.0f;
    engine.grainMixSmoother.setTargetValue (engine.mix);

    juce::AudioBuffer<float> ones (1, 2000);
    for (int i = 0; i < ones.getNumSamples(); ++i)
        ones.setSample (0, i, 1.0f);
    auto* x = ones.getWritePointer (0);
    // One channel is processed in place. The echo tap is 12000 samples away, so the 2000 samples
    // are dry only and trace the ramp.
    engine.processBlock (x, x, 1, ones.getNumSamples());

    // The dry part falls along the cosine law, reaching silence after 960 samples.
    EXPECT_NEAR (x[479], std::cos (0.5f * juce::MathConstants<float>::halfPi), 1.0e-3f);
    // The ramp takes 960 samples. Halfway, at 479, the dry gain is cos(π/4) ≈ 0.707, and by 959 it
    // is at its end, cos(π/2).
    EXPECT_NEAR (x[959], 0.0f, 1.0e-6f);
}

TEST (GranularEngine, SamePreparationGivesTheSameGrains)
{
    juce::AudioBuffer<float> input (2, 96000);
    testsignals::fillNoise (input, 0.5f);

    GranularEngine engine;
    juce::AudioBuffer<float> first, second;
    for (auto* out : { &first, &second })
    {
        // The same engine is restarted with start for each run. Prepare and reset must therefore
        // restore every random choice and clear what the first run stored.
        start (engine, { 1.0f, 0.6f, 100.0f });
        out->makeCopyOf (input);
        process (engine, *out);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i));
}

TEST (GranularEngine, MonoUsesOnlyTheFirstChannel)
{
    GranularEngine engine;
    start (engine, { 1.0f, 0.5f, 50.0f }, 1);

    juce::AudioBuffer<float> input (1, 48000);
    testsignals::fillNoise (input, 0.5f);
    // The right pointer points at one float and no further, so any write to a second channel would
    // change it.
    float untouched = 123.0f;
    auto* x = input.getWritePointer (0);
    engine.processBlock (x, &untouched, 1, input.getNumSamples());

    EXPECT_EQ (untouched, 123.0f);
    EXPECT_TRUE (std::all_of (engine.buffers[1].begin(), engine.buffers[1].end(), [] (float v) { return juce::exactlyEqual (v, 0.0f); }));
    // The second half-second must carry wet sound from the 12000-sample echo and its repeats.
    EXPECT_GT (testsignals::rms (x, 24000, 24000), 0.01);
}

TEST (GranularEngine, BufferHoldsMoreThanThreeSecondsAsAPowerOfTwo)
{
    // Each size is the next power of two above three seconds. 44100 × 3 = 132300 and 48000 × 3 =
    // 144000 both exceed 131072, so both get 262144. 96000 × 3 = 288000 gives 524288, and 192000 ×
    // 3 = 576000 gives 1048576.
    const std::pair<double, int> cases[] { { 44100.0, 262144 }, { 48000.0, 262144 }, { 96000.0, 524288 }, { 192000.0, 1048576 } };
    for (const auto& [sampleRate, size] : cases)
    {
        GranularEngine engine;
        engine.prepare (sampleRate, 2);
        EXPECT_EQ (engine.bufferSize, size) << sampleRate;
        EXPECT_EQ (engine.buffers[1].size(), (size_t) size) << sampleRate;
    }
}

TEST (GranularEngine, StaysFiniteForHarshInput)
{
    for (const auto signal : testsignals::allHarshSignals)
    {
        GranularEngine engine;
        start (engine, { 1.0f, 0.95f, 250.0f, 0, 240.0f });
        juce::AudioBuffer<float> buffer (2, 2 * (int) rate);
        testsignals::fillHarsh (buffer, signal, rate);
        process (engine, buffer);

        EXPECT_TRUE (testsignals::allFinite (buffer)) << testsignals::describe (signal);
        // Besides staying finite, the output peak must stay under 40 for every harsh signal.
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 40.0f) << testsignals::describe (signal);
    }
}

TEST (GranularEngine, UnpreparedEngineLeavesTheSignalAlone)
{
    GranularEngine engine;
    float left = 0.25f, right = -0.5f;
    // With no prepare, both samples must come back unchanged.
    engine.processBlock (&left, &right, 2, 1);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.5f);
}

TEST (GranularEngine, GrainsKeepTheirPitchFarBehindTheWritePosition)
{
    // With the echo two seconds back, grains read up to several seconds of samples behind the
    // write position while their read point moves by (pitch ratio - 1) per sample, at most about
    // 0.012 samples. Every grain's path over its life must follow its own ratio, at any rate.
    for (double sampleRate : { 48000.0, 192000.0 })
    {
        GranularEngine engine;
        engine.prepare (sampleRate, 2);
        engine.pitchSpreadSemitones = 0.2f;
        engine.mix = 1.0f;
        engine.sprayMs = 250.0f;
        engine.setEchoDelay ((float) (2.0 * sampleRate));
        engine.lfo.increment = 4.0f / (float) sampleRate;
        engine.reset();

        // A path records a slot's age and read delay on the first sample its grain is seen active.
        struct Path { bool seen = false; float startAge = 0.0f; double startDelay = 0.0; };
        std::array<Path, GranularEngine::maxGrains> paths;
        double worstError = 0.0;
        int grainsMeasured = 0;

        const auto finish = [&] (size_t slot, const GranularEngine::Grain& g)
        {
            // Expected movement is the age elapsed times (ratio − 1). At ratio 1.012 over 1000
            // samples that is 12 samples. A read delay that fell by 12.006 would be an error of
            // 5e-4.
            const auto expected = (double) (g.age - paths[slot].startAge) * (g.pitchRatio - 1.0);
            if (std::abs (expected) > 1.0)   // grains pitched near 1 move too little to judge
            {
                worstError = std::max (worstError, std::abs ((paths[slot].startDelay - g.readDelay) / expected - 1.0));
                ++grainsMeasured;
            }
            paths[slot].seen = false;
        };

        juce::Random noise (9);
        for (int i = 0; i < (int) (4.0 * sampleRate); ++i)
        {
            float l = noise.nextFloat() - 0.5f, r = noise.nextFloat() - 0.5f;
            // The copy keeps the grain as it was before this sample. A grain that ends or is
            // replaced is judged by its last state.
            std::array<GranularEngine::Grain, GranularEngine::maxGrains> before = engine.grains;
            engine.processBlock (&l, &r, 2, 1);

            for (size_t k = 0; k < engine.grains.size(); ++k)
            {
                const auto& g = engine.grains[k];
                // An age lower than before means the slot was re-used within this one sample. The
                // old grain is finished before the new one is recorded.
                if (paths[k].seen && (! g.active || g.age < before[k].age))
                    finish (k, before[k]);
                if (g.active && ! paths[k].seen)
                    paths[k] = { true, g.age, g.readDelay };
            }
        }

        // At least 21 grains must move enough to judge, and each must match its ratio to within
        // 0.1%.
        EXPECT_GT (grainsMeasured, 20) << sampleRate;
        EXPECT_LT (worstError, 1.0e-3) << sampleRate;
    }
}

TEST (GranularEngine, BlockFormMatchesThePerSampleFormBitForBit)
{
    // The per-sample form is the engine as it was before the block form; every case must come out
    // the same to the last bit, however the blocks fall: grains spawned, finished and re-used
    // within a block, echo taps shorter than a block, grains reading what the same block wrote (a
    // low rate with the shortest echo), reads across the buffer's wrap (a low rate wraps within
    // seconds), ramps of every smoothed setting, and a mono engine.
    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels;
        Settings settings;
        float echoDelaySamples;   // 0: the tempo's
        int blockSize;
    };
    const Case cases[] {
        { "default",              48000.0, 2, { 1.0f, 0.0f, 0.0f },            0.0f,   512 },
        { "feedback and spray",   48000.0, 2, { 0.7f, 0.9f, 250.0f, 0, 240.0f }, 0.0f, 333 },
        { "one-sample blocks",    48000.0, 2, { 0.5f, 0.6f, 100.0f },          0.0f,     1 },
        { "shortest echo",        48000.0, 2, { 1.0f, 0.95f, 50.0f },          3.0f,  4096 },
        { "wraps at a low rate",   8000.0, 2, { 1.0f, 0.8f, 250.0f, 5, 40.0f }, 0.0f,  1000 },
        { "grains within a block", 8000.0, 2, { 1.0f, 0.9f, 0.0f },            3.0f,  4096 },
        { "mono",                 44100.0, 1, { 0.8f, 0.7f, 120.0f },          0.0f,   256 },
    };

    for (const auto& c : cases)
    {
        GranularEngine block, reference;
        for (auto* engine : { &block, &reference })
        {
            engine->prepare (c.sampleRate, c.numChannels);
            engine->pitchSpreadSemitones = 0.2f;
            engine->panSpread = 0.5f;
            engine->mix = c.settings.mix;
            engine->feedback = c.settings.feedback;
            engine->sprayMs = c.settings.sprayMs;
            engine->setEchoDelay (c.echoDelaySamples > 0.0f ? c.echoDelaySamples
                                                            : GranularEngine::noteDelayInSamples (c.settings.delayChoice, c.settings.bpm, c.sampleRate));
            engine->lfo.increment = (c.settings.bpm / 60.0f * 2.0f) / (float) engine->lfo.sampleRate;
            engine->reset();
        }
        // The reference takes the per-sample path and, further down, is fed one sample per call.
        // The other engine takes the block path in the case's block size.
        reference.useScalarReference = true;

        juce::AudioBuffer<float> blockOut (c.numChannels, (int) (6.0 * c.sampleRate)), referenceOut;
        testsignals::fillNoise (blockOut, 0.8f);
        referenceOut.makeCopyOf (blockOut);

        // Three stretches with the settings moving between them, as the owner moves them per block.
        const auto third = blockOut.getNumSamples() / 3;
        for (int part = 0; part < 3; ++part)
        {
            // Each part is a view onto a third of the shared buffer, so the engines process the
            // 6-second signal in place.
            juce::AudioBuffer<float> blockPart (blockOut.getArrayOfWritePointers(), c.numChannels, part * third, third);
            juce::AudioBuffer<float> referencePart (referenceOut.getArrayOfWritePointers(), c.numChannels, part * third, third);
            process (block, blockPart, c.blockSize);
            process (reference, referencePart, 1);

            for (auto* engine : { &block, &reference })
            {
                engine->mix = 1.0f - 0.4f * (float) part;
                engine->grainMixSmoother.setTargetValue (engine->mix);
                engine->feedback = 0.3f * (float) part;
                engine->grainFeedbackSmoother.setTargetValue (engine->feedback);
                engine->sprayMs = 80.0f * (float) part;
                // The echo shrinks between parts. At 48 kHz the default tap of 12000 becomes 8405
                // and then 5888.5, a fraction the read must interpolate.
                engine->setEchoDelay (engine->delaySamples * 0.7f + 5.0f);
            }
        }

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < blockOut.getNumSamples(); ++i)
                ASSERT_EQ (blockOut.getSample (ch, i), referenceOut.getSample (ch, i)) << c.name << ", channel " << ch << ", sample " << i;

        // Both buffers are compared even for the mono case, since prepare sizes both, and in a
        // mono engine the second stays zero.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (block.buffers[ch], reference.buffers[ch]) << c.name;
    }
}
