// The send effects worked out a run of samples at a time give the samples of the sample-by-sample
// version kept in reference/, to the bit; and their modulation moved on alone over a quiet stretch stands
// where running them over it would have left it.
#include "engine/SendEffects.h"
#include "reference/ReferenceSends.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
struct SendCase
{
    double rate;
    float size;
    bool intoReverb;
    double delayTime;   // samples
    int chunk;          // samples per call
    int samples;
    float density;      // share of samples that send something
};

// Bursts of noise into both buses, quiet in between.
std::vector<float> bursts (int n, float density, int seed)
{
    juce::Random r (seed);
    std::vector<float> v ((size_t) n, 0.0f);
    bool on = false;
    for (int i = 0; i < n; ++i)
    {
        if (i % 480 == 0)
            on = r.nextFloat() < density;
        v[(size_t) i] = on ? r.nextFloat() - 0.5f : 0.0f;
    }
    return v;
}

class SendsAgainstReference : public testing::TestWithParam<SendCase> {};

TEST_P (SendsAgainstReference, SameSamplesAsSampleBySample)
{
    const auto c = GetParam();
    SendEffects fast, reference;
    for (auto* fx : { &fast, &reference })
    {
        fx->prepare (c.rate);
        fx->setSize (c.size);
        fx->setDelayIntoReverb (c.intoReverb);
    }
    const int n = c.samples;
    const auto rl = bursts (n, c.density, 1), rr = bursts (n, c.density, 2);
    const auto dl = bursts (n, c.density, 3), dr = bursts (n, c.density, 4);
    std::vector<float> fastL ((size_t) n, 0.0f), fastR ((size_t) n, 0.0f), refL ((size_t) n, 0.0f), refR ((size_t) n, 0.0f);
    for (int done = 0, call = 0; done < n; ++call)
    {
        const int m = std::min (c.chunk + call % 3, n - done);
        // the size moves now and then, as CHAOS does
        if (call % 50 == 49)
            for (auto* fx : { &fast, &reference })
                fx->setSize (std::min (1.0f, c.size + 0.01f * (float) (call % 7)));
        if (done >= n / 2 && done - m < n / 2)
        {
            fast.reset();
            reference.reset();
        }
        fast.process (rl.data() + done, rr.data() + done, dl.data() + done, dr.data() + done, fastL.data() + done,
                      fastR.data() + done, m, c.delayTime, c.delayTime);
        SendEffectsReference::process (reference, rl.data() + done, rr.data() + done, dl.data() + done, dr.data() + done,
                                       refL.data() + done, refR.data() + done, m, c.delayTime, c.delayTime);
        done += m;
    }
    float loudest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (fastL[(size_t) i], refL[(size_t) i]) << i;
        ASSERT_EQ (fastR[(size_t) i], refR[(size_t) i]) << i;
        loudest = std::max (loudest, std::abs (refL[(size_t) i]));
    }
    EXPECT_GT (loudest, 0.01f);   // the case did make sound
}

// Rates from short lines (8 kHz: runs of a few dozen samples) to long ones, delays from the shortest
// (where the tape is cut into runs of two or three samples) to the longest the tape holds, calls of one
// sample to more than a run, and at 8 kHz long enough for the tape to wrap round.
INSTANTIATE_TEST_SUITE_P (
    Cases, SendsAgainstReference,
    testing::Values (SendCase { 48000.0, 0.0f, true, 12000.0, 256, 60000, 0.3f },
                     SendCase { 48000.0, 1.0f, true, 6000.0, 255, 60000, 0.5f },
                     SendCase { 48000.0, 0.5f, false, 24000.5, 64, 60000, 0.2f },
                     SendCase { 48000.0, 0.8f, true, 4.0, 100, 30000, 0.6f },
                     SendCase { 48000.0, 0.3f, true, 9.37, 1, 20000, 0.6f },
                     SendCase { 48000.0, 1.0f, true, 1.0e9, 256, 30000, 0.4f },
                     SendCase { 44100.0, 0.6f, true, 13.9, 37, 40000, 0.5f },
                     SendCase { 8000.0, 0.9f, true, 2000.0, 256, 80000, 0.5f },
                     SendCase { 8000.0, 0.2f, false, 10.5, 1000, 80000, 0.5f },
                     SendCase { 192000.0, 0.7f, true, 48000.0, 256, 100000, 0.3f }));

// The modulation moved on by itself over a stretch stands where running the cleared effects over silence
// leaves it: what they give for the sends after the stretch is the same to the bit. Stretches from one
// sample to nearly five seconds, across turns of the wow, where the wander draws a new target.
TEST (SendsModulation, MovedOnAloneItStandsWhereRunningOverSilenceLeavesIt)
{
    for (const double sampleRate : { 48000.0, 44100.0 })
        for (const int stretch : { 1, 700, (int) (1.9 * sampleRate), (int) (4.9 * sampleRate) })
        {
            SendEffects ran, moved;
            for (auto* fx : { &ran, &moved })
            {
                fx->prepare (sampleRate);
                fx->setSize (0.4f);
            }
            const int n = (int) sampleRate;
            const auto before = bursts (n, 0.5f, 5), after = bursts (n, 0.5f, 6);
            std::vector<float> ranL ((size_t) n), ranR ((size_t) n), movedL ((size_t) n), movedR ((size_t) n);
            const auto run = [&] (SendEffects& fx, const std::vector<float>& in, std::vector<float>& l, std::vector<float>& r) {
                std::fill (l.begin(), l.end(), 0.0f);
                std::fill (r.begin(), r.end(), 0.0f);
                for (int done = 0; done < n; done += 256)
                {
                    const int m = std::min (256, n - done);
                    fx.process (in.data() + done, in.data() + done, in.data() + done, in.data() + done, l.data() + done,
                                r.data() + done, m, 6000.0, 6000.0);
                }
            };
            run (ran, before, ranL, ranR);
            run (moved, before, movedL, movedR);
            ran.clearLines();
            moved.clearLines();

            std::vector<float> silence ((size_t) stretch, 0.0f), quietL ((size_t) stretch, 0.0f), quietR ((size_t) stretch, 0.0f);
            for (int done = 0; done < stretch; done += 256)
            {
                const int m = std::min (256, stretch - done);
                ran.process (silence.data() + done, silence.data() + done, silence.data() + done, silence.data() + done,
                             quietL.data() + done, quietR.data() + done, m, 6000.0, 6000.0);
            }
            moved.advanceModulation (stretch);
            for (int i = 0; i < stretch; ++i)
                ASSERT_EQ (std::abs (quietL[(size_t) i]) + std::abs (quietR[(size_t) i]), 0.0f) << "cleared, yet sounds at " << i;

            run (ran, after, ranL, ranR);
            run (moved, after, movedL, movedR);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (movedL[(size_t) i], ranL[(size_t) i]) << sampleRate << " " << stretch << " " << i;
                ASSERT_EQ (movedR[(size_t) i], ranR[(size_t) i]) << sampleRate << " " << stretch << " " << i;
            }
        }
}
} // namespace
