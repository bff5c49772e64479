#pragma once

// Noise sources.
//
// One channel of noise, one sample per call: white, pink (Paul Kellet's refined filter), brown (a
// leaky integrator whose corner and level do not depend on the sample rate) or the crackle model
// (sparse, decaying clicks from a pool of eight voices). Plain record: the owner sets `type`,
// `crackleType`, `density`, `sampleRate`, `gain`, `brownLeak` and `brownGain` directly.
// All sample arithmetic is single precision; the per-sample function allocates nothing.

#include <juce_core/juce_core.h>

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

struct NoiseSource
{
    struct Voice
    {
        float amplitude = 0.0f;
        float envelope = 0.0f;
    };

    /** One row of the crackle-type table (choices of "noiseCrackleType"). */
    struct CrackleRow
    {
        float rateHz;      // clicks per second at density 0.5
        float decayMs;     // time for a click's envelope to fall to 1/e
        float ampExponent; // amplitude = m^exponent x scale, m uniform in [0, 1)
        float ampScale;
    };

    static constexpr int numVoices = 8;
    using Lanes = xsimd::make_sized_batch_t<float, 4>;
    static_assert (numVoices % Lanes::size == 0);
    static constexpr int numCrackleTypes = 4;
    static constexpr CrackleRow crackleTable[numCrackleTypes] = {
        { 900.0f, 0.35f, 4.0f, 0.9f }, // 0 "Dust"
        { 180.0f, 1.6f, 3.0f, 1.0f },  // 1 "Crackle"
        { 45.0f, 6.0f, 2.3f, 1.2f },   // 2 "Pops"
        { 500.0f, 2.2f, 2.0f, 1.1f },  // 3 "Storm"
    };

    //==============================================================================
    juce::Random random;
    int type = 0; // 0 white, 1 pink, 2 brown, 3 crackle
    float pinkState[7] {};
    float brownState = 0.0f;
    float brownLeak = 0.02f;
    float brownGain = 1.0f;
    float gain = 1.0f;
    Voice voices[numVoices] {};
    int nextVoice = 0;
    int crackleType = 0;
    float density = 0.4f;
    double sampleRate = 44100.0;
    float crackleRateHz = crackleTable[0].rateHz;
    float crackleDecayMs = crackleTable[0].decayMs;
    float crackleAmpExponent = crackleTable[0].ampExponent;
    float crackleAmpScale = crackleTable[0].ampScale;
    float crackleProbability = 0.0f;
    float crackleDecay = 0.0f;

    //==============================================================================
    /** Preparation of one source: clears the filter, integrator and voice states,
        reseeds the generator, sets the rate-dependent gains for `newSampleRate` (44100 when it is
        not positive) and calls updateCrackle(). */
    void prepare (double newSampleRate, juce::int64 seed) noexcept
    {
        std::fill (std::begin (pinkState), std::end (pinkState), 0.0f);
        brownState = 0.0f;
        for (auto& v : voices)
            v = Voice {};
        nextVoice = 0;
        random.setSeed (seed);
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

        // k/(k + 2) is the variance of the leaky integrator per unit input variance; at 48 kHz
        // (k = 0.02) it is 0.009900990099009901, so brownGain keeps the brown level constant.
        const auto k = std::pow (1.02, 48000.0 / sampleRate) - 1.0;
        brownLeak = (float) k;
        brownGain = (float) std::sqrt (0.009900990099009901 / (k / (k + 2.0)));
        gain = (float) std::sqrt (sampleRate / 48000.0);
        updateCrackle();
    }

    /** Recomputes the crackle fields from crackleType, density and sampleRate. */
    void updateCrackle() noexcept
    {
        const auto& row = crackleTable[std::clamp (crackleType, 0, numCrackleTypes - 1)];
        crackleRateHz = row.rateHz;
        crackleDecayMs = row.decayMs;
        crackleAmpExponent = row.ampExponent;
        crackleAmpScale = row.ampScale;

        const float rate = std::clamp (crackleRateHz * std::pow (2.0f, (2.0f * density - 1.0f) * 4.0f),
                                       1.0f, 8000.0f);
        crackleProbability = (float) std::clamp ((double) rate / sampleRate, 0.0, 1.0);
        const double decaySeconds = std::max ((double) crackleDecayMs * 0.001, 0.0001);
        crackleDecay = (float) std::exp (-1.0 / (decaySeconds * sampleRate));
    }

