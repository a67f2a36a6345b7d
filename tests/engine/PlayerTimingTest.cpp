// Where the player puts sound in time: identity playback, tempo changes, reverse, stutter, rests, hits
// inside slices, skipped slices and swing, checked on loops of impulses at known samples.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playerfix;

namespace
{
void expectPeaks (const std::vector<Peak>& found, const std::vector<Peak>& expected)
{
    ASSERT_EQ (found.size(), expected.size()) << "peaks found: " << found.size();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (found[i].at, expected[i].at) << "peak " << i;
        EXPECT_NEAR (found[i].value, expected[i].value, 2e-3) << "peak " << i << " at " << found[i].at;
    }
}

std::vector<Peak> peaksIn (const juce::AudioBuffer<float>& out, int channel, int from, int to)
{
    std::vector<Peak> all = peaks (out, channel, 0.03f), inside;
    for (auto& p : all)
        if (p.at >= from && p.at < to)
            inside.push_back (p);
    return inside;
}

// Four one-beat slices, each with a marker of 0.1 x (slice + 1) at 1000 samples and one of
// -0.05 x (slice + 1) at 12000 samples.
std::shared_ptr<LoopData> twoMarkerLoop()
{
    auto loop = markerLoop (4, 1000);
    for (int i = 0; i < 4; ++i)
        addImpulse (*loop, i * beatSamples + 12000, -0.5f * markerLevel (i));
    return loop;
}
}

// --- The loop's own order at its own tempo -------------------------------------------------------------

struct IdentityCase
{
    int slices;
    int block;
};

class PlayerIdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P (PlayerIdentityTest, OwnTempoReproducesTheLoopAfterTheFirstFade)
{
    const auto param = GetParam();
    Rig rig (noiseLoop(), param.slices);
    const int total = 2 * loopSamples + 3000;
    auto out = rig.play (total, ownTempo, param.block);

    float worst = 0.0f;
    int worstAt = -1;
    for (int c = 0; c < 2; ++c)
        for (int k = rig.player.getShortFade(); k < total; ++k)
        {
            const float e = std::abs (out.getSample (c, k) - rig.loop->audio.getSample (c, k % loopSamples));
            if (e > worst)
            {
                worst = e;
                worstAt = k;
            }
        }
    EXPECT_LT (worst, 1e-4f) << "worst at sample " << worstAt;
    // The first samples fade in.
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
}

// One slice keeps looping: each wrap of the play position starts the step again.
INSTANTIATE_TEST_SUITE_P (Cuts, PlayerIdentityTest,
                          testing::Values (IdentityCase { 1, 512 }, IdentityCase { 1, 1 }, IdentityCase { 4, 100 },
                                           IdentityCase { 16, 512 }, IdentityCase { 16, 1 }));

// --- Tempo ---------------------------------------------------------------------------------------------

struct TempoCase
{
    const char* name;
    double factor;   // of the loop's own tempo
    int samples;
    std::vector<Peak> expected;
};

class PlayerTempoTest : public testing::TestWithParam<TempoCase> {};

TEST_P (PlayerTempoTest, StepsStartOnTheirBeatAndSlicesPlayAtTheirOwnSpeed)
{
    const auto& param = GetParam();
    Rig rig (twoMarkerLoop(), 4);
    auto out = rig.play (param.samples, ownTempo * param.factor);
    expectPeaks (peaks (out, 0, 0.03f), param.expected);
    expectPeaks (peaks (out, 1, 0.03f), param.expected);
}

namespace
{
std::vector<Peak> markersEvery (int stepSamples, bool late, int passes = 1)
{
    std::vector<Peak> p;
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < 4; ++i)
        {
            const int at = (pass * 4 + i) * stepSamples;
            p.push_back ({ at + 1000, markerLevel (i) });
            if (late)
                p.push_back ({ at + 12000, -0.5f * markerLevel (i) });
        }
    return p;
}
}

