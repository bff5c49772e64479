#include "dsp/GranularEngine.h"

#include "dsp/FastMath.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    constexpr int grainLfoSeed = 397610;
    constexpr int grainRandomSeed = 1267611;

    // The four points of a read in the lanes of one vector: before, at, after, after2.
    using Quad = xsimd::make_sized_batch_t<float, 4>;
    using UpperHalf = xsimd::batch_constant<xsimd::batch<uint32_t, Quad::arch_type>, 2, 3, 2, 3>;

    /** The four-point Lagrange weights at fraction f, lane for lane the per-sample form's products
        in its order. The third weight comes negated (exactly), so that the read is a plain sum. */
    forcedinline Quad lagrangeWeights (float f) noexcept
    {
        const Quad x (f);
        const auto first = xsimd::bitwise_xor (x + Quad { 0.0f, 1.0f, 1.0f, 1.0f }, Quad { -0.0f, 0.0f, 0.0f, 0.0f });
        return first * (x + Quad { -1.0f, -1.0f, 0.0f, 0.0f }) * (x + Quad { -2.0f, -2.0f, -2.0f, -1.0f })
               / Quad { 6.0f, 2.0f, -2.0f, 6.0f };
    }

    /** The four Lagrange weights of four samples, one sample in each lane: the same products as
        lagrangeWeights() for each (the third negated). */
    struct LaneWeights
    {
        Quad before, at, after, after2;
    };

    forcedinline LaneWeights lagrangeWeightsOfLanes (Quad f) noexcept
    {
        const auto minusF = xsimd::bitwise_xor (f, Quad (-0.0f));
        const auto below = f - Quad (1.0f), twoBelow = f - Quad (2.0f), above = f + Quad (1.0f);
        return { minusF * below * twoBelow / Quad (6.0f),
                 above * below * twoBelow / Quad (2.0f),
                 above * f * twoBelow / Quad (-2.0f),
                 above * f * below / Quad (6.0f) };
    }

    /** The weighted four-point reads of one buffer at four indices, one read in each lane, summed
        in the per-sample form's order. The indices must be at least one from either end. */
    forcedinline Quad readLanes (const float* buffer, const int* index, const LaneWeights& w) noexcept
    {
        using Halves = xsimd::batch<double, Quad::arch_type>;

        // Each sample's four points arrive as a row; transposed, each point is a column.
        const auto r0 = Quad::load_unaligned (buffer + index[0] - 1), r1 = Quad::load_unaligned (buffer + index[1] - 1);
        const auto r2 = Quad::load_unaligned (buffer + index[2] - 1), r3 = Quad::load_unaligned (buffer + index[3] - 1);
        const auto low01 = xsimd::bitwise_cast<Halves> (xsimd::zip_lo (r0, r1)), low23 = xsimd::bitwise_cast<Halves> (xsimd::zip_lo (r2, r3));
        const auto high01 = xsimd::bitwise_cast<Halves> (xsimd::zip_hi (r0, r1)), high23 = xsimd::bitwise_cast<Halves> (xsimd::zip_hi (r2, r3));
        const auto before = xsimd::bitwise_cast<Quad> (xsimd::zip_lo (low01, low23));
        const auto at = xsimd::bitwise_cast<Quad> (xsimd::zip_hi (low01, low23));
        const auto after = xsimd::bitwise_cast<Quad> (xsimd::zip_lo (high01, high23));
        const auto after2 = xsimd::bitwise_cast<Quad> (xsimd::zip_hi (high01, high23));

        return ((before * w.before + at * w.at) + after * w.after) + after2 * w.after2;
    }

    /** The weighted four-point reads of two buffers at one index, summed in the per-sample form's
        order: left in lane 0, right in lane 1. */
    forcedinline Quad readPair (const float* left, const float* right, int index, Quad weights, int size, int mask) noexcept
    {
        Quad l, r;

        // Away from the buffer's ends the four points are neighbours; only a read across the
        // wrap needs its indices masked.
        if (index >= 1 && index + 2 < size)
        {
            l = Quad::load_unaligned (left + index - 1);
            r = Quad::load_unaligned (right + index - 1);
        }
        else
        {
            const int at[] { (index + size - 1) & mask, index & mask, (index + 1) & mask, (index + 2) & mask };
            l = Quad { left[at[0]], left[at[1]], left[at[2]], left[at[3]] };
            r = Quad { right[at[0]], right[at[1]], right[at[2]], right[at[3]] };
        }

        const auto termsL = l * weights, termsR = r * weights;
        const auto first = xsimd::zip_lo (termsL, termsR), second = xsimd::zip_hi (termsL, termsR);
        return ((first + xsimd::swizzle (first, UpperHalf {})) + second) + xsimd::swizzle (second, UpperHalf {});
    }

    /** Both channels' reads at four samples' positions, one sample per lane; positionOf (j, index,
        fraction) gives the j-th sample's position, the samples in their order. */
    template <typename PositionOf>
    forcedinline void readFourSamples (const float* left, const float* right, int size, int mask, PositionOf&& positionOf,
                                       Quad& readsLeft, Quad& readsRight) noexcept
    {
        int index[Quad::size];
        alignas (16) float fraction[Quad::size];
        for (int j = 0; j < (int) Quad::size; ++j)
            positionOf (j, index[j], fraction[j]);

        if (std::min ({ index[0], index[1], index[2], index[3] }) >= 1
            && std::max ({ index[0], index[1], index[2], index[3] }) + 2 < size)
        {
            const auto weights = lagrangeWeightsOfLanes (Quad::load_aligned (fraction));
            readsLeft = readLanes (left, index, weights);
            readsRight = readLanes (right, index, weights);
            return;
        }

        // Across the buffer's wrap: each sample as a pair read of its own.
        alignas (16) float l[Quad::size], r[Quad::size];
        for (size_t j = 0; j < Quad::size; ++j)
        {
            alignas (16) float lanes[Quad::size];
            readPair (left, right, index[j], lagrangeWeights (fraction[j]), size, mask).store_aligned (lanes);
            l[j] = lanes[0];
            r[j] = lanes[1];
        }
        readsLeft = Quad::load_aligned (l);
        readsRight = Quad::load_aligned (r);
    }
}

