#include "ui/UiText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZoltFonts.h"

namespace
{
juce::Typeface::Ptr uiTypeface()
{
    // The static loads the embedded font once, at the first call; each later font shares this one
    // typeface.
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        ZoltFonts::FiraSansCondensed_600SemiBold_ttf, (size_t) ZoltFonts::FiraSansCondensed_600SemiBold_ttfSize);
    return face;
}

// A shape standing in for a character the typeface lacks, in em units with the baseline at y 0.
struct StandIn
{
    juce::Path shape;
    float advance = 0.0f;
};

juce::Path strokedOutline (const juce::Path& lines, float thickness)
{
    juce::Path out;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (out, lines);
    return out;
}

// The result points to a static, so callers may keep it and must not delete it. Null means the
// typeface's own glyph is to be used.
const StandIn* standInFor (juce::juce_wchar c)
{
    // U+2913, downwards arrow to bar: as tall as a capital, stroked like the typeface's semibold.
    static const StandIn arrowToBar = []
    {
        // The stroke adds 0.05 on each side: the bar from 0.11 to 0.51 inks 0.06 to 0.56, which
        // leaves 0.06 free at both ends of the 0.62 advance.
        juce::Path lines;
        lines.startNewSubPath (0.31f, -0.68f);
        lines.lineTo (0.31f, -0.17f);
        lines.startNewSubPath (0.13f, -0.35f);
        lines.lineTo (0.31f, -0.17f);
        lines.lineTo (0.49f, -0.35f);
        lines.startNewSubPath (0.11f, -0.03f);
        lines.lineTo (0.51f, -0.03f);
        return StandIn { strokedOutline (lines, 0.1f), 0.62f };
    }();
    // U+2665, black heart suit.
    static const StandIn heart = []
    {
        // The axis of symmetry, half the 0.74 advance. The right half mirrors the left about it,
        // 0.06 against 0.68, so a change to one side needs its counterpart on the other.
        const float c = 0.37f;
        juce::Path p;
        p.startNewSubPath (c, 0.0f);
        p.cubicTo (c - 0.10f, -0.10f, 0.06f, -0.26f, 0.06f, -0.45f);
        p.cubicTo (0.06f, -0.58f, 0.15f, -0.66f, 0.23f, -0.66f);
        p.cubicTo (0.31f, -0.66f, c, -0.60f, c, -0.53f);
        p.cubicTo (c, -0.60f, 0.43f, -0.66f, 0.51f, -0.66f);
        p.cubicTo (0.59f, -0.66f, 0.68f, -0.58f, 0.68f, -0.45f);
        p.cubicTo (0.68f, -0.26f, c + 0.10f, -0.10f, c, 0.0f);
        p.closeSubPath();
        return StandIn { p, 0.74f };
    }();
    switch (c)
    {
        case 0x2913: return &arrowToBar;
        case 0x2665: return &heart;
        default: return nullptr;
    }
}

// The font's em square; the line of the UI typeface is 1.2 em.
float emOf (const juce::Font& font) { return font.getHeight() / 1.2f; }

// At uiFont (11) the height is 13.2 and the em 11, so the arrow advances 0.62 x 11 = 6.82 pixels.
float codePointWidth (const juce::Font& font, juce::juce_wchar c)
{
    if (auto* s = standInFor (c))
        return s->advance * emOf (font);
    return font.getStringWidthFloat (juce::String::charToString (c));
}

template <typename Visit>
void forEachCodePoint (const juce::String& text, Visit visit)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        visit (p.getAndAdvance());
}

// Scales a path uniformly into the square, centred across, its bottom on the square's bottom.
void fillFitted (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> square)
{
    const auto b = path.getBounds();
    if (b.isEmpty() || square.isEmpty())
    {
        // A path without width or height would divide by zero below, so it is filled unscaled, in
        // its own coordinates.
        g.fillPath (path);
        return;
    }
    // The smaller ratio keeps the proportions and lets the whole path fit: 24 x 24 units in a
    // square of 9 give 0.375.
    const float k = juce::jmin (square.getWidth() / b.getWidth(), square.getHeight() / b.getHeight());
    // The bottom centre moves to the origin first, so that scaling leaves it in place and the last
    // step can put it on the square's bottom centre.
    g.fillPath (path, juce::AffineTransform::translation (-b.getCentreX(), -b.getBottom())
                          .scaled (k)
                          .translated (square.getCentreX(), square.getBottom()));
}

