/*
 * Checks the conversions between parameter values and their display texts, in both directions.
 * Tables of cases send numbers through the format functions and typed text through the parse
 * functions, which return an optional number. They pin down rounding, the OFF and zero cases,
 * clamping to a range and the refusal of malformed text. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "processor/ValueTexts.h"

#include <cmath>

namespace
{
struct FormatCase { double value; const char* text; };

TEST (ValueTexts, PercentRoundsHalvesToEven)
{
    // Ties go to the even neighbour: 12.5 gives 12, but 13.5 gives 14.
    for (const auto& c : { FormatCase { 25.0, "25%" }, { 12.5, "12%" }, { 13.5, "14%" }, { 99.5, "100%" },
                           { 0.5, "0%" }, { 0.0, "0%" }, { 100.0, "100%" } })
        EXPECT_EQ (formatPercent (c.value), c.text) << c.value;
}

TEST (ValueTexts, Semitones)
{
    // Decimals vanish when rounding to hundredths leaves a whole number: 11.996 becomes 12.00 and
    // reads +12. Zero carries no sign.
    for (const auto& c : { FormatCase { 1.5, "+1.50 st" }, { -12.0, "-12 st" }, { 0.004, "0 st" }, { 0.03, "+0.03 st" },
                           { -0.005, "0 st" }, { 11.996, "+12 st" }, { 12.0, "+12 st" }, { -0.5, "-0.50 st" },
                           { 0.0, "0 st" } })
        EXPECT_EQ (formatSemitones (c.value), c.text) << c.value;
}

TEST (ValueTexts, Decibels)
{
    // Values snap to half decibels: -1.26 doubles to -2.52, rounds to -3 and halves to -1.5. From
    // -24.25 down the text is OFF.
    for (const auto& c : { FormatCase { -24.2, "-24 dB" }, { 0.3, "+0.5 dB" }, { -1.26, "-1.5 dB" }, { 0.2, "0 dB" },
                           { 12.0, "+12 dB" }, { -24.25, "OFF" }, { -24.5, "OFF" }, { -24.24, "-24 dB" },
                           { -6.0, "-6 dB" }, { 0.0, "0 dB" } })
        EXPECT_EQ (formatDecibels (c.value), c.text) << c.value;
}

TEST (ValueTexts, Milliseconds)
{
    for (const auto& c : { FormatCase { 120.0, "120 ms" }, { 0.5, "0 ms" }, { 1.5, "2 ms" }, { -100.0, "-100 ms" } })
        EXPECT_EQ (formatMilliseconds (c.value), c.text) << c.value;
}

TEST (ValueTexts, NonFiniteValuesStillGiveText)
{
    EXPECT_EQ (formatPercent (std::nan ("")), "0%");
    EXPECT_EQ (formatDecibels (-INFINITY), "OFF");
    EXPECT_EQ (formatSemitones (INFINITY), "0 st");
}

struct ParseCase { const char* text; double lo, hi; bool hasValue; double value; };

TEST (ValueTexts, ParseNumberTable)
{
    // A letter e is no exponent: it is dropped, so 1e3 reads as 13. A comma counts as the decimal
    // point, and out-of-range numbers are clamped, not refused.
    const ParseCase cases[] = {
        { "  12,5 %  ", 0, 100, true, 12.5 },
        { "-3", -100, 100, true, -3 },
        { "-3", 0, 100, true, 0 },
        { "150", 0, 100, true, 100 },
        { "1.2.3", 0, 100, false, 0 },
        { "--5", 0, 100, false, 0 },
        { "5-", 0, 100, false, 0 },
        { "abc", 0, 100, false, 0 },
        { "", 0, 100, false, 0 },
        { ".", 0, 100, false, 0 },
        { "-", 0, 100, false, 0 },
        { "1e3", 0, 100, true, 13 },
        { "2E-", -100, 100, false, 0 },
        { "1e", 0, 100, true, 1 },
        { "5.", 0, 100, true, 5 },
        { "-.5", -1, 1, true, -0.5 },
        { ".25", 0, 1, true, 0.25 },
        { "55,5", 0, 100, true, 55.5 },
    };
    for (const auto& c : cases)
    {
        const auto v = parseNumber (juce::String (c.text), c.lo, c.hi);
        ASSERT_EQ (v.has_value(), c.hasValue) << c.text;
        if (c.hasValue)
            EXPECT_DOUBLE_EQ (*v, c.value) << c.text;
    }
}

TEST (ValueTexts, ParseNumberRejectsHugeDigitRuns)
{
    // 400 nines exceed the range of a double, so the text is refused instead of clamped to 100.
    EXPECT_FALSE (parseNumber (juce::String::repeatedString ("9", 400), 0, 100).has_value());
}

TEST (ValueTexts, ParsePercentAndSwingClamp)
{
    EXPECT_DOUBLE_EQ (*parsePercent ("150"), 100.0);
    EXPECT_DOUBLE_EQ (*parseSwing ("10"), 50.0);
    EXPECT_DOUBLE_EQ (*parseSwing ("80"), 75.0);
}

TEST (ValueTexts, ParseDecibels)
{
    // U+2212 is the typographic minus sign, which pasted text may hold in place of the ASCII
    // hyphen.
    const juce::String minus6 = juce::String::charToString ((juce::juce_wchar) 0x2212) + "6";
    // The bottom of the range, -24.5, doubles as the off value, so -30 clamps to the same number
    // that the off words give.
    const struct { juce::String text; double value; } cases[] = {
        { "-inf", -24.5 }, { " OFF ", -24.5 }, { "  Mute ", -24.5 }, { "+20", 12.0 },
        { minus6, -6.0 }, { "6 dB", 6.0 }, { "-30", -24.5 }, { "Infinity", -24.5 },
    };
    for (const auto& c : cases)
    {
        const auto v = parseDecibels (c.text);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ (*v, c.value) << c.text;
    }
    EXPECT_FALSE (parseDecibels ("loud").has_value());
}
} // namespace
