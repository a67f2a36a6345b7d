/*
 * Checks a bounded list of rolls, each a vector of step words with a number, a star and some
 * fills, and the text form that carries it between sessions of use. The editing tests file rolls
 * through fileRoll and then read the entries, which run from oldest to newest. Filing also selects
 * an entry, and sync and addFillToSelected act on that selection, so the order of calls decides
 * what they change. The text tests write the starred entries with starredText and load text with
 * restoreText, which takes the slice count to validate against.
 */
#include <gtest/gtest.h>

#include "engine/Pile.h"

namespace
{
// A rotation of 0..n-1 with the seed placed above the nine index bits. Seed 1 with n = 4 gives the
// slices 3, 0, 1, 2, each with 512 added. The rotation repeats for seeds 1 and 5, so the upper
// bits are what keep such rolls distinct.
std::vector<std::uint32_t> stepsOf (int seed, int n = 4)
{
    std::vector<std::uint32_t> s;
    for (int i = 0; i < n; ++i)
        s.push_back ((std::uint32_t) ((seed * 7 + i) % n) | ((std::uint32_t) seed << 9));
    return s;
}

TEST (Pile, KeepsTheNewest24AndNumbersGoOn)
{
    Pile p;
    for (int r = 1; r <= 25; ++r)
        p.fileRoll (stepsOf (r));
    ASSERT_EQ (p.entries.size(), 24u);
    // The 25th roll pushes out number 1, and the remaining entries keep their numbers.
    EXPECT_EQ (p.entries.front().number, 2);
    EXPECT_EQ (p.entries.back().number, 25);
    EXPECT_EQ (p.selectedNumber, 25);
}

TEST (Pile, StarredEntriesSurviveAndTheNewRollIsNeverDropped)
{
    Pile p;
    for (int r = 1; r <= 24; ++r)
        p.fileRoll (stepsOf (r));
    // With all 24 entries starred, the next roll would be the only unstarred one and so the
    // obvious one to drop.
    for (int i = 0; i < 24; ++i)
        p.toggleStar (i);
    p.fileRoll (stepsOf (100));
    ASSERT_EQ (p.entries.size(), 24u);
    EXPECT_EQ (p.entries.front().number, 2); // the oldest starred entry left
    EXPECT_EQ (p.entries.back().number, 25);
    EXPECT_FALSE (p.entries.back().starred);

    // thirty rolls with some stars: order kept, stars kept
    Pile q;
    // Thirty rolls force six entries out, while six are starred. toggleStar takes an index, and
    // the newest roll is at the back.
    for (int r = 1; r <= 30; ++r)
    {
        q.fileRoll (stepsOf (r));
        if (r % 5 == 0)
            q.toggleStar ((int) q.entries.size() - 1);
    }
    ASSERT_EQ (q.entries.size(), 24u);
    for (size_t i = 1; i < q.entries.size(); ++i)
        EXPECT_LT (q.entries[i - 1].number, q.entries[i].number);
    for (int starred : { 5, 10, 15, 20, 25, 30 })
        EXPECT_GE (q.indexOfNumber (starred), 0) << starred;
}

TEST (Pile, ARollThatIsAlreadyThereIsSelected)
{
    Pile p;
    p.fileRoll (stepsOf (1));
    p.fileRoll (stepsOf (2));
    // Equal steps select the existing entry, so neither the list nor its numbering grows.
    p.fileRoll (stepsOf (1));
    EXPECT_EQ (p.entries.size(), 2u);
    EXPECT_EQ (p.selectedNumber, 1);
}

TEST (Pile, EditsUpdateTheSelectedEntryInPlace)
{
    Pile p;
    p.fileRoll (stepsOf (1));
    auto edited = stepsOf (1);
    // Flips the lowest bit above the slice index, so the step keeps its slice and only its flags
    // change.
    edited[2] ^= 1u << 9;
    p.sync (edited);
    ASSERT_EQ (p.entries.size(), 1u);
    EXPECT_EQ (p.entries[0].number, 1);
    EXPECT_EQ (p.entries[0].steps, edited);
    p.sync (stepsOf (1, 8)); // another cut: nothing to update
    EXPECT_EQ (p.entries[0].steps, edited);
}

TEST (Pile, AtMostEightFillsPerEntry)
{
    Pile p;
    p.fileRoll (stepsOf (1));
    for (int i = 0; i < 9; ++i)
        p.addFillToSelected ({ 0.5f, 0.0f, (std::uint32_t) i });
    ASSERT_EQ (p.entries[0].fills.size(), 8u);
    // The ninth fill, seed 8, is refused. Unlike entries, older fills are not pushed out for newer
    // ones.
    EXPECT_EQ (p.entries[0].fills.back().seed, 7u);
}

TEST (Pile, ClearingRestartsNumbersOnlyForANewLoop)
{
    Pile p;
    p.fileRoll (stepsOf (1));
    p.fileRoll (stepsOf (2));
    p.clear (false);
    p.fileRoll (stepsOf (3));
    EXPECT_EQ (p.entries[0].number, 3);
    p.clear (true);
    p.fileRoll (stepsOf (4));
    EXPECT_EQ (p.entries[0].number, 1);
}
} // namespace

