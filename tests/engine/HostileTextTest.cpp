// Texts the engine reads back from saved projects are outside input. Cases the fuzzing of the
// pattern reader turned up (scripts/test-hardening.sh runs them under the sanitizers as well).
#include <gtest/gtest.h>

#include "engine/PatternText.h"
#include "engine/Pile.h"
#include "engine/SlicePlayer.h"

#include <cmath>
#include <cstdint>

// A run of digits longer than any number: held at 2^62, never wrapped round by the multiplication
// that reads the next digit.
TEST (HostileText, HugeNumbersInAPatternTextAreHeldNotWrapped)
{
    constexpr std::int64_t held = (std::int64_t) 1 << 62;
    EXPECT_EQ (leadingInteger ("4611686018427387904"), held);
    EXPECT_EQ (leadingInteger ("46116860184273879040"), held);
    EXPECT_EQ (leadingInteger ("99999999999999999999999999999"), held);
    EXPECT_EQ (leadingInteger ("-99999999999999999999999999999"), -held);

    // In a pattern: the order entry and the slice keys stay in range.
    SlicePlayer player;
    player.resetPattern (8);
    ASSERT_TRUE (player.applyPatternText ("8|99999999999999999999999999999,1,2,3,4,5,6,7|||"
                                          "99999999999999999999999999999:5|0:99999999999999999999999999999||", 8));
    EXPECT_EQ (player.order[0].load(), 7);
    EXPECT_EQ (player.slicePitch[0].load(), 12);
}

// Numbers in a "pile2" text with a huge exponent or more digits than any number: JUCE's decimal
// reader multiplied the exponent up until it overflowed. The exponent is held before JUCE sees it:
// a huge one reads as the fallback (or 0), never as a wrapped number.
TEST (HostileText, PileNumbersWithHugeExponentsOrDigitRunsReadAsPlainDecimals)
{
    Pile pile;
    pile.restoreText ("5:1,99999999999999999999999999|0e5424550658/1e99999999999/4294967296"
                      "|0.2500/-99999999999999999999999/7", 2);
    ASSERT_EQ (pile.entries.size(), 1u);
    const auto& r = pile.entries.front();
    ASSERT_EQ (r.steps.size(), 2u);
    EXPECT_LT (r.steps[1] & 0x1ffu, 2u); // a slice of the map
    ASSERT_EQ (r.fills.size(), 2u);
    EXPECT_EQ (r.fills[0].chaos, 0.0f);
    EXPECT_EQ (r.fills[0].transpose, 0.0f);
    EXPECT_EQ (r.fills[1].chaos, 0.25f);
    EXPECT_EQ (r.fills[1].transpose, -24.0f);

    Pile again;
    again.restoreText (pile.starredText(), 2);
    EXPECT_EQ (again.starredText(), pile.starredText());
}

TEST (HostileText, DecimalsReadWithTheirExponentHeld)
{
    struct Case { const char* text; double expected; };
    for (const auto c : { Case { "0.3500", 0.35 }, Case { "  -12.00/7", -12.0 }, Case { "1.5e-05", 1.5e-05 },
                          Case { "2E+3x", 2000.0 }, Case { "3e", 3.0 }, Case { "abc", 0.0 },
                          Case { "1e-99999999999999", 0.0 }, Case { "-0e5424550658", 0.0 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (leadingDecimal (c.text), c.expected);
    }
    EXPECT_TRUE (std::isinf (leadingDecimal ("1e99999999999")));
    EXPECT_TRUE (std::isinf (leadingDecimal ("-7e400")));
    EXPECT_TRUE (std::isnan (leadingDecimal ("nan")));
    EXPECT_TRUE (std::isinf (leadingDecimal (" -inf")));
}
