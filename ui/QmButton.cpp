/*
 * Paints the full editor's buttons from the palette and a set of icon paths, and runs a short
 * fading flash. startFlash() stores a start time and starts a timer whose ticks repaint until the
 * time is up; paintButton() asks flashLevel() how much is left, so the fade follows the clock and
 * not the number of ticks. Icons and dice pips share a 12-unit square that painting scales and
 * centres. idealWidth() and paintButton() rest on the same letter spacing and gaps, so they have
 * to change together.
 */
#include "ui/QmButton.h"
#include "ui/UiText.h"
#include "platform/Clock.h"

#include <array>
#include <cmath>

namespace
{
// Both the timer's end test and the fade use this length, so the level has reached 0 by the time
// the timer stops.
constexpr double flashMilliseconds = 450.0;

juce::Path svg (const char* data) { return juce::Drawable::parseSVGPath (data); }

juce::Path circle (float x, float y, float w, float h)
{
    juce::Path p;
    p.addEllipse (x, y, w, h);
    return p;
}

juce::Path roundedRect (float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, corner);
    return p;
}

juce::Path joined (std::initializer_list<juce::Path> parts)
{
    juce::Path p;
    for (auto& part : parts)
        p.addPath (part);
    return p;
}

// The flag tells paintButton() to fill the path or to stroke it. A kind without a case, 0
// included, gets an empty path.
ButtonIcon makeIcon (int kind)
{
    switch (kind)
    {
        case 1: return { svg ("M7.5 2.5 4 6l3.5 3.5"), false };
        case 2: return { svg ("M4.5 2.5 8 6 4.5 9.5"), false };
        case 3: return { roundedRect (1.5f, 1.5f, 9.0f, 9.0f, 2.0f), false };
        case 4: return { svg ("M3 1.8v8.4L10 6z"), true };
        case 5: return { roundedRect (2.5f, 2.5f, 7.0f, 7.0f, 1.0f), true };
        case 6: return { svg ("M9.8 7.6A4.2 4.2 0 0 1 4.4 2.2a4.2 4.2 0 1 0 5.4 5.4z"), false };
        case 7:
            return { joined ({ svg ("M6 .8v1.3M6 9.9v1.3M.8 6h1.3M9.9 6h1.3M2.3 2.3l.9.9M8.8 8.8l.9.9M2.3 9.7l.9-.9"
                                    "M8.8 3.2l.9-.9"),
                               circle (3.8f, 3.8f, 4.4f, 4.4f) }),
                     false };
        case 8:
            return { joined ({ roundedRect (2.0f, 5.5f, 8.0f, 5.5f, 1.0f), svg ("M4 5.5V3.6a2 2 0 0 1 4 0v1.9") }),
                     false };
        case 9:
            return { joined ({ roundedRect (2.0f, 5.5f, 8.0f, 5.5f, 1.0f), svg ("M4 5.5V3.6a2 2 0 0 1 3.9-.6") }),
                     false };
        case 10: return { circle (2.5f, 2.5f, 7.0f, 7.0f), true };
        case 11:
        {
            juce::Path rod;
            rod.startNewSubPath (3.2f, 8.8f);
            rod.lineTo (8.8f, 3.2f);
            // Ellipses are placed by their top left corner, so half the diameter comes off each
            // centre: a centre at 2.0 starts at 0.7.
            const float d = 2.6f;
            return { joined ({ rod, circle (2.0f - d / 2, 8.6f - d / 2, d, d), circle (3.4f - d / 2, 10.0f - d / 2, d, d),
                               circle (8.6f - d / 2, 2.0f - d / 2, d, d), circle (10.0f - d / 2, 3.4f - d / 2, d, d) }),
                     false };
        }
        case 12: return { svg ("M10.5 6H2M5 3 2 6l3 3"), false };
        case 13: return { svg ("M3.8 10.5V1.8M1.6 4l2.2-2.2L6 4M8.2 1.5v8.7M6 8l2.2 2.2 2.2-2.2"), false };
        case 14: return { joined ({ svg ("M7.6 8.6V1.5c.6 1.6 2.8 2 2.8 4"), circle (2.0f, 7.1f, 5.4f, 3.6f) }), false };
        case 15: return { svg ("M1.5 6h9M3.8 3.7 1.5 6l2.3 2.3M8.2 3.7 10.5 6 8.2 8.3"), false };
        case 16: return { svg ("M1 3.8h4.6c1.8 0 2.4.9 3 2.6L10.8 10.5"), false };
        case 17: return { svg ("M2 3.5v5M4.6 3.5v5M8.6 1.5v9"), false };
        case 18: return { svg ("M1.5 4.4h2.2L6.6 2v8L3.7 7.6H1.5zM8.6 4.2c.9 1 .9 2.6 0 3.6"), false };
        case 19: return { svg ("M2 1.5v9M2 2.5c2.5.3 3.3 6.6 9 7.8"), false };
        case 20: return { svg ("M2 1.5v9M6 3.5v5M10 5v2"), false };
        case 21:
            return { svg ("M6 11c2.4 0 3.8-1.6 3.8-3.6 0-2.4-2-3.4-2.4-6.2C5.6 2.6 5 4 5.2 5.4 4.4 5 4 4.3 4 3.6 "
                          "2.8 4.8 2.2 6 2.2 7.4 2.2 9.4 3.6 11 6 11z"),
                     false };
        default: return {};
    }
}

