#include "dsp/StereoOversampler.h"

#include <cmath>
#include <utility>

namespace
{
using Quad = xsimd::make_sized_batch_t<float, 4>;

template <uint32_t... Lane>
using LaneOrder = xsimd::batch_constant<xsimd::batch<uint32_t, Quad::arch_type>, Lane...>;

constexpr xsimd::batch_bool_constant<Quad, true, true, false, false> directLanes {};
constexpr xsimd::batch_bool_constant<Quad, true, false, true, false> leftLanes {};

/** The framework's own stage settings for maximum quality: the first stage's transition is half
    as wide, and each later stage needs 10 dB less stop-band rejection. */
float transitionWidthUp (int stage) noexcept   { return 0.10f * (stage == 0 ? 0.5f : 1.0f); }
float transitionWidthDown (int stage) noexcept { return 0.12f * (stage == 0 ? 0.5f : 1.0f); }
float stopbandDbUp (int stage) noexcept        { return -90.0f + 10.0f * (float) stage; }
float stopbandDbDown (int stage) noexcept      { return -75.0f + 10.0f * (float) stage; }

/** The framework's denormal guard, applied to the filter states after every block. */
Quad snapped (Quad x) noexcept
{
   #if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    return xsimd::select ((x < Quad (-1.0e-8f)) | (x > Quad (1.0e-8f)), x, Quad (0.0f));
   #else
    return x;
   #endif
}

/** Stores the active lanes of two frames and keeps the others as they were. */
template <bool RightActive>
void storeFrames (Quad value, float* destination) noexcept
{
    if constexpr (! RightActive)
        value = xsimd::select (leftLanes, value, Quad::load_unaligned (destination));
    value.store_unaligned (destination);
}

/** Stores the active lanes of the first frame in `value` (lanes 0 and 1). */
template <bool RightActive>
void storeFrame (Quad value, float* destination) noexcept
{
    alignas (16) float lanes[4];
    value.store_aligned (lanes);
    destination[0] = lanes[0];
    if constexpr (RightActive)
        destination[1] = lanes[1];
}

template <bool RightActive>
Quad keepInactive (Quad updated, Quad previous) noexcept
{
    if constexpr (RightActive)
        return updated;
    else
        return xsimd::select (leftLanes, updated, previous);
}

/** A cascade's coefficients and state copied into locals for a block, so that they stay in
    registers. Steps is the cascade's length, or 0 for the length read at run time. */
template <int Steps, bool DelayedShorter, bool RightActive, int MaxSteps>
struct CascadeInRegisters
{
    static constexpr auto size = (size_t) (Steps > 0 ? Steps : MaxSteps);
    std::array<Quad, size> alpha, state;
    int steps;

    template <typename Cascade>
    explicit CascadeInRegisters (const Cascade& c) noexcept : steps (Steps > 0 ? Steps : c.steps)
    {
        std::copy_n (c.alphas.begin(), size, alpha.begin());
        std::copy_n (c.states.begin(), size, state.begin());
    }

    template <typename Cascade>
    void storeTo (Cascade& c) const noexcept
    {
        std::copy_n (state.begin(), size, c.states.begin());
        c.snapToZero();
    }

    /** One sample through the first-order allpasses, in the framework's order of operations. */
    Quad process (Quad x) noexcept
    {
        auto beforeLast = x;
        const auto length = Steps > 0 ? Steps : steps;

        for (int k = 0; k < length; ++k)
        {
            beforeLast = x;
            const auto y = alpha[(size_t) k] * x + state[(size_t) k];
            state[(size_t) k] = keepInactive<RightActive> (x - alpha[(size_t) k] * y, state[(size_t) k]);
            x = y;
        }

        if constexpr (DelayedShorter)
            x = xsimd::select (directLanes, x, beforeLast);

        return x;
    }
};

/** A down stage's output (lanes 0, 1): the delayed path's output of the previous frame joins
    this frame's direct path. */
template <bool RightActive>
Quad joinPaths (Quad paths, Quad& delayed) noexcept
{
    const auto y = (xsimd::swizzle (delayed, LaneOrder<2, 3, 0, 1> {}) + paths) * Quad (0.5f);
    delayed = keepInactive<RightActive> (paths, delayed);
    return y;
}

/** The first frame of each (lanes 0, 1) as one register of two frames. */
Quad firstFrames (Quad a, Quad b) noexcept
{
    using Pair = xsimd::batch<double, Quad::arch_type>;
    return xsimd::bitwise_cast<Quad> (xsimd::zip_lo (xsimd::bitwise_cast<Pair> (a), xsimd::bitwise_cast<Pair> (b)));
}

/** The fractional delay's state copied into locals for a block (lanes 0, 1). */
template <bool RightActive>
struct ThiranInRegisters
{
    Quad alpha, previousInput, previousOutput;

