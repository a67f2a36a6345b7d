#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/UiPalette.h"

#include <functional>

// The reduced editor's look: its MIX knob, and the value box under it with a frameless editor.
// The palette follows the setting "dark" at every drawing. The reduced editor adopts it as its
// nested KnobLook.
class ZoltKnobLook : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The full editor's knobs and linear sliders. A knob may carry the properties "bipolar" (its arc
// grows from the middle) and "fill" (0..1: a second arc in the accent colour). The vertical slider
// with the component ID "sens" fills its track from the thumb down.
class KnobLook : public juce::LookAndFeel_V4
{
public:
    explicit KnobLook (ThemeOwner* owner) : owner (owner) {}

    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    ThemeOwner* owner;
};

// The full editor's popup menus, alert boxes, text buttons and text editors.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    explicit MenuLook (ThemeOwner* owner) : owner (owner) {}

    // Sets the framework colours of menus, alert boxes, text editors and buttons from a palette.
    static void applyPalette (juce::LookAndFeel& look, const UiPalette& palette);
    // The same from the owner's palette.
    void applyPalette();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

private:
    const UiPalette& palette() const { return paletteOf (owner); }
    ThemeOwner* owner;
};

// The tooltips of both editors: a box in the background colour with an outline, the text in the
// text colour and the UI typeface, on one line when it is short and wrapped only past the widest
// line a tip may have. The palette is asked for at every drawing, so a tip follows dark mode.
class TipLook : public juce::LookAndFeel_V4
{
public:
    using PaletteSource = std::function<const UiPalette&()>;

    static constexpr float fontSize = 13.0f, widestLine = 400.0f;
    static constexpr int paddingX = 8, paddingY = 4;

    explicit TipLook (PaletteSource source) : paletteSource (std::move (source)) {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The text laid out for a tip whose lines may be at most maxWidth wide.
    static juce::TextLayout layOut (const juce::String& text, juce::Colour colour, float maxWidth);

private:
    const UiPalette& palette() const { return paletteSource ? paletteSource() : lightPalette(); }
    PaletteSource paletteSource;
};