// Rounded face with only some corners rounded.
juce::Path facePath (float w, float h, int shape)
{
    // The numbers are the values of QmButton::Corners, so reordering that enum breaks these tests.
    // Shape 1 (leftEnd) rounds tl and bl; shape 2 matches nothing and stays square.
    const bool tl = shape == 0 || shape == 1 || shape == 4 || shape == 6;
    const bool tr = shape == 0 || shape == 3 || shape == 4 || shape == 7;
    const bool bl = shape == 0 || shape == 1 || shape == 5 || shape == 8;
    const bool br = shape == 0 || shape == 3 || shape == 5 || shape == 9;
    juce::Path p;
    // The half-unit inset keeps the 1-unit outline inside the component instead of cutting it at
    // the edge. jmax prevents a negative size when the button is narrower than 1.
    p.addRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 6.0f, tl, tr,
                           bl, br);
    return p;
}

// Each of red, green and blue moved toward 255 by 3/28: 255 - (255 - c) x 25/28, the result
// truncated (in whole numbers: (255 x 28 - (255 - c) x 25) / 28).
juce::Colour lightened (juce::Colour c)
{
    // For 217: 38 x 25 = 950, 7140 - 950 = 6190, and 6190 / 28 gives 221. 0 becomes 27 and 255
    // stays 255, so the result fits a byte.
    auto up = [] (juce::uint8 v) { return (juce::uint8) ((255 * 28 - (255 - (int) v) * 25) / 28); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

ButtonIcon iconPath (int kind)
{
    // Built once, on the first call, so that repaints don't parse the path strings again. A new
    // case in makeIcon() needs both the array size and the loop bound raised.
    static const auto icons = []
    {
        std::array<ButtonIcon, 22> all;
        for (int k = 0; k < 22; ++k)
            all[(size_t) k] = makeIcon (k);
        return all;
    }();
    if (kind < 0 || kind >= (int) icons.size())
        return {};
    return icons[(size_t) kind];
}

juce::Array<juce::Point<float>> dicePipCentres (int face)
{
    using P = juce::Point<float>;
    switch (face)
    {
        case 1: return { P (6.0f, 6.0f) };
        case 2: return { P (3.9f, 3.9f), P (8.1f, 8.1f) };
        case 4: return { P (3.9f, 3.9f), P (8.1f, 3.9f), P (3.9f, 8.1f), P (8.1f, 8.1f) };
        case 5: return { P (3.9f, 3.9f), P (8.1f, 3.9f), P (6.0f, 6.0f), P (3.9f, 8.1f), P (8.1f, 8.1f) };
        case 6:
            return { P (3.9f, 3.9f), P (8.1f, 3.9f), P (3.9f, 6.0f), P (8.1f, 6.0f), P (3.9f, 8.1f), P (8.1f, 8.1f) };
        // Faces 0 and 3 both end here, so a new button, whose diceFace is 0, shows three pips.
        default: return { P (4.2f, 4.2f), P (7.8f, 7.8f), P (6.0f, 6.0f) };
    }
}

QmButton::QmButton (const juce::String& name, int kindToShow, ThemeOwner* ownerEditor)
    : juce::Button (name), kind (kindToShow), owner (ownerEditor)
{
}

QmButton::~QmButton() { stopTimer(); }

// A call during a running flash starts it again at full level.
void QmButton::startFlash()
{
    flashStart = platform::hiResMilliseconds();
    if (kind == 3)
    {
        auto& random = juce::Random::getSystemRandom();
        int face = diceFace;
        // Draws again until the number differs from the current one, so two flashes in a row never
        // get the same number. From 0, the first draw is accepted.
        while (face == diceFace)
            face = 1 + random.nextInt (6);
        diceFace = face;
    }
    startTimer (16);
    repaint();
}

void QmButton::timerCallback()
{
    if (platform::hiResMilliseconds() - flashStart > flashMilliseconds)
    {
        // Cleared before the repaint below, so that the last painting shows no trace of the flash.
        flashStart = -1.0;
        stopTimer();
    }
    repaint();
}

// Falls in a straight line: 225 ms after the start the level is 0.5. The clamp holds it at 0 if a
// repaint comes after the end but before the timer has cleared flashStart.
float QmButton::flashLevel() const
{
    if (flashStart < 0.0)
        return 0.0f;
    const double t = (platform::hiResMilliseconds() - flashStart) / flashMilliseconds;
    return 1.0f - (float) juce::jlimit (0.0, 1.0, t);
}

// With a caption, the icon takes 14 and the gap 6, so the 60 leaves 20 on either side of the
// content. Text alone gets 6 on either side and at least 38 in all; a lone icon of 12 gets 7.
int QmButton::idealWidth() const
{
    const auto font = uiFont (textHeight);
    const float s = 0.14f * textHeight;
    if (caption.isNotEmpty())
        return juce::roundToInt (trackedTextWidth (font, caption.toUpperCase(), s) + s + 60.0f);
    if (kind == 0)
        return juce::jmax (38, juce::roundToInt (trackedTextWidth (font, getButtonText().toUpperCase(), s) + s + 12.0f));
    return 26;
}

// With a handler set, the right button never reaches juce::Button, so it neither presses nor
// clicks. Without one, the base class handles it.
void QmButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        onRightClick (e);
        return;
    }
    juce::Button::mouseDown (e);
}

