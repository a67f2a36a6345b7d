#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "ui/UiPalette.h"

namespace juce
{
// Lists of texts printed readably in failure messages.
inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << "\"" << texts.joinIntoString ("|") << "\""; }
}

namespace edtest
{
// A mouse event on a component, as the framework would deliver it (position in its coordinates).
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                          int clicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f });

// The component painted alone into a transparent image, one pixel per unit (or scaled).
juce::Image paint (juce::Component& c, float scale = 1.0f);

// Compares a picture with tests/<area>/reference/<name>.png, the test program's own area (every
// channel within a small tolerance, but for a few stray edge pixels); the picture is also written
// to the test output folder so people can look at it. With ZOLT_UPDATE_REFERENCES=1 the reference is written instead.
::testing::AssertionResult matchesReference (const juce::Image& picture, const juce::String& name);

// A full editor stand-in for the controls that ask their editor which palette is in use.
struct Owner : ThemeOwner
{
    bool dark = false;
    int logos = 0;
    bool isDark() const override { return dark; }
    void drawLogo (juce::Graphics& g, float x, float y, float size) override
    {
        ++logos;
        g.setColour (juce::Colours::red);
        g.fillRect (x, y, size, size);
    }
};

// Runs the message loop for a while (real timers and posted messages), without a modal loop.
void runMessagesFor (double ms);

// Gives the desktop one pretend screen when there is none, for framework windows (alert boxes)
// that measure the screen while they are built.
void ensureScreen();

// Sets the "dark" setting for the life of the object, then clears it again.
struct ScopedDarkSetting
{
    explicit ScopedDarkSetting (bool dark);
    ~ScopedDarkSetting();
};

inline bool nearColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace edtest