void GranularEngine::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = (float) newSampleRate;
    numChannels = juce::jlimit (1, 2, newNumChannels);

    // A little over 3.27 s of history at any rate, as a power of two so positions wrap by masking.
    const auto minimumSize = (int) (7.0f + 3.27f * sampleRate);
    bufferSize = juce::nextPowerOfTwo (minimumSize + 1);
    bufferMask = bufferSize - 1;

    for (auto& buffer : buffers)
        buffer.assign ((size_t) bufferSize, 0.0f);

    dcCoefficient = std::exp (-twoPi * 3.0f / sampleRate);

    delaySamples = clampedDelay (requestedDelaySamples);
    grainDelaySmoother.reset ((int) std::floor (sampleRate * 0.05f));
    grainDelaySmoother.setCurrentAndTargetValue (delaySamples);

    lfo.prepare (newSampleRate);
    lfo.wave = Lfo::smoothRandom;
    lfo.random.setSeed (grainLfoSeed);
    random.setSeed (grainRandomSeed);

    const auto rampLength = (int) std::floor (sampleRate * 0.02f);
    grainMixSmoother.reset (rampLength);
    grainMixSmoother.setCurrentAndTargetValue (mix);
    grainFeedbackSmoother.reset (rampLength);
    grainFeedbackSmoother.setCurrentAndTargetValue (feedback);

    reset();
}

void GranularEngine::reset()
{
    writePosition = 0;
    spawnCountdown = 0.0f;

    for (auto& grain : grains)
        grain.active = false;

    for (auto& buffer : buffers)
        std::fill (buffer.begin(), buffer.end(), 0.0f);

    dcInput = {};
    dcOutput = {};
    lfo.reset();

    grainMixSmoother.setCurrentAndTargetValue (mix);
    grainFeedbackSmoother.setCurrentAndTargetValue (feedback);
    grainDelaySmoother.setCurrentAndTargetValue (delaySamples);
}

float GranularEngine::noteDelayInSamples (int delayChoice, float bpm, double hostSampleRate) noexcept
{
    static constexpr std::array<float, 6> divisors { 16.0f, 8.0f, 6.0f, 4.0f, 3.0f, 2.0f };
    const auto divisor = divisors[(size_t) juce::jlimit (0, (int) divisors.size() - 1, delayChoice)];
    const auto delaySeconds = 4.0f / divisor * 60.0f / std::max (bpm, 20.0f);
    return (float) (delaySeconds * hostSampleRate);
}

