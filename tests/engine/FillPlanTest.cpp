// Fill planning per bar, replays, the hand-over of heard fills, passes per pattern and the keep texts.
#include "PlayerFixtures.h"
#include "engine/Fills.h"

#include <gtest/gtest.h>

using namespace playerfix;

namespace
{
// The generator as documented: state x 25214903917 + 11 modulo 2^48, a draw being bits 16..47.
struct ReferenceLcg
{
    std::uint64_t state;
    // A negative seed keeps its low 48 bits: -5 becomes 2^48 - 5.
    explicit ReferenceLcg (std::int64_t seed) : state ((std::uint64_t) seed & 0xFFFFFFFFFFFFull) {}
    std::uint32_t draw()
    {
        // The product can exceed 64 bits. Unsigned wrap-around leaves the low 48 bits right, and
        // the mask keeps only those.
        state = (state * 25214903917ull + 11ull) & 0xFFFFFFFFFFFFull;
        return (std::uint32_t) (state >> 16);
    }
};

// All effects are switched on, so the tests vary only timing, chaos and transposition.
FillSettings settingsFor (int everyBars, double length, double chaos = 0.3, bool pitch = false, float transpose = 0.0f)
{
    FillSettings s;
    s.everyBars = everyBars;
    s.lengthBeats = length;
    s.chaos = chaos;
    s.pitchSwitch = pitch;
    s.transpose = transpose;
    s.effects = EffectSet::fromMask (EffectKind::all);
    return s;
}

std::shared_ptr<SliceMap> loudMap (int n, double beats)
{
    auto loop = loopOf (n * 512);
    auto map = gridMap (*loop, n, beats);
    for (int i = 0; i < n; ++i)
        map->sliceEnergy[(size_t) i] = 0.5f;
    return map;
}
}

TEST (FillPlanTest, DrawsChaosTransposesAndSeedFromTheGeneratorAsUnsignedNumbers)
{
    // The list includes a negative seed and one with 47 bits set, where signed arithmetic would
    // show.
    for (std::int64_t seed : { 1LL, 42LL, 123456789LL, -5LL, 0x7FFFFFFFFFFFLL })
        for (bool pitch : { false, true })
        {
            const auto settings = settingsFor (1, 1.0, 0.5, pitch, 2.0f);
            juce::Random generator (seed);
            const auto plan = planFillForBar (7, 4.0, settings, generator);
            ASSERT_TRUE (plan.valid);

            // Seeded like the generator under test, it must be drawn in the same order: chaos,
            // then transposes, then the seed. One draw more or less shifts everything after it.
            ReferenceLcg ref (seed);
            // For a setting of 0.5 the chaos is drawn from 0.75 up to 1. The scheduler tests below
            // use 0.6 and expect at least 0.8, again halfway between the setting and 1.
            const double low = 0.75;
            EXPECT_DOUBLE_EQ (plan.chaos, low + ref.draw() * (1.0 / 4294967296.0) * (1.0 - low));
            // Without the pitch switch the setting's own value stays and no draw is spent on it.
            float transpose = 2.0f;
            if (pitch)
                for (int k = 0; k < 20; ++k)
                {
                    // Scales a draw to 0..24 and shifts it to -12..12 semitones: 0x80000000 gives
                    // 12, so 0. The product needs 64 bits.
                    transpose = (float) ((int) ((std::uint64_t) ref.draw() * 25 / 4294967296ull) - 12);
                    // Values too close to the setting of 2 are drawn again: 1, 2 and 3 are
                    // refused, 0 and 4 pass. After 20 tries the last one stands.
                    if (std::abs (transpose - 2.0f) >= 1.5f)
                        break;
                }
            EXPECT_EQ (plan.transpose, transpose);
            EXPECT_EQ (plan.seed, ref.draw());
            EXPECT_GE (plan.chaos, low);
            EXPECT_LT (plan.chaos, 1.0);
        }
}

struct SpanPlanCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    juce::int64 bar;
    double loopBeats;
    int everyBars;
    double length;
    bool valid;
    // Beats within the loop; not compared when valid is false, so the zeros there are only
    // fillers.
    double start, end, barStart;
};

class FillPlanSpanTest : public testing::TestWithParam<SpanPlanCase> {};