namespace
{
TEST (PileText, RoundTripOfStarredEntriesOnly)
{
    Pile p;
    p.fileRoll ({ 3, 1, 2, 0 });
    // Left unstarred, so this entry must be absent from the text below.
    p.fileRoll ({ 0, 1, 2, 3 | (5u << 9) });
    p.toggleStar (0);
    p.entries[0].number = 7;
    p.entries[0].fills.push_back ({ 0.45f, 2.0f, 12345u });
    // Number, steps, then one chaos/transpose/seed group per fill, with four and two decimals.
    EXPECT_EQ (p.starredText(), "7:3,1,2,0|0.4500/2.00/12345");

    Pile q;
    q.restoreText (p.starredText(), 4);
    ASSERT_EQ (q.entries.size(), 1u);
    EXPECT_TRUE (q.entries[0].starred);
    EXPECT_EQ (q.entries[0].number, 7);
    EXPECT_EQ (q.entries[0].steps, (std::vector<std::uint32_t> { 3, 1, 2, 0 }));
    ASSERT_EQ (q.entries[0].fills.size(), 1u);
    EXPECT_FLOAT_EQ (q.entries[0].fills[0].chaos, 0.45f);
    EXPECT_EQ (q.entries[0].fills[0].seed, 12345u);
    EXPECT_EQ (q.lastNumber, 7);
}

TEST (PileText, OldFormatAndClamps)
{
    Pile p;
    // old words keep their low 9 bits; bits 7.. of the old word move up; slice indexes are limited
    p.restoreText ("old:2:300,1,2,3", 4);
    ASSERT_EQ (p.entries.size(), 1u);
    const std::uint32_t v = 300;
    // For 300 the shifted part is 0, so the word stays 300; its index part is then limited to 3,
    // the last of four slices.
    const std::uint32_t converted = (v | ((v >> 7) & 0x7E00u)) & 0xFFFFu;
    EXPECT_EQ (p.entries[0].steps[0], std::min<std::uint32_t> (converted & 0x1FF, 3) | (converted & ~0x1FFu));

    Pile q;
    q.restoreText ("1:9,9|5/99/4294967295|nan/-inf/1|x|0.1/0/1|0.2/0/2|0.3/0/3|0.4/0/4|0.5/0/5|0.6/0/6|0.7/0/7", 2);
    ASSERT_EQ (q.entries.size(), 1u);
    EXPECT_EQ (q.entries[0].steps, (std::vector<std::uint32_t> { 1, 1 }));
    // Nine well-formed fills are listed, so the limit of eight applies to restored text too.
    ASSERT_EQ (q.entries[0].fills.size(), 8u);
    EXPECT_FLOAT_EQ (q.entries[0].fills[0].chaos, 1.0f);
    EXPECT_FLOAT_EQ (q.entries[0].fills[0].transpose, 24.0f);
    EXPECT_EQ (q.entries[0].fills[0].seed, 4294967295u);
    // Values that are not finite become 0 instead of going to the nearest limit: -inf gives
    // transpose 0, while 99 above gives 24.
    EXPECT_FLOAT_EQ (q.entries[0].fills[1].chaos, 0.0f);
    EXPECT_FLOAT_EQ (q.entries[0].fills[1].transpose, 0.0f);
}

TEST (PileText, MalformedEntriesAreSkipped)
{
    struct Case { const char* text; int sliceCount; size_t entries; };
    // Too few steps, a missing colon or a slice count of 0 costs the entry, but a bad or oversized
    // number does not. One bad entry leaves its neighbours in place.
    for (const auto& c : { Case { "", 4, 0 }, Case { ";;;", 4, 0 }, Case { "1:1,2,3", 4, 0 }, Case { "1", 4, 0 },
                           Case { "abc:1,2,3,4", 4, 1 }, Case { "1:1,2,3,4;2:1,2", 4, 1 }, Case { "1:1,2,3,4", 0, 0 },
                           Case { "99999999999999999999:1,1", 2, 1 } })
    {
        Pile p;
        p.restoreText (c.text, c.sliceCount);
        EXPECT_EQ (p.entries.size(), c.entries) << c.text;
    }
    // ten thousand entries: bounded
    juce::String many;
    // All these entries have the same steps, so restoring does not merge equal rolls the way
    // fileRoll does. The last ones in the text are kept.
    for (int i = 0; i < 10000; ++i)
        many << (i ? ";" : "") << i << ":0,1";
    Pile big;
    big.restoreText (many, 2);
    EXPECT_EQ (big.entries.size(), (size_t) Pile::maxEntries);
    EXPECT_EQ (big.entries.back().number, 9999);
}
} // namespace
