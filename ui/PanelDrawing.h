#pragma once
#include <juce_graphics/juce_graphics.h>

// Small drawing helpers shared by the loop view, its effect bar and the pile strip.
namespace panel
{
// The colour with its alpha byte replaced.
inline juce::Colour atAlpha (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)); }

// The colour with its alpha byte multiplied, rounded and capped at 255.
inline juce::Colour timesAlpha (juce::Colour c, float factor)
{
    return atAlpha (c, juce::roundToInt ((float) c.getAlpha() * factor));
}

// The outline of a path as dashes of a given length and gap.
inline juce::Path dashedStroke (const juce::Path& path, float dash, float gap, float thickness)
{
    const float pattern[] = { dash, gap };
    juce::Path out;
    juce::PathStrokeType (thickness).createDashedStroke (out, path, pattern, 2);
    return out;
}

// One line of text in a box, squeezed across (down to 70 %) when it is wider than the box.
inline void drawSqueezedText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                              juce::Rectangle<float> box, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, 1, 0.7f);
    glyphs.draw (g);
}
} // namespace panel