    /** The next noise sample of the current type. Draws once for every type (and crackle draws once
        more per call, and twice more when a click starts), so fixed seeds give fixed sequences. */
    inline float nextSample() noexcept
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;

        switch (type)
        {
            case 0:
                return w * gain;

            case 1:
                return pinkStep (pinkState, w) * 0.11f * gain;

            case 2:
            {
                const float k = brownLeak;
                brownState = (brownState + k * w) / (1.0f + k);
                return std::clamp (brownState * 3.5f * brownGain, -1.0f, 1.0f);
            }

            case 3:
                return nextCrackle (random);

            default:
                return w;
        }
    }

    /** `numSamples` samples of the current type into `out`: the same values, in the same order, as
        that many calls of nextSample(), with the type's switch and the generator's calls taken out
        of the sample loop. */
    void fill (float* out, int numSamples) noexcept
    {
        switch (type)
        {
            case 0:  fillWhite (out, numSamples); break;
            case 1:  fillPink (out, numSamples); break;
            case 2:  fillBrown (out, numSamples); break;
            case 3:  fillCrackle (out, numSamples); break;
            default:
                for (int i = 0; i < numSamples; ++i)
                    out[i] = nextSample();
                break;
        }
    }

    /** fill() of two sources at once, `a` into `outA` and `b` into `outB`: the same values as each
        source's own fill(). Two pink sources run their filters side by side as lanes. */
    static void fillPair (NoiseSource& a, NoiseSource& b, float* outA, float* outB, int numSamples) noexcept
    {
        if (a.type == 1 && b.type == 1)
        {
            fillPinkPair (a, b, outA, outB, numSamples);
            return;
        }
        a.fill (outA, numSamples);
        b.fill (outB, numSamples);
    }

