// The voices' reads at speed 1 reuse the kernel weights while the fraction stays: the samples are those
// of the uncached read, and both follow the kernel as written out tap by tap.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The read tap by tap: weights from the table by linear interpolation, normalised by their sum.
void readTapByTap (const float* left, const float* right, int length, double x, double speed, double& l, double& r)
{
    const double q = std::clamp (std::abs (speed), 1.0, 4.0);
    const int i0 = (int) std::floor (x);
    if (q == 1.0 && x == std::floor (x))
    {
        l = left[i0];
        r = right[i0];
        return;
    }
    const int half = q == 1.0 ? 16 : std::min (80, (int) std::ceil (16.0 * q / 0.9));
    const int first = i0 - half + 1;
    const double scale = (1.0 - 0.1 * std::min (1.0, 20.0 * (q - 1.0))) / q;
    const float* table = sincTable();
    double sum = 0.0;
    l = r = 0.0;
    for (int j = 0; j < 2 * half; ++j)
    {
        const double at = std::abs (first + j - x) * scale * sincTableResolution;
        const int k = (int) at;
        const double w = at >= 16.0 * sincTableResolution ? 0.0 : table[k] + (at - k) * (table[k + 1] - table[k]);
        const int idx = ((first + j) % length + length) % length;
        sum += w;
        l += w * left[idx];
        r += w * right[idx];
    }
    l /= sum;
    r /= sum;
}

TEST (VoiceReadCache, SameSamplesAsTheUncachedRead)
{
    const int n = 9000;
    const auto loop = playerfix::noiseLoop (n);
    const float* left = loop->audio.getReadPointer (0);
    const float* right = loop->audio.getReadPointer (1);
    juce::Random random (3);
    SincWeightCache cache;
    int reads = 0;
    // Runs at speed 1 from fractional starts (one crossing the power of two at 8192, where the step of
    // the fraction's last bit changes), near both ends where the taps wrap, whole starts, and runs at
    // other speeds in between that must leave the cache alone.
    const double starts[] = { 100.37, 8150.123456789, 3.5, n - 40.25, 5000.0, 2047.999, 7000.7 };
    for (double start : starts)
        for (double speed : { 1.0, 1.37, -1.0, 2.5, 1.0 })
        {
            double x = start + random.nextDouble() * 0.01;
            for (int k = 0; k < 300; ++k, ++reads)
            {
                const double at = std::fmod (x, (double) n);
                float l0, r0, l1, r1;
                readInterpolated (sincPairs(), left, right, n, at, speed, l0, r0);
                readInterpolated (sincPairs(), left, right, n, at, speed, l1, r1, &cache);
                ASSERT_EQ (l1, l0) << at << " at speed " << speed;
                ASSERT_EQ (r1, r0) << at << " at speed " << speed;
                x += std::abs (speed);
            }
        }
    EXPECT_EQ (reads, 7 * 5 * 300);
}

TEST (VoiceReadCache, ReadsFollowTheKernelTapByTap)
{
    const int n = 5000;
    const auto loop = playerfix::noiseLoop (n);
    const float* left = loop->audio.getReadPointer (0);
    const float* right = loop->audio.getReadPointer (1);
    SincWeightCache cache;
    juce::Random random (6);
    for (int k = 0; k < 3000; ++k)
    {
        const double speed = k % 3 == 0 ? 1.0 : 1.0 + 3.5 * random.nextDouble();
        const double x = random.nextDouble() * (n - 1);
        float l, r;
        double lRef, rRef;
        readInterpolated (sincPairs(), left, right, n, x, speed, l, r, &cache);
        readTapByTap (left, right, n, x, speed, lRef, rRef);
        ASSERT_NEAR (l, lRef, 1e-5) << x << " " << speed;
        ASSERT_NEAR (r, rRef, 1e-5) << x << " " << speed;
    }
}
} // namespace
