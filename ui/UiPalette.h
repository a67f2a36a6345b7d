#pragma once
#include <juce_graphics/juce_graphics.h>

#include <array>

// The theme every component paints with, named by entry number:
//  0 background, 1 raised background, 2 outline, 3 button face, 4 text, 5 secondary text,
//  6 accent, 7 strong accent, 8 text on 7, 9 step cells and waveform bars, 10 knob body,
//  11 locked step cells, 12 text on 11, 13 (unused), 14 skipped-step marks.
// The two floats place the loop view's waveform bars, as fractions of the bar pitch.
struct UiPalette
{
    std::array<juce::Colour, 15> colours;
    float barOffset = 0.0f;
    float barWidth = 0.0f;

    juce::Colour operator[] (int entry) const noexcept { return colours[(size_t) entry]; }
};

const UiPalette& darkPalette();
const UiPalette& lightPalette();
// Dark when the setting "dark" is on; follows a change of the setting at the next call.
const UiPalette& paletteFromSettings();

// What the full editor's controls and looks ask their editor for: which palette is in use and, for
// alert boxes, its logo. The full editor implements it; a control without an owner paints light.
class ThemeOwner
{
public:
    virtual ~ThemeOwner() = default;
    virtual bool isDark() const = 0;
    virtual void drawLogo (juce::Graphics&, float /*x*/, float /*y*/, float /*size*/) {}

    const UiPalette& palette() const { return isDark() ? darkPalette() : lightPalette(); }
};

// The palette for a possibly absent owner.
const UiPalette& paletteOf (const ThemeOwner* owner);
