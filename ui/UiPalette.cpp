/*
 * Holds the dark and light palettes and picks one by the dark mode setting or by asking an owner.
 * Both are built once, on first use, and live until the program ends, so the references handed out
 * by darkPalette() and lightPalette() stay valid.
 */
#include "ui/UiPalette.h"
#include "ui/UiSettings.h"

namespace
{
// Colours are found by position, so the order of the 15 values matters; the top byte of each is
// its alpha.
UiPalette makePalette (const std::array<juce::uint32, 15>& argb, float barOffset, float barWidth)
{
    UiPalette p;
    for (size_t i = 0; i < argb.size(); ++i)
        p.colours[i] = juce::Colour (argb[i]);
    p.barOffset = barOffset;
    p.barWidth = barWidth;
    return p;
}
} // namespace

const UiPalette& darkPalette()
{
    static const UiPalette dark = makePalette ({ 0xFF222226, 0xFF2B2B30, 0xFF414148, 0xFF2B2B30, 0xFFCDC7BC,
                                                 0xFF8F897F, 0xFFF0A35E, 0xFFF0A35E, 0xFF222226, 0xFFCDC7BC,
                                                 0xFF2B2B30, 0xFFB9773C, 0xFF222226, 0xFF35353B, 0xFF67635C },
                                               0.20f, 0.60f);
    return dark;
}

const UiPalette& lightPalette()
{
    // Entries 8 and 12 are white; they are completed from the framework's own white on first use.
    static const UiPalette light = []
    {
        auto p = makePalette ({ 0xFFFCF0ED, 0xFFF9DDD5, 0xFFE5C3BC, 0xFFFCF0ED, 0xFF2E201C, 0xFF4A2F29,
                                0xFFD9775F, 0xFF4A2F29, 0x00000000, 0xFF4A2F29, 0xFFFCF0ED, 0xFFA8553F,
                                0x00000000, 0xFFDEDAD9, 0xFFA39D9B },
                              0.32f, 0.36f);
        // Replaced inside the initialiser, so no caller sees the transparent placeholders.
        p.colours[8] = juce::Colours::white;
        p.colours[12] = juce::Colours::white;
        return p;
    }();
    return light;
}

const UiPalette& paletteFromSettings()
{
    return isDarkMode() ? darkPalette() : lightPalette();
}

const UiPalette& paletteOf (const ThemeOwner* owner)
{
    // The owner is asked on every call, so a change of its palette shows at the next drawing;
    // without an owner the light palette is used.
    return owner != nullptr ? owner->palette() : lightPalette();
}
