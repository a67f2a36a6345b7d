// Rolls: what holds for every seed, CHAOS, GROOVE and set of locks, skips and masks, and the effect rates
// at full CHAOS.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace playerfix;

namespace
{
// A map of n slices with drum classes, energies and band shares drawn from a seed.
std::shared_ptr<SliceMap> drumMap (int n, int seed, bool withClasses = true)
{
    // Each slice gets 1024 samples. The last argument of gridMap is n / 4 in whole numbers and at
    // least 1: 16 slices give 4, 7 give 1.
    auto loop = loopOf (std::max (n, 1) * 1024);
    auto map = gridMap (*loop, n, (double) std::max (1, n / 4));
    juce::Random random (seed);
    for (int i = 0; i < n; ++i)
    {
        // Slice 0 is a kick in every map, which the downbeat checks depend on. The draws come in a
        // fixed order, so adding or moving one changes the map of every seed.
        map->sliceClass[(size_t) i] = (HitClass) (i == 0 ? HitClasses::kick : random.nextInt (5));
        // Energies lie between 0.02 and 1.02, so no slice is silent and a test can make one stand
        // out with a larger value.
        map->sliceEnergy[(size_t) i] = (float) (0.02 + random.nextDouble());
        map->sliceLowShare[(size_t) i] = (float) random.nextDouble();
        map->sliceHighShare[(size_t) i] = (float) random.nextDouble();
    }
    // An empty class list stands for a map whose slices were not classified.
    if (! withClasses)
        map->sliceClass.clear();
    return map;
}

struct Snapshot
{
    // Plain copies of the player's atomic tables, so the state before a roll can be compared with
    // the state after it. Locks, skips and masks are not part of it.
    std::vector<int> order, words;

    explicit Snapshot (const SlicePlayer& p, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            order.push_back (p.order[(size_t) i].load());
            words.push_back (p.stepFlags[(size_t) i].load());
        }
    }

    bool operator== (const Snapshot& o) const { return order == o.order && words == o.words; }
};

// Random locks (with random words), skips and per-slice masks, as a user might leave them.
void userMarks (SlicePlayer& player, int n, juce::Random& random)
{
    // The player must already be reset to n steps, because resetPattern clears these marks.
    for (int i = 0; i < n; ++i)
    {
        if (random.nextInt (6) == 0)
        {
            player.lockedSteps[(size_t) i].store (true);
            player.order[(size_t) i].store (random.nextInt (n));
            // One locked step in four is a bare dropped step; the others get 20 random bits, which
            // may well be a word no roll would write. A roll has to leave both alone.
            player.stepFlags[(size_t) i].store (random.nextInt (4) == 0 ? (std::int32_t) StepBits::dropped
                                                                        : random.nextInt (1 << 20));
        }
        // Slice 0 is left out, so it is never skipped by these marks.
        if (i > 0 && random.nextInt (7) == 0)
            player.skippedSlices[(size_t) i].store (true);
        if (random.nextInt (5) == 0)
        {
            // Combining two draws with & sets each of the nine bits with a chance of one in four,
            // so most slices still allow most kinds.
            const int never = random.nextInt (512) & random.nextInt (512);
            player.neverMask[(size_t) i].store (never);
            // Removing the never bits keeps the two masks apart: no slice both must and must not
            // carry a kind.
            player.alwaysMask[(size_t) i].store ((random.nextInt (512) & random.nextInt (512)) & ~never & ~EffectKind::musical);
        }
    }
}
}

TEST (PatternXorshiftTest, FollowsTheThirteenSeventeenFiveSequence)
{
    // Worked by hand from state 1: shifting left by 13 gives 8193, shifting right by 17 changes
    // nothing, and shifting left by 5 gives 8193 ^ 262176 = 270369. The returned value is that
    // state over 2^24.
    XorshiftSource s (1);
    EXPECT_DOUBLE_EQ (s.next(), 270369.0 / 16777216.0);
    EXPECT_EQ (s.getState(), 270369u);
    s.next();
    EXPECT_EQ (s.getState(), 67634689u);
    // A xorshift state of 0 would stay 0 for good, so seed 0 is replaced by a constant, while
    // other seeds such as 5 pass through.
    EXPECT_EQ (RollSeeds::reorder (0), 0x9e3779b9u);
    EXPECT_EQ (RollSeeds::reorder (5), 5u);
    EXPECT_EQ (RollSeeds::alwaysMask (0, 0xFFFFFFFF), 1u);   // (k + 1) wraps to 0
    // The product wraps at 32 bits to 0x3C6EF362, and the final | 1 makes it 0x3C6EF363; an odd
    // seed can never be 0.
    EXPECT_EQ (RollSeeds::alwaysMask (0, 1), (2u * 0x9E3779B1u) | 1u);
}

