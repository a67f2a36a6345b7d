// The fill writer: which steps a fill covers, what it writes there, and how the player plays it.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

using namespace playerfix;

namespace
{
// n one-beat slices, loud enough to be fill material, with a kick at 0 and a snare at 1.
std::shared_ptr<SliceMap> beatMap (int n)
{
    auto loop = loopOf (n * 1024);
    auto map = gridMap (*loop, n, (double) n);
    for (int i = 0; i < n; ++i)
    {
        // Kicks fall on slices 0, 4, 8 and so on, snares on 2, 6, 10, and hats on the odd ones.
        // The low and high shares below agree with these classes.
        map->sliceClass[(size_t) i] = (HitClass) (i % 4 == 0 ? HitClasses::kick : (i % 4 == 2 ? HitClasses::snare : HitClasses::hat));
        // Energies run from 0.50 to 0.54, close together but not all equal.
        map->sliceEnergy[(size_t) i] = 0.5f + 0.01f * (float) (i % 5);
        map->sliceLowShare[(size_t) i] = i % 4 == 0 ? 0.8f : 0.1f;
        map->sliceHighShare[(size_t) i] = i % 4 == 2 ? 0.6f : 0.2f;
    }
    return map;
}

// Scans the whole table and not just the pattern's length, so a mark written past the last step is
// found too.
std::vector<int> filledSteps (const SlicePlayer& player)
{
    std::vector<int> steps;
    for (int i = 0; i < SlicePlayer::tableSize; ++i)
        if (player.fillStep[(size_t) i].load())
            steps.push_back (i);
    return steps;
}
}

struct SpanCase
{
    const char* name;
    int n;
    double start, end, barStart;
    // In ascending order, as filledSteps returns them: a fill over step 15 and then step 0 is
    // listed as 0, 15.
    std::vector<int> steps;
};

class FillSpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P (FillSpanTest, CoversTheStepsOfItsSpanButNeverTheBarsDownbeat)
{
    const auto& param = GetParam();
    auto map = beatMap (param.n);
    // Covers the largest 32-bit seed too; the covered steps must be the same for each.
    for (std::uint32_t seed : { 1u, 2u, 99u, 0xFFFFFFFFu })
    {
        SlicePlayer player;
        player.resetPattern (param.n);
        player.writeFill (param.start, param.end, param.barStart, 0.9, seed, map.get(), EffectSet::fromMask (EffectKind::all), 3.0f);
        EXPECT_EQ (filledSteps (player), param.steps) << "seed " << seed;
        for (int j : param.steps)
        {
            const auto word = (StepFlags) player.fillFlags[(size_t) j].load();
            // A fill's pitch is one transpose for the whole fill, so the step words must carry
            // none of their own, nor a volume change, a drop or a rest.
            EXPECT_EQ (stepPitch (word), 0);
            EXPECT_EQ (stepVolumeStep (word), 0);
            EXPECT_FALSE (stepDropped (word) || stepRest (word));
            EXPECT_GE (player.fillOrder[(size_t) j].load(), 0);
            EXPECT_LT (player.fillOrder[(size_t) j].load(), param.n);
        }
        EXPECT_EQ (player.fillTranspose.load(), 3.0f);
    }
}