    template <typename Delay>
    explicit ThiranInRegisters (const Delay& d) noexcept
        : alpha (d.alpha), previousInput (d.previousInput), previousOutput (d.previousOutput)
    {
    }

    template <typename Delay>
    void storeTo (Delay& d) const noexcept
    {
        d.previousInput = previousInput;
        d.previousOutput = previousOutput;
    }

    /** The delay line's Thiran interpolation: the previous input plus alpha times the
        difference of this input and the previous output. */
    Quad process (Quad x) noexcept
    {
        const auto y = previousInput + alpha * (x - previousOutput);
        previousInput = keepInactive<RightActive> (x, previousInput);
        previousOutput = keepInactive<RightActive> (y, previousOutput);
        return y;
    }
};

/** Left and right samples into frames. A mono block passes its channel as both: the right
    lanes' results are then never used. */
void interleave (const float* left, const float* right, float* frames, int numFrames) noexcept
{
    int t = 0;
    for (; t + 4 <= numFrames; t += 4)
    {
        const auto l = Quad::load_unaligned (left + t);
        const auto r = Quad::load_unaligned (right + t);
        xsimd::zip_lo (l, r).store_unaligned (frames + 2 * t);
        xsimd::zip_hi (l, r).store_unaligned (frames + 2 * t + 4);
    }

    for (; t < numFrames; ++t)
    {
        frames[2 * t] = left[t];
        frames[2 * t + 1] = right[t];
    }
}

/** Frames into left and right samples; only left when right is null. */
void deinterleave (const float* frames, float* left, float* right, int numFrames) noexcept
{
    int t = 0;
    for (; t + 4 <= numFrames; t += 4)
    {
        const auto a = Quad::load_unaligned (frames + 2 * t);      // l0 r0 l1 r1
        const auto b = Quad::load_unaligned (frames + 2 * t + 4);  // l2 r2 l3 r3
        const auto even = xsimd::zip_lo (a, b);                    // l0 l2 r0 r2
        const auto odd = xsimd::zip_hi (a, b);                     // l1 l3 r1 r3
        xsimd::zip_lo (even, odd).store_unaligned (left + t);
        if (right != nullptr)
            xsimd::zip_hi (even, odd).store_unaligned (right + t);
    }

    for (; t < numFrames; ++t)
    {
        left[t] = frames[2 * t];
        if (right != nullptr)
            right[t] = frames[2 * t + 1];
    }
}

/** Calls fn with std::integral_constant<int, steps>, for steps of 1 to the sequence's length. */
template <typename Fn, int... S>
void withSteps (int steps, Fn&& fn, std::integer_sequence<int, S...>)
{
    [[maybe_unused]] const auto found = ((steps == S + 1 && (fn (std::integral_constant<int, S + 1> {}), true)) || ...);
    jassert (found);
}
} // namespace

//==============================================================================
void StereoOversampler::Cascade::design (float transitionWidth, float stopbandDb)
{
    // The framework's stage keeps the first coefficient of each allpass; the delayed path's first
    // entry is its pure one-sample delay, which the polyphase structure does by itself.
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
        transitionWidth, stopbandDb);
    const auto direct = structure.directPath.size();
    const auto delayed = structure.delayedPath.size() - 1;
    jassert (direct <= maxSteps && (delayed == direct || delayed == direct - 1));

    steps = juce::jmin (direct, maxSteps);
    delayedShorter = delayed < direct;

    for (int k = 0; k < steps; ++k)
    {
        const auto d = structure.directPath.getObjectPointer (k)->coefficients[0];
        const auto e = k < delayed ? structure.delayedPath.getObjectPointer (k + 1)->coefficients[0] : 0.0f;
        alignas (16) const float lanes[4] { d, d, e, e };
        alphas[(size_t) k] = Quad::load_aligned (lanes);
    }

    reset();
}

