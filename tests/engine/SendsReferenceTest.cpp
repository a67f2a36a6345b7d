// The send effects worked out a run of samples at a time give the samples of the sample-by-sample
// version kept in reference/, to the bit.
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
} // namespace