void GranularEngine::setEchoDelay (float samples) noexcept
{
    requestedDelaySamples = std::max (samples, 3.0f);

    if (bufferSize > 8)
    {
        delaySamples = clampedDelay (requestedDelaySamples);
        grainDelaySmoother.setTargetValue (delaySamples);
    }
}

float GranularEngine::clampedDelay (float samples) const noexcept
{
    // NaN would pass the limit untouched and end up as a read position.
    return std::isfinite (samples) ? juce::jlimit (3.0f, 2.0f * sampleRate, samples) : 3.0f;
}

float GranularEngine::readInterpolated (int channel, double position) const noexcept
{
    while (position < 0.0)
        position += (double) bufferSize;

    const auto i = (int) position;
    const auto f = (float) (position - (double) i);
    const auto* b = buffers[(size_t) channel].data();

    const auto before = b[(i + bufferSize - 1) & bufferMask];
    const auto at     = b[i & bufferMask];
    const auto after  = b[(i + 1) & bufferMask];
    const auto after2 = b[(i + 2) & bufferMask];

    return -f * (f - 1.0f) * (f - 2.0f) / 6.0f * before
           + (f + 1.0f) * (f - 1.0f) * (f - 2.0f) / 2.0f * at
           - (f + 1.0f) * f * (f - 2.0f) / 2.0f * after
           + (f + 1.0f) * f * (f - 1.0f) / 6.0f * after2;
}

int GranularEngine::spawnGrain (float lengthCandidate, float spraySamples, float delay) noexcept
{
    auto slot = std::find_if (grains.begin(), grains.end(), [] (const Grain& g) { return ! g.active; });

    if (slot == grains.end())
        return -1;

    auto& g = *slot;
    g.active = true;
    g.age = 0.0f;
    g.length = std::max (lengthCandidate, 8.0f);

    const auto r1 = random.nextFloat();
    g.pitchRatio = std::pow (2.0, (2.0 * r1 - 1.0) * pitchSpreadSemitones / 12.0);

    // Equal-power pan, scaled so that a centred grain keeps unity gain on both sides.
    const auto r2 = random.nextFloat();
    const auto angle = ((2.0f * r2 - 1.0f) * panSpread + 1.0f) * (pi / 4.0f);
    g.gainLeft = juce::MathConstants<float>::sqrt2 * std::cos (angle);
    g.gainRight = juce::MathConstants<float>::sqrt2 * std::sin (angle);

    // A grain sped up starts further back by what it will catch up over its length, so it never
    // overtakes the 20 ms guard in front of the echo tap; r3 * sqrt (r3) favours short sprays.
    const auto r3 = random.nextFloat();
    const auto offset = r3 * std::sqrt (r3) * spraySamples + std::max (g.pitchRatio - 1.0, 0.0) * g.length
                        + 0.02 * sampleRate + delay;
    g.readDelay = offset < 3.0 ? 3.0 : std::min ((double) bufferSize - g.length - 2.0, offset);
    return (int) std::distance (grains.begin(), slot);
}

void GranularEngine::sumGrains (float& sumLeft, float& sumRight) noexcept
{
    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        const auto w = 0.5f - 0.5f * std::cos (twoPi * juce::jlimit (0.0f, 1.0f, g.age / g.length));

        auto p = (double) writePosition - g.readDelay;
        while (p < 0.0)
            p += (double) bufferSize;

        sumLeft += readInterpolated (0, p) * w * g.gainLeft;
        sumRight += readInterpolated (rightChannel(), p) * w * g.gainRight;

        g.age += 1.0f;
        g.readDelay -= g.pitchRatio - 1.0f;

        if (g.age >= g.length)
            g.active = false;
    }
}

float GranularEngine::feedbackWrite (int channel, float echo, float input, float fb) noexcept
{
    // The DC blocker keeps the saturating loop from drifting; tanh bounds the returned echo to
    // +-fb, so even the largest feedback cannot run away.
    const auto y = dcCoefficient * dcOutput[(size_t) channel] + (echo - dcInput[(size_t) channel]);
    dcInput[(size_t) channel] = echo;
    dcOutput[(size_t) channel] = y;

    const auto write = fastTanh (y) * fb + input;
    return std::abs (write) < 1.0e-20f ? 0.0f : write;
}

