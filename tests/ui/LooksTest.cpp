/*
 * Lets the look classes paint straight into cleared ARGB images and reads single pixels back, so
 * alpha 0 means nothing was drawn there and painted pixels are compared with palette entries. The
 * knob tests share one geometry: knob() renders at a proportion, angleAt() turns a proportion into
 * an angle, and arcPixel() samples the ring there. ZoltKnobLook follows the dark setting, KnobLook
 * and MenuLook the owner they are built with, and TipLook a function given to its constructor.
 * Sample points are tied to the image sizes, so the two must change together.
 */
#include "ui/UiFixtures.h"

#include "ui/Looks.h"
#include "ui/UiText.h"

#include <cmath>

namespace
{
// JUCE's rotary angles run clockwise from 12 o'clock: 1.25 pi is the lower left and 2.75 pi the
// lower right, a full turn added so that the end lies past the start. The sweep is 1.5 pi, about
// 4.71 rad, and its middle, 2 pi, points straight up.
constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

// The pixel on the arc's centre line at an angle (clockwise from 12 o'clock) in a 100 x 100 knob.
juce::Colour arcPixel (const juce::Image& image, float angle)
{
    // Angle 0 reads pixel (50, 3), since 50 - 46.9 rounds to 3; startAngle reads (17, 83). The
    // minus before the cosine is there because y grows downwards.
    const float r = 46.9f;
    return image.getPixelAt (juce::roundToInt (50.0f + r * std::sin (angle)), juce::roundToInt (50.0f - r * std::cos (angle)));
}

// A template, so that ZoltKnobLook and KnobLook can both be passed as they are. The image starts
// transparent, and the slider matters for the properties the tests set on it ("bipolar", "fill").
template <typename Look>
juce::Image knob (Look& look, float pos, juce::Slider& slider)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    look.drawRotarySlider (g, 0, 0, 100, 100, pos, startAngle, endAngle, slider);
    return image;
}

// All ink in the ring where the arcs lie, outside the knob's body.
int arcInk (const juce::Image& image)
{
    // Sums alpha instead of counting pixels, so even a faint antialiased edge makes the result
    // non-zero. The largest possible sum, 100 x 100 x 255 = 2,550,000, fits an int easily.
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Distance is taken from the pixel's centre, hence the added half. The band from 41 to
            // 52 surrounds the arcs' centre line at 46.9.
            const float d = std::hypot ((float) x + 0.5f - 50.0f, (float) y + 0.5f - 50.0f);
            if (d > 41.0f && d < 52.0f)
                ink += image.getPixelAt (x, y).getAlpha();
        }
    return ink;
}

// Proportion 0.5 gives 2 pi, the top of the knob; 0.25 lies on the left half and 0.75 on the
// right.
float angleAt (float proportion) { return startAngle + proportion * (endAngle - startAngle); }