INSTANTIATE_TEST_SUITE_P (
    Tempos, PlayerTempoTest,
    testing::Values (TempoCase { "own", 1.0, loopSamples, markersEvery (beatSamples, true) },
                     // Half tempo: each step lasts two beats of audio; the slice plays once and falls silent.
                     TempoCase { "half", 0.5, 2 * loopSamples, markersEvery (2 * beatSamples, true) },
                     // Double tempo: the next step cuts each slice after half of it.
                     TempoCase { "double", 2.0, loopSamples, markersEvery (beatSamples / 2, false, 2) }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- Step words and tables -----------------------------------------------------------------------------

struct StepCase
{
    const char* name;
    std::array<StepFlags, 4> words;
    double factor;
    double startBeat;
    std::vector<std::vector<int>> extraHits;
    std::vector<HitClass> classes;
    std::function<void (SlicePlayer&)> tweak;
    int from, to;   // output window checked
    std::vector<Peak> expected;
};

class PlayerStepTest : public testing::TestWithParam<StepCase> {};

TEST_P (PlayerStepTest, EnergyLandsOnTheExpectedSamples)
{
    const auto& param = GetParam();
    Rig rig (twoMarkerLoop(), 4, param.extraHits, param.classes);
    for (int i = 0; i < 4; ++i)
        rig.player.stepFlags[(size_t) i].store ((std::int32_t) param.words[(size_t) i]);
    if (param.tweak)
        param.tweak (rig.player);

    auto out = rig.play (param.to, ownTempo * param.factor, 512, param.startBeat);
    expectPeaks (peaksIn (out, 0, param.from, param.to), param.expected);
    EXPECT_TRUE (allFinite (out));
}

namespace
{
constexpr StepFlags plain = 0;
const StepFlags reverse = StepBits::reverse;
const StepFlags stutterTwo = packStepFlags (false, 0, 0, 0, 0, 1, 0, false, false);
const StepFlags stutterFour = packStepFlags (false, 0, 0, 0, 0, 2, 0, false, false);
const StepFlags rest = StepBits::rest;
const StepFlags dropped = StepBits::dropped;
constexpr int b1 = beatSamples;
}

INSTANTIATE_TEST_SUITE_P (
    Words, PlayerStepTest,
    testing::Values (
        StepCase { "plain", { plain, plain, plain, plain }, 1.0, 0.0, {}, {}, {}, b1, 2 * b1,
                   { { b1 + 1000, 0.2f }, { b1 + 12000, -0.1f } } },
        // Backwards from the slice's end, reaching its first sample as the step ends.
        StepCase { "reverse", { plain, reverse, plain, plain }, 1.0, 0.0, {}, {}, {}, b1, 2 * b1,
                   { { b1 + 4384, -0.1f }, { b1 + 15384, 0.2f } } },
        // A reverse step longer than its slice waits, then still ends at the step's end.
        StepCase { "reverseHalfTempo", { plain, reverse, plain, plain }, 0.5, 0.0, {}, {}, {}, 2 * b1, 4 * b1,
                   { { 2 * b1 + b1 + 4384, -0.1f }, { 2 * b1 + b1 + 15384, 0.2f } } },
        StepCase { "stutterTwoPieces", { plain, stutterTwo, plain, plain }, 1.0, 0.0, {}, {}, {}, b1, 2 * b1,
                   { { b1 + 1000, 0.2f }, { b1 + 8192 + 1000, 0.2f } } },
        StepCase { "stutterFourPieces", { plain, stutterFour, plain, plain }, 1.0, 0.0, {}, {}, {}, b1, 2 * b1,
                   { { b1 + 1000, 0.2f }, { b1 + 5096, 0.2f }, { b1 + 9192, 0.2f }, { b1 + 13288, 0.2f } } },
        // Entered a quarter beat late (more than a quarter piece): the piece plays on from where the step
        // is, and no repeat follows.
        StepCase { "stutterEnteredLate", { plain, stutterTwo, plain, plain }, 1.0, 1.25, {}, {}, {}, 0, 12288,
                   { { 12000 - 4096, -0.1f } } },
        // Entered a sixteenth of a beat late: the repeat still comes on time.
        StepCase { "stutterEnteredSlightlyLate", { plain, stutterTwo, plain, plain }, 1.0, 1.0625, {}, {}, {}, 0,
                   15360, { { 7168 + 1000, 0.2f } } },
        // A rest lets step 0 ring on into the hit-less slice 1 for half a slice, then fade.
        StepCase { "restRingsOn", { plain, rest, plain, plain }, 1.0, 0.0, {}, { 1, 0, 1, 1 }, {}, 0, 2 * b1,
                   { { 1000, 0.1f }, { 12000, -0.05f }, { b1 + 1000, 0.2f } } },
        // With a hit at slice 1's start the ring-on stops at the end of slice 0.
        StepCase { "restStopsAtAHit", { plain, rest, plain, plain }, 1.0, 0.0, {}, { 1, 2, 1, 1 }, {}, 0, 2 * b1,
                   { { 1000, 0.1f }, { 12000, -0.05f } } },
        StepCase { "dropped", { plain, dropped, plain, plain }, 1.0, 0.0, {}, {}, {}, b1, 2 * b1, {} },
        // A hit half-way into slice 1 restarts the slice there: at half tempo the second part starts a
        // beat after the first, not straight after it.
        StepCase { "hitInsideSliceHalfTempo", { plain, plain, plain, plain }, 0.5, 0.0, { {}, { 8192 } }, {}, {},
                   2 * b1, 4 * b1, { { 2 * b1 + 1000, 0.2f }, { 3 * b1 + 12000 - 8192, -0.1f } } },
        StepCase { "skippedSlicePlaysTheNext", { plain, plain, plain, plain }, 1.0, 0.0, {}, {},
                   [] (SlicePlayer& p) { p.skippedSlices[1].store (true); }, b1, 2 * b1,
                   { { b1 + 1000, 0.3f }, { b1 + 12000, -0.15f } } },
        // Tables that still hold a longer pattern than the map in use play slices of the map only.
        StepCase { "tablesLongerThanTheMap", { plain, plain, plain, plain }, 1.0, 0.0, {}, {},
                   [] (SlicePlayer& p) {
                       p.sliceCount.store (16);
                       p.order[0].store (15);
                   },
                   0, b1, { { 1000, 0.4f }, { 12000, -0.2f } } },
        StepCase { "fillReplacesTheStep", { plain, plain, plain, plain }, 1.0, 0.0, {}, {},
                   [] (SlicePlayer& p) {
                       p.fillStep[1].store (true);
                       p.fillOrder[1].store (3);
                       p.fillFlags[1].store ((std::int32_t) StepBits::reverse);
                   },
                   b1, 2 * b1, { { b1 + 4384, -0.2f }, { b1 + 15384, 0.4f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- Swing ---------------------------------------------------------------------------------------------

TEST (PlayerSwingTest, SecondSixteenthOfEachEighthSoundsAtThreeQuarters)
{
    // Sixteen quarter-beat slices, each with its marker 200 samples in (past the fade of a voice that
    // runs over its slice's end).
    Rig rig (markerLoop (16, 200), 16);
    rig.player.setSwing (0.75, 0.25);

    auto out = rig.play (loopSamples);
    std::vector<Peak> expected;
    const int sixteenth = beatSamples / 4, eighth = beatSamples / 2;
    for (int pair = 0; pair < 8; ++pair)
    {
        const int at = pair * eighth;
        expected.push_back ({ at + 200, markerLevel (2 * pair) });
        expected.push_back ({ at + eighth * 3 / 4 + 200, markerLevel (2 * pair + 1) });
    }
    expectPeaks (peaks (out, 0, 0.03f), expected);

    // At 0.5 (and up to 0.5005) the steps stay straight.
    for (double amount : { 0.5, 0.5005 })
    {
        Rig plain (rig.loop, 16);
        plain.player.setSwing (amount, 0.25);
        auto plainOut = plain.play (loopSamples);
        std::vector<Peak> straightPeaks;
        for (int i = 0; i < 16; ++i)
            straightPeaks.push_back ({ i * sixteenth + 200, markerLevel (i) });
        expectPeaks (peaks (plainOut, 0, 0.03f), straightPeaks);
    }
}

TEST (PlayerSwingTest, SwingAndUnswingAreInverse)
{
    SlicePlayer player;
    player.setSwing (0.68, 0.5);
    for (double x = 0.0; x < 8.0; x += 0.0371)
        EXPECT_NEAR (player.unswing (player.swing (x)), x, 1e-9) << x;
    EXPECT_DOUBLE_EQ (player.swing (0.5), 2 * 0.5 * 0.68);
    EXPECT_DOUBLE_EQ (player.swing (1.0), 1.0);
}