TEST (PatternRollTest, ChaosZeroGivesTheIdentity)
{
    for (int n : { 1, 3, 16, 256 })
    {
        SlicePlayer player;
        player.resetPattern (n);
        player.roll (0.0f, 1234u, drumMap (n, 1).get(), true, EffectSet::fromMask (EffectKind::all));
        // For n = 3 the text is "3|0,1,2||||||": the count, the order, and empty sections because
        // no step carries anything. Groove and every effect are switched on, so only the zero
        // CHAOS can be what holds them back.
        juce::String expected = juce::String (n) + "|";
        for (int i = 0; i < n; ++i)
            expected << (i > 0 ? "," : "") << i;
        expected << "||||||";
        EXPECT_EQ (player.patternText(), expected);
        // The roll is still counted even though it changes nothing.
        EXPECT_EQ (player.rollSerial.load(), 1);
    }
}

TEST (PatternRollTest, SameSeedSameTablesAndDifferentSeedsDiffer)
{
    auto map = drumMap (32, 4);
    const auto rollOnce = [&] (std::uint32_t seed)
    {
        // Each call starts from a fresh player and the same marks from seed 99, so the roll seed
        // is the only thing that differs between two snapshots.
        SlicePlayer player;
        player.resetPattern (32);
        juce::Random marks (99);
        userMarks (player, 32, marks);
        player.roll (0.8f, seed, map.get(), true, EffectSet::fromMask (EffectKind::all));
        return Snapshot (player, 32);
    };
    EXPECT_TRUE (rollOnce (77) == rollOnce (77));
    EXPECT_FALSE (rollOnce (77) == rollOnce (78));
}

struct InvariantCase
{
    // The number of slices, whether GROOVE is on for the roll, and whether the map keeps its drum
    // classes.
    int n;
    bool groove;
    bool classes;
};

class PatternInvariantTest : public testing::TestWithParam<InvariantCase> {};

