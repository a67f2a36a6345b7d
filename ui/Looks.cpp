/*
 * Paints knobs, sliders, buttons, menus, alert boxes and tips in colours taken from a palette by
 * index. Drawing methods fetch the palette anew on each call, while MenuLook::applyPalette copies
 * colours into a look, where they stay until it is called again. Both knob drawings build a
 * KnobFrame for scale, centre and angle, then paint arcs, body and pointer in that order. Menu
 * item sizes and menu drawing depend on the same margins, and tips are measured and painted
 * through one layout routine so that their lines break alike.
 */
#include "ui/Looks.h"
#include "ui/UiText.h"

#include <cmath>

namespace
{
// The geometry both knob drawings share, in units of a hundredth of the knob's square.
struct KnobFrame
{
    // unit comes from the shorter side, so a 60 by 80 area gives 0.6 and a round knob centred in
    // the spare height. Angles are in radians, clockwise from the top.
    float unit, cx, cy, angle;

    // pos is the fraction of the sweep: 0.25 between a start of 4 and an end of 8 gives an angle
    // of 5.
    KnobFrame (int x, int y, int w, int h, float pos, float start, float end)
        : unit ((float) juce::jmin (w, h) / 100.0f),
          cx ((float) x + (float) w / 2.0f),
          cy ((float) y + (float) h / 2.0f),
          angle (start + pos * (end - start))
    {
    }

    void arc (juce::Graphics& g, float from, float to, juce::Colour colour) const
    {
        // Half the 5.2 stroke lies outside this radius, so the arc reaches 46.9 + 2.6 = 49.5
        // units, just inside the 50 that the square allows.
        const float radius = 46.9f * unit;
        juce::Path p;
        p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        // Butt ends stop the stroke exactly at the two angles; rounded ends would show more than
        // the value.
        g.strokePath (p, juce::PathStrokeType (5.2f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    void body (juce::Graphics& g, float radius, float rimWidth, juce::Colour face, juce::Colour rim) const
    {
        const auto square = juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        g.setColour (face);
        g.fillEllipse (square);
        g.setColour (rim);
        // The outline is centred on its path, so the path is drawn in by half a unit. A rim one
        // unit wide then ends exactly on the radius.
        g.drawEllipse (square.reduced (0.5f * unit), rimWidth);
    }

    void pointer (juce::Graphics& g, float radius, float thickness, juce::Colour colour) const
    {
        g.setColour (colour);
        // Angle 0 points straight up. The cosine is subtracted because y grows downwards, and a
        // quarter turn ends at cx + radius.
        g.drawLine (cx, cy, cx + radius * std::sin (angle), cy - radius * std::cos (angle), thickness);
    }
};

juce::Colour scaledAlpha (juce::Colour c, float m) { return c.withAlpha (c.getFloatAlpha() * m); }

void fillBar (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, 1.0f);
}

void fillThumb (juce::Graphics& g, float cx, float cy, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

bool isVerticalStyle (juce::Slider::SliderStyle style)
{
    // drawLinearSlider lays out a style that is not listed here horizontally.
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
           || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

// Each of red, green and blue scaled by 20/23, truncated.
juce::Colour pressed (juce::Colour c)
{
    // Multiplying before dividing matters in whole numbers, since 20 / 23 alone would be 0. A
    // channel of 255 gives 5100 / 23 = 221.
    auto dim = [] (juce::uint8 v) { return (juce::uint8) ((int) v * 20 / 23); };
    return juce::Colour (dim (c.getRed()), dim (c.getGreen()), dim (c.getBlue()), c.getAlpha());
}
} // namespace

//==============================================================================
void ZoltKnobLook::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}
// Left empty, like the background above, so that a text editor using this look shows only its
// text, selection and caret.
void ZoltKnobLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void ZoltKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto& p = paletteFromSettings();
    const KnobFrame k (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    const float radius = 34.0f * k.unit;
    // At rest the arc would be a sliver, so a sweep of up to 0.01 radians is left out.
    if (k.angle - rotaryStartAngle > 0.01f)
        k.arc (g, rotaryStartAngle, k.angle, p[4]);
    k.body (g, radius, 1.3f * k.unit, p[10], p[4]);
    // The pointer starts at the centre and has to come after the body, whose filled face would
    // cover it.
    k.pointer (g, radius, 3.2f * k.unit, p[4]);
}

//==============================================================================
juce::Font KnobLook::getLabelFont (juce::Label& label) { return label.getFont(); }

void KnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto& p = paletteOf (owner);
    const KnobFrame k (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    const float radius = 36.0f * k.unit;
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);
    // A bipolar knob grows its arc from the middle of the sweep. With a start of 4 and an end of 8
    // the origin is 6, and an angle of 5 draws the arc from 5 to 6.
    const float origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    if (std::abs (k.angle - origin) > 0.01f)
        k.arc (g, juce::jmin (k.angle, origin), juce::jmax (k.angle, origin), p[4]);

    // A slider without the property gets -1, which means no second arc. Zero is a real value and
    // still draws one.
    const double fill = (double) slider.getProperties().getWithDefault ("fill", -1.0);
    if (fill >= 0.0)
    {
        // fill is a fraction of the whole sweep, also on a bipolar knob, where 0.5 falls on the
        // origin.
        const float s = rotaryStartAngle + (float) fill * (rotaryEndAngle - rotaryStartAngle);
        // A fill this close to the origin would be too short to see, so a fixed mark of 0.06
        // radians centred on the origin stands for it.
        if (std::abs (s - origin) < 0.02f)
            k.arc (g, origin - 0.03f, origin + 0.03f, p[6]);
        else
            k.arc (g, juce::jmin (s, origin), juce::jmax (s, origin), p[6]);
    }

    k.body (g, radius, 1.0f * k.unit, p[10], p[4]);
    k.pointer (g, radius, 3.4f * k.unit, p[4]);
}

void KnobLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                 float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& p = paletteOf (owner);
    // Used through scaledAlpha to fade a disabled slider to 35 percent of its normal opacity.
    const float m = slider.isEnabled() ? 1.0f : 0.35f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const float mid = fx + fw / 2.0f;