// Has to skip the same events as mouseDown(), or the base class would get a release without its
// press.
void QmButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
        return;
    juce::Button::mouseUp (e);
}

// Repaints only on a change, because mouseMove() calls this for every movement.
void QmButton::setHovered (bool over)
{
    if (hovered != over)
    {
        hovered = over;
        repaint();
    }
}

void QmButton::mouseEnter (const juce::MouseEvent& e)
{
    setHovered (true);
    juce::Button::mouseEnter (e);
}

void QmButton::mouseMove (const juce::MouseEvent& e)
{
    setHovered (getLocalBounds().contains (e.getPosition()));
    juce::Button::mouseMove (e);
}

void QmButton::mouseExit (const juce::MouseEvent& e)
{
    setHovered (false);
    juce::Button::mouseExit (e);
}

// Paints from back to front: face, outline, progress, flash, then text or icon, which keeps the
// label above the flash. The two base class flags are ignored; hovering comes from the mouse
// events.
void QmButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& p = paletteOf (owner);
    const float w = (float) getWidth(), h = (float) getHeight();
    const float f = flashLevel();
    const bool enabled = isEnabled();
    // A disabled button is drawn as off even if its toggle state is set.
    const bool on = getToggleState() && enabled;
    const auto faceColour = on ? p[7] : p[3];
    const auto textColour = on ? p[8] : p[5];

    // The layer fades the finished button as a whole, so overlapping shapes don't show through one
    // another. It is closed at the end, so a return in between would leave it open.
    if (! enabled)
        g.beginTransparencyLayer (0.4f);

    const auto face = facePath (w, h, cornerShape);
    const auto fill = accent ? (hovered ? lightened (p[6]) : p[6]) : faceColour;
    g.setColour (fill);
    g.fillPath (face);
    g.setColour (on || accent ? fill : p[2]);
    g.strokePath (face, juce::PathStrokeType (1.0f));

    if (progress >= 0.0f)
    {
        // The clip keeps the bar inside the rounded corners and ends with this block.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (face);
        // The white marker is centred on the bar's end: at width 101 and progress 0.5, filled is
        // 50 and the marker runs from 49.5 to 51.5.
        const float filled = (w - 1.0f) * juce::jlimit (0.0f, 1.0f, progress);
        g.setColour ((on ? p[8] : p[4]).withAlpha (0.28f));
        g.fillRect (0.5f, 0.5f, filled, h - 1.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (0.5f + filled - 1.0f, 0.5f, 2.0f, h - 1.0f);
    }

    if (f > 0.0f)
    {
        // The dice spins instead of having its face tinted.
        if (kind != 3)
        {
            g.setColour (p[6].withAlpha (0.85f * f));
            g.fillPath (face);
        }
        if (accent)
        {
            g.setColour (p[6].withAlpha (0.6f * f));
            g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f),
                                                            juce::jmax (0.0f, h - 1.0f))
                                        .reduced (f),
                                    6.0f, 1.5f);
        }
    }

    // The level stays above 0.4 for the first 270 ms, while the tint behind the content is strong.
    auto content = (accent || f > 0.4f) ? juce::Colours::white : textColour;
    const auto font = uiFont (textHeight);
    const float s = 0.14f * textHeight;

    if (kind == 0)
    {
        const auto text = getButtonText().toUpperCase();
        g.setColour (content);
        drawTrackedText (g, font, text, (w - (trackedTextWidth (font, text, s) + s)) / 2.0f,
                         centredBaseline (font, 0.0f, h), s);
        if (markerDot)
        {
            g.setColour (p[6]);
            g.fillEllipse (w - 9.0f, 4.0f, 5.0f, 5.0f);
        }
    }
    else
    {
        const bool hasCaption = caption.isNotEmpty();
        const float size = hasCaption ? 14.0f : 12.0f;
        const float k = size / 12.0f;
        const auto upper = caption.toUpperCase();
        const float captionWidth = hasCaption ? trackedTextWidth (font, upper, s) + s : 0.0f;
        // Icon, gap and caption are centred as one group.
        const float ix = (w - (size + (hasCaption ? captionWidth + 6.0f : 0.0f))) / 2.0f;
        const float iy = (h - size) / 2.0f;
        auto transform = juce::AffineTransform::scale (k).translated (ix, iy);
        if (kind == 3 && f > 0.0f)
        {
            const float cx = ix + size / 2.0f, cy = iy + size / 2.0f;
            // Angle and swell both start and end at rest, so nothing jumps: level 1 is a full turn
            // at normal size, 0.5 a quarter turn at 1.25 times the size, 0 upright again. Squaring
            // the level slows the spin toward its end.
            const float swell = 1.0f + 0.25f * std::sin (juce::MathConstants<float>::pi * f);
            transform = transform.rotated (juce::MathConstants<float>::twoPi * f * f, cx, cy).scaled (swell, swell, cx, cy);
        }
        // While off, this kind keeps the accent colour even during a flash, since it replaces the
        // white chosen above.
        if (kind == 10 && ! on)
            content = p[6];

        const auto icon = iconPath (kind);
        g.setColour (content);
        // The stroke width carries k itself, because the transform applies to the path's points
        // before stroking and leaves the thickness alone.
        if (icon.filled)
            g.fillPath (icon.path, transform);
        else
            g.strokePath (icon.path,
                          juce::PathStrokeType (1.5f * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                          transform);

        if (kind == 3)
        {
            const float d = 1.8f * k;
            for (auto pip : dicePipCentres (diceFace))
            {
                // Only the centre is transformed, so the pips follow the spin but keep their
                // diameter during the swell.
                const auto c = pip.transformedBy (transform);
                g.fillEllipse (c.x - d / 2.0f, c.y - d / 2.0f, d, d);
            }
        }
        if (hasCaption)
            drawTrackedText (g, font, upper, ix + size + 6.0f, centredBaseline (font, 0.0f, h), s);
    }

    if (! enabled)
        g.endTransparencyLayer();
}