float GranularEngine::grainSpacing (float lfoValue) const noexcept
{
    // Grains are due 4 to 30 times a second, the rate wandering with the smooth random LFO.
    return std::max (sampleRate / ((0.5f * lfoValue + 0.5f) * 26.0f + 4.0f), 16.0f);
}

float GranularEngine::grainLength (float spacing) const noexcept
{
    return std::min (2.0f * spacing, 0.4f * (float) bufferSize);
}

void GranularEngine::processSample (float* left, float* right, int n) noexcept
{
    if (bufferSize == 0)
        return;

    const auto inL = *left;
    const auto inR = n > 1 ? *right : inL;

    const auto spacing = grainSpacing (lfo.nextSample());
    const auto lengthCandidate = grainLength (spacing);
    const auto spray = sprayMs * 0.001f * sampleRate;
    const auto d = grainDelaySmoother.getNextValue();

    spawnCountdown -= 1.0f;
    if (spawnCountdown <= 0.0f)
    {
        spawnGrain (lengthCandidate, spray, d);
        spawnCountdown += spacing;
    }

    float sumL = 0.0f, sumR = 0.0f;
    sumGrains (sumL, sumR);

    const auto tap = (double) writePosition - d;
    const auto echoL = readInterpolated (0, tap);
    const auto echoR = readInterpolated (rightChannel(), tap);

    const auto wetL = 0.7f * sumL + 0.5f * echoL;
    const auto wetR = 0.7f * sumR + 0.5f * echoR;

    const auto fb = grainFeedbackSmoother.getNextValue();
    const auto writeL = feedbackWrite (0, echoL, inL, fb);
    const auto writeR = feedbackWrite (1, echoR, inR, fb);

    // Written after every read of this sample, so no tap ever hears the current input.
    buffers[0][(size_t) writePosition] = writeL;
    if (numChannels > 1)
        buffers[1][(size_t) writePosition] = writeR;

    const auto angle = grainMixSmoother.getNextValue() * halfPi;
    const auto wetGain = std::sin (angle), dryGain = std::cos (angle);
    *left = wetGain * wetL + dryGain * inL;
    if (n > 1)
        *right = wetGain * wetR + dryGain * inR;

    writePosition = (writePosition + 1) & bufferMask;
}

//==============================================================================
// The block form: the per-sample form's arithmetic in the same order, with what does not change
// within a block hoisted, one set of interpolation weights per read position for both channels,
// and only the active grains visited.

void GranularEngine::addSegment (int slot, int start, int runLength) noexcept
{
    // The per-sample form retires a grain after the sample whose age increment reaches its length:
    // ages are whole numbers, so that is after ceil (length - age) samples, and at least one.
    const auto& g = grains[(size_t) slot];
    const auto lifetime = std::max (1.0, std::ceil ((double) g.length - (double) g.age));
    const auto end = (double) start + lifetime;
    freeFrom[(size_t) slot] = end < (double) runLength ? (int) end : runLength + 1;

    for (int k = 0; k < numSegments; ++k)
        if (segments[(size_t) k].slot == slot)
            segments[(size_t) k].lastOfSlot = false;

    segments[(size_t) numSegments++] = { slot, start, (int) std::min (end, (double) runLength), true, g };
}

void GranularEngine::releaseFinishedGrains (int sample) noexcept
{
    for (int slot = 0; slot < maxGrains; ++slot)
        if (grains[(size_t) slot].active && freeFrom[(size_t) slot] <= sample)
            grains[(size_t) slot].active = false;
}

