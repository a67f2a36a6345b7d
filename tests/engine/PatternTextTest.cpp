// The "pattern" text: writing, reading back, and what a reader does with malformed or foreign texts.
#include "engine/PatternText.h"
#include "engine/SlicePlayer.h"

#include <gtest/gtest.h>

#include <functional>

TEST (PatternTextTest, WritesTheDocumentedExample)
{
    SlicePlayer player;
    player.resetPattern (4);
    player.order[1].store (2);
    player.lockedSteps[1].store (true);
    player.skippedSlices[3].store (true);
    player.stepFlags[2].store (1);
    player.slicePitch[1].store (1);
    player.neverMask[2].store (16);
    // The text starts with the count, then the order; the other fields name just the entries that
    // differ from the default. Step 1 is locked, slice 3 skipped, step 2 has word 1, slice 1 has
    // pitch 1, the level field is empty, and slice 2 has never-mask 16 with always-mask 0.
    EXPECT_EQ (player.patternText(), "4|0,2,2,3|1|3|2:1|1:1||2:16:0");

    SlicePlayer plain;
    plain.resetPattern (3);
    // Empty tables still write their separators, so a field keeps its position whatever is left
    // blank.
    EXPECT_EQ (plain.patternText(), "3|0,1,2||||||");
}

TEST (PatternTextTest, RoundTripKeepsEveryTable)
{
    // The fixed seed makes a failing round repeat exactly.
    juce::Random random (17);
    for (int round = 0; round < 20; ++round)
    {
        const int n = 1 + random.nextInt (256);
        SlicePlayer a;
        a.resetPattern (n);
        for (int i = 0; i < n; ++i)
        {
            a.order[(size_t) i].store (random.nextInt (n));
            a.lockedSteps[(size_t) i].store (random.nextInt (5) == 0);
            a.skippedSlices[(size_t) i].store (random.nextInt (7) == 0);
            // Values are drawn inside the ranges the reader accepts: 22-bit words, pitch -12 to
            // 12, level -24 to 12 and 9-bit masks. A wider draw would be clamped or cut on
            // reading, and the comparison would fail.
            a.setStepWord (i, random.nextInt (3) == 0 ? random.nextInt (1 << 22) : 0);
            a.setSlicePitch (i, random.nextInt (4) == 0 ? random.nextInt (25) - 12 : 0);
            a.setSliceLevel (i, random.nextInt (4) == 0 ? random.nextInt (37) - 24 : 0);
            const int never = random.nextInt (6) == 0 ? random.nextInt (512) : 0;
            a.neverMask[(size_t) i].store (never);
            // Bits already in the never-mask are removed here because the reader lets never win
            // over always; overlapping masks would not come back as they were stored.
            a.alwaysMask[(size_t) i].store (random.nextInt (6) == 0 ? random.nextInt (512) & ~never : 0);
        }
        const auto text = a.patternText();
        SlicePlayer b;
        b.resetPattern (n);
        ASSERT_TRUE (b.applyPatternText (text, n));
        // Equal texts also cover the tables that are not compared below. The direct comparisons
        // are still needed: a table lost by both writer and reader would leave the two texts
        // equal.
        EXPECT_EQ (b.patternText(), text);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (b.order[(size_t) i].load(), a.order[(size_t) i].load());
            ASSERT_EQ (b.lockedSteps[(size_t) i].load(), a.lockedSteps[(size_t) i].load());
            ASSERT_EQ (b.stepFlags[(size_t) i].load(), a.stepFlags[(size_t) i].load());
            ASSERT_EQ (b.alwaysMask[(size_t) i].load(), a.alwaysMask[(size_t) i].load());
        }
    }
}

// One text given to a player reset to n slices. `applied` is the expected return value, and
// `check` looks at the tables afterwards.
struct TextCase
{
    const char* name;
    const char* text;
    int n;
    bool applied;
    std::function<void (const SlicePlayer&)> check;
};

class PatternTextReadTest : public testing::TestWithParam<TextCase> {};

TEST_P (PatternTextReadTest, ClampsSkipsOrIgnores)
{
    const auto& param = GetParam();
    SlicePlayer player;
    player.resetPattern (param.n);
    const auto before = player.patternText();
    // A text is refused when its count differs from n (16 against 15), and also when it holds a
    // matching count with no order field.
    EXPECT_EQ (player.applyPatternText (juce::String::fromUTF8 (param.text), param.n), param.applied);
    // A refused text must leave the pattern as it was, not half written.
    if (! param.applied)
        EXPECT_EQ (player.patternText(), before);
    // Cases that expect a refusal pass {} here, and calling an empty std::function would throw.
    if (param.check)
        param.check (player);
}