TEST_P (PatternInvariantTest, HoldForEverySeedAndChaos)
{
    const auto param = GetParam();
    const int n = param.n;
    for (int seed = 1; seed <= 40; ++seed)
        for (float chaos : { 0.05f, 0.15f, 0.3f, 0.5f, 0.6f, 0.8f, 0.95f, 1.0f })
        {
            // Each case runs 40 seeds at 8 CHAOS values, 320 rolls in all, with a new map, player
            // and marks for each.
            auto map = drumMap (n, seed, param.classes);
            SlicePlayer player;
            player.resetPattern (n);
            // Every pair of seed and CHAOS gets its own random stream: chaos * 100 stays below
            // 131, so two pairs never meet. Seed 1 at 0.5 gives 131 + 50 = 181.
            juce::Random random ((juce::int64) seed * 131 + (juce::int64) (chaos * 100));
            userMarks (player, n, random);
            const int switches = random.nextInt (512) & ~EffectKind::musical;
            // Taken after the user's marks and before the roll, as it is the reference for the
            // locked steps.
            const Snapshot before (player, n);
            const uint32_t rollSeed = (uint32_t) random.nextInt();

            player.roll (chaos, rollSeed, map.get(), param.groove, EffectSet::fromMask (switches));
            const Snapshot after (player, n);
            const auto where = [&] { return testing::Message() << "seed " << seed << " chaos " << chaos; };

            int lockedDrops = 0, drops = 0;
            for (int k = 0; k < n; ++k)
            {
                const bool locked = player.lockedSteps[(size_t) k].load();
                const auto word = (StepFlags) after.words[(size_t) k];
                // Drops the user locked in are counted apart, because they alone may exceed the
                // limit checked after the loop.
                lockedDrops += locked && stepDropped (word) ? 1 : 0;
                drops += stepDropped (word) ? 1 : 0;
                if (locked)
                {
                    ASSERT_EQ (after.order[(size_t) k], before.order[(size_t) k]) << where() << " step " << k;
                    ASSERT_EQ (after.words[(size_t) k], before.words[(size_t) k]) << where() << " step " << k;
                    // The rules below bind only what the roll writes; a locked word is random and
                    // may break any of them.
                    continue;
                }
                const int slice = after.order[(size_t) k];
                // These bounds come first because the slice number indexes the skip and mask
                // tables below.
                ASSERT_GE (slice, 0);
                ASSERT_LT (slice, n);
                ASSERT_EQ (word & ~StepBits::wordMask, 0u);
                // A skipped slice is never chosen: a step keeps its own slice, takes slice 0, or takes one
                // that is not skipped.
                ASSERT_TRUE (slice == k || slice == 0 || ! player.skippedSlices[(size_t) slice].load()) << where() << " step " << k;
                // Only switched-on kinds, none the slice must never carry, and every kind it must always.
                const int used = effectSummary (word) & ~EffectKind::musical;
                // The musical bits are taken out on both sides, since they are not among the
                // switches drawn above.
                ASSERT_EQ (used & ~switches, 0) << where() << " step " << k << " word " << word;
                const int always = player.alwaysMask[(size_t) slice].load() & switches;
                // A rest is excused from the always mask, because it plays no slice that could
                // carry the effect.
                if (! stepRest (word))
                    ASSERT_EQ (used & always, always) << where() << " step " << k << " word " << word;
                // Where a kind is in both masks the always mask would win; userMarks never builds
                // such a slice, but the check allows for it.
                ASSERT_EQ (used & player.neverMask[(size_t) slice].load() & ~always, 0) << where() << " step " << k;
                if (stepDropped (word))
                {
                    // Never next to another dropped step.
                    ASSERT_FALSE (k > 0 && stepDropped ((StepFlags) after.words[(size_t) k - 1])) << where() << " step " << k;
                    // The neighbour may be a locked step, so the roll has to respect drops on
                    // either side that it did not write. Two locked drops side by side are not
                    // reported, as neither gets this far.
                    ASSERT_FALSE (k + 1 < n && stepDropped ((StepFlags) after.words[(size_t) k + 1])) << where() << " step " << k;
                }
                if (k == 0)
                {
                    // An unlocked first step must sound: it is neither a rest nor a drop.
                    ASSERT_FALSE (stepRest (word) || stepDropped (word));
                    // An unskipped kick at slice 0 keeps the downbeat.
                    if (param.classes && ! player.skippedSlices[0].load())
                        ASSERT_EQ (slice, 0) << where();
                }
            }
            // At most a quarter of the steps are dropped, 4 of 16, unless the locks already hold
            // more: with 6 locked drops the roll may add none. With fewer than 4 slices the
            // quarter is 0.
            ASSERT_LE (drops, std::max (n / 4, lockedDrops)) << where();
        }
}

// The sizes include a single step, which has no neighbours, 7, which does not divide by four, and
// 40 slices without drum classes.
INSTANTIATE_TEST_SUITE_P (Maps, PatternInvariantTest,
                          testing::Values (InvariantCase { 1, true, true }, InvariantCase { 2, false, true },
                                           InvariantCase { 7, true, true }, InvariantCase { 16, true, true },
                                           InvariantCase { 16, false, true }, InvariantCase { 40, true, false },
                                           InvariantCase { 96, true, true }));

TEST (PatternRollTest, GrooveKeepsKicksAndSnaresInTheirClassWithoutPanOrDrop)
{
    // Full CHAOS: no rearrangement; eight slices: no variety limit.
    for (int seed = 1; seed <= 200; ++seed)
    {
        auto map = drumMap (8, seed);
        SlicePlayer player;
        player.resetPattern (8);
        player.roll (1.0f, (std::uint32_t) seed, map.get(), true, EffectSet::fromMask (EffectKind::all));
        // Starts at 1 because the first step has its own downbeat rule.
        for (int k = 1; k < 8; ++k)
        {
            // At step k the loop itself would play slice k, so that slice's class is the one the
            // step has to keep. The roll may pick another slice as long as the class is the same.
            const int own = map->sliceClass[(size_t) k];
            if (own != HitClasses::kick && own != HitClasses::snare)
                continue;
            const int slice = player.order[(size_t) k].load();
            EXPECT_EQ (map->sliceClass[(size_t) slice], own) << "seed " << seed << " step " << k;
            const auto word = (StepFlags) player.stepFlags[(size_t) k].load();
            EXPECT_EQ (stepPan (word), 0) << "seed " << seed << " step " << k;
            EXPECT_FALSE (stepDropped (word)) << "seed " << seed << " step " << k;
        }
    }
}