void StereoOversampler::Cascade::reset() noexcept
{
    states.fill (Quad (0.0f));
    delayedOutput = Quad (0.0f);
}

void StereoOversampler::Cascade::snapToZero() noexcept
{
    for (int k = 0; k < steps; ++k)
        states[(size_t) k] = snapped (states[(size_t) k]);
}

//==============================================================================
void StereoOversampler::prepare (int newNumChannels, int factorIndex, int maxBlockSize)
{
    numChannels = juce::jlimit (1, maxChannels, newNumChannels);
    numStages = juce::jlimit (0, maxFactorIndex, factorIndex);
    maxBlock = juce::jmax (1, maxBlockSize);

    for (int k = 0; k < numStages; ++k)
    {
        stages[(size_t) k].up.design (transitionWidthUp (k), stopbandDbUp (k));
        stages[(size_t) k].down.design (transitionWidthDown (k), stopbandDbDown (k));
    }

    prepareLatency (numStages);

    // Two spare floats: a stage up reads whole registers, one frame past the last.
    for (int k = 0; k <= numStages; ++k)
        frames[(size_t) k].assign ((size_t) (2 * (maxBlock << k) + 2), 0.0f);

    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        oversampled[c].assign ((size_t) (maxBlock << numStages), 0.0f);
        oversampledPointers[c] = oversampled[c].data();
    }

    reset();
}

void StereoOversampler::prepareLatency (int factorIndex)
{
    // The filters' delay as the framework states it (the phase delay near DC of each stage's
    // equivalent IIR filter), read from a framework oversampler of the same design.
    const juce::dsp::Oversampling<float> reference (1, (size_t) factorIndex,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                    true, false);
    const auto filterLatency = reference.getLatencyInSamples();

    // The framework's compensation: a Thiran allpass makes the delay whole, delaying at least
    // 0.618 samples where its phase is good.
    auto delay = 1.0f - (filterLatency - std::floor (filterLatency));
    if (juce::approximatelyEqual (delay, 1.0f))
        delay = 0.0f;
    else if (delay < 0.618f)
        delay += 1.0f;

    latency = filterLatency + delay;
    fractionalDelay.active = delay > 0.0f;

    // The delay line's split of the delay into whole samples and a fraction of at least 0.618.
    auto whole = (int) std::floor (delay);
    auto fraction = delay - (float) whole;
    if (fraction < 0.618f && whole >= 1)
    {
        ++fraction;
        --whole;
    }
    jassert (whole == 0);
    fractionalDelay.alpha = (1 - fraction) / (1 + fraction);
}

void StereoOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.reset();
        stage.down.reset();
    }

    fractionalDelay.previousInput = fractionalDelay.previousOutput = Quad (0.0f);

    for (auto& f : frames)
        std::fill (f.begin(), f.end(), 0.0f);
    for (auto& o : oversampled)
        std::fill (o.begin(), o.end(), 0.0f);
}

//==============================================================================
juce::dsp::AudioBlock<float> StereoOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (input.getNumSamples() <= (size_t) maxBlock);
    if (channels == 0)
        return {};

    const auto numSamples = (int) juce::jmin (input.getNumSamples(), (size_t) maxBlock);
    const auto numOversampled = numSamples << numStages;

    if (numStages == 0)
    {
        for (int c = 0; c < channels; ++c)
            std::copy_n (input.getChannelPointer ((size_t) c), numSamples, oversampled[(size_t) c].data());
    }
    else
    {
        // As in the framework, a block of fewer channels than prepared leaves the first stage's
        // other channel as it was, while the later stages run every prepared channel.
        const auto rightActive = channels == 2 || numChannels == 1;
        interleave (input.getChannelPointer (0), input.getChannelPointer ((size_t) channels - 1), frames[0].data(),
                    numSamples);

        if (! (numStages == 2 && rightActive && upsampleFourTimes (numSamples)))
            for (int k = 0; k < numStages; ++k)
                upsampleStage (stages[(size_t) k].up, k > 0 || rightActive,
                               frames[(size_t) k].data(), frames[(size_t) k + 1].data(), numSamples << k);

        deinterleave (frames[(size_t) numStages].data(), oversampled[0].data(),
                      numChannels > 1 ? oversampled[1].data() : nullptr, numOversampled);
    }

    return { oversampledPointers.data(), (size_t) numChannels, (size_t) numOversampled };
}