void GranularEngine::renderSegment (const Segment& segment, int firstWritePosition) noexcept
{
    const auto& g = segment.grain;

    // The windows first, in a loop of their own: the library's cosine is a call, and the reads
    // keep their weights and sums in registers when no call sits between them.
    for (int k = segment.start; k < segment.end; ++k)
    {
        const auto age = g.age + (float) (k - segment.start);
        runWindows[(size_t) k] = 0.5f - 0.5f * std::cos (twoPi * juce::jlimit (0.0f, 1.0f, age / g.length));
    }

    const auto* bufferLeft = buffers[0].data();
    const auto* bufferRight = buffers[(size_t) rightChannel()].data();
    const auto step = g.pitchRatio - 1.0f;
    auto readDelay = g.readDelay;

    // The echo pass has written the whole run already. A grain reads only what was written before
    // its sample (it stays more than two samples behind), and nothing the run overwrote, as long
    // as it stays less than the buffer minus a run behind: grains stay within about 2.3 s, the
    // buffer holds more than 3.27 s.
    jassert (std::min (readDelay, readDelay - step * (segment.end - segment.start)) > 2.0);
    jassert (std::max (readDelay, readDelay - step * (segment.end - segment.start)) < bufferSize - maxRun - 3);

    // The read positions go on sample by sample in double, as in the per-sample form; the reads
    // themselves four samples at a time, one sample in each lane.
    const auto samplePosition = [&] (int k, int& index, float& fraction)
    {
        auto p = (double) ((firstWritePosition + k) & bufferMask) - readDelay;
        while (p < 0.0)
            p += (double) bufferSize;

        index = (int) p;
        fraction = (float) (p - (double) index);
        readDelay -= step;
    };

    const auto addOne = [&] (int k, int index, float fraction)
    {
        alignas (16) float lanes[Quad::size];
        readPair (bufferLeft, bufferRight, index, lagrangeWeights (fraction), bufferSize, bufferMask).store_aligned (lanes);

        const auto w = runWindows[(size_t) k];
        runSums[0][(size_t) k] += lanes[0] * w * g.gainLeft;
        runSums[1][(size_t) k] += lanes[1] * w * g.gainRight;
    };

    int k = segment.start;
    for (; k + 4 <= segment.end; k += 4)
    {
        Quad readL, readR;
        readFourSamples (bufferLeft, bufferRight, bufferSize, bufferMask,
                         [&] (int j, int& index, float& fraction) { samplePosition (k + j, index, fraction); }, readL, readR);
        const auto window = Quad::load_unaligned (runWindows.data() + k);

        auto* sumsL = runSums[0].data() + k;
        auto* sumsR = runSums[1].data() + k;
        (Quad::load_unaligned (sumsL) + readL * window * Quad (g.gainLeft)).store_unaligned (sumsL);
        (Quad::load_unaligned (sumsR) + readR * window * Quad (g.gainRight)).store_unaligned (sumsR);
    }

    for (; k < segment.end; ++k)
    {
        int index;
        float fraction;
        samplePosition (k, index, fraction);
        addOne (k, index, fraction);
    }

    if (segment.lastOfSlot)
    {
        auto& slot = grains[(size_t) segment.slot];
        slot.age = g.age + (float) (segment.end - segment.start);
        slot.readDelay = readDelay;
        slot.active = slot.age < slot.length;
    }
}

int GranularEngine::controlPass (int numSamples) noexcept
{
    const auto spray = sprayMs * 0.001f * sampleRate;

    numSegments = 0;
    for (int slot = 0; slot < maxGrains; ++slot)
        if (grains[(size_t) slot].active)
            addSegment (slot, 0, numSamples);

    // The ramped settings of each sample, and the grains due spawned as the per-sample form
    // spawns them (a slot is free again once its grain has had its last sample).
    int k = 0;
    for (; k < numSamples && numSegments < maxSegments; ++k)
    {
        const auto d = grainDelaySmoother.getNextValue();
        runDelays[(size_t) k] = d;
        runFeedbacks[(size_t) k] = grainFeedbackSmoother.getNextValue();

        // The LFO's value is needed only when a grain is due; otherwise it just moves on.
        spawnCountdown -= 1.0f;
        if (spawnCountdown <= 0.0f)
        {
            const auto spacing = grainSpacing (lfo.nextSample());
            releaseFinishedGrains (k);
            const auto slot = spawnGrain (grainLength (spacing), spray, d);
            spawnCountdown += spacing;

            if (slot >= 0)
                addSegment (slot, k, numSamples);
        }
        else
        {
            lfo.skipSample();
        }
    }

    return k;
}

