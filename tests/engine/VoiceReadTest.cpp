// The voices' windowed-sinc reader and their playback rate.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

using namespace playerfix;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Values lie between -1 and 1, and a given seed repeats the same sequence on each run, so a
// failure can be reproduced.
std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = (float) (random.nextDouble() * 2.0 - 1.0);
    return v;
}

// Frequency of a sine from its rising zero crossings (interpolated between samples).
double measuredHz (const juce::AudioBuffer<float>& b, int from, int to, double sampleRate)
{
    // A negative first stands for no crossing found yet; real positions cannot be negative as long
    // as from is at least 0.
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int k = from + 1; k < to; ++k)
    {
        const float a = b.getSample (0, k - 1), c = b.getSample (0, k);
        // With the strict test on one side only, a sample of exactly zero counts as one crossing,
        // and a - c below is negative, so the division never meets zero.
        if (a < 0.0f && c >= 0.0f)
        {
            // Straight line between the two samples: a = -0.25 and c = 0.75 at k = 11 give 10 +
            // 0.25 = 10.25.
            const double at = (k - 1) + a / (a - c);
            // The first crossing only opens the span, so count is the number of whole periods
            // between first and last.
            if (first < 0.0)
                first = at;
            else
                ++count;
            last = at;
        }
    }
    // Five crossings 120 samples apart at 48 kHz give 4 * 48000 / 480 = 400 Hz. Fewer than two
    // crossings hold no full period and give 0.
    return count > 0 ? count * sampleRate / (last - first) : 0.0;
}
}

TEST (VoiceSincTableTest, KaiserWindowedSincWithZerosAtWholeCrossings)
{
    const float* t = sincTable();
    // A second call has to hand back the same table, not build another one.
    EXPECT_EQ (t, sincTable());
    EXPECT_FLOAT_EQ (t[0], 1.0f);
    for (int k = 1; k <= 16; ++k)
        EXPECT_NEAR (t[k * sincTableResolution], 0.0f, 1e-6f) << k;
    // This entry is exactly zero, without a tolerance, and its index equals the entry count, so
    // the table must hold at least one value beyond that count.
    EXPECT_EQ (t[sincTableEntries], 0.0f);
    // The Kaiser window is built on the Bessel function I0, checked here against its known values
    // at 0 and 1.
    EXPECT_NEAR (besselI0 (0.0), 1.0, 1e-15);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-12);
    // The window tapers the sinc's side lobes: the first one is below the bare sinc's, the late ones far below.
    EXPECT_LT (std::abs (t[sincTableResolution * 3 / 2]), 2.0 / (3.0 * pi));
    // At 14.5 crossings the bare sinc has a size of 2 / (29 pi), about 0.022; the window has to
    // bring it under a hundredth of that.
    EXPECT_LT (std::abs (t[sincTableResolution * 29 / 2]), 0.01 * (2.0 / (29.0 * pi)));
}

struct WholeReadCase
{
    double position, speed;
};

class VoiceWholeReadTest : public testing::TestWithParam<WholeReadCase> {};

// At ratio 1 a whole position puts the sinc's peak on one sample and its zeros on the others, so
// the result must equal that sample to the bit. Positions 0 and 999 are the two ends of the
// buffer.
TEST_P (VoiceWholeReadTest, ReturnsTheStoredSample)
{
    const int n = 1000;
    // Different seeds give the channels different samples, so swapped outputs would fail.
    const auto left = noise (n, 1), right = noise (n, 2);
    const auto param = GetParam();
    const int position = (int) param.position;
    float l = 0.0f, r = 0.0f;
    readInterpolated (sincPairs(), left.data(), right.data(), n, param.position, param.speed, l, r);
    EXPECT_EQ (l, left[(size_t) position]);
    EXPECT_EQ (r, right[(size_t) position]);
}

