// The sends stop early once their tail has died away: what they would still have added is more than
// 120 dB below what went in, the stop makes no click, and a send before five seconds are up sounds as if
// they had run on; after the five seconds the next send starts them as from fresh.
#include "PlayerFixtures.h"
#include "reference/ReferencePlayer.h"
#include "reference/RenderCompare.h"

#include <gtest/gtest.h>

#include <complex>

using namespace playerfix;

namespace
{
struct TailCase
{
    float size;
    double delayTime;   // samples
    bool intoReverb;
};

class SendTailBound : public testing::TestWithParam<TailCase> {};

TEST_P (SendTailBound, WhatIsLeftAtTheEarlyStopIsBelowMinus120dB)
{
    const auto c = GetParam();
    SendEffects fx;
    fx.prepare (rate);
    fx.setSize (c.size);
    fx.setDelayIntoReverb (c.intoReverb);

    // 0.1 s of loud noise into both effects, then nothing, for 5 s (as long as a tail may last).
    const int burst = 4800, total = burst + (int) (5.0 * rate);
    std::vector<float> in ((size_t) total, 0.0f), left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    juce::Random r (7);
    for (int i = 0; i < burst; ++i)
        in[(size_t) i] = r.nextFloat() - 0.5f;
    for (int done = 0; done < total; done += 256)
    {
        const int n = std::min (256, total - done);
        fx.process (in.data() + done, in.data() + done, in.data() + done, in.data() + done, left.data() + done,
                    right.data() + done, n, c.delayTime, c.delayTime);
    }

    const double perSample = fx.tailDecayPerSample (c.delayTime);
    ASSERT_GT (perSample, 0.0);
    const int stop = burst + (int) std::ceil (140.0 / perSample);
    float inPeak = 0.0f, leftAfter = 0.0f;
    for (int i = 0; i < burst; ++i)
        inPeak = std::max (inPeak, std::abs (in[(size_t) i]));
    for (int i = std::min (stop, total); i < total; ++i)
        leftAfter = std::max ({ leftAfter, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
    EXPECT_LT (leftAfter, 1.0e-6f * inPeak) << "stops " << (stop - burst) / rate << " s after the last send";
}

// Small sizes (short plate, weak feedback) stop well inside the 5 s; long delays make the tape the
// slower one.
INSTANTIATE_TEST_SUITE_P (Settings, SendTailBound,
                          testing::Values (TailCase { 0.0f, 6000.0, true }, TailCase { 0.0f, 24000.0, false },
                                           TailCase { 0.25f, 12000.0, true }, TailCase { 0.4f, 3000.0, true },
                                           TailCase { 0.1f, 100.0, true }));

TEST (SendTail, LongPlatesKeepTheFiveSecondsAndFeedbackThatWouldNotDieAwayNeverStopsEarly)
{
    SendEffects fx;
    fx.prepare (rate);
    fx.setSize (1.0f);
    EXPECT_GT (140.0 / fx.tailDecayPerSample (24000.0), 5.0 * rate);
    fx.setSize (0.0f);
    EXPECT_LT (140.0 / fx.tailDecayPerSample (6000.0), 2.5 * rate);
    // The tape's band-pass never lifts a tone by more than its resonance.
    EXPECT_LT (SendEffects::feedbackFilterPeak (1.0, rate), 2.5);
    EXPECT_GE (SendEffects::feedbackFilterPeak (0.0, rate), 0.99);
}

// The band-pass's peak, swept point by point with complex numbers as the filters' response is written
// (in extended precision: near a pole close to z = 1 the sums lose digits).
double directPeak (double x, double sampleRate)
{
    const auto hp = SendEffects::sendFilter (true, x, sampleRate), lp = SendEffects::sendFilter (false, x, sampleRate);
    using Complex = std::complex<long double>;
    const auto magnitude = [] (const BiquadCoefficients& c, double w) {
        const Complex z = std::polar (1.0L, (long double) -w);
        return (double) std::abs (((long double) c.b0 + (long double) c.b1 * z + (long double) c.b2 * z * z)
                                  / (1.0L + (long double) c.a1 * z + (long double) c.a2 * z * z));
    };
    double peak = 0.0;
    for (int k = 0; k <= 240; ++k)
    {
        const double hz = 10.0 * std::pow (0.45 * sampleRate / 10.0, k / 240.0);
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        peak = std::max (peak, magnitude (hp, w) * magnitude (lp, w));
    }
    return peak * 1.05;
}

TEST (SendTail, ThePeakOfTheFeedbackBandIsTheSweptResponsesPeak)
{
    for (double sampleRate : { 8000.0, 44100.0, 48000.0, 192000.0 })
    {
        SendEffects fx;
        fx.prepare (sampleRate);
        for (double x = 0.0; x <= 1.0; x += 0.0625)
        {
            const double expected = directPeak (x, sampleRate);
            EXPECT_NEAR (SendEffects::feedbackFilterPeak (x, sampleRate), expected, 1.0e-9 * expected) << x << " " << sampleRate;
            // the prepared sweep, asked twice (the second time from what it kept)
            EXPECT_NEAR (fx.feedbackFilterPeak (x), expected, 1.0e-9 * expected) << x << " " << sampleRate;
            EXPECT_EQ (fx.feedbackFilterPeak (x), fx.feedbackFilterPeak (x));
        }
    }
}

// Step 0 sends its marker into both effects; the other steps are dropped, so after the marker all that
// sounds is the tail.
struct MarkerSends : Rig
{
    explicit MarkerSends (bool measure) : Rig (markerLoop (4, 1000), 4)
    {
        if (measure)
            SlicePlayerReference::makeMeasure (player);
        sending (true);
        for (int i = 1; i < 4; ++i)
            player.stepFlags[(size_t) i].store ((std::int32_t) StepBits::dropped);
        player.setSendSettings (0.0f, true);
    }

    void sending (bool on)
    {
        player.stepFlags[0].store ((std::int32_t) (on ? StepBits::reverb | StepBits::delay : StepBits::dropped));
    }

    // Loop passes from pass `from` on (one pass is 65536 samples, under 1.4 s).
    juce::AudioBuffer<float> passes (int from, int count)
    {
        return play (count * loopSamples, ownTempo, 512, 4.0 * from);
    }
};

TEST (SendTail, TheEarlyStopMakesNoClickAndTheNextSendWithinFiveSecondsSoundsAsIfTheSendsHadRunOn)
{
    // The same passes through the engine and through the measure, whose sends never stop early.
    MarkerSends fast (false), measure (true);
    const auto first = fast.passes (0, 1);
    measure.passes (0, 1);
    const float loudest = maxAbs (first, 0, 0, loopSamples);
    EXPECT_GT (loudest, 0.05f);

    // Two passes without a send, up to 4.1 s after the last one: the sends stop early, without a click.
    fast.sending (false);
    measure.sending (false);
    const auto tail = fast.passes (1, 2);
    measure.passes (1, 2);
    EXPECT_EQ (fast.player.getSendTail(), 0);
    EXPECT_GT (measure.player.getSendTail(), 0);
    int stoppedAt = tail.getNumSamples();
    while (stoppedAt > 0 && tail.getSample (0, stoppedAt - 1) == 0.0f && tail.getSample (1, stoppedAt - 1) == 0.0f)
        --stoppedAt;
    EXPECT_LT (stoppedAt, tail.getNumSamples() - (int) (0.5 * rate));
    EXPECT_GT (stoppedAt, (int) (0.5 * rate));
    EXPECT_LT (std::max (maxAbs (tail, 0, stoppedAt - 4800, stoppedAt), maxAbs (tail, 1, stoppedAt - 4800, stoppedAt)),
               1.0e-6f * loudest);

    // The next send, before five seconds have passed since the last: the wow, flutter, wander and plate
    // modulation stand where they would have, so it sounds as if the sends had never stopped.
    fast.sending (true);
    measure.sending (true);
    const auto again = fast.passes (3, 2);
    const auto expected = measure.passes (3, 2);
    EXPECT_LT (rendercompare::differenceDb (expected, again), -120.0);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < again.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (again.getSample (ch, i) - expected.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6f * loudest);
}

TEST (SendTail, FiveSecondsAfterTheLastSendTheNextSendStartsAsFromFresh)
{
    MarkerSends rig (false);
    const auto first = rig.passes (0, 1);
    // four passes without a send: the next comes 6.8 s after the last
    rig.sending (false);
    rig.passes (1, 4);
    rig.sending (true);
    const auto again = rig.passes (5, 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loopSamples; ++i)
            ASSERT_EQ (again.getSample (ch, i), first.getSample (ch, i)) << i;
}
} // namespace