TEST (PatternRollTest, LowChaosLaysTheGrooveAndRestsTheOtherSteps)
{
    auto map = drumMap (16, 3);
    SlicePlayer player;
    player.resetPattern (16);
    // No marks are set, so each rest counted below was written by the roll.
    player.roll (0.4f, 9u, map.get(), true, EffectSet::fromMask (EffectKind::all));
    int rests = 0;
    for (int k = 0; k < 16; ++k)
        rests += stepRest ((StepFlags) player.stepFlags[(size_t) k].load()) ? 1 : 0;
    // Sixteen quarter-beat steps, one bar: the groove's events take some steps and the others rest;
    // the downbeat step plays the kick at slice 0 with an empty word.
    EXPECT_GT (rests, 0);
    EXPECT_LT (rests, 16);
    EXPECT_EQ (player.order[0].load(), 0);
    EXPECT_EQ (player.stepFlags[0].load(), 0);
}

TEST (PatternRollTest, VarietyLimitKeepsEightSlicesAtLowChaos)
{
    // In these calls the limit is 8 of 40 slices at low CHAOS, and it is lifted both at 0 and at
    // full CHAOS. A pattern of 8 slices is not cut further.
    EXPECT_EQ (varietyCount (0.2, 40), 8);
    EXPECT_EQ (varietyCount (0.0, 40), 40);
    EXPECT_EQ (varietyCount (1.0, 40), 40);
    EXPECT_EQ (varietyCount (0.6, 8), 8);
    EXPECT_DOUBLE_EQ (hardChaosAmount (0.5), 0.0);
    EXPECT_DOUBLE_EQ (hardChaosAmount (0.999999), 1.0);

    for (int seed = 1; seed <= 20; ++seed)
    {
        auto map = drumMap (40, seed);
        SlicePlayer player;
        player.resetPattern (40);
        // No map: no rearrangement, so the phase-limited pattern stays.
        player.roll (0.18f, (std::uint32_t) seed, nullptr, false, EffectSet());
        std::set<int> used;
        // A set keeps each slice once, so its size is the number of different slices in the
        // pattern, and slice 0 must be among them.
        for (int k = 0; k < 40; ++k)
            used.insert (player.order[(size_t) k].load());
        EXPECT_LE (used.size(), 8u) << seed;
        EXPECT_EQ (used.count (0), 1u) << seed;
    }
}

TEST (PatternRollTest, ChaosAtTheTopInFloatPrecisionLaysNoGroove)
{
    // CHAOS is a float: every value it can hold at or above 99.9999 % is the top, where the roll
    // lays no groove over the pattern, and the one just below is not.
    const float top = 0.999999f;
    // The float nearest 0.999999 widens to about 0.99999899, slightly under the double 0.999999.
    // Comparing it with the double directly would put it below the top.
    EXPECT_EQ (hardChaosAmount (top), 1.0);
    EXPECT_EQ (hardChaosAmount (99.9999f / 100.0f), 1.0);
    EXPECT_EQ (hardChaosAmount (std::nextafter (top, 2.0f)), 1.0);
    EXPECT_LT (hardChaosAmount (std::nextafter (top, 0.0f)), 1.0);

    // Slice 0 is no kick and slice 5 is the loud one: a groove laid over the roll would move the
    // kick onto step 0. Without the groove the map changes nothing here (GROOVE is off).
    for (int seed = 1; seed <= 12; ++seed)
    {
        auto map = drumMap (16, seed);
        map->sliceClass[0] = HitClasses::other;
        map->sliceClass[5] = HitClasses::kick;
        // The other energies stay under about 1.02, so slice 5 is clearly the loudest and the kick
        // a groove would pick.
        map->sliceEnergy[5] = 5.0f;
        for (const float chaos : { top, 99.9999f / 100.0f, 1.0f })
        {
            SlicePlayer withMap, without;
            withMap.resetPattern (16);
            without.resetPattern (16);
            withMap.roll (chaos, (std::uint32_t) seed, map.get(), false, EffectSet::fromMask (EffectKind::all));
            without.roll (chaos, (std::uint32_t) seed, nullptr, false, EffectSet::fromMask (EffectKind::all));
            // Both players use the same seed, so any difference between the tables could only come
            // from the map.
            EXPECT_TRUE (Snapshot (withMap, 16) == Snapshot (without, 16)) << seed << " " << chaos;
            EXPECT_EQ (withMap.order[0].load(), 0) << seed << " " << chaos;
        }
    }
}