INSTANTIATE_TEST_SUITE_P (
    Texts, PatternTextReadTest,
    testing::Values (
        TextCase { "otherCount", "16|0,1", 15, false, {} },
        TextCase { "oneField", "16", 16, false, {} },
        TextCase { "empty", "", 4, false, {} },
        TextCase { "garbageCount", "x|1,2", 4, false, {} },
        TextCase { "orderClamped", "16|40,-3,7", 16, true,
                   [] (const SlicePlayer& p) {
                       // Order entries are limited to 0..n-1, so with 16 slices 40 becomes 15 and
                       // -3 becomes 0.
                       EXPECT_EQ (p.order[0].load(), 15);
                       EXPECT_EQ (p.order[1].load(), 0);
                       EXPECT_EQ (p.order[2].load(), 7);
                       EXPECT_EQ (p.order[3].load(), 3);   // fewer entries: the rest stay as reset
                   } },
        TextCase { "pitchAndLevelClamped", "4|||||2:20,3:-40|2:-30,1:20", 4, true,
                   [] (const SlicePlayer& p) {
                       // Pitch is limited to -12..12 and level to -24..12, so the level range is
                       // not symmetric: -30 stops at -24 but 20 stops at 12.
                       EXPECT_EQ (p.slicePitch[2].load(), 12);
                       EXPECT_EQ (p.slicePitch[3].load(), -12);
                       EXPECT_EQ (p.sliceDb[2].load(), -24);
                       EXPECT_EQ (p.sliceDb[1].load(), 12);
                   } },
        TextCase { "masks", "8|||||||5:3:7,6:3,300:1:1,x", 8, true,
                   [] (const SlicePlayer& p) {
                       // In 5:3:7 the never-mask 3 takes its bits out of the always-mask: 7 & ~3 =
                       // 4. In 6:3 the third number is absent and reads as 0.
                       EXPECT_EQ (p.neverMask[5].load(), 3);
                       EXPECT_EQ (p.alwaysMask[5].load(), 4);
                       EXPECT_EQ (p.neverMask[6].load(), 3);
                       EXPECT_EQ (p.alwaysMask[6].load(), 0);
                   } },
        TextCase { "masksCutToNineBits", "8|||||||1:1023:4095", 8, true,
                   [] (const SlicePlayer& p) {
                       // Both masks keep their low nine bits, 511 each; never then removes all of
                       // always, which leaves 0.
                       EXPECT_EQ (p.neverMask[1].load(), 511);
                       EXPECT_EQ (p.alwaysMask[1].load(), 0);
                   } },
        TextCase { "wordMaskedTo22Bits", "4||||1:8388609,2:99999999999,300:5,nocolon", 4, true,
                   [] (const SlicePlayer& p) {
                       // Words are masked, not clamped: 8388609 is 2^23 + 1, so just bit 0
                       // remains. The oversized number first saturates at 2147483647, whose low 22
                       // bits are all set.
                       EXPECT_EQ (p.stepFlags[1].load(), 1);
                       EXPECT_EQ (p.stepFlags[2].load(), 0x3FFFFF);
                   } },
        TextCase { "marksOutsideTheTablesSkipped", "4||1,,300,-2,3|999,2", 4, true,
                   [] (const SlicePlayer& p) {
                       // The empty, too large and negative entries do not end the list, so the 3
                       // behind them is still read.
                       EXPECT_TRUE (p.lockedSteps[1].load());
                       EXPECT_TRUE (p.lockedSteps[3].load());
                       // The empty entry between the commas must not be taken as step 0.
                       EXPECT_FALSE (p.lockedSteps[0].load());
                       EXPECT_TRUE (p.skippedSlices[2].load());
                   } },
        TextCase { "numbersStopAtTheFirstNonDigit", "4|2x,1.9,abc|||3:16:0", 4, true,
                   [] (const SlicePlayer& p) {
                       EXPECT_EQ (p.order[0].load(), 2);
                       EXPECT_EQ (p.order[1].load(), 1);
                       // After the reset this step held 2, so the 0 shows that abc was read as
                       // zero and not passed over.
                       EXPECT_EQ (p.order[2].load(), 0);
                       // The word list has pairs, so the value of 3:16:0 ends at the second colon.
                       EXPECT_EQ (p.stepFlags[3].load(), 16);
                   } },
        TextCase { "missingFieldsReadEmpty", "4|3,2,1,0", 4, true,
                   [] (const SlicePlayer& p) { EXPECT_EQ (p.patternText(), "4|3,2,1,0||||||"); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PatternTextTest, KeyValueListsStopReadingAtTheFirstNonDigit)
{
    std::vector<std::pair<int, int>> seen;
    splitKeyValueList ("3:16:0,nope,-2:-7,5:,:4,12:99999999999", [&] (std::int32_t k, std::int32_t v) { seen.push_back ({ k, v }); });
    // An entry without a colon gives no call at all, while a missing key or value reads as 0. The
    // last value saturates at the largest 32-bit integer instead of wrapping.
    const std::vector<std::pair<int, int>> expected { { 3, 16 }, { -2, -7 }, { 5, 0 }, { 0, 4 }, { 12, 2147483647 } };
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (leadingInteger ("  -42abc"), -42);
    EXPECT_EQ (leadingInteger ("x1"), 0);
}