    if (isVerticalStyle (style))
    {
        const auto track = juce::Rectangle<float> (mid - 1.0f, fy, 2.0f, fh);
        if (slider.getComponentID() == "sens")
        {
            fillBar (g, track, scaledAlpha (p[2], m));
            // sliderPos is a pixel position in the component, and smaller means higher. With fy 0,
            // fh 100 and the thumb at 30, the bar starts at 30 and is 70 high, down to the bottom.
            fillBar (g, { mid - 1.0f, sliderPos, 2.0f, fy + fh - sliderPos }, scaledAlpha (p[4], m));
            fillThumb (g, mid, sliderPos, scaledAlpha (p[4], m));
            return;
        }
        // Other vertical sliders fill from the position of value 0, up or down, instead of from
        // the bottom.
        const float zero = (float) slider.getPositionOfValue (0.0);
        fillBar (g, track, p[2]);
        g.setColour (p[2]);
        g.fillRoundedRectangle (mid - 5.0f, zero - 0.75f, 10.0f, 1.5f, 0.75f);
        // The smaller position is the top whichever side the thumb is on: zero at 50 gives a bar
        // 30 high from 50 for a thumb at 80, and from 20 for a thumb at 20.
        fillBar (g, { mid - 1.0f, juce::jmin (zero, sliderPos), 2.0f, std::abs (sliderPos - zero) }, p[4]);
        fillThumb (g, mid, sliderPos, p[4]);
        return;
    }