TEST (ZoltKnob, ValueArcOnlyPastTheStartInTheSettingsPalette)
{
    // One look serves both passes, so it has to pick up the changed dark setting when it draws,
    // not when it is built.
    ZoltKnobLook look;
    juce::Slider slider;
    for (bool dark : { false, true })
    {
        SCOPED_TRACE (dark);
        edtest::ScopedDarkSetting setting (dark);
        const auto& p = dark ? darkPalette() : lightPalette();
        const auto atZero = knob (look, 0.0f, slider);
        // 0.02 of the sweep is about 0.09 rad past the start, close enough to catch a stub of an
        // arc drawn at the minimum.
        EXPECT_EQ (arcPixel (atZero, angleAt (0.02f)).getAlpha(), 0);
        EXPECT_EQ (arcPixel (atZero, angleAt (0.5f)).getAlpha(), 0);
        // Body and rim.
        EXPECT_TRUE (edtest::nearColour (atZero.getPixelAt (50, 70), p[10]));
        const auto full = knob (look, 1.0f, slider);
        EXPECT_TRUE (edtest::nearColour (arcPixel (full, angleAt (0.5f)), p[4], 8));
        EXPECT_TRUE (edtest::nearColour (arcPixel (full, angleAt (0.05f)), p[4], 8));
        // The arc appears once the angle is more than 0.01 rad past the start (0.0021 of the sweep).
        EXPECT_EQ (arcInk (knob (look, 0.0019f, slider)), 0);
        // With a sweep of 4.71 rad, 0.0019 is about 0.0090 rad and 0.0025 about 0.0118 rad, one on
        // either side of the 0.01 limit.
        EXPECT_GT (arcInk (knob (look, 0.0025f, slider)), 0);
    }
    // The text field of its value box has neither background nor frame.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    juce::TextEditor editor;
    look.fillTextEditorBackground (g, 40, 20, editor);
    look.drawTextEditorOutline (g, 40, 20, editor);
    // ASSERT ends the test at the first painted pixel; EXPECT could report up to 800 failures for
    // a single filled background.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (FullKnob, BipolarArcsGrowFromTheMiddle)
{
    edtest::Owner owner;
    KnobLook look (&owner);
    // The owner's dark flag is left unset, which selects the light palette.
    const auto& p = lightPalette();
    juce::Slider slider;
    slider.getProperties().set ("bipolar", true);

    // In bipolar mode the arc runs from the middle to the value, so at 0.5 it has no length and
    // the ring stays empty on both sides.
    const auto middle = knob (look, 0.5f, slider);
    for (float at : { 0.1f, 0.3f, 0.7f, 0.9f })
        EXPECT_EQ (arcPixel (middle, angleAt (at)).getAlpha(), 0) << at;

    // At 0 the arc covers the whole left half, from the start up to 12 o'clock, and must not cross
    // into the right half.
    const auto bottom = knob (look, 0.0f, slider);
    EXPECT_TRUE (edtest::nearColour (arcPixel (bottom, angleAt (0.25f)), p[4], 8));
    EXPECT_EQ (arcPixel (bottom, angleAt (0.75f)).getAlpha(), 0);

    // The same slider without the flag: the arc now starts at the minimum, so position 0.5 paints
    // the left half that was empty in bipolar mode.
    slider.getProperties().set ("bipolar", false);
    const auto plain = knob (look, 0.5f, slider);
    EXPECT_TRUE (edtest::nearColour (arcPixel (plain, angleAt (0.25f)), p[4], 8));
}

TEST (FullKnob, FillRingStaysVisibleAtTheOrigin)
{
    edtest::Owner owner;
    owner.dark = true;
    KnobLook look (&owner);
    const auto& p = darkPalette();
    juce::Slider slider;
    slider.getProperties().set ("bipolar", true);
    // "fill" is a proportion like the slider position. Here both sit on the bipolar origin, where
    // an arc from origin to fill would have no length, so a short mark is expected in its place.
    slider.getProperties().set ("fill", 0.5);
    const auto image = knob (look, 0.5f, slider);
    // 0.06 rad centred on 12 o'clock.
    EXPECT_TRUE (edtest::nearColour (arcPixel (image, 0.0f), p[6], 12));
    // At radius 46.9 the mark is about 2.8 pixels wide, while 0.12 rad is about 5.6 pixels from
    // its centre, clear of antialiased edges.
    EXPECT_EQ (arcPixel (image, 0.12f).getAlpha(), 0);
    EXPECT_EQ (arcPixel (image, -0.12f).getAlpha(), 0);

    // A fill away from the origin is drawn over the value arc.
    slider.getProperties().set ("fill", 0.9);
    // The value arc spans 0.5 to 1.0 and the fill 0.5 to 0.9. So 0.7 shows the fill colour on top,
    // and 0.95, past the fill's end, still shows the value colour.
    const auto over = knob (look, 1.0f, slider);
    EXPECT_TRUE (edtest::nearColour (arcPixel (over, angleAt (0.7f)), p[6], 12));
    EXPECT_TRUE (edtest::nearColour (arcPixel (over, angleAt (0.95f)), p[4], 12));
    slider.getProperties().set ("fill", -1.0);
    // With the fill at -1.0 the same spot at 0.7 goes back to the value colour.
    EXPECT_TRUE (edtest::nearColour (arcPixel (knob (look, 1.0f, slider), angleAt (0.7f)), p[4], 12));
}

TEST (FullKnob, DisabledSensFadesButTrimKeepsItsColours)
{
    edtest::Owner owner;
    KnobLook look (&owner);
    const auto& p = lightPalette();
    // The component ID decides how the slider is drawn; trackAlpha is the track's expected
    // opacity, and 89 is 35 % of 255.
    struct Case
    {
        const char* id;
        bool enabled;
        int trackAlpha;
    };
    const Case cases[] = { { "sens", true, 255 }, { "sens", false, 89 }, { "trim", false, 255 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.enabled ? " enabled" : " disabled"));
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setComponentID (c.id);
        slider.setRange (-24.5, 12.0);
        slider.setBounds (0, 0, 24, 100);
        slider.setEnabled (c.enabled);
        juce::Image image (juce::Image::ARGB, 24, 100, true);
        juce::Graphics g (image);
        // The thumb position, 60, is passed in directly and does not come from the slider's value;
        // 100 and 0 are the pixel positions of the minimum and the maximum.
        look.drawLinearSlider (g, 0, 0, 24, 100, 60.0f, 100.0f, 0.0f, juce::Slider::LinearVertical, slider);
        // The track above the thumb, in the outline colour.
        const auto track = image.getPixelAt (11, 10);
        EXPECT_NEAR (track.getAlpha(), c.trackAlpha, 2);
        EXPECT_TRUE (edtest::nearColour (track.withAlpha ((juce::uint8) 255), p[2], 3));
        // Wrapped in a juce::String because == on two char pointers would compare addresses, not
        // text.
        if (juce::String (c.id) == "sens")
        {
            // Filled from the thumb down, over the track.
            const auto level = image.getPixelAt (11, 90);
            // When disabled, two layers of alpha 89 lie on top of each other: 255 x (1 - (166 /
            // 255)^2) is about 147.
            EXPECT_NEAR (level.getAlpha(), c.enabled ? 255 : 147, 3);
            // The colour is checked only at full opacity; in the faded case the pixel mixes the
            // fill with the track beneath it.
            if (c.enabled)
                EXPECT_TRUE (edtest::nearColour (level, p[4], 3));
            EXPECT_EQ (image.getPixelAt (4, 90).getAlpha(), 0); // no zero mark
        }
        else
        {
            // A zero mark where the value 0 lies.
            const int zero = (int) slider.getPositionOfValue (0.0);
            int mark = 0;
            // Takes the strongest of three rows, so the mark may land a pixel off through
            // rounding.
            for (int y = zero - 1; y <= zero + 1; ++y)
                mark = juce::jmax (mark, (int) image.getPixelAt (9, y).getAlpha());
            EXPECT_GE (mark, 190);
            EXPECT_EQ (image.getPixelAt (9, zero + 8).getAlpha(), 0);
            // The bar between the zero mark and the thumb, in the text colour.
            EXPECT_TRUE (edtest::nearColour (image.getPixelAt (11, (zero + 60) / 2), p[4], 3));
        }
    }
}

