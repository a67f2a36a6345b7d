#pragma once
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace zolttest
{
struct PictureDifference
{
    int strayPixels = 0; // pixels that differ by more than the machine-to-machine shade
    int worst = 0;       // the largest difference of any one channel at any one pixel
};

// The largest difference of one channel between two colours (alpha included).
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// Compares two pictures of the same size pixel by pixel. Anti-aliased edges may move by a shade
// between machines; a changed drawing moves many pixels by much more.
//
// On Windows the system's font engine rasterises the text, with its own hinting: glyph edges there
// may sit a pixel further and differ in coverage by over a third of the range. So there a pixel
// only counts when nothing within one pixel of it in the other picture comes near it either, both
// ways round; a recoloured area, a missing or extra element and an element moved by two pixels or
// more still count in full.
inline PictureDifference comparePictures (const juce::Image& picture, const juce::Image& reference)
{
    constexpr int smallShade = 24;
#if JUCE_WINDOWS
    constexpr int glyphEdgeShade = 96;
    const auto nearest = [] (juce::Colour c, const juce::Image& other, int x, int y) {
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (juce::isPositiveAndBelow (x + dx, other.getWidth()) && juce::isPositiveAndBelow (y + dy, other.getHeight()))
                    best = juce::jmin (best, channelDistance (c, other.getPixelAt (x + dx, y + dy)));
        return best;
    };
#endif
    PictureDifference result;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            const int d = channelDistance (a, b);
            result.worst = juce::jmax (result.worst, d);
            if (d <= smallShade)
                continue;
#if JUCE_WINDOWS
            if (juce::jmax (nearest (a, reference, x, y), nearest (b, picture, x, y)) <= glyphEdgeShade)
                continue;
#endif
            ++result.strayPixels;
        }
    return result;
}
} // namespace zolttest