void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    jassert (output.getNumSamples() <= (size_t) maxBlock);
    if (channels == 0)
        return;

    const auto numSamples = (int) juce::jmin (output.getNumSamples(), (size_t) maxBlock);

    if (numStages == 0)
    {
        for (int c = 0; c < channels; ++c)
            std::copy_n (oversampled[(size_t) c].data(), numSamples, output.getChannelPointer ((size_t) c));
        return;
    }

    const auto rightActive = channels == 2 || numChannels == 1;
    interleave (oversampled[0].data(), oversampled[(size_t) numChannels - 1].data(),
                frames[(size_t) numStages].data(), numSamples << numStages);

    if (! (numStages == 2 && rightActive && downsampleFourTimes (numSamples)))
        for (int k = numStages; --k >= 0;)
            downsampleStage (stages[(size_t) k].down, k == 0 && fractionalDelay.active ? &fractionalDelay : nullptr,
                             k > 0 || rightActive, frames[(size_t) k + 1].data(), frames[(size_t) k].data(),
                             numSamples << k);

    deinterleave (frames[0].data(), output.getChannelPointer (0),
                  channels > 1 ? output.getChannelPointer (1) : nullptr, numSamples);
}

//==============================================================================
template <int Steps, bool DelayedShorter, bool RightActive>
void StereoOversampler::upsample (Cascade& stored, const float* in, float* out, int numFrames) noexcept
{
    CascadeInRegisters<Steps, DelayedShorter, RightActive, maxSteps> cascade (stored);

    for (int t = 0; t < numFrames; ++t)
    {
        // Both paths take the same input: left, right, left, right.
        const auto x = cascade.process (xsimd::swizzle (Quad::load_unaligned (in + 2 * t), LaneOrder<0, 1, 0, 1> {}));

        // The direct path gives the even output frame, the delayed path the odd one.
        storeFrames<RightActive> (x, out + 4 * t);
    }

    cascade.storeTo (stored);
}

template <int Steps, bool DelayedShorter, bool RightActive, bool Compensate>
void StereoOversampler::downsample (Cascade& stored, FractionalDelay& delay, const float* in, float* out,
                                    int numFrames) noexcept
{
    CascadeInRegisters<Steps, DelayedShorter, RightActive, maxSteps> cascade (stored);
    auto delayed = stored.delayedOutput;
    ThiranInRegisters<RightActive> thiran (delay);

    for (int t = 0; t < numFrames; ++t)
    {
        // The even frame goes through the direct path, the odd one through the delayed path.
        auto y = joinPaths<RightActive> (cascade.process (Quad::load_unaligned (in + 4 * t)), delayed);

        if constexpr (Compensate)
            y = thiran.process (y);

        storeFrame<RightActive> (y, out + 2 * t);
    }

    cascade.storeTo (stored);
    stored.delayedOutput = delayed;

    if constexpr (Compensate)
        thiran.storeTo (delay);
}

template <int Steps0, bool Shorter0, int Steps1, bool Shorter1>
void StereoOversampler::upsampleTwice (const float* in, int numFrames) noexcept
{
    CascadeInRegisters<Steps0, Shorter0, true, maxSteps> first (stages[0].up);
    CascadeInRegisters<Steps1, Shorter1, true, maxSteps> second (stages[1].up);
    auto* middle = frames[1].data();
    auto* out = frames[2].data();

    for (int t = 0; t < numFrames; ++t)
    {
        const auto x = first.process (xsimd::swizzle (Quad::load_unaligned (in + 2 * t), LaneOrder<0, 1, 0, 1> {}));
        x.store_unaligned (middle + 4 * t);
        second.process (xsimd::swizzle (x, LaneOrder<0, 1, 0, 1> {})).store_unaligned (out + 8 * t);
        second.process (xsimd::swizzle (x, LaneOrder<2, 3, 2, 3> {})).store_unaligned (out + 8 * t + 4);
    }

    first.storeTo (stages[0].up);
    second.storeTo (stages[1].up);
}