TEST (MenuLookColours, EveryFrameworkColourFromThePalette)
{
    edtest::Owner owner;
    owner.dark = true;
    MenuLook look (&owner);
    // The owner's flag has to be set before this call, which is what brings the palette's colours
    // into the look.
    look.applyPalette();
    const auto& p = darkPalette();
    struct Case
    {
        int id;
        juce::Colour colour;
    };
    const Case cases[] = {
        { juce::PopupMenu::backgroundColourId, p[0] },       { juce::PopupMenu::textColourId, p[4] },
        { juce::PopupMenu::headerTextColourId, p[5] },       { juce::PopupMenu::highlightedBackgroundColourId, p[1] },
        { juce::PopupMenu::highlightedTextColourId, p[4] },  { juce::AlertWindow::backgroundColourId, p[0] },
        { juce::AlertWindow::textColourId, p[4] },           { juce::AlertWindow::outlineColourId, p[2] },
        { juce::TextEditor::backgroundColourId, p[1] },      { juce::TextEditor::textColourId, p[4] },
        { juce::TextEditor::highlightColourId, p[6].withAlpha (0.3f) },
        { juce::TextEditor::highlightedTextColourId, p[4] }, { juce::TextEditor::outlineColourId, p[2] },
        { juce::TextEditor::focusedOutlineColourId, p[6] },  { juce::CaretComponent::caretColourId, p[6] },
        { juce::TextButton::buttonColourId, p[3] },          { juce::TextButton::buttonOnColourId, p[7] },
        { juce::TextButton::textColourOffId, p[4] },         { juce::TextButton::textColourOnId, p[8] },
        { juce::Label::textColourId, p[4] },
    };
    // Printed in hex, the form in which JUCE's headers declare colour IDs.
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.id), c.colour) << std::hex << c.id;
}

