// The voices' read against the one it replaced (kept in reference/): the same samples to the bit, at
// every kind of speed, as a voice reads (one position after another, keeping what it keeps between
// reads) and one read at a time.
#include "PlayerFixtures.h"
#include "reference/ReferenceRead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ReadRun
{
    double start, speed;
};

class VoiceReadAgainstReference : public testing::TestWithParam<double> {};

TEST_P (VoiceReadAgainstReference, SameSamplesAsTheReadItReplaced)
{
    const double speed = GetParam();
    const int n = 9000;
    const auto loop = playerfix::noiseLoop (n);
    const float* left = loop->audio.getReadPointer (0);
    const float* right = loop->audio.getReadPointer (1);
    juce::Random random (17);
    // Fractional starts, whole ones, one crossing 8192 (where the fraction's last bit changes), fractions
    // a hair below the next whole sample, and both ends of the loop where the taps wrap.
    const double starts[] = { 100.37, 5000.0, 8150.123456789, 2047.99999999, 3.5, n - 40.25, 7000.7 };
    SincWeightCache cache;
    ReferenceWeightCache referenceCache;
    for (double start : starts)
    {
        double x = start + (start == std::floor (start) ? 0.0 : random.nextDouble() * 0.01);
        for (int k = 0; k < 400; ++k)
        {
            const double at = std::fmod (std::fmod (x, (double) n) + n, (double) n);
            float l, r, l1, r1, lRef, rRef;
            readInterpolated (sincPairs(), left, right, n, at, speed, l, r, &cache);
            readInterpolated (sincPairs(), left, right, n, at, speed, l1, r1);
            referenceReadInterpolated (sincPairs(), left, right, n, at, speed, lRef, rRef, &referenceCache);
            ASSERT_EQ (l, lRef) << at << " at speed " << speed;
            ASSERT_EQ (r, rRef) << at << " at speed " << speed;
            ASSERT_EQ (l1, lRef) << at << " at speed " << speed << " without a cache";
            ASSERT_EQ (r1, rRef) << at << " at speed " << speed << " without a cache";
            x += speed;
        }
    }
}

// Whole-number speeds (the weights are kept), slower ones (ratio 1, the fraction moving), pitches up to
// the widest kernel, backwards.
INSTANTIATE_TEST_SUITE_P (Speeds, VoiceReadAgainstReference,
                          testing::Values (1.0, -1.0, 0.5, 0.7937005259840998, 0.25, 1.0594630943592953, 1.37,
                                           1.4983070768766815, 2.0, -2.0, 2.5, 3.0, 3.97, 4.0, 6.0, -1.5,
                                           1.0000000001));

TEST (VoiceReadAgainstReference, RandomReadsAtRandomSpeeds)
{
    const int n = 5000;
    const auto loop = playerfix::noiseLoop (n);
    const float* left = loop->audio.getReadPointer (0);
    const float* right = loop->audio.getReadPointer (1);
    juce::Random random (23);
    SincWeightCache cache;
    for (int k = 0; k < 20000; ++k)
    {
        const double speed = k % 4 == 0 ? (double) (1 + random.nextInt (4)) : 0.2 + 4.0 * random.nextDouble();
        // a whole sample now and then, and fractions of every size
        const double x = k % 7 == 0 ? (double) random.nextInt (n) : random.nextDouble() * (n - 1);
        float l, r, lRef, rRef;
        readInterpolated (sincPairs(), left, right, n, x, speed, l, r, &cache);
        referenceReadInterpolated (sincPairs(), left, right, n, x, speed, lRef, rRef);
        ASSERT_EQ (l, lRef) << x << " at speed " << speed;
        ASSERT_EQ (r, rRef) << x << " at speed " << speed;
    }
}
} // namespace
