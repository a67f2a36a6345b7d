// DRIVE's faster parts against what they replace: the filter loops against JUCE's own oversampler, the
// tanh against the library's, and the whole stage against the straightforward one kept in reference/.
#include "engine/DriveStage.h"
#include "engine/FastTanh.h"
#include "engine/Simd.h"
#include "engine/HalfBandOversampler.h"
#include "engine/LoopData.h"
#include "library/StarterLoops.h"
#include "reference/ReferenceDriveStage.h"
#include "reference/RenderCompare.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using rendercompare::differenceDb;
using rendercompare::energyOf;

juce::AudioBuffer<float> noise (int channels, int samples, int seed, float level)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, level * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

// A drum loop of the built-in kind, repeated to the length asked for, at a level.
juce::AudioBuffer<float> drums (int samples, float level, int which = 0)
{
    const auto loop = synthesiseBuiltInLoop (which);
    const auto& a = loop->audio;
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, level * a.getSample (std::min (ch, a.getNumChannels() - 1), i % a.getNumSamples()));
    return b;
}

//==============================================================================
TEST (HalfBandOversampler, GivesJuceOversamplersSamplesExactly)
{
    // Block sizes that leave every remainder of the four-at-a-time loops, and a reset in between.
    for (int block : { 1, 3, 4, 7, 64, 333, 512 })
    {
        juce::dsp::Oversampling<float> juceStage (2);
        juceStage.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
        juceStage.setUsingIntegerLatency (true);
        juceStage.initProcessing ((size_t) block);
        HalfBandOversampler own;
        ASSERT_TRUE (own.prepare (0.05f, -90.0f, 0.06f, -75.0f, block));
        EXPECT_EQ (own.latencySamples(), (double) juceStage.getLatencyInSamples());

        auto input = noise (2, 6000, block, 0.9f);
        auto viaJuce = input, viaOwn = input;
        std::vector<float> up (2 * (size_t) block);
        for (int pos = 0; pos < input.getNumSamples(); pos += block)
        {
            if (pos >= 3000 && pos - block < 3000)
            {
                juceStage.reset();
                own.reset();
            }
            const int n = std::min (block, input.getNumSamples() - pos);
            float* j[2] = { viaJuce.getWritePointer (0, pos), viaJuce.getWritePointer (1, pos) };
            juce::dsp::AudioBlock<float> jb (j, 2, (size_t) n);
            auto jup = juceStage.processSamplesUp (jb);
            for (int ch = 0; ch < 2; ++ch)
            {
                own.up (ch, viaOwn.getReadPointer (ch, pos), up.data(), n);
                for (int k = 0; k < 2 * n; ++k)
                    ASSERT_EQ (up[(size_t) k], jup.getSample (ch, k)) << block << " " << pos << " " << k;
                // Something the shaping might do between up and down.
                for (int k = 0; k < 2 * n; ++k)
                {
                    up[(size_t) k] = std::sin (up[(size_t) k] * 3.0f);
                    jup.setSample (ch, k, std::sin (jup.getSample (ch, k) * 3.0f));
                }
                own.down (ch, up.data(), viaOwn.getWritePointer (ch, pos), n);
            }
            juceStage.processSamplesDown (jb);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (viaOwn.getSample (ch, i), viaJuce.getSample (ch, i)) << block << " " << i;
    }
}

//==============================================================================
TEST (FastTanh, WithinAMillionthOfTheLibraryOverWhatDriveFeedsIt)
{
    // DRIVE feeds it up to 8.7 times a loud signal plus a bias: far past where tanh reaches 1.
    double worst = 0.0;
    for (int i = -4000000; i <= 4000000; ++i)
    {
        const float x = (float) i * 1.0e-5f;
        worst = std::max (worst, (double) std::abs (fastTanh (x) - std::tanh (x)));
    }
    // and on a logarithmic sweep down to the smallest normal numbers: small signals keep their
    // precision too, so quiet passages gain no noise floor
    for (float x = 1.0e-37f; x < 1.0e3f; x *= 1.01f)
    {
        ASSERT_LE (std::abs (fastTanh (x) - std::tanh (x)), 1.0e-6f * std::tanh (x)) << x;
        ASSERT_EQ (fastTanh (-x), -fastTanh (x));
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

#if ZOLT_SSE2
TEST (FastTanh, FourLanesAgreeWithTheScalarToTheBit)
{
    juce::Random r (11);
    for (int i = 0; i < 200000; ++i)
    {
        alignas (16) float x[4], y[4];
        for (auto& v : x)
            v = (r.nextFloat() - 0.5f) * (i % 3 == 0 ? 50.0f : (i % 3 == 1 ? 2.0f : 1.0e-3f));
        _mm_store_ps (y, fastTanh4 (_mm_load_ps (x)));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (y[k], fastTanh (x[k])) << x[k];
    }
    alignas (16) float special[4] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, 0.0f };
    alignas (16) float out[4];
    _mm_store_ps (out, fastTanh4 (_mm_load_ps (special)));
    EXPECT_TRUE (std::isnan (out[0]));
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_TRUE (std::signbit (out[2]));
    EXPECT_EQ (out[3], 0.0f);
}
#endif

//==============================================================================
struct DriveCase
{
    const char* name;
    int block;
    std::function<float (int)> amountAt;   // by sample position
    float level;
};

// The stage and the reference over the same input in the same blocks.
void runBoth (const DriveCase& c, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& fast,
              juce::AudioBuffer<float>& reference)
{
    DriveStage stage;
    ReferenceDriveStage ref;
    stage.prepare (48000.0, c.block);
    ref.prepare (48000.0, c.block);
    ASSERT_EQ (stage.getLatencySamples(), ref.getLatencySamples());
    fast = input;
    reference = input;
    for (int pos = 0; pos < input.getNumSamples(); pos += c.block)
    {
        const int n = std::min (c.block, input.getNumSamples() - pos);
        juce::AudioBuffer<float> a (fast.getArrayOfWritePointers(), 2, pos, n), b (reference.getArrayOfWritePointers(), 2, pos, n);
        stage.process (a, n, c.amountAt (pos));
        ref.process (b, n, c.amountAt (pos));
        if (pos == 96000)
        {
            stage.reset();
            ref.reset();
        }
    }
}

TEST (DriveAgainstReference, FixedRendersStayWithinMinus90dB)
{
    const DriveCase cases[] = {
        { "full from the start, host blocks", 64, [] (int) { return 1.1f; }, 0.8f },
        { "full, long blocks", 512, [] (int) { return 1.0f; }, 0.8f },
        { "halfway, odd blocks", 333, [] (int) { return 0.5f; }, 0.5f },
        { "switched on and off every quarter second", 64, [] (int p) { return (p / 12000) % 2 == 0 ? 0.9f : 0.0f; }, 0.8f },
        { "slowly rising", 128, [] (int p) { return std::min (1.1f, (float) p / 100000.0f); }, 1.0f },
        { "hot input", 64, [] (int) { return 1.1f; }, 4.0f },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> fast, reference;
        runBoth (c, drums (144000, c.level, 0), fast, reference);
        EXPECT_TRUE (std::isfinite (energyOf (fast))) << c.name;
        EXPECT_LT (differenceDb (reference, fast), -90.0) << c.name;
    }
}

TEST (DriveAgainstReference, AtAmountZeroTheSamplesAreTheSame)
{
    // The curve is never worked out then, so nothing is approximated: the stage gives the reference's
    // samples exactly, switched off after a drive too.
    {
        // The split, the filters, the DC blocker and the loudness match all run on exactly as before.
        DriveStage stage;
        ReferenceDriveStage ref;
        stage.prepare (48000.0, 64);
        ref.prepare (48000.0, 64);
        auto a = drums (48000, 0.8f, 2), b = a;
        for (int pos = 0; pos < 48000; pos += 64)
        {
            juce::AudioBuffer<float> x (a.getArrayOfWritePointers(), 2, pos, 64), y (b.getArrayOfWritePointers(), 2, pos, 64);
            stage.process (x, 64, 0.0f);
            ref.process (y, 64, 0.0f);
            ASSERT_EQ (stage.currentGain(), ref.currentGain()) << pos;
        }
        EXPECT_NE (stage.currentGain(), 1.0f);
    }
    const DriveCase cases[] = {
        { "off", 64, [] (int) { return 0.0f; }, 0.8f },
        { "off after a drive", 64, [] (int p) { return p < 20000 ? 1.0f : 0.0f; }, 0.8f },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> fast, reference;
        runBoth (c, drums (144000, c.level, 1), fast, reference);
        const int from = c.amountAt (0) > 0.0f ? 20000 + 2400 + 480 + 2 * 64 + 49 : 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < fast.getNumSamples(); ++i)
                ASSERT_EQ (fast.getSample (ch, i), reference.getSample (ch, i)) << c.name << " " << i;
    }
}
} // namespace