TEST (PatternRollTest, EffectRatesAtFullChaos)
{
    // Every switch on, no groove, no masks, 256 steps: the chances of a word's fields.
    double counts[10] = {};
    double steps = 0, kept = 0;
    for (int seed = 1; seed <= 40; ++seed)
    {
        SlicePlayer player;
        player.resetPattern (256);
        // The odd multiplier wraps at 32 bits and spreads the small seeds 1 to 40 across the whole
        // range.
        player.roll (1.0f, (std::uint32_t) seed * 2654435761u, nullptr, false, EffectSet::fromMask (EffectKind::all));
        // Step 0 is left out because it is held to its own rules and would pull the rates down.
        for (int k = 1; k < 256; ++k)
        {
            const auto w = (StepFlags) player.stepFlags[(size_t) k].load();
            ++steps;
            if (stepDropped (w))
            {
                ++counts[0];
                // The other fields are measured only on steps that still sound, so their rates are
                // shares of kept and not of steps.
                continue;
            }
            ++kept;
            counts[1] += stepReverse (w);
            counts[2] += stepPitch (w) != 0;
            counts[3] += stepPan (w) != 0;
            counts[4] += stepFilterKind (w) != 0;
            counts[5] += stepStutter (w) != 0;
            counts[6] += stepReverb (w);
            counts[7] += stepDelay (w);
            counts[8] += stepVolumeStep (w) != 0;
        }
    }
    // A drop is 0.16 per step but never next to another: 0.16 / 1.16 of the steps.
    EXPECT_NEAR (counts[0] / steps, 0.16 / 1.16, 0.015);
    // About 8800 of the 10200 steps are kept, which puts the standard error of these rates at
    // 0.005 or less, so 0.02 leaves roughly four of them. The seeds are fixed, so the result is
    // the same on every run.
    EXPECT_NEAR (counts[1] / kept, 0.28, 0.02);
    EXPECT_NEAR (counts[2] / kept, 0.75, 0.02);
    EXPECT_NEAR (counts[3] / kept, 0.70, 0.02);
    EXPECT_NEAR (counts[4] / kept, 0.35, 0.02);
    // Two chances multiplied: 0.22 * 0.72 is about 0.158 of the kept steps.
    EXPECT_NEAR (counts[5] / kept, 0.22 * 0.72, 0.02);
    EXPECT_NEAR (counts[6] / kept, 0.24, 0.02);
    EXPECT_NEAR (counts[7] / kept, 0.16, 0.02);
    EXPECT_NEAR (counts[8] / kept, 0.35, 0.02);
}

TEST (PatternRollTest, ResetPatternRestoresTheLoopOrderAndClearsMarks)
{
    SlicePlayer player;
    juce::Random random (5);
    // The first reset gives the player 20 steps to mark; the second one has to clear those marks.
    player.resetPattern (20);
    userMarks (player, 20, random);
    player.slicePitch[3].store (5);
    player.fillStep[4].store (true);
    player.resetPattern (300);
    // 300 is held to 256, the most slices a pattern can have.
    EXPECT_EQ (player.sliceCount.load(), 256);
    for (int i = 0; i < 256; ++i)
    {
        // The whole table is checked, not only the 20 marked steps, so the entries beyond the old
        // size must hold their own index too.
        EXPECT_EQ (player.order[(size_t) i].load(), i);
        EXPECT_FALSE (player.lockedSteps[(size_t) i].load());
        EXPECT_FALSE (player.skippedSlices[(size_t) i].load());
        EXPECT_EQ (player.stepFlags[(size_t) i].load(), 0);
        EXPECT_EQ (player.slicePitch[(size_t) i].load(), 0);
        // Joining the two masks with | gives 0 only if both are clear.
        EXPECT_EQ (player.neverMask[(size_t) i].load() | player.alwaysMask[(size_t) i].load(), 0);
    }
    // The fill tables are left alone.
    EXPECT_TRUE (player.fillStep[4].load());
}
