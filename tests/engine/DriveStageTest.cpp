/*
 * Streams stereo signals through the drive stage in host-sized blocks and compares the output with
 * the input shifted by the reported latency, with a second instance, or with measured level and
 * harmonics. Signals are built whole, cut into blocks by run, and processed in place. The stage
 * carries state from block to block and reports a latency of 0 until prepare has run, so each test
 * prepares its instance before processing.
 */
#include <gtest/gtest.h>

#include "engine/DriveStage.h"

#include <cmath>

namespace
{
// The right channel is the left negated, so summing the channels would cancel to silence.
juce::AudioBuffer<float> sine (int samples, double freq, double rate, float level)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const float v = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate);
        b.setSample (0, i, v);
        b.setSample (1, i, -v);
    }
    return b;
}

// Runs a whole buffer through the stage in host-sized blocks with an amount per block.
juce::AudioBuffer<float> run (DriveStage& d, const juce::AudioBuffer<float>& in, int block,
                              const std::function<float (int)>& amountAt)
{
    juce::AudioBuffer<float> out (in);
    for (int pos = 0; pos < in.getNumSamples(); pos += block)
    {
        // The last block may be shorter: 20000 samples in blocks of 37 end with one of 20.
        const int n = std::min (block, in.getNumSamples() - pos);
        // The chunk refers to the memory of out, so process writes its result straight into the
        // returned buffer.
        juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 2, pos, n);
        d.process (chunk, n, amountAt (pos));
    }
    return out;
}

// Dividing by count makes a sine of amplitude A read about A / 2, provided count holds whole
// cycles of it.
double goertzel (const juce::AudioBuffer<float>& b, int ch, int from, int count, double freq, double rate)
{
    const double k = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * freq / rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i)
    {
        const double s = b.getSample (ch, from + i) + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (s1 * s1 + s2 * s2 - k * s1 * s2) / count;
}

TEST (DriveStage, LatencyIsWholeAndConstantAcrossBlockSizes)
{
    DriveStage d;
    EXPECT_EQ (d.getLatencySamples(), 0);
    d.prepare (48000.0, 512);
    const int latency = d.getLatencySamples();
    EXPECT_GT (latency, 0);
    for (int block : { 1, 64, 333, 4096 })
    {
        d.prepare (48000.0, block);
        EXPECT_EQ (d.getLatencySamples(), latency) << block;
    }
}

TEST (DriveStage, AmountZeroIsTheInputDelayedByTheLatency)
{
    for (int block : { 37, 512, 2048 })
    {
        DriveStage d;
        d.prepare (48000.0, block);
        const int latency = d.getLatencySamples();
        juce::AudioBuffer<float> in (2, 20000);
        // Noise never repeats, so a delay that is off by one sample cannot match by chance as it
        // could with a periodic signal.
        juce::Random r (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                in.setSample (ch, i, r.nextFloat() - 0.5f);
        const auto out = run (d, in, block, [] (int) { return 0.0f; });
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f);
            for (int i = latency; i < in.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i - latency)) << block << " " << i;
        }
    }
}

TEST (DriveStage, FullAmountAddsHarmonicsAndKeepsTheLevel)
{
    const double rate = 48000.0;
    DriveStage d;
    d.prepare (rate, 512);
    const auto in = sine (48000, 1000.0, rate, 0.5f);
    const auto out = run (d, in, 512, [] (int) { return 1.1f; });
    // 19200 samples hold exactly 400 cycles of 1 kHz and 1200 of 3 kHz, so the fundamental does
    // not leak into the third harmonic's reading.
    const int from = 24000, count = 19200; // settled: ramp and loudness match done
    const double thirdIn = goertzel (in, 0, from, count, 3000.0, rate);
    const double thirdOut = goertzel (out, 0, from, count, 3000.0, rate);
    // The 1e-7 keeps the limit above zero when the input's own third harmonic measures as nothing.
    EXPECT_GT (thirdOut, 100.0 * (thirdIn + 1e-7));
    const double rmsIn = in.getRMSLevel (0, from, count), rmsOut = out.getRMSLevel (0, from, count);
    EXPECT_NEAR (rmsOut / rmsIn, 1.0, 0.15);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::isfinite (out.getSample (1, i)));
    // The amount was 1.1, so this also requires the mix to stop at 1.
    EXPECT_FLOAT_EQ (d.currentMix(), 1.0f);
}

// A host may prepare the same instance again at another rate: it then sounds as a fresh one would
// (the loudness match's speed once stayed the old rate's).
TEST (DriveStage, PreparedAgainAtAnotherRateSoundsAsAFreshStage)
{
    const auto first = sine (10240, 1000.0, 48000.0, 0.5f), second = sine (48000, 1000.0, 96000.0, 0.5f);
    DriveStage reused, fresh;
    reused.prepare (48000.0, 512);
    // This driven run leaves state behind; the exact comparison below holds only if prepare resets
    // all of it.
    run (reused, first, 512, [] (int) { return 1.1f; });
    reused.prepare (96000.0, 512);
    fresh.prepare (96000.0, 512);
    const auto a = run (reused, second, 512, [] (int) { return 1.1f; });
    const auto b = run (fresh, second, 512, [] (int) { return 1.1f; });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (DriveStage, SwitchingOffFadesBackToTheDelayedInput)
{
    const double rate = 48000.0;
    DriveStage d;
    d.prepare (rate, 256);
    const int latency = d.getLatencySamples();
    const auto in = sine (48000, 220.0, rate, 0.6f);
    // driven for 0.25 s, then off: 50 ms ramp plus a 10 ms fade later it is the plain signal again
    const auto out = run (d, in, 256, [] (int pos) { return pos < 12000 ? 1.0f : 0.0f; });
    // Amounts change only at block starts: the block from 11776 is still driven, so the switch
    // comes at 12032. The two extra blocks cover that.
    const int clean = 12000 + 2400 + 480 + 2 * 256 + latency;
    // Proves that the stage was really driving before, or the equality below would show nothing.
    EXPECT_GT (std::abs (out.getSample (0, 11000) - in.getSample (0, 11000 - latency)), 1e-3f);
    for (int i = clean; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i - latency)) << i;
}

TEST (DriveStage, MonoBuffersPassUntouched)
{
    DriveStage d;
    d.prepare (44100.0, 512);
    juce::AudioBuffer<float> mono (1, 512);
    for (int i = 0; i < 512; ++i)
        mono.setSample (0, i, std::sin (i * 0.1f));
    juce::AudioBuffer<float> copy (mono);
    // Called directly because run builds two-channel chunks. The result is compared without a
    // shift, so mono must not be delayed either.
    d.process (mono, 512, 1.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (mono.getSample (0, i), copy.getSample (0, i));
}

TEST (DriveStage, SilenceStaysSilenceAndKeepsTheGain)
{
    DriveStage d;
    d.prepare (48000.0, 512);
    juce::AudioBuffer<float> silent (2, 9600);
    silent.clear();
    const auto out = run (d, silent, 512, [] (int) { return 1.1f; });
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    // Silence has no level to match, so the gain must stay at its start value instead of drifting
    // or becoming NaN.
    EXPECT_FLOAT_EQ (d.currentGain(), 1.0f);
}
} // namespace