    const float cy = fy + fh / 2.0f;
    fillBar (g, { fx, cy - 1.0f, fw, 2.0f }, scaledAlpha (p[2], m));
    // sliderPos already includes the left edge, so fx is taken off to get the width of the filled
    // part.
    fillBar (g, { fx, cy - 1.0f, sliderPos - fx, 2.0f }, scaledAlpha (p[4], m));
    fillThumb (g, sliderPos, cy, scaledAlpha (p[4], m));
}

//==============================================================================
void MenuLook::applyPalette (juce::LookAndFeel& look, const UiPalette& p)
{
    // setColour stores a copy of the colour, so a look keeps the old palette until this runs
    // again. Taking the look as a parameter lets it serve looks other than a MenuLook.
    look.setColour (juce::PopupMenu::backgroundColourId, p[0]);
    look.setColour (juce::PopupMenu::textColourId, p[4]);
    look.setColour (juce::PopupMenu::headerTextColourId, p[5]);
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, p[1]);
    look.setColour (juce::PopupMenu::highlightedTextColourId, p[4]);
    look.setColour (juce::AlertWindow::backgroundColourId, p[0]);
    look.setColour (juce::AlertWindow::textColourId, p[4]);
    look.setColour (juce::AlertWindow::outlineColourId, p[2]);
    look.setColour (juce::TextEditor::backgroundColourId, p[1]);
    look.setColour (juce::TextEditor::textColourId, p[4]);
    look.setColour (juce::TextEditor::highlightColourId, p[6].withAlpha (0.3f));
    look.setColour (juce::TextEditor::highlightedTextColourId, p[4]);
    look.setColour (juce::TextEditor::outlineColourId, p[2]);
    look.setColour (juce::TextEditor::focusedOutlineColourId, p[6]);
    look.setColour (juce::CaretComponent::caretColourId, p[6]);
    look.setColour (juce::TextButton::buttonColourId, p[3]);
    look.setColour (juce::TextButton::buttonOnColourId, p[7]);
    look.setColour (juce::TextButton::textColourOffId, p[4]);
    look.setColour (juce::TextButton::textColourOnId, p[8]);
    look.setColour (juce::Label::textColourId, p[4]);
}

void MenuLook::applyPalette() { applyPalette (*this, palette()); }

void MenuLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& p = palette();
    // The half pixel inset puts the one pixel outline on whole pixels: a button 100 wide gets an
    // outline centred on 0.5 and 99.5. The limits keep a button of size zero from giving a
    // negative rectangle.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                           juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    // The style hangs on the exact button text, so a renamed or translated "Cancel" would be
    // painted as a filled button.
    const bool quiet = button.getButtonText() == "Cancel";
    juce::Colour face, outline;
    if (quiet)
    {
        face = shouldDrawButtonAsHighlighted ? p[1] : p[3];
        outline = p[2];
        // A text button paints its text after its background, so a colour set here is in place in
        // time to match the face.
        button.setColour (juce::TextButton::textColourOffId, p[4]);
    }
    else
    {
        face = shouldDrawButtonAsDown ? pressed (p[7]) : p[7];
        outline = p[7];
        button.setColour (juce::TextButton::textColourOffId, p[8]);
    }
    g.setColour (face);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int) { return uiFont (14.0f); }

void MenuLook::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}
void MenuLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void MenuLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                             juce::TextLayout& layout)
{
    const auto& p = palette();
    g.fillAll (p[0]);
    g.setColour (p[2]);
    g.drawRect (alert.getLocalBounds(), 1);
    // The logo needs an owner to draw it; without one the box has none. A size of 22 placed 34
    // from the right edge leaves a margin of 12, the same as at the top.
    if (owner != nullptr)
        owner->drawLogo (g, (float) alert.getWidth() - 34.0f, 12.0f, 22.0f);
    g.setColour (p[4]);
    layout.draw (g, textArea.toFloat());
}

juce::Font MenuLook::getAlertWindowTitleFont()   { return uiFont (18.0f); }
juce::Font MenuLook::getAlertWindowMessageFont() { return uiFont (14.5f); }
juce::Font MenuLook::getAlertWindowFont()        { return uiFont (14.0f); }

void MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p[0]);
    g.setColour (p[2]);
    g.drawRect (0, 0, width, height, 1);
}

void MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                  bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                  const juce::String& text, const juce::String&, const juce::Drawable*,
                                  const juce::Colour* textColour)
{
    const auto& p = palette();
    const auto a = area.toFloat();
    if (isSeparator)
    {
        g.setColour (p[2]);
        // In the 11 pixel row that getIdealPopupMenuItemSize gives a separator, the line runs from
        // 5 to 6 and so fills one row of pixels sharply.
        g.fillRect (a.getX() + 10.0f, a.getY() + a.getHeight() / 2.0f - 0.5f, a.getWidth() - 20.0f, 1.0f);
        return;
    }

    const auto r = juce::Rectangle<float> (a.getX() + 3.0f, a.getY() + 1.0f, juce::jmax (0.0f, a.getWidth() - 6.0f),
                                           juce::jmax (0.0f, a.getHeight() - 2.0f));
    // An inactive item gets no highlight even under the pointer, so it does not look as if it
    // could be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (p[1]);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (p[2]);
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    }
    if (isTicked)
    {
        g.setColour (p[6]);
        // The dot is centred 12 from the row's left edge and ends at 15.5, clear of the text,
        // which starts at 24.
        g.fillEllipse (r.getX() + 12.0f - 3.5f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
    }

    const auto secondary = isActive ? p[5] : p[5].withAlpha (0.45f);
    // Being inactive outranks a colour supplied for the item, so a disabled item is faded whatever
    // its own colour.
    g.setColour (isActive ? (textColour != nullptr ? *textColour : p[4]) : p[5].withAlpha (0.45f));
    g.setFont (getPopupMenuFont());
    const int left = juce::roundToInt (r.getX() + 24.0f);
    // In an area 200 wide starting at 0, the row runs from 3 to 197 and the text starts at 27,
    // which leaves 160, or 148 with a submenu. The larger margin keeps text off the arrow.
    const int width = juce::jmax (0, (int) (r.getRight() - (hasSubMenu ? 22.0f : 10.0f)) - left);
    g.drawFittedText (text, { left, (int) r.getY(), width, (int) r.getHeight() },
                      juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        const float right = r.getRight(), cy = r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (right - 14.0f, cy - 4.0f);
        chevron.lineTo (right - 10.0f, cy);
        chevron.lineTo (right - 14.0f, cy + 4.0f);
        g.setColour (secondary);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void MenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           const juce::String& sectionName)
{
    const auto font = uiFont (11.0f);
    g.setColour (palette()[5]);
    // 27 is the row inset of 3 plus the text offset of 24 in drawPopupMenuItem, so headers line up
    // with the items. Leaving out the top 4 pixels sets the header slightly lower, nearer to its
    // items.
    drawTrackedText (g, font, sectionName.toUpperCase(), (float) area.getX() + 27.0f,
                     centredBaseline (font, (float) area.getY() + 4.0f, (float) area.getHeight() - 4.0f), 1.54f);
}

juce::Font MenuLook::getPopupMenuFont() { return uiFont (15.0f); }

void MenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 11;
        return;
    }
    // drawPopupMenuItem keeps 27 on the left and at most 25 on the right, 52 in all. The 58 leaves
    // 6 to spare, so text is not squeezed; larger margins there need a larger number here.
    idealWidth = juce::roundToInt (getPopupMenuFont().getStringWidthFloat (text)) + 58;
    // 26 is the least height, also when the menu passes a standard height of zero or less.
    idealHeight = juce::jmax (26, standardMenuItemHeight);
}

// This border keeps the items clear of the one pixel frame that drawPopupMenuBackground paints.
int MenuLook::getPopupMenuBorderSize() { return 6; }

//==============================================================================
juce::TextLayout TipLook::layOut (const juce::String& text, juce::Colour colour, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, uiFont (fontSize), colour);
    juce::TextLayout layout;
    // In a very narrow window the room left after padding can be zero or negative; the layout
    // still gets a width of at least 1.
    layout.createLayout (s, juce::jmax (1.0f, maxWidth));
    return layout;
}

juce::Rectangle<int> TipLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                juce::Rectangle<int> parentArea)
{
    // A tip never wraps below the width its window leaves it, nor above the widest line.
    const float room = (float) (parentArea.getWidth() - 2 * paddingX - 2);
    // Only the size of this layout is used, so its colour does not matter.
    const auto layout = layOut (tipText, juce::Colours::black, juce::jmin (widestLine, room));
    // Rounded up so that the painted text has at least the measured width: 80.3 becomes 81, while
    // 80 could wrap the last word.
    const int w = (int) std::ceil (layout.getWidth()) + 2 * paddingX;
    const int h = (int) std::ceil (layout.getHeight()) + 2 * paddingY;
    // Beside the pointer, on the side with more room.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // Right of the centre, a tip 200 wide for a pointer at 900 starts at 688 and ends 12 before
    // it. Below the centre, one 40 high for a pointer at 700 starts at 654 and ends 6 above it.
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // A tip that would still cross an edge is moved inside the parent area, and cut down to it if
    // it is larger.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void TipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p[0]);
    g.setColour (p[2]);
    g.drawRect (0, 0, width, height, 1);
    // Laid out again within the box it was measured for: the same lines as when it was sized.
    const auto area = juce::Rectangle<int> (width, height).reduced (paddingX, paddingY).toFloat();
    layOut (text, p[4], area.getWidth()).draw (g, area);
}