template <int Steps0, bool Shorter0, int Steps1, bool Shorter1, bool Compensate>
void StereoOversampler::downsampleTwice (float* out, int numFrames) noexcept
{
    CascadeInRegisters<Steps0, Shorter0, true, maxSteps> first (stages[0].down);
    CascadeInRegisters<Steps1, Shorter1, true, maxSteps> second (stages[1].down);
    auto firstDelayed = stages[0].down.delayedOutput;
    auto secondDelayed = stages[1].down.delayedOutput;
    ThiranInRegisters<true> thiran (fractionalDelay);
    const auto* in = frames[2].data();
    auto* middle = frames[1].data();

    for (int t = 0; t < numFrames; ++t)
    {
        const auto even = joinPaths<true> (second.process (Quad::load_unaligned (in + 8 * t)), secondDelayed);
        const auto odd = joinPaths<true> (second.process (Quad::load_unaligned (in + 8 * t + 4)), secondDelayed);
        const auto x = firstFrames (even, odd);
        x.store_unaligned (middle + 4 * t);

        auto y = joinPaths<true> (first.process (x), firstDelayed);

        if constexpr (Compensate)
            y = thiran.process (y);

        storeFrame<true> (y, out + 2 * t);
    }

    first.storeTo (stages[0].down);
    second.storeTo (stages[1].down);
    stages[0].down.delayedOutput = firstDelayed;
    stages[1].down.delayedOutput = secondDelayed;

    if constexpr (Compensate)
        thiran.storeTo (fractionalDelay);
}

bool StereoOversampler::upsampleFourTimes (int numSamples) noexcept
{
    const auto& first = stages[0].up;
    const auto& second = stages[1].up;
    if (first.steps != 4 || ! first.delayedShorter || second.steps != 3 || ! second.delayedShorter)
        return false;

    upsampleTwice<4, true, 3, true> (frames[0].data(), numSamples);
    return true;
}

bool StereoOversampler::downsampleFourTimes (int numSamples) noexcept
{
    const auto& first = stages[0].down;
    const auto& second = stages[1].down;
    if (first.steps != 3 || first.delayedShorter || second.steps != 2 || second.delayedShorter)
        return false;

    if (fractionalDelay.active)
        downsampleTwice<3, false, 2, false, true> (frames[0].data(), numSamples);
    else
        downsampleTwice<3, false, 2, false, false> (frames[0].data(), numSamples);
    return true;
}

void StereoOversampler::upsampleStage (Cascade& cascade, bool rightActive, const float* in, float* out,
                                       int numFrames) noexcept
{
    if (! rightActive)
    {
        if (cascade.delayedShorter)
            upsample<0, true, false> (cascade, in, out, numFrames);
        else
            upsample<0, false, false> (cascade, in, out, numFrames);
        return;
    }

    withSteps (cascade.steps, [&] (auto steps) {
        constexpr int s = decltype (steps)::value;
        if (cascade.delayedShorter)
            upsample<s, true, true> (cascade, in, out, numFrames);
        else
            upsample<s, false, true> (cascade, in, out, numFrames);
    }, std::make_integer_sequence<int, maxSteps> {});
}

void StereoOversampler::downsampleStage (Cascade& cascade, FractionalDelay* delay, bool rightActive,
                                         const float* in, float* out, int numFrames) noexcept
{
    FractionalDelay none;
    auto& d = delay != nullptr ? *delay : none;

    if (! rightActive)
    {
        const auto shorter = cascade.delayedShorter;
        if (delay != nullptr)
            shorter ? downsample<0, true, false, true> (cascade, d, in, out, numFrames)
                    : downsample<0, false, false, true> (cascade, d, in, out, numFrames);
        else
            shorter ? downsample<0, true, false, false> (cascade, d, in, out, numFrames)
                    : downsample<0, false, false, false> (cascade, d, in, out, numFrames);
        return;
    }

    withSteps (cascade.steps, [&] (auto steps) {
        constexpr int s = decltype (steps)::value;
        if (cascade.delayedShorter)
            delay != nullptr ? downsample<s, true, true, true> (cascade, d, in, out, numFrames)
                             : downsample<s, true, true, false> (cascade, d, in, out, numFrames);
        else
            delay != nullptr ? downsample<s, false, true, true> (cascade, d, in, out, numFrames)
                             : downsample<s, false, true, false> (cascade, d, in, out, numFrames);
    }, std::make_integer_sequence<int, maxSteps> {});
}