TEST (MenuLookButtons, OnlyCancelIsQuiet)
{
    edtest::Owner owner;
    MenuLook look (&owner);
    const auto& p = lightPalette();
    struct Case
    {
        const char* text;
        bool over, down;
        juce::Colour face, text_;
    };
    const auto strong = p[7];
    // 20 / 23 is 1 / 1.15, and each channel is cut to a whole number: in the light palette 74, 47,
    // 41 become 64, 40, 35.
    const auto pressed = juce::Colour ((juce::uint8) (strong.getRed() * 20 / 23), (juce::uint8) (strong.getGreen() * 20 / 23),
                                       (juce::uint8) (strong.getBlue() * 20 / 23));
    const Case cases[] = {
        { "Cancel", false, false, p[3], p[4] }, { "Cancel", true, false, p[1], p[4] },
        { "Save", false, false, strong, p[8] }, { "Save", false, true, pressed, p[8] },
        { "OK", true, false, strong, p[8] },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.over ? " over" : "") + (c.down ? " down" : ""));
        juce::TextButton button (c.text);
        button.setBounds (0, 0, 90, 30);
        juce::Image image (juce::Image::ARGB, 90, 30, true);
        juce::Graphics g (image);
        // The same p[3] is passed as background in all cases, so the strong face of Save and OK is
        // the look's own choice from the button's text.
        look.drawButtonBackground (g, button, p[3], c.over, c.down);
        EXPECT_TRUE (edtest::nearColour (image.getPixelAt (45, 15), c.face, 0));
        // Read from the button after drawing, so the draw call has to come first.
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), c.text_);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // rounded corners
    }
    juce::TextButton any ("x");
    // A button 60 pixels high still gets the 14 point font: the size does not grow with the
    // button.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (any, 60).getHeight(), uiFont (14.0f).getHeight());
}

TEST (MenuLookMenus, SizesFontsAndBorder)
{
    edtest::Owner owner;
    MenuLook look (&owner);
    int w = 0, h = 0;
    // A separator takes half the standard height, 22 / 2 = 11. The width and height are output
    // arguments, overwritten by each call.
    look.getIdealPopupMenuItemSize ("", true, 22, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 11);
    look.getIdealPopupMenuItemSize ("Open a folder of loops", false, 22, w, h);
    EXPECT_EQ (w, juce::roundToInt (uiFont (15.0f).getStringWidthFloat ("Open a folder of loops")) + 58);
    // A standard height of 22 is raised to 26, while 30 below is kept.
    EXPECT_EQ (h, 26);
    look.getIdealPopupMenuItemSize ("x", false, 30, w, h);
    EXPECT_EQ (h, 30);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 6);

    struct FontCase
    {
        juce::Font font;
        float size;
    };
    const FontCase fonts[] = { { look.getPopupMenuFont(), 15.0f },
                               { look.getAlertWindowTitleFont(), 18.0f },
                               { look.getAlertWindowMessageFont(), 14.5f },
                               { look.getAlertWindowFont(), 14.0f } };
    for (const auto& f : fonts)
    {
        // The reported height is 1.2 times the nominal size: 15 gives 18.
        EXPECT_FLOAT_EQ (f.font.getHeight(), 1.2f * f.size);
        EXPECT_EQ (f.font.getTypefaceName(), uiFont (10.0f).getTypefaceName());
    }
}

