#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>

// Reads a decimal integer at the start of the text (after blanks, with an optional sign), stopping at the
// first character that is not part of it; 0 when there is none. Huge values are held at +-2^62.
std::int64_t leadingInteger (juce::StringRef text) noexcept;

// Reads a decimal number at the start of the text ("0.35", "-12", "1.5e-05"), stopping where it stops
// being one; 0 when there is none. An exponent is held to +-400 before JUCE converts the number, so
// a huge one gives +-inf or 0 (JUCE's own reader overflows on it).
double leadingDecimal (juce::StringRef text) noexcept;

// Calls back (key, value) for every "key:value" entry of a comma-separated list, in order; entries
// without ":" are skipped, and reading each number stops where it stops being one ("3:16:0" gives 3 and
// 16). Values beyond the 32-bit range are held at its ends.
template <typename Callback>
void splitKeyValueList (const juce::String& list, Callback&& callback)
{
    const auto clamp32 = [] (std::int64_t x)
    {
        return (std::int32_t) juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max(), x);
    };
    for (const auto& piece : juce::StringArray::fromTokens (list, ",", ""))
    {
        const int colon = piece.indexOfChar (':');
        if (colon < 0)
            continue;
        callback (clamp32 (leadingInteger (piece.substring (0, colon))), clamp32 (leadingInteger (piece.substring (colon + 1))));
    }
}