void GranularEngine::echoPass (const float* left, const float* right, int n, int runLength) noexcept
{
    // While the echo tap stays further back than the run is long, it reads only what was written
    // before the run, and nothing the run overwrites: the reads, the DC blockers and the writes
    // can then each go through the run on their own.
    const auto delays = std::minmax_element (runDelays.begin(), runDelays.begin() + runLength);
    if (runLength == 0 || *delays.first <= (float) (runLength + 2) || *delays.second >= (float) (bufferSize - runLength - 3))
    {
        echoPassBySample (left, right, n, runLength);
        return;
    }

    readEchoes (runLength);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto in = dcInput[ch], out = dcOutput[ch];
        for (size_t k = 0; k < (size_t) runLength; ++k)
        {
            const auto echo = runEchoes[ch][k];
            out = dcCoefficient * out + (echo - in);
            in = echo;
            runBlocked[ch][k] = out;
        }
        dcInput[ch] = in;
        dcOutput[ch] = out;
    }

    writeFeedback (0, left, runLength);
    if (numChannels > 1)
        writeFeedback (1, n > 1 ? right : left, runLength);

    writePosition = (writePosition + runLength) & bufferMask;
}

void GranularEngine::readEchoes (int runLength) noexcept
{
    const auto* bufferLeft = buffers[0].data();
    const auto* bufferRight = buffers[(size_t) rightChannel()].data();

    const auto tapAt = [&] (int k, int& index, float& fraction)
    {
        auto position = (double) ((writePosition + k) & bufferMask) - runDelays[(size_t) k];
        while (position < 0.0)
            position += (double) bufferSize;
        index = (int) position;
        fraction = (float) (position - (double) index);
    };

    int k = 0;
    for (; k + 4 <= runLength; k += 4)
    {
        Quad echoL, echoR;
        readFourSamples (bufferLeft, bufferRight, bufferSize, bufferMask,
                         [&] (int j, int& index, float& fraction) { tapAt (k + j, index, fraction); }, echoL, echoR);
        echoL.store_unaligned (runEchoes[0].data() + k);
        echoR.store_unaligned (runEchoes[1].data() + k);
    }

    for (; k < runLength; ++k)
    {
        int index;
        float fraction;
        tapAt (k, index, fraction);
        alignas (16) float lanes[Quad::size];
        readPair (bufferLeft, bufferRight, index, lagrangeWeights (fraction), bufferSize, bufferMask).store_aligned (lanes);
        runEchoes[0][(size_t) k] = lanes[0];
        runEchoes[1][(size_t) k] = lanes[1];
    }
}

void GranularEngine::writeFeedback (int channel, const float* input, int runLength) noexcept
{
    // The saturated echo plus the input, four samples at a time: fastTanh()'s operations in each lane.
    auto* buffer = buffers[(size_t) channel].data();
    const auto* blocked = runBlocked[(size_t) channel].data();

    int k = 0;
    for (; k + 4 <= runLength; k += 4)
    {
        auto write = fastTanhLanes (Quad::load_unaligned (blocked + k)) * Quad::load_unaligned (runFeedbacks.data() + k)
                     + Quad::load_unaligned (input + k);
        write = xsimd::select (xsimd::abs (write) < Quad (1.0e-20f), Quad (0.0f), write);

        const auto at = (writePosition + k) & bufferMask;
        if (at + 4 <= bufferSize)
        {
            write.store_unaligned (buffer + at);
        }
        else
        {
            alignas (16) float lanes[Quad::size];
            write.store_aligned (lanes);
            for (int j = 0; j < 4; ++j)
                buffer[(at + j) & bufferMask] = lanes[j];
        }
    }

    for (; k < runLength; ++k)
    {
        const auto write = fastTanh (blocked[k]) * runFeedbacks[(size_t) k] + input[k];
        buffer[(writePosition + k) & bufferMask] = std::abs (write) < 1.0e-20f ? 0.0f : write;
    }
}