TEST (MenuLookMenus, InactiveItemsAreFadedAndOnlyActiveOnesHighlight)
{
    edtest::Owner owner;
    MenuLook look (&owner);
    const auto& p = lightPalette();
    auto item = [&] (bool active, bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, 200, 26, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, 26 }, false, active, highlighted, false, false, "Mmmm", {}, nullptr, nullptr);
        return image;
    };
    // Pixel (150, 13) lies to the right of the short text, so it shows the highlight alone.
    EXPECT_TRUE (edtest::nearColour (item (true, true).getPixelAt (150, 13), p[1], 0));
    EXPECT_EQ (item (false, true).getPixelAt (150, 13).getAlpha(), 0);
    // The darkest pixel of the text shows its colour and alpha.
    auto darkest = [] (const juce::Image& image)
    {
        // Picks by opacity, not brightness, starting from a transparent colour; an image without
        // ink therefore returns alpha 0.
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };
    EXPECT_NEAR (darkest (item (true, false)).getAlpha(), 255, 1);
    // 0.45 x 255 = 114.75, so about 115.
    EXPECT_NEAR (darkest (item (false, false)).getAlpha(), juce::roundToInt (0.45f * 255), 3);
}

TEST (MenuLookAlerts, BoxWithTheEditorsLogo)
{
    edtest::Owner owner;
    MenuLook look (&owner);
    edtest::ensureScreen();
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.setBounds (0, 0, 300, 120);
    juce::Image image (juce::Image::ARGB, 300, 120, true);
    juce::Graphics g (image);
    juce::TextLayout layout;
    look.drawAlertBox (g, alert, { 20, 40, 200, 60 }, layout);
    EXPECT_EQ (owner.logos, 1);
    // The logo's box starts 34 pixels from the right edge and 12 from the top; adding 11 samples
    // inside it, at (277, 23).
    EXPECT_EQ (image.getPixelAt (300 - 34 + 11, 12 + 11), juce::Colours::red);
    // The text area ends at y = 100 and the layout is empty, so this pixel shows plain background;
    // the next one sits on the left border.
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (150, 100), lightPalette()[0], 0));
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (0, 60), lightPalette()[2], 0));
}
//==============================================================================
// How many rows of pixels of the drawn tip hold text ink, and whether any lies in its margins.
struct TipInk
{
    int rows = 0;
    bool inMargins = false;
};

// Only the size of r counts: the tip is drawn at the image's origin, wherever r lies in the
// window.
TipInk tipInk (TipLook& look, const UiPalette& p, const juce::String& text, juce::Rectangle<int> r)
{
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, text, r.getWidth(), r.getHeight());
    }
    TipInk ink;
    // The outermost pixels are skipped because the border's colour would count as ink.
    for (int y = 1; y < r.getHeight() - 1; ++y)
    {
        bool any = false;
        for (int x = 1; x < r.getWidth() - 1; ++x)
            if (! edtest::nearColour (image.getPixelAt (x, y), p[0], 8))
            {
                any = true;
                // Ink may reach two pixels into the padding before it counts, which leaves room
                // for glyph overhang and antialiasing.
                const bool margin = x < TipLook::paddingX - 2 || x >= r.getWidth() - TipLook::paddingX + 2
                                    || y < TipLook::paddingY - 2 || y >= r.getHeight() - TipLook::paddingY + 2;
                ink.inMargins = ink.inMargins || margin;
            }
        ink.rows += any ? 1 : 0;
    }
    return ink;
}

