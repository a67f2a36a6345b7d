/*
 * Reads numbers from text without overflow, writes a player's pattern as one string of fields and
 * reads it back. Writing walks the atomic tables up to the slice count and gives the order in
 * full, but only the set or nonzero entries of the others. Reading finds the same fields by
 * position and passes each value through a clamping setter or its own range check, since the text
 * may hold anything. Both sides depend on the field order, so a new field belongs at the end,
 * where the reader takes a missing one as an empty list.
 */
#include "engine/PatternText.h"

#include "engine/SlicePlayer.h"

#include <cstring>
#include <limits>

// The value never passes 2^62, so negating it at the end cannot overflow either. "12ab" gives 12,
// and a sign with no digit after it gives 0.
std::int64_t leadingInteger (juce::StringRef text) noexcept
{
    auto p = text.text;
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    constexpr std::int64_t limit = (std::int64_t) 1 << 62;
    std::int64_t value = 0;
    while (p.isDigit())
    {
        // held at the limit before multiplying, so huge numbers never overflow
        value = value >= limit / 10 ? limit : std::min (limit, value * 10 + (std::int64_t) (*p - '0'));
        ++p;
    }
    return negative ? -value : value;
}

// Scans the text itself to find where the number ends and how large its exponent is, then hands
// JUCE a cleaned copy. For "1.5e-99999x" that copy is "1.5e-400", which converts to 0.
double leadingDecimal (juce::StringRef text) noexcept
{
    auto p = text.text;
    while (p.isWhitespace())
        ++p;
    const auto start = p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // the words for the non-finite values, as JUCE writes and reads them
    const auto word = [&] (const char* w) { return juce::CharacterFunctions::compareIgnoreCaseUpTo (p, juce::CharPointer_ASCII (w), (int) std::strlen (w)) == 0; };
    // p already stands past the sign here, so "-inf" matches as "inf" and negative keeps the sign.
    // Only the first three characters are compared, so "infinity" matches too.
    if (word ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (word ("inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool nonZero = false;
    for (; p.isDigit(); ++p)
        nonZero = nonZero || *p != '0';
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            nonZero = nonZero || *p != '0';
    const auto mantissaEnd = p;
    int exponent = 0;
    bool hasExponent = false;
    if (*p == 'e' || *p == 'E')
    {
        // q looks ahead for a digit: "2e" and "2ex" have none, so hasExponent stays false and the
        // number is 2.
        auto q = p + 1;
        const bool negativeExponent = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        hasExponent = q.isDigit();
        // Held after each digit, so a long run cannot overflow the int: 9999 goes 9, 99, 400, 400.
        for (; q.isDigit(); ++q)
            exponent = std::min (400, exponent * 10 + (int) (*q - '0'));
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (! nonZero) // JUCE gives inf for 0e400
        return negative ? -0.0 : 0.0;
    // JUCE reads only what was checked here: the plain mantissa and a short exponent.
    juce::String clean (start, mantissaEnd);
    if (hasExponent)
        clean << "e" << exponent;
    return clean.getDoubleValue();
}

namespace
{
// The pieces of a comma list; an empty field has none.
juce::StringArray listEntries (const juce::String& field)
{
    if (field.isEmpty())
        return {};
    return juce::StringArray::fromTokens (field, ",", "");
}

// An empty result from format leaves that entry out of the list, which is how zero and false
// values are skipped. n must not exceed the table's size.
template <typename Table, typename Format>
juce::String joinEntries (int n, const Table& table, Format format)
{
    juce::StringArray parts;
    for (int k = 0; k < n; ++k)
    {
        const auto text = format (k, table[(size_t) k].load (std::memory_order_relaxed));
        if (text.isNotEmpty())
            parts.add (text);
    }
    return parts.joinIntoString (",");
}
}

void SlicePlayer::setStepWord (int step, std::int64_t word) noexcept
{
    // Steps outside the table are ignored, so keys can come straight from text, and bits outside
    // the mask are dropped.
    if (step >= 0 && step < tableSize)
        stepFlags[(size_t) step].store ((std::int32_t) ((std::uint64_t) word & StepBits::wordMask), std::memory_order_relaxed);
}

void SlicePlayer::setSlicePitch (int slice, std::int64_t semitones) noexcept
{
    if (slice >= 0 && slice < tableSize)
        slicePitch[(size_t) slice].store ((std::int32_t) juce::jlimit<std::int64_t> (-12, 12, semitones), std::memory_order_relaxed);
}

void SlicePlayer::setSliceLevel (int slice, std::int64_t decibels) noexcept
{
    if (slice >= 0 && slice < tableSize)
        sliceDb[(size_t) slice].store ((std::int32_t) juce::jlimit<std::int64_t> (-24, 12, decibels), std::memory_order_relaxed);
}

// Four slices in the order 0,2,1,3 with step 2 locked and slice 1 pitched by -3 give
// "4|0,2,1,3|2|||1:-3||". Empty fields keep their bars, because the reader counts them.
juce::String SlicePlayer::patternText() const
{
    // Held to the table size because n bounds each table loop below.
    const int n = juce::jlimit (0, tableSize, (int) sliceCount.load (std::memory_order_relaxed));
    const auto number = [] (auto x) { return juce::String ((juce::int64) x); };

    juce::StringArray fields;
    fields.add (number (n));
    fields.add (joinEntries (n, order, [&] (int, std::int32_t slice) { return number (slice); }));
    fields.add (joinEntries (n, lockedSteps, [&] (int k, bool on) { return on ? number (k) : juce::String(); }));
    fields.add (joinEntries (n, skippedSlices, [&] (int k, bool on) { return on ? number (k) : juce::String(); }));
    const auto keyed = [&] (int k, std::int32_t value) { return value != 0 ? number (k) + ":" + number (value) : juce::String(); };
    fields.add (joinEntries (n, stepFlags, keyed));
    fields.add (joinEntries (n, slicePitch, keyed));
    fields.add (joinEntries (n, sliceDb, keyed));

    juce::StringArray masks;
    for (int k = 0; k < n; ++k)
    {
        const int never = neverMask[(size_t) k].load (std::memory_order_relaxed);
        const int always = alwaysMask[(size_t) k].load (std::memory_order_relaxed);
        if (never != 0 || always != 0)
            masks.add (number (k) + ":" + number (never) + ":" + number (always));
    }
    fields.add (masks.joinIntoString (","));
    return fields.joinIntoString ("|");
}

// Writes only what the text names. Zero values and false marks are not in the text, so whatever it
// leaves out keeps what the tables held; they must be at their defaults beforehand for the saved
// pattern to come back exactly.
bool SlicePlayer::applyPatternText (const juce::String& text, int n)
{
    juce::StringArray fields;
    fields.addTokens (text, "|", "");
    // Refused before any table is touched, so a text for another slice count changes nothing.
    if (fields.size() < 2 || leadingInteger (fields[0]) != (std::int64_t) n)
        return false;
    const auto field = [&] (int i) { return i < fields.size() ? fields[i] : juce::String(); };

    splitKeyValueList (field (5), [this] (std::int32_t k, std::int32_t p) { setSlicePitch (k, p); });
    splitKeyValueList (field (6), [this] (std::int32_t k, std::int32_t d) { setSliceLevel (k, d); });

    for (const auto& entry : listEntries (field (7)))
    {
        juce::StringArray parts;
        parts.addTokens (entry, ":", "");
        if (parts.size() < 2)
            continue;
        const auto k = leadingInteger (parts[0]);
        if (k < 0 || k >= tableSize)
            continue;
        // A bit in both masks counts as never: never 5 with always 6 leaves always 2, provided
        // EffectKind::all covers those bits.
        const auto never = (int) (leadingInteger (parts[1]) & EffectKind::all);
        const auto always = parts.size() > 2 ? (int) (leadingInteger (parts[2]) & ~(std::int64_t) never & EffectKind::all) : 0;
        neverMask[(size_t) k].store (never, std::memory_order_relaxed);
        alwaysMask[(size_t) k].store (always, std::memory_order_relaxed);
    }

    const auto orderEntries = listEntries (field (1));
    // Slice numbers are held within the pattern, so with n = 4 an entry of 9 becomes 3.
    for (int i = 0; i < n && i < orderEntries.size() && i < tableSize; ++i)
        order[(size_t) i].store ((std::int32_t) juce::jlimit<std::int64_t> (0, std::max (0, n - 1), leadingInteger (orderEntries[i])),
                                 std::memory_order_relaxed);

    const auto mark = [] (const juce::String& list, Table<bool>& table)
    {
        for (const auto& entry : listEntries (list))
        {
            // A blank entry would read as 0 and mark index 0.
            if (entry.trim().isEmpty())
                continue;
            const auto k = leadingInteger (entry);
            if (k >= 0 && k < tableSize)
                table[(size_t) k].store (true, std::memory_order_relaxed);
        }
    };
    mark (field (2), lockedSteps);
    mark (field (3), skippedSlices);

    splitKeyValueList (field (4), [this] (std::int32_t k, std::int32_t w) { setStepWord (k, (std::uint32_t) w); });
    return true;
}