void GranularEngine::echoPassBySample (const float* left, const float* right, int n, int runLength) noexcept
{
    const auto* bufferLeft = buffers[0].data();
    const auto* bufferRight = buffers[(size_t) rightChannel()].data();
    const Quad dcPole (dcCoefficient);
    auto dcIn = Quad { dcInput[0], dcInput[1], 0.0f, 0.0f };
    auto dcOut = Quad { dcOutput[0], dcOutput[1], 0.0f, 0.0f };

    // Both channels' echo and feedback write as the lanes of one vector, lane by lane the
    // per-sample form's float operations. No call in this loop, so its constants stay in registers.
    for (int k = 0; k < runLength; ++k)
    {
        const auto inL = left[k];
        const auto inR = n > 1 ? right[k] : inL;

        auto position = (double) writePosition - runDelays[(size_t) k];
        while (position < 0.0)
            position += (double) bufferSize;
        const auto i = (int) position;
        const auto echo = readPair (bufferLeft, bufferRight, i, lagrangeWeights ((float) (position - (double) i)), bufferSize, bufferMask);

        const auto y = dcPole * dcOut + (echo - dcIn);
        dcIn = echo;
        dcOut = y;
        auto write = fastTanhLanes (y) * Quad (runFeedbacks[(size_t) k]) + Quad { inL, inR, 0.0f, 0.0f };
        write = xsimd::select (xsimd::abs (write) < Quad (1.0e-20f), Quad (0.0f), write);

        alignas (16) float echoes[Quad::size], writes[Quad::size];
        echo.store_aligned (echoes);
        write.store_aligned (writes);
        runEchoes[0][(size_t) k] = echoes[0];
        runEchoes[1][(size_t) k] = echoes[1];

        buffers[0][(size_t) writePosition] = writes[0];
        if (numChannels > 1)
            buffers[1][(size_t) writePosition] = writes[1];

        writePosition = (writePosition + 1) & bufferMask;
    }

    alignas (16) float lanes[Quad::size];
    dcIn.store_aligned (lanes);
    dcInput = { lanes[0], lanes[1] };
    dcOut.store_aligned (lanes);
    dcOutput = { lanes[0], lanes[1] };

}

void GranularEngine::processRun (float* left, float* right, int n, int numSamples, int& runLength) noexcept
{
    const auto firstWritePosition = writePosition;
    runLength = controlPass (numSamples);
    echoPass (left, right, n, runLength);

    // Each grain over its samples, in slot order so that every sample sums them in that order.
    for (auto& sums : runSums)
        std::fill (sums.begin(), sums.begin() + runLength, 0.0f);
    for (int i = 1; i < numSegments; ++i)
        for (int j = i; j > 0 && segments[(size_t) j - 1].slot > segments[(size_t) j].slot; --j)
            std::swap (segments[(size_t) j - 1], segments[(size_t) j]);

    for (int i = 0; i < numSegments; ++i)
    {
        auto& segment = segments[(size_t) i];
        segment.end = std::min (segment.end, runLength);
        if (segment.start < runLength)
            renderSegment (segment, firstWritePosition);
    }

    mixRun (left, right, n, runLength);
}

void GranularEngine::mixRun (float* left, float* right, int n, int runLength) noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < (size_t) runLength; ++i)
            runSums[ch][i] = 0.7f * runSums[ch][i] + 0.5f * runEchoes[ch][i];

    const auto* wetL = runSums[0].data();
    const auto* wetR = runSums[1].data();

    // While the mix holds still its gains do too, and each channel is one plain loop.
    if (! grainMixSmoother.isSmoothing())
    {
        updateMixGains (grainMixSmoother.getTargetValue());
        const auto wetGain = mixWetGain, dryGain = mixDryGain;
        for (int i = 0; i < runLength; ++i)
            left[i] = wetGain * wetL[i] + dryGain * left[i];
        if (n > 1)
            for (int i = 0; i < runLength; ++i)
                right[i] = wetGain * wetR[i] + dryGain * right[i];
        return;
    }

    for (int i = 0; i < runLength; ++i)
    {
        updateMixGains (grainMixSmoother.getNextValue());
        left[i] = mixWetGain * wetL[i] + mixDryGain * left[i];
        if (n > 1)
            right[i] = mixWetGain * wetR[i] + mixDryGain * right[i];
    }
}

void GranularEngine::updateMixGains (float mixValue) noexcept
{
    if (juce::exactlyEqual (mixValue, mixGainsValue))
        return;

    const auto angle = mixValue * halfPi;
    mixWetGain = std::sin (angle);
    mixDryGain = std::cos (angle);
    mixGainsValue = mixValue;
}

void GranularEngine::processBlock (float* left, float* right, int n, int numSamples) noexcept
{
    if (bufferSize == 0)
        return;

    if (useScalarReference)
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (left + i, right + i, n);
        return;
    }

    for (int start = 0; start < numSamples;)
    {
        int runLength = 0;
        processRun (left + start, right + start, n, std::min (maxRun, numSamples - start), runLength);
        start += runLength;
    }
}