// One slice per beat makes beats and steps the same numbers. The span from 15 to 1 covers steps 15
// and 0; step 0 stays when the bar starts at 12 and is left out when the bar starts at 0.
INSTANTIATE_TEST_SUITE_P (
    Spans, FillSpanTest,
    testing::Values (SpanCase { "lastBeatOfTheBar", 8, 3.0, 4.0, 0.0, { 3 } },
                     SpanCase { "wholeBarSkipsItsDownbeat", 8, 4.0, 8.0, 4.0, { 5, 6, 7 } },
                     // From beat 15 past the loop end to beat 1: steps 15 and 0, the downbeat excepted.
                     SpanCase { "wrapsPastTheLoopEnd", 16, 15.0, 1.0, 12.0, { 0, 15 } },
                     SpanCase { "wrapsOntoTheDownbeat", 16, 15.0, 1.0, 0.0, { 15 } },
                     SpanCase { "twoBeats", 16, 10.0, 12.0, 8.0, { 10, 11 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FillWriterTest, ChaosZeroLeavesOnlyStutters)
{
    auto map = beatMap (16);
    int stutters = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed)
    {
        SlicePlayer player;
        player.resetPattern (16);
        player.writeFill (8.0, 16.0, 8.0, 0.0, seed, map.get(), EffectSet::fromMask (EffectKind::all), 0.0f);
        for (int j : filledSteps (player))
        {
            const auto word = (StepFlags) player.fillFlags[(size_t) j].load();
            // Clearing the stutter bits must leave nothing, so any other effect at chaos 0 fails
            // here.
            EXPECT_EQ (word & ~StepBits::stutterMask, 0u) << seed;
            stutters += stepStutter (word) != 0;
        }
    }
    // Each seed can cover at most 7 steps, 9 to 15, so 700 in all. The lower limit keeps the test
    // from passing on empty fills.
    EXPECT_GT (stutters, 100);
}

TEST (FillWriterTest, SwitchesAndNeverMasksAreObeyed)
{
    auto map = beatMap (16);
    for (std::uint32_t seed = 1; seed <= 100; ++seed)
    {
        SlicePlayer player;
        player.resetPattern (16);
        // Even slices forbid pan while pan itself is switched on, so only the mask can keep it
        // away from them.
        for (int i = 0; i < 16; ++i)
            player.neverMask[(size_t) i].store (i % 2 == 0 ? EffectKind::pan : 0);
        const int switches = EffectKind::pan | EffectKind::filter | EffectKind::stutter;
        // The span is the whole loop with its downbeat at step 4.
        player.writeFill (0.0, 16.0, 4.0, 1.0, seed, map.get(), EffectSet::fromMask (switches), 0.0f);
        for (int j : filledSteps (player))
        {
            const auto word = (StepFlags) player.fillFlags[(size_t) j].load();
            const int slice = player.fillOrder[(size_t) j].load();
            // Bits of the musical group may appear without a switch; everything else must be
            // switched on.
            EXPECT_EQ (effectSummary (word) & ~(switches | EffectKind::musical), 0) << seed;
            // The mask goes with the slice that is played, not with the step it is played on.
            if (slice % 2 == 0)
                EXPECT_EQ (stepPan (word), 0) << seed;
        }
    }
}

TEST (FillWriterTest, NoLoudSliceClearsTheMarksButSetsTheTranspose)
{
    auto map = beatMap (8);
    SlicePlayer player;
    player.resetPattern (8);
    for (int i = 0; i < 8; ++i)
        player.skippedSlices[(size_t) i].store (true);
    // A mark left from an earlier fill, which must go even though nothing new can be written.
    player.fillStep[2].store (true);
    // The transpose of 40 is above the range and must be stored as 24.
    player.writeFill (0.0, 4.0, 0.0, 0.9, 5u, map.get(), EffectSet::fromMask (EffectKind::all), 40.0f);
    EXPECT_TRUE (filledSteps (player).empty());
    EXPECT_EQ (player.fillTranspose.load(), 24.0f);

    // Nor with no map or a single slice.
    player.fillStep[2].store (true);
    // Without a map the transpose is still stored, here unchanged because -3 is within range.
    player.writeFill (0.0, 4.0, 0.0, 0.9, 5u, nullptr, EffectSet(), -3.0f);
    EXPECT_TRUE (filledSteps (player).empty());
    EXPECT_EQ (player.fillTranspose.load(), -3.0f);
}

TEST (FillWriterTest, SameSeedSameFill)
{
    auto map = beatMap (16);
    // Each call uses a new player, so the seed is the only thing that can make two results differ.
    const auto fill = [&] (std::uint32_t seed)
    {
        SlicePlayer player;
        player.resetPattern (16);
        player.writeFill (12.0, 16.0, 12.0, 0.8, seed, map.get(), EffectSet::fromMask (EffectKind::all), 0.0f);
        std::vector<int> v;
        for (int j : filledSteps (player))
        {
            v.push_back (player.fillOrder[(size_t) j].load());
            v.push_back (player.fillFlags[(size_t) j].load());
        }
        return v;
    };
    EXPECT_EQ (fill (31), fill (31));
    EXPECT_NE (fill (31), fill (32));
}

TEST (FillWriterTest, PlayerPlaysTheFillsSliceAndTransposeOnItsSteps)
{
    // Four one-beat slices with markers; a fill over beat 3 plays slice 1 there, an octave up.
    Rig rig (markerLoop (4, 1000), 4);
    for (int i = 0; i < 4; ++i)
    {
        // Only slice 1 is loud enough to be chosen, which makes the fill's slice certain whatever
        // the seed.
        rig.map->sliceEnergy[(size_t) i] = i == 1 ? 1.0f : 0.01f;
        rig.map->sliceClass[(size_t) i] = HitClasses::hat;
    }
    // Chaos 0 and an empty effect set leave the step plain, so the marker's place depends on the
    // transpose alone. 12 semitones double the speed.
    rig.player.writeFill (3.0, 4.0, 0.0, 0.0, 7u, rig.map.get(), EffectSet(), 12.0f);
    ASSERT_EQ (filledSteps (rig.player), std::vector<int> { 3 });
    EXPECT_EQ (rig.player.fillOrder[3].load(), 1);

    auto out = rig.play (loopSamples);
    // At twice the speed the marker 1000 samples into slice 1 comes 500 samples into step 3.
    int loudest = 3 * beatSamples;
    // Searches step 3 only, because the other steps have markers of their own.
    for (int k = 3 * beatSamples; k < 4 * beatSamples; ++k)
        if (std::abs (out.getSample (0, k)) > std::abs (out.getSample (0, loudest)))
            loudest = k;
    // 1000 samples at double speed are 500; one sample of tolerance allows for reading between
    // samples.
    EXPECT_NEAR (loudest, 3 * beatSamples + 500, 1);
    // Playback stopped at the loop end, so the last step heard is step 3.
    EXPECT_TRUE (rig.player.isFillStepNow());
    rig.player.clearFillSteps();
    // The answer follows the marks at once, without playing any further.
    EXPECT_FALSE (rig.player.isFillStepNow());
}