private:
    /** juce::Random's generator and its nextFloat(), on a local copy of the seed that the block
        loops keep in a register; written back when the block is done. */
    struct BlockRandom
    {
        explicit BlockRandom (juce::Random& r) noexcept : owner (r), seed ((juce::uint64) r.getSeed()) {}
        ~BlockRandom() { owner.setSeed ((juce::int64) seed); }

        float nextFloat() noexcept
        {
            seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
            const auto result = static_cast<float> (static_cast<juce::uint32> (static_cast<int> (seed >> 16)))
                              / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
            return std::min (result, 1.0f - std::numeric_limits<float>::epsilon());
        }

        float nextBipolar() noexcept { return 2.0f * nextFloat() - 1.0f; }

        juce::Random& owner;
        juce::uint64 seed;
    };

    /** Paul Kellet's refined pink filter: one white sample in, the unscaled pink sample out. */
    static float pinkStep (float* b, float w) noexcept
    {
        b[0] = 0.99886f * b[0] + 0.0555179f * w;
        b[1] = 0.99332f * b[1] + 0.0750759f * w;
        b[2] = 0.96900f * b[2] + 0.1538520f * w;
        b[3] = 0.86650f * b[3] + 0.3104856f * w;
        b[4] = 0.55000f * b[4] + 0.5329522f * w;
        b[5] = -0.7616f * b[5] - 0.0168980f * w;
        const float p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
        b[6] = 0.115926f * w;
        return p;
    }

    void fillWhite (float* out, int numSamples) noexcept
    {
        BlockRandom r (random);
        const auto g = gain;  // a local: stores to `out` could otherwise alias it
        for (int i = 0; i < numSamples; ++i)
            out[i] = r.nextBipolar() * g;
    }

    void fillPink (float* out, int numSamples) noexcept
    {
        // The filter state in locals, so that stores to `out` cannot force it back to memory.
        BlockRandom r (random);
        float b[7];
        std::copy (std::begin (pinkState), std::end (pinkState), b);
        for (int i = 0; i < numSamples; ++i)
            out[i] = pinkStep (b, r.nextBipolar()) * 0.11f * gain;
        std::copy (std::begin (b), std::end (b), pinkState);
    }

    /** Two sources' pink filters as the lanes of one register, each lane doing the float operations
        of pinkStep() in its order (the sum too, term by term), so each lane's output is its own
        source's, bit for bit. */
    static void fillPinkPair (NoiseSource& a, NoiseSource& b, float* outA, float* outB, int numSamples) noexcept
    {
        static constexpr int numStates = 7;
        alignas (16) float state[numStates][Lanes::size] {};
        for (int k = 0; k < numStates; ++k)
        {
            state[k][0] = a.pinkState[k];
            state[k][1] = b.pinkState[k];
        }
        Lanes s[numStates];
        for (int k = 0; k < numStates; ++k)
            s[k] = Lanes::load_aligned (state[k]);

        alignas (16) const float gainValues[Lanes::size] { a.gain, b.gain, 1.0f, 1.0f };
        const auto gains = Lanes::load_aligned (gainValues);
        {
            BlockRandom ra (a.random), rb (b.random);
            for (int i = 0; i < numSamples; ++i)
            {
                alignas (16) const float draws[Lanes::size] { ra.nextBipolar(), rb.nextBipolar(), 0.0f, 0.0f };
                const auto w = Lanes::load_aligned (draws);
                s[0] = Lanes (0.99886f) * s[0] + Lanes (0.0555179f) * w;
                s[1] = Lanes (0.99332f) * s[1] + Lanes (0.0750759f) * w;
                s[2] = Lanes (0.96900f) * s[2] + Lanes (0.1538520f) * w;
                s[3] = Lanes (0.86650f) * s[3] + Lanes (0.3104856f) * w;
                s[4] = Lanes (0.55000f) * s[4] + Lanes (0.5329522f) * w;
                s[5] = Lanes (-0.7616f) * s[5] - Lanes (0.0168980f) * w;
                const auto p = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + Lanes (0.5362f) * w;
                s[6] = Lanes (0.115926f) * w;
                alignas (16) float out[Lanes::size];
                (p * Lanes (0.11f) * gains).store_aligned (out);
                outA[i] = out[0];
                outB[i] = out[1];
            }
        }

        for (int k = 0; k < numStates; ++k)
            s[k].store_aligned (state[k]);
        for (int k = 0; k < numStates; ++k)
        {
            a.pinkState[k] = state[k][0];
            b.pinkState[k] = state[k][1];
        }
    }

    void fillBrown (float* out, int numSamples) noexcept
    {
        BlockRandom r (random);
        const float k = brownLeak;
        auto state = brownState;
        for (int i = 0; i < numSamples; ++i)
        {
            state = (state + k * r.nextBipolar()) / (1.0f + k);
            out[i] = std::clamp (state * 3.5f * brownGain, -1.0f, 1.0f);
        }
        brownState = state;
    }

    void fillCrackle (float* out, int numSamples) noexcept
    {
        // The voices' state in lanes of locals, with a bit for each voice that may sound (a
        // silent voice's envelope is already zero, as the per-sample loop leaves it). While few
        // voices sound only those are visited; once more sound, all eight go four at a time for the
        // rest of the block, a silent voice contributing an exact zero, which leaves the sum as it
        // is (the sum starts at +0 and is never -0). Either way the voices add in their order.
        alignas (16) float amplitude[numVoices], envelope[numVoices];
        unsigned sounding = 0;
        for (int v = 0; v < numVoices; ++v)
        {
            amplitude[v] = voices[v].amplitude;
            envelope[v] = voices[v].envelope;
            if (! juce::exactlyEqual (envelope[v], 0.0f))
                sounding |= 1u << v;
        }

        BlockRandom r (random);
        const auto drawAndClick = [&]
        {
            r.nextFloat();  // the draw every type makes
            if (crackleProbability > r.nextFloat())
            {
                sounding |= 1u << nextVoice;
                startClick (r, amplitude[nextVoice], envelope[nextVoice]);
            }
        };

        int i = 0;
        for (; i < numSamples; ++i)
        {
            drawAndClick();
            if (moreThanThreeBits (sounding))
                break;
            out[i] = shapeCrackle (sumFewVoices (amplitude, envelope, sounding));
        }

        if (i < numSamples)
        {
            out[i] = shapeCrackle (sumAllVoices (amplitude, envelope));
            for (++i; i < numSamples; ++i)
            {
                drawAndClick();
                out[i] = shapeCrackle (sumAllVoices (amplitude, envelope));
            }
        }

        for (int v = 0; v < numVoices; ++v)
            voices[v] = { amplitude[v], envelope[v] };
    }

    static bool moreThanThreeBits (unsigned bits) noexcept
    {
        for (int k = 0; k < 3; ++k)
            bits &= bits - 1;
        return bits != 0;
    }

    /** The voices' sum and step, visiting only those in `sounding` and clearing the bits of those
        that fall silent. */
    float sumFewVoices (const float* amplitude, float* envelope, unsigned& sounding) const noexcept
    {
        float sum = 0.0f;
        for (auto bits = sounding; bits != 0; bits &= bits - 1)
        {
            const auto v = lowestSetBit (bits);
            if (envelope[v] > 0.0001f)
            {
                sum += envelope[v] * amplitude[v];
                envelope[v] *= crackleDecay;
            }
            else
            {
                envelope[v] = 0.0f;
                sounding &= ~(1u << v);
            }
        }
        return sum;
    }

    /** The voices' sum and step, all eight voices four at a time. */
    float sumAllVoices (const float* amplitude, float* envelope) const noexcept
    {
        alignas (16) float contribution[numVoices];
        const Lanes silence (0.0001f), zero (0.0f), decay (crackleDecay);
        for (int v = 0; v < numVoices; v += Lanes::size)
        {
            const auto e = Lanes::load_aligned (envelope + v);
            const auto on = e > silence;
            xsimd::select (on, e * Lanes::load_aligned (amplitude + v), zero).store_aligned (contribution + v);
            xsimd::select (on, e * decay, zero).store_aligned (envelope + v);
        }
        float sum = 0.0f;
        for (auto c : contribution)
            sum += c;
        return sum;
    }

    static int lowestSetBit (unsigned bits) noexcept
    {
       #if JUCE_MSVC
        unsigned long index;
        _BitScanForward (&index, bits);
        return (int) index;
       #else
        return __builtin_ctz (bits);
       #endif
    }

    /** A new click on the next voice of the pool, drawing its sign and size from `generator`. */
    template <typename Generator>
    void startClick (Generator& generator, float& amplitude, float& envelope) noexcept
    {
        nextVoice = (nextVoice + 1) % numVoices;
        const float sign = generator.nextFloat() < 0.5f ? -1.0f : 1.0f;
        const float m = generator.nextFloat();
        amplitude = sign * std::pow (m, crackleAmpExponent) * crackleAmpScale;
        envelope = 1.0f;
    }

    static float shapeCrackle (float sum) noexcept
    {
        // Between clicks every voice is silent; tanh(+-0) is the zero itself, without the call.
        const float drive = 1.6f * sum;
        return juce::exactlyEqual (drive, 0.0f) ? drive : std::tanh (drive);
    }

    /** One crackle sample, drawing from `random` (juce::Random or a BlockRandom). */
    template <typename Generator>
    float nextCrackle (Generator& generator) noexcept
    {
        if (crackleProbability > generator.nextFloat())
        {
            auto& voice = voices[nextVoice];
            startClick (generator, voice.amplitude, voice.envelope);
        }

        float sum = 0.0f;
        for (auto& voice : voices)
        {
            if (voice.envelope > 0.0001f)
            {
                sum += voice.envelope * voice.amplitude;
                voice.envelope *= crackleDecay;
            }
            else
            {
                voice.envelope = 0.0f;
            }
        }
        return shapeCrackle (sum);
    }
};
