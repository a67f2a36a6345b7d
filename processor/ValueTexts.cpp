/*
 * Turns parameter values into short display texts and typed texts back into numbers. The
 * formatters round first and choose sign, decimals and special words from the rounded value, so no
 * text shows a signed zero. The percent, swing and decibel parsers share parseNumber, which
 * filters the characters, checks their shape, converts them and clamps the result to the caller's
 * range. Unreadable input comes back as nullopt, while a readable number outside the range is
 * pulled to the nearest limit.
 */
#include "processor/ValueTexts.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
// Nearest whole number, halves to even (what the parameter texts have always shown).
long long roundHalfEven (double v)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The cast is undefined for NaN or
    // infinity, so callers must filter those out first.
    return static_cast<long long> (std::nearbyint (v));
}
} // namespace

juce::String formatPercent (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    return juce::String (roundHalfEven (value)) + "%";
}

juce::String formatMilliseconds (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    return juce::String (roundHalfEven (value)) + " ms";
}

juce::String formatSemitones (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    // Sign, zero test and decimals all come from whole hundredths, so they cannot disagree: -0.004
    // gives 0 and "0 st", 7.0 gives 700 and "+7 st", 0.5 gives 50 and "+0.50 st".
    const auto h = roundHalfEven (value * 100.0);
    if (h == 0)
        return "0 st";
    const auto mag = std::llabs (h);
    const auto magText = (mag % 100 != 0) ? juce::String (static_cast<double> (mag) / 100.0, 2)
                                          : juce::String (mag / 100);
    return juce::String (h > 0 ? "+" : "-") + magText + " st";
}

juce::String formatDecibels (double value)
{
    // -24.25 is where the half-step rounding below would reach -24.5; -24.2 still becomes "-24
    // dB".
    if (! std::isfinite (value) || value <= -24.25)
        return "OFF";
    const double y = std::round (2.0 * value) / 2.0;
    if (std::abs (y) < 0.25)
        return "0 dB";
    const double mag = std::abs (y);
    // mag is a multiple of 0.5 here, so its distance from a whole number is 0 or 0.5: 3.5 keeps
    // its decimal, 3.0 shows as "3".
    const auto magText = (std::abs (mag - std::round (mag)) > 0.1) ? juce::String (mag, 1)
                                                                  : juce::String (roundHalfEven (mag));
    return juce::String (y > 0 ? "+" : "-") + magText + " dB";
}

std::optional<double> parseNumber (const juce::String& text, double lowest, double highest)
{
    const auto trimmed = text.trim().replaceCharacter (',', '.');
    std::string kept;
    int dots = 0;
    bool digit = false;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Other characters are dropped rather than refused, so "+3 dB" is read as 3.
        const auto c = *p;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
        {
            kept.push_back (static_cast<char> (c));
            digit = digit || (c >= '0' && c <= '9');
            dots += (c == '.') ? 1 : 0;
        }
    }
    if (kept.empty() || ! digit || dots > 1)
        return std::nullopt;
    for (size_t i = 1; i < kept.size(); ++i)
        if (kept[i] == '-')
            return std::nullopt;

    // Only digits, one point and a leading sign are left, so a locale-free reader is exact here.
    double v = 0.0;
    const char* first = kept.data();
    const char* last = kept.data() + kept.size();
    const auto [ptr, ec] = std::from_chars (first, last, v, std::chars_format::fixed);
    // ptr stops short of last after a partial read and stays at first after a refusal, so both
    // cases reach the reader below.
    if (ec == std::errc::result_out_of_range || ptr != last)
    {
        // from_chars refuses "5." or "-.5" style edge forms on some libraries; read them by hand.
        if (ec == std::errc::result_out_of_range)
            return std::nullopt;
        double sign = 1.0;
        size_t i = 0;
        if (kept[0] == '-') { sign = -1.0; i = 1; }
        long double whole = 0, frac = 0, scale = 1;
        bool afterDot = false;
        for (; i < kept.size(); ++i)
        {
            if (kept[i] == '.') { afterDot = true; continue; }
            const int d = kept[i] - '0';
            // ".25" adds 2 * 0.1, then 5 * 0.01.
            if (afterDot) { scale /= 10; frac += d * scale; }
            else whole = whole * 10 + d;
        }
        v = static_cast<double> (sign * (whole + frac));
    }
    else if (ec != std::errc())
        return std::nullopt;

    if (! std::isfinite (v))
        return std::nullopt;
    return juce::jlimit (lowest, highest, v);
}

std::optional<double> parsePercent (const juce::String& text) { return parseNumber (text, 0.0, 100.0); }
std::optional<double> parseSwing (const juce::String& text)   { return parseNumber (text, 50.0, 75.0); }

std::optional<double> parseDecibels (const juce::String& text)
{
    const auto l = text.trim().toLowerCase();
    if (l == "off" || l == "mute" || l.contains ("inf"))
        return -24.5;
    // The typographic minus must become "-" first, or parseNumber would drop it and read a
    // negative value as positive.
    return parseNumber (text.replace (juce::String::charToString (static_cast<juce::juce_wchar> (0x2212)), "-"), -24.5, 12.0);
}