// Speeds of size 1 or less all read at ratio 1.
INSTANTIATE_TEST_SUITE_P (Positions, VoiceWholeReadTest,
                          testing::Values (WholeReadCase { 0, 1.0 }, WholeReadCase { 1, 1.0 }, WholeReadCase { 517, 1.0 },
                                           WholeReadCase { 999, 1.0 }, WholeReadCase { 517, -1.0 },
                                           WholeReadCase { 8, 0.5 }));

TEST (VoiceReadTest, FractionalReadsFollowABandLimitedSignal)
{
    // 4800 samples hold 100 cycles of 1 kHz and 330 of 3.3 kHz.
    const int n = 4800;
    std::vector<float> left ((size_t) n), right ((size_t) n);
    // 1 kHz and 3.3 kHz at 48 kHz: whole cycles over the buffer, so the wrapped reads at its edges fit too.
    const auto signal = [] (double x, double hz) { return std::sin (2.0 * pi * hz * x / 48000.0); };
    for (int k = 0; k < n; ++k)
    {
        left[(size_t) k] = (float) signal (k, 1000.0);
        right[(size_t) k] = (float) signal (k, 3300.0);
    }
    double worst = 0.0;
    // Each step moves the fraction on by 0.31, so the reads fall on many different offsets between
    // samples.
    for (double x = 0.0; x < n; x += 7.31)
    {
        float l, r;
        readInterpolated (sincPairs(), left.data(), right.data(), n, x, 1.0, l, r);
        worst = std::max ({ worst, std::abs (l - signal (x, 1000.0)), std::abs (r - signal (x, 3300.0)) });
    }
    EXPECT_LT (worst, 2e-3);
}

struct RatioCase
{
    double speed, hz;
    // Chooses the check: true wants the tone through at its level, false wants it nearly gone.
    bool passes;
};

class VoiceRatioTest : public testing::TestWithParam<RatioCase> {};

// At 2x the cut-off is 0.9 / 2 * 24000 = 10800 Hz, so 6 kHz passes and 14 kHz does not. The ratio
// stops at 4, so 6x keeps the 5400 Hz cut-off of 4x.
TEST_P (VoiceRatioTest, FasterReadsLowerTheCutoff)
{
    const auto param = GetParam();
    const int n = 48000;
    std::vector<float> x ((size_t) n);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) std::sin (2.0 * pi * param.hz * k / 48000.0);

    double sum = 0.0;
    int count = 0;
    // Starting and stopping 1000 samples inside the buffer keeps the taps from wrapping at its
    // ends.
    for (double at = 1000.25; at < n - 1000; at += param.speed, ++count)
    {
        float l, r;
        readInterpolated (sincPairs(), x.data(), x.data(), n, at, param.speed, l, r);
        sum += (double) l * l;
    }
    // A full-scale sine has a mean square of one half, so twice the mean under the root gives the
    // amplitude: 1 for an untouched tone.
    const double gain = std::sqrt (2.0 * sum / count);
    if (param.passes)
        EXPECT_NEAR (gain, 1.0, 0.03) << param.speed << "x " << param.hz << " Hz";
    else
        EXPECT_LT (gain, 0.01) << param.speed << "x " << param.hz << " Hz";
}

// The cut-off sits at 0.9 / ratio of the source's Nyquist (24 kHz here).
INSTANTIATE_TEST_SUITE_P (Speeds, VoiceRatioTest,
                          testing::Values (RatioCase { 1.5, 4000.0, true }, RatioCase { 1.5, 17000.0, false },
                                           RatioCase { 2.0, 6000.0, true }, RatioCase { 2.0, 14000.0, false },
                                           RatioCase { 4.0, 3000.0, true }, RatioCase { 4.0, 7500.0, false },
                                           RatioCase { 6.0, 2000.0, true }, RatioCase { 6.0, 7500.0, false }));

// --- Playback rate -------------------------------------------------------------------------------------

struct PitchCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    float transpose;
    // In semitones, added to transpose: 5 - 3 + 2 = 4 gives 2^(4/12) = 1.26.
    int stepPitch, slicePitch;
    double loopRate;
    // Output frequency over the loop's own, held at 4: 24 + 12 + 12 semitones would otherwise ask
    // for 16.
    double expectedRatio;
};