TEST (TipLookTips, ShortTipsTakeOneLineLongOnesWrapWithinTheWindow)
{
    const auto& p = lightPalette();
    TipLook look ([&p]() -> const UiPalette& { return p; });
    const auto lineHeight = uiFont (TipLook::fontSize).getHeight();
    const juce::String longTip = "All the controls: CUT, TRIM, PITCH, SENS, SWING, DELAY, the CHAOS effects, GROOVE, "
                                 "and each slice's pitch, volume and effects (a dot here: some of them are in use)";
    struct Case
    {
        juce::String text;
        int windowWidth, minLines, maxLines;
    };
    const Case cases[] = {
        { "80 %", 848, 1, 1 },
        { "Next loop", 330, 1, 1 },
        { "Drag the pattern playing now into your DAW", 848, 1, 1 },
        { longTip, 848, 2, 3 },
        { longTip, 330, 3, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.text + " in " + juce::String (c.windowWidth)).toStdString());
        const juce::Rectangle<int> window (0, 0, c.windowWidth, 400);
        const auto r = look.getTooltipBounds (c.text, { 20, 20 }, window);
        EXPECT_TRUE (window.contains (r));
        EXPECT_LE (r.getWidth(), (int) TipLook::widestLine + 2 * TipLook::paddingX);
        // Recovers the line count from the box: the height without both paddings, divided by the
        // height of one line.
        const int lines = juce::roundToInt ((float) (r.getHeight() - 2 * TipLook::paddingY) / lineHeight);
        EXPECT_GE (lines, c.minLines);
        EXPECT_LE (lines, c.maxLines);
        if (c.maxLines == 1)
            EXPECT_GE ((float) r.getWidth(), uiFont (TipLook::fontSize).getStringWidthFloat (c.text));
        // Drawn into the box it was sized for, the text keeps to the box: no line more, none cut.
        const auto ink = tipInk (look, p, c.text, r);
        EXPECT_FALSE (ink.inMargins);
        // A line that was cut off would leave too few inked rows. With a line height of 16, three
        // lines need more than 6 x 3 = 18.
        EXPECT_GT (ink.rows, (int) (lineHeight * 0.4f) * lines);
    }

    // Beside the pointer, on the side of the window with more room, and inside the window.
    const juce::Rectangle<int> window (0, 0, 848, 656);
    const auto nearTop = look.getTooltipBounds ("80 %", { 100, 100 }, window);
    // The pointer is left of and above the window's centre, so the tip goes right and down, by 24
    // and 6 pixels.
    EXPECT_EQ (nearTop.getPosition(), juce::Point<int> (124, 106));
    const auto nearBottomRight = look.getTooltipBounds ("80 %", { 800, 600 }, window);
    // Near the opposite corner it flips: its right edge ends 12 pixels left of the pointer and its
    // bottom edge 6 above.
    EXPECT_EQ (nearBottomRight.getRight(), 800 - 12);
    EXPECT_EQ (nearBottomRight.getBottom(), 600 - 6);
}

TEST (TipLookTips, PaintedInThePaletteItIsGiven)
{
    for (const auto* p : { &lightPalette(), &darkPalette() })
    {
        TipLook look ([p]() -> const UiPalette& { return *p; });
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        {
            juce::Graphics g (image);
            look.drawTooltip (g, "80 %", 60, 24);
        }
        // The left and top edges carry the outline colour, and (3, 3) lies just inside it on the
        // background.
        EXPECT_TRUE (edtest::nearColour (image.getPixelAt (0, 12), (*p)[2]));
        EXPECT_TRUE (edtest::nearColour (image.getPixelAt (30, 0), (*p)[2]));
        EXPECT_TRUE (edtest::nearColour (image.getPixelAt (3, 3), (*p)[0]));
        // Thin glyphs are mostly antialiased, so pixels within a wide tolerance are counted
        // instead of testing one fixed spot.
        int text = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x)
                text += edtest::nearColour (image.getPixelAt (x, y), (*p)[4], 24) ? 1 : 0;
        EXPECT_GT (text, 10);
    }
}
} // namespace