const juce::Path& appleLogo()
{
    // Body and leaf are separate closed subpaths. Empty margins in the coordinates don't matter,
    // as fillFitted scales by the path's bounds.
    static const juce::Path p = juce::Drawable::parseSVGPath (
        "M12 7.2C10.9 7.2 9.6 6.3 8.1 6.3C5.6 6.3 3.5 8.4 3.5 11.8C3.5 15.9 6.2 21 8.6 21"
        "C9.7 21 10.4 20.3 12 20.3C13.6 20.3 14.2 21 15.4 21C17.3 21 19.1 18 20.2 15.4"
        "C18.3 14.6 17.1 12.9 17.1 10.9C17.1 9.2 18 7.9 19.3 7.1C18.3 6.6 17.1 6.3 15.9 6.3"
        "C14.4 6.3 13.1 7.2 12 7.2Z"
        "M12.1 6.2C12 4.3 13.6 2.4 15.8 2.2C15.9 4.3 14.2 6.1 12.1 6.2Z");
    return p;
}

const juce::Path& windowsLogo()
{
    static const juce::Path p = juce::Drawable::parseSVGPath (
        "M0 0h11.377v11.372H0zm12.623 0H24v11.372H12.623zM0 12.623h11.377V24H0zm12.623 0H24V24H12.623z");
    return p;
}
} // namespace

juce::Font uiFont (float size)
{
    // Height 1.2 x size gives the em square of size units for this typeface on every platform.
    return juce::Font (uiTypeface()).withHeight (1.2f * size);
}

float trackedTextWidth (const juce::Font& font, const juce::String& text, float spacing)
{
    // Without this, the subtraction at the end would give an empty text a width of minus one
    // spacing.
    if (text.isEmpty())
        return 0.0f;
    float width = 0.0f;
    forEachCodePoint (text, [&] (juce::juce_wchar c) { width += codePointWidth (font, c) + spacing; });
    return width - spacing;
}

void drawTrackedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline,
                      float spacing)
{
    g.setFont (font);
    const int y = juce::roundToInt (baseline);
    forEachCodePoint (text, [&] (juce::juce_wchar c)
    {
        // Only the drawn position is rounded; x keeps its fraction, so rounding errors don't add
        // up. Advances of 6.82 from 0 draw at 0, 7, 14 and 20, not 21.
        const int left = juce::roundToInt (x);
        if (auto* s = standInFor (c))
            g.fillPath (s->shape, juce::AffineTransform::scale (emOf (font)).translated ((float) left, (float) y));
        else
            g.drawSingleLineText (juce::String::charToString (c), left, y, juce::Justification::left);
        x += codePointWidth (font, c) + spacing;
    });
}

void drawTrackedTextCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX,
                             float baseline, float spacing)
{
    drawTrackedText (g, font, text, centreX - trackedTextWidth (font, text, spacing) / 2.0f, baseline, spacing);
}

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The event's position must be relative to this same component. A release can lie outside it,
// since a drag keeps reporting to the component where it began.
bool releasedInside (const juce::Component& component, const juce::MouseEvent& e)
{
    return component.getLocalBounds().toFloat().contains (e.position);
}

// For uiFont (11) in a box from 0 to 20: ascent 10.285 less descent 2.915, halved, is 3.685, so
// the baseline is 13.685.
float centredBaseline (const juce::Font& font, float top, float height)
{
    return top + height / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;
}

void drawCaptionCentred (juce::Graphics& g, const juce::String& text, float centreX, float top, float height)
{
    const auto font = uiFont (11.0f);
    // Upper case comes before measuring, so that the width belongs to the letters drawn.
    const auto caption = text.toUpperCase();
    const float spacing = captionSpacing;
    drawTrackedText (g, font, caption, centreX - (trackedTextWidth (font, caption, spacing) + spacing) / 2.0f,
                     centredBaseline (font, top, height), spacing);
}

void drawPlatformLine (juce::Graphics& g, const juce::Font& font, const juce::String& prefix, float centreX,
                       float baseline)
{
    const float logo = 0.9f * font.getAscent();
    const float gap = 0.4f * logo;
    const auto mac = juce::String ("Mac");
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto windows = juce::String ("Windows");
    const float prefixW = font.getStringWidthFloat (prefix);
    const float macW = font.getStringWidthFloat (mac);
    const float dotW = font.getStringWidthFloat (dot);
    const float windowsW = font.getStringWidthFloat (windows);
    // The sum must list the same pieces as the drawing steps below, or the line is no longer
    // centred. An ascent of 10 gives logos of 9 and gaps of 3.6.
    const float total = prefixW + logo + gap + macW + dotW + logo + gap + windowsW;

    float x = centreX - total / 2.0f;
    const int y = juce::roundToInt (baseline);
    g.setFont (font);
    g.drawSingleLineText (prefix, juce::roundToInt (x), y, juce::Justification::left);
    x += prefixW;
    fillFitted (g, appleLogo(), { x, baseline - logo, logo, logo });
    x += logo + gap;
    g.drawSingleLineText (mac, juce::roundToInt (x), y, juce::Justification::left);
    x += macW;
    g.drawSingleLineText (dot, juce::roundToInt (x), y, juce::Justification::left);
    x += dotW;
    fillFitted (g, windowsLogo(), { x, baseline - logo, logo, logo });
    x += logo + gap;
    g.drawSingleLineText (windows, juce::roundToInt (x), y, juce::Justification::left);
}