class VoicePitchTest : public testing::TestWithParam<PitchCase> {};

TEST_P (VoicePitchTest, SineComesOutAtTheExpectedFrequency)
{
    const auto& param = GetParam();
    const double hz = 400.0;
    auto loop = sineLoop (hz, 0.5f, 2, param.loopRate);
    auto map = gridMap (*loop, 4);
    SlicePlayer player;
    player.prepare (rate);
    identityPattern (player, 4);
    player.transpose.store (param.transpose);
    // Only step 1 and slice 1 get a pitch of their own, so the measurement has to stay within that
    // step.
    player.stepFlags[1].store ((std::int32_t) packStepFlags (false, param.stepPitch, 0, 0, 0, 0, 0, false, false));
    player.slicePitch[1].store (param.slicePitch);

    auto out = play (player, *loop, *map, 2 * beatSamples);
    // Step 1 plays slice 1 from its start; at 4x it is through after a quarter of the step.
    const int from = beatSamples + 300, to = beatSamples + beatSamples / 4 - 300;
    // The tolerance of 0.3 percent is about 5 cents, so an error of one semitone, near 6 percent,
    // cannot pass.
    EXPECT_NEAR (measuredHz (out, from, to, rate) / hz, param.expectedRatio,
                 0.003 * param.expectedRatio);
    // measuredHz looks at crossings alone and would accept a very faint tone, so the level needs
    // its own check.
    EXPECT_GT (rms (out, 0, from, to), 0.3);
}

INSTANTIATE_TEST_SUITE_P (
    Semitones, VoicePitchTest,
    testing::Values (PitchCase { "stepUpOctave", 0.0f, 12, 0, rate, 2.0 },
                     PitchCase { "stepDownOctave", 0.0f, -12, 0, rate, 0.5 },
                     PitchCase { "transposeUpOctave", 12.0f, 0, 0, rate, 2.0 },
                     PitchCase { "fifthFromSlicePitch", 0.0f, 0, 7, rate, 1.4983070768766815 },
                     PitchCase { "sumOfAll", 5.0f, -3, 2, rate, 1.2599210498948732 },
                     PitchCase { "heldAtTwoOctaves", 24.0f, 12, 12, rate, 4.0 },
                     // A loop at another rate keeps its pitch.
                     PitchCase { "loopAt44100", 0.0f, 0, 0, 44100.0, 1.0 },
                     PitchCase { "loopAt44100UpOctave", 0.0f, 12, 0, 44100.0, 2.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The ratio is worked out from the stored settings alone, so the player is neither prepared nor
// rendered here.
TEST (VoicePitchTest, PitchRatioTakesTheFillsTransposeOnFillSteps)
{
    SlicePlayer player;
    player.transpose.store (12.0f);
    player.fillTranspose.store (-12.0f);
    player.fillStep[3].store (true);
    player.slicePitch[5].store (1);
    // Step 2 is no fill step: 12 from transpose and 1 from the slice make 13 semitones. Step 3 is
    // one, and its -12 replaces the 12, giving -11.
    EXPECT_DOUBLE_EQ (player.pitchRatio (5, 0.0, 1.0, 2), std::pow (2.0, 13.0 / 12.0));
    EXPECT_DOUBLE_EQ (player.pitchRatio (5, 0.0, 1.0, 3), std::pow (2.0, -11.0 / 12.0));
    // Step -1 takes the ordinary transpose, and the third argument scales the result as a plain
    // factor.
    EXPECT_DOUBLE_EQ (player.pitchRatio (5, 0.0, 0.5, -1), 0.5 * std::pow (2.0, 13.0 / 12.0));
    // Slices beyond the tables carry no pitch of their own.
    EXPECT_DOUBLE_EQ (player.pitchRatio (300, -12.0, 1.0, 2), 1.0);
}