TEST_P (FillPlanSpanTest, SpanOfTheBarInLoopBeats)
{
    const auto& param = GetParam();
    // Two seeds, because the span must not depend on what is drawn.
    for (std::int64_t seed : { 3LL, 77LL })
    {
        juce::Random generator (seed);
        const auto plan = planFillForBar (param.bar, param.loopBeats, settingsFor (param.everyBars, param.length), generator);
        ASSERT_EQ (plan.valid, param.valid);
        if (! param.valid)
            continue;
        EXPECT_DOUBLE_EQ (plan.start, param.start);
        EXPECT_DOUBLE_EQ (plan.end, param.end);
        EXPECT_DOUBLE_EQ (plan.barStart, param.barStart);
    }
}

// Bars have four beats, and a fill ends with the last bar of each group. Bar 1 of a 16-beat loop
// spans 4 to 8, so a fill of 2 beats runs from 6 to 8. In a six-beat loop the same fill wraps to 0
// to 2 while its bar still starts at 4. Bar -1 starts at -4, which is beat 12 of 16.
INSTANTIATE_TEST_SUITE_P (
    Bars, FillPlanSpanTest,
    testing::Values (SpanPlanCase { "everyBar", 0, 16.0, 1, 1.0, true, 3.0, 4.0, 0.0 },
                     SpanPlanCase { "twoBarsFirstHasNone", 0, 16.0, 2, 1.0, false, 0, 0, 0 },
                     SpanPlanCase { "twoBarsSecond", 1, 16.0, 2, 2.0, true, 6.0, 8.0, 4.0 },
                     SpanPlanCase { "eightBarsOnAOneBarLoop", 7, 4.0, 8, 4.0, true, 0.0, 4.0, 0.0 },
                     SpanPlanCase { "eightBarsNotBarSix", 6, 4.0, 8, 4.0, false, 0, 0, 0 },
                     // Longer than the loop: cut to it. Ending on the loop end: ends at L, not 0.
                     SpanPlanCase { "cutToTheLoop", 3, 2.0, 1, 4.0, true, 0.0, 2.0, 0.0 },
                     SpanPlanCase { "sixBeatLoop", 1, 6.0, 1, 2.0, true, 0.0, 2.0, 4.0 },
                     // Bars before the song start count with a floor modulo.
                     SpanPlanCase { "barBeforeTheStart", -1, 16.0, 2, 1.0, true, 15.0, 16.0, 12.0 },
                     SpanPlanCase { "barBeforeTheStartNoFill", -2, 16.0, 2, 1.0, false, 0, 0, 0 },
                     SpanPlanCase { "fillsOff", 3, 16.0, 0, 1.0, false, 0, 0, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FillPlanTest, ChoicesPassesAndKeepTexts)
{
    EXPECT_EQ (fillEveryBarsForChoice (0), 0);
    EXPECT_EQ (fillEveryBarsForChoice (4), 8);
    // An oversized index gives the same value as index 4.
    EXPECT_EQ (fillEveryBarsForChoice (9), 8);
    EXPECT_EQ (fillLengthBeatsForChoice (2), 4.0);
    // The product does not fit in 32 bits, so the widening must come before the multiplication.
    EXPECT_EQ (fillSeedForRoll (0x7FFFFFFF), (juce::int64) 0x7FFFFFFF * 7919 + 17);

    EXPECT_EQ (passesPerPattern (0.2f, 4.0), 4);
    EXPECT_EQ (passesPerPattern (0.5f, 2.0), 4);
    EXPECT_EQ (passesPerPattern (0.9f, 6.0), 1);
    EXPECT_EQ (passesPerPattern (0.9f, 64.0), 1);
    // The text names passes times loop length: 4 passes of 4 beats are 4 bars, 4 passes of 2 beats
    // are 2 bars. Lengths that are no whole number of bars are given in beats, so 2.5 reads as 5
    // beats.
    EXPECT_EQ (keepStatusTextFor (false, true, 0.2f, 4.0), "New every 4 bars");
    EXPECT_EQ (keepStatusTextFor (false, true, 0.5f, 2.0), "New every 2 bars");
    EXPECT_EQ (keepStatusTextFor (false, true, 0.9f, 6.0), "New every 6 beats");
    EXPECT_EQ (keepStatusTextFor (false, true, 0.9f, 4.0), "New every bar");
    EXPECT_EQ (keepStatusTextFor (false, true, 0.9f, 2.5), "New every 5 beats");
    EXPECT_EQ (keepStatusTextFor (false, true, 0.9f, 3.3), "New every pass");
    // With the second flag off the loop length no longer matters; with the first one on, "Held"
    // wins over everything else.
    EXPECT_EQ (keepStatusTextFor (false, false, 0.9f, 2.5), "New every bar");
    EXPECT_EQ (keepStatusTextFor (true, true, 0.9f, 2.5), "Held");

    // The counter lives with the caller and is carried from call to call; the second true after
    // four more passes shows that the count starts over.
    int passes = 0;
    std::vector<bool> ends;
    for (int i = 0; i < 8; ++i)
        ends.push_back (countPassEndsPattern (passes, 0.2f, 4.0));
    EXPECT_EQ (ends, (std::vector<bool> { false, false, false, true, false, false, false, true }));
}

namespace
{
// Sixteen steps over sixteen beats, so a step number is also a beat number.
struct SchedulerRig
{
    std::shared_ptr<SliceMap> map = loudMap (16, 16.0);
    SlicePlayer player;
    FillScheduler scheduler;

    SchedulerRig() { player.resetPattern (16); }

    // Packs slice and flags of each step into one number, with -1 for a step without a fill, so
    // comparing two tables also compares which steps are covered.
    std::vector<int> fillTable() const
    {
        std::vector<int> v;
        for (int i = 0; i < 16; ++i)
            v.push_back (player.fillStep[(size_t) i].load() ? player.fillOrder[(size_t) i].load() * 10000 + player.fillFlags[(size_t) i].load() : -1);
        return v;
    }
};
}

TEST (FillSchedulerTest, OneFillPerBarAndClearedInABarWithout)
{
    SchedulerRig rig;
    const auto settings = settingsFor (2, 2.0, 0.6);
    // Position 4.0 is the start of bar 1, the second of its pair. The last argument selects the
    // reduced edition.
    rig.scheduler.updateForBar (4.0, 16.0, rig.player, rig.map.get(), settings, true);   // bar 1 has the fill
    const auto written = rig.fillTable();
    EXPECT_EQ (rig.scheduler.getLastFillBar(), 1);
    EXPECT_GT (rig.scheduler.shownFillChaos.load(), 0.0f);

    // More sub-blocks of the same bar write nothing again.
    rig.player.clearFillSteps();
    // The marks were wiped by hand, so they stay empty only if a repeated bar returns without
    // writing. 6.5 and 7.9 both lie in bar 1.
    rig.scheduler.updateForBar (6.5, 16.0, rig.player, rig.map.get(), settings, true);
    rig.scheduler.updateForBar (7.9, 16.0, rig.player, rig.map.get(), settings, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE (rig.player.fillStep[(size_t) i].load());

    // Bar 2 has no fill: the marks and the shown CHAOS are cleared.
    rig.player.fillStep[3].store (true);
    rig.scheduler.updateForBar (8.0, 16.0, rig.player, rig.map.get(), settings, true);
    EXPECT_FALSE (rig.player.fillStep[3].load());
    // -1 stands for no fill in the current bar.
    EXPECT_EQ (rig.scheduler.getLastFillBar(), -1);
    EXPECT_EQ (rig.scheduler.shownFillChaos.load(), 0.0f);

    // Bar 1 again (the loop came round): the reduced edition writes the same fill for the same roll.
    rig.scheduler.updateForBar (4.0, 16.0, rig.player, rig.map.get(), settings, true);
    EXPECT_EQ (rig.fillTable(), written);

    // A new roll hears another fill.
    rig.scheduler.forget();
    // The forget before this matters: bar 1 was just written, and a repeat of the same bar writes
    // nothing.
    rig.player.rollSerial.fetch_add (1);
    rig.scheduler.updateForBar (4.0, 16.0, rig.player, rig.map.get(), settings, true);
    EXPECT_NE (rig.fillTable(), written);
}

TEST (FillSchedulerTest, FullEditionDrawsAFreshFillEachTime)
{
    SchedulerRig rig;
    const auto settings = settingsFor (1, 4.0, 0.6);
    // A fixed seed keeps the outcome the same on every run.
    rig.scheduler.fillRandom.setSeed (5);
    rig.scheduler.updateForBar (0.0, 16.0, rig.player, rig.map.get(), settings, false);
    const auto first = rig.fillTable();
    rig.scheduler.forget();
    // Bar, roll and settings are unchanged; only the generator has moved on, so the difference
    // must come from there.
    rig.scheduler.updateForBar (0.0, 16.0, rig.player, rig.map.get(), settings, false);
    EXPECT_NE (rig.fillTable(), first);
}

TEST (FillSchedulerTest, ReplaysABroughtBackRollsFillsInTurn)
{
    SchedulerRig rig;
    const auto settings = settingsFor (1, 1.0, 0.6);
    // Chaos, transpose and seed. A fresh fill at a setting of 0.6 has a chaos of at least 0.8 and
    // no transpose, so 0.7 or 5 semitones can only come from these records.
    const FillRecord fills[3] = { { 0.7f, 0.0f, 11u }, { 0.8f, 5.0f, 22u }, { 0.9f, -7.0f, 33u } };
    rig.player.rollSerial.store (9);
    // The records belong to roll 9 and are used only while the player is on that roll.
    rig.scheduler.replay.set (fills, 3, 9);

    std::vector<float> chaos, transpose;
    for (int bar = 0; bar < 5; ++bar)
    {
        // Bars 0 to 4, one more than the loop holds, so the three records run out and start over
        // at bar 3.
        rig.scheduler.updateForBar (bar * 4.0 + 3.0, 16.0, rig.player, rig.map.get(), settings, true);
        chaos.push_back (rig.scheduler.shownFillChaos.load());
        transpose.push_back (rig.player.fillTranspose.load());
    }
    EXPECT_EQ (chaos, (std::vector<float> { 0.7f, 0.8f, 0.9f, 0.7f, 0.8f }));
    EXPECT_EQ (transpose, (std::vector<float> { 0.0f, 5.0f, -7.0f, 0.0f, 5.0f }));

    // A replayed fill was heard already: nothing is handed to the pile.
    HeardFill heard;
    EXPECT_FALSE (rig.scheduler.takeHeardFill (rig.player, heard));

    // Setting them again starts from the first; another roll ignores them.
    rig.scheduler.replay.set (fills, 3, 9);
    // Bar 5 would have taken the third record, 0.9, had the turn gone on.
    rig.scheduler.updateForBar (23.0, 16.0, rig.player, rig.map.get(), settings, true);
    EXPECT_EQ (rig.scheduler.shownFillChaos.load(), 0.7f);
    rig.player.rollSerial.store (10);
    rig.scheduler.updateForBar (27.0, 16.0, rig.player, rig.map.get(), settings, true);
    // The next record in turn would have given 5 semitones.
    EXPECT_EQ (rig.player.fillTranspose.load(), 0.0f);
    EXPECT_GE (rig.scheduler.shownFillChaos.load(), 0.8f);
}

TEST (FillSchedulerTest, HandsAFillOverOnlyOnceItsStepSounds)
{
    Rig rig (noiseLoop(), 16);
    for (int i = 0; i < 16; ++i)
        rig.map->sliceEnergy[(size_t) i] = 0.5f;
    FillScheduler scheduler;
    const auto settings = settingsFor (1, 1.0, 0.6);
    rig.player.rollSerial.store (4);

    // Beat 0: bar 0's fill covers beat 3 (steps 12..15) but has not sounded yet.
    scheduler.updateForBar (0.0, 4.0, rig.player, rig.map.get(), settings, true);
    // Plays beat 0 only, so the fill is written but still waiting.
    rig.play (beatSamples);
    HeardFill heard;
    EXPECT_FALSE (scheduler.takeHeardFill (rig.player, heard));

    // Starts at beat 3 and plays half a beat, which is enough to reach step 12.
    auto out = rig.play (beatSamples / 2, ownTempo, 512, 3.0);
    ASSERT_TRUE (scheduler.takeHeardFill (rig.player, heard));
    EXPECT_EQ (heard.rollSerial, 4);
    EXPECT_GE (heard.fill.chaos, 0.8f);
    // Taking a fill also uses it up, so one fill is never handed over twice.
    EXPECT_FALSE (scheduler.takeHeardFill (rig.player, heard));

    // A jump forgets a fill that never sounded.
    scheduler.updateForBar (4.0, 4.0, rig.player, rig.map.get(), settings, true);
    scheduler.forget();
    EXPECT_EQ (scheduler.getLastFillBar(), -1);
}
