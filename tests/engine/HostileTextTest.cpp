// Texts the engine reads back from saved projects are outside input. Cases the fuzzing of the
// pattern reader turned up (scripts/test-hardening.sh runs them under the sanitizers as well).
#include <gtest/gtest.h>

#include "engine/PatternText.h"
#include "engine/SlicePlayer.h"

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
