#include "ui/UiFixtures.h"

#include "ui/UiText.h"

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

float glyphWidth (const juce::Font& f, const juce::String& one) { return f.getStringWidthFloat (one); }

// The columns (or rows) of an image that hold ink (any pixel with some alpha).
juce::Range<int> inkSpan (const juce::Image& image, bool columns)
{
    // i walks the axis being reported and j crosses it, so one loop serves both columns and rows.
    const int outer = columns ? image.getWidth() : image.getHeight();
    const int inner = columns ? image.getHeight() : image.getWidth();
    // An image with no ink leaves both at -1 and returns { -1, 0 }, so a negative start means that
    // nothing was drawn.
    int first = -1, last = -1;
    // Alpha of 40 or less counts as blank, which keeps faint antialiased edges from widening the
    // span.
    for (int i = 0; i < outer; ++i)
        for (int j = 0; j < inner; ++j)
            if ((columns ? image.getPixelAt (i, j) : image.getPixelAt (j, i)).getAlpha() > 40)
            {
                if (first < 0)
                    first = i;
                last = i;
                break;
            }
    // The end is exclusive: ink in columns 10 to 14 gives { 10, 15 }, of length 5.
    return { first, last + 1 };
}

juce::Range<int> inkColumns (const juce::Image& image) { return inkSpan (image, true); }
juce::Range<int> inkRows (const juce::Image& image) { return inkSpan (image, false); }

// The image starts fully transparent, so alpha alone tells ink from ground unless the drawing code
// fills the background itself.
template <typename Draw>
juce::Image drawn (int w, int h, Draw draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    draw (g);
    return image;
}

TEST (UiFont, MetricsFollowTheSize)
{
    for (float size : { 9.5f, 10.0f, 11.0f, 15.0f, 19.0f, 40.0f })
    {
        SCOPED_TRACE (size);
        const auto f = uiFont (size);
        // The size is not the line height: at size 10 the ascent is 9.35 and the descent 2.65,
        // which add up to a height of 12.
        EXPECT_NEAR (f.getAscent(), 0.935f * size, 0.01f * size);
        EXPECT_NEAR (f.getDescent(), 0.265f * size, 0.01f * size);
        EXPECT_NEAR (f.getHeight(), 1.2f * size, 0.001f);
        EXPECT_TRUE (f.getTypefaceName().containsIgnoreCase ("Fira"));
    }
    // The same face every time, and widths that scale with the size.
    EXPECT_NEAR (uiFont (20.0f).getStringWidthFloat ("KESTOVAR"), 2.0f * uiFont (10.0f).getStringWidthFloat ("KESTOVAR"),
                 0.05f);
}

TEST (TrackedText, WidthIsTheSumOfLoneGlyphsPlusSpacing)
{
    const auto f = uiFont (11.0f);
    const float s = 1.54f;
    // Spacing goes between glyphs only, so neither an empty text nor a single glyph may gain or
    // lose any.
    EXPECT_EQ (trackedTextWidth (f, "", s), 0.0f);
    EXPECT_FLOAT_EQ (trackedTextWidth (f, "W", s), glyphWidth (f, "W"));

    struct Case
    {
        juce::String text;
        juce::StringArray glyphs;
    };
    // The literals are split after an escape because a hex escape takes in every hex digit that
    // follows; unsplit, the "B" or "2" would become part of the last byte.
    const Case cases[] = {
        { "AV", { "A", "V" } },                            // no kerning between tracked letters
        { "MIX", { "M", "I", "X" } },
        { "a b", { "a", " ", "b" } },                       // whitespace counts
        { utf8 ("A\xc2\xb7" "B"), { "A", utf8 ("\xc2\xb7"), "B" } },   // middle dot: one code point, two bytes
        { utf8 ("1\xe2\x86\x92" "2"), { "1", utf8 ("\xe2\x86\x92"), "2" } }, // arrow: one code point, three bytes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        float expected = 0.0f;
        for (auto& g : c.glyphs)
            expected += glyphWidth (f, g);
        // Two glyphs have one gap, so "AV" adds 1.54 once and "MIX" adds it twice.
        expected += s * (float) (c.glyphs.size() - 1);
        EXPECT_NEAR (trackedTextWidth (f, c.text, s), expected, 1.0e-3f);
    }
    // Kerning pulls A and V together, so the tracked width may not fall below the kerned width
    // plus one gap.
    EXPECT_GT (trackedTextWidth (f, "AV", s), f.getStringWidthFloat ("AV") + s - 0.01f);
}

TEST (TrackedText, GlyphsLandOnWholePixelsSpacedApart)
{
    const auto f = uiFont (20.0f);
    const float spacing = 12.0f;
    // Two bars: the second one starts one glyph width plus the spacing after the first.
    const auto image = drawn (120, 40, [&] (juce::Graphics& g) { drawTrackedText (g, f, "II", 10.3f, 30.0f, spacing); });
    const auto lone = drawn (120, 40, [&] (juce::Graphics& g) { drawTrackedText (g, f, "I", 10.3f, 30.0f, spacing); });
    const auto first = inkColumns (lone);
    const auto both = inkColumns (image);
    ASSERT_GE (first.getStart(), 0);
    // The first bar starts at 10.3 and lands on pixel 10. If the glyph were 5.4 wide, the second
    // would start at 27.7, land on 28 and give a shift of 18. Comparing right edges of the same
    // glyph cancels its side bearings.
    const int expectedShift = juce::roundToInt (10.3f + glyphWidth (f, "I") + spacing) - 10;
    EXPECT_EQ (both.getEnd() - first.getEnd(), expectedShift);
    // Rows: drawn on the baseline, ascending above it.
    EXPECT_EQ (inkRows (image).getEnd(), 30);
}

TEST (TrackedText, CentringCountsTheWholeWidth)
{
    const auto f = uiFont (14.0f);
    // "HOH" reads the same from both ends, so the middle of its ink is also the middle of the
    // text.
    const auto image = drawn (200, 40, [&] (juce::Graphics& g) { drawTrackedTextCentred (g, f, "HOH", 100.0f, 30.0f, 6.0f); });
    const auto ink = inkColumns (image);
    EXPECT_NEAR ((ink.getStart() + ink.getEnd()) / 2.0, 100.0, 1.5);
    EXPECT_NEAR (ink.getLength(), trackedTextWidth (f, "HOH", 6.0f), 3.0);
}

TEST (TrackedText, CentredBaselineCentresTheLine)
{
    const auto f = uiFont (10.0f);
    // The middle of the line is 100 + 12 = 112; half the difference between ascent and descent,
    // 3.35, puts the baseline at 115.35.
    EXPECT_NEAR (centredBaseline (f, 100.0f, 24.0f), 112.0f + (9.35f - 2.65f) / 2.0f, 0.05f);
}

TEST (TrackedText, CaptionIsUpperCaseAndCentredWithItsTrailingSpace)
{
    const auto caption = drawn (200, 30, [] (juce::Graphics& g) { drawCaptionCentred (g, "mix", 100.0f, 0.0f, 30.0f); });
    const auto upper = drawn (200, 30, [] (juce::Graphics& g) { drawCaptionCentred (g, "MIX", 100.0f, 0.0f, 30.0f); });
    const auto f = uiFont (11.0f);
    const auto direct = drawn (200, 30, [&] (juce::Graphics& g)
    {
        // Counting one spacing after the last letter moves the text 0.77 to the left of where its
        // visible width alone would put it.
        drawTrackedText (g, f, "MIX", 100.0f - (trackedTextWidth (f, "MIX", 1.54f) + 1.54f) / 2.0f,
                         centredBaseline (f, 0.0f, 30.0f), 1.54f);
    });
    EXPECT_TRUE (edtest::matchesReference (caption, "caption-mix"));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // ASSERT ends the test at the first differing pixel instead of reporting up to 6000 of
            // them.
            ASSERT_EQ (caption.getPixelAt (x, y), upper.getPixelAt (x, y));
            ASSERT_EQ (caption.getPixelAt (x, y), direct.getPixelAt (x, y));
        }
}

TEST (TrackedText, MissingCharactersBecomeShapesOfTheTextsSize)
{
    const auto f = uiFont (20.0f);
    struct Case
    {
        juce::String text;
        const char* name;
    };
    const Case cases[] = { { utf8 ("\xe2\xa4\x93"), "arrow to bar" }, { utf8 ("\xe2\x99\xa5"), "heart" } };
    // The rows of a capital H on the same baseline are the yardstick for the height of the shapes.
    const auto capital = inkRows (drawn (60, 40, [&] (juce::Graphics& g) { drawTrackedText (g, f, "H", 10.0f, 30.0f, 0.0f); }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float w = trackedTextWidth (f, c.text, 0.0f);
        EXPECT_GT (w, 0.4f * 20.0f);
        EXPECT_LT (w, 0.9f * 20.0f);
        const auto image = drawn (60, 40, [&] (juce::Graphics& g) { drawTrackedText (g, f, c.text, 10.0f, 30.0f, 0.0f); });
        const auto rows = inkRows (image);
        const auto cols = inkColumns (image);
        // About as tall as a capital, standing on the baseline, inside its own advance.
        EXPECT_NEAR (rows.getStart(), capital.getStart(), 2);
        EXPECT_NEAR (rows.getEnd(), 30, 1);
        EXPECT_GE (cols.getStart(), 10);
        // The advance can end inside a pixel, so it is rounded up before it limits the exclusive
        // end column.
        EXPECT_LE (cols.getEnd(), 10 + (int) std::ceil (w));
    }
    // In a label, the shape sits in line with its neighbours.
    const auto chip = drawn (160, 80, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        drawTrackedText (g, uiFont (10.5f), utf8 ("\xe2\xa4\x93 DRAG WAV \xe2\x99\xa5"), 8.0f, 19.0f, 1.47f);
        drawTrackedText (g, uiFont (36.0f), utf8 ("H\xe2\xa4\x93" "E\xe2\x99\xa5" "x"), 8.0f, 66.0f, 0.0f);
    });
    EXPECT_TRUE (edtest::matchesReference (chip, "tracked-standins"));
}

TEST (PlatformLine, CentredWithBothLogos)
{
    const auto f = uiFont (12.0f);
    const auto prefix = juce::String ("For ");
    const auto image = drawn (240, 30, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        drawPlatformLine (g, f, prefix, 120.0f, 20.0f);
    });
    EXPECT_TRUE (edtest::matchesReference (image, "platform-line"));
    const auto large = drawn (420, 50, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        drawPlatformLine (g, uiFont (30.0f), "For ", 210.0f, 38.0f);
    });
    EXPECT_TRUE (edtest::matchesReference (large, "platform-line-large"));

    // Each logo takes its own size plus a gap of 0.4 of it. At size 12 the ascent is 11.22, the
    // logo about 10.1 and logo with gap about 14.1.
    const float logo = 0.9f * f.getAscent();
    const float total = f.getStringWidthFloat (prefix) + 2.0f * (logo + 0.4f * logo) + f.getStringWidthFloat ("Mac")
                        + f.getStringWidthFloat (utf8 (" \xc2\xb7 ")) + f.getStringWidthFloat ("Windows");
    // The white fill makes every pixel of the picture opaque, so inkSpan() would count all of it.
    // The darker pixels are copied to a transparent image first.
    juce::Image ink (juce::Image::ARGB, 240, 30, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 240; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.8f)
                ink.setPixelAt (x, y, juce::Colours::black);
    const auto cols = inkColumns (ink);
    EXPECT_NEAR (cols.getStart(), 120.0f - total / 2.0f, 2.0f);
    EXPECT_NEAR (cols.getEnd(), 120.0f + total / 2.0f, 2.0f);
    // Logos sit on the baseline: nothing of the line hangs below it but descenders (none here).
    EXPECT_LE (inkRows (ink).getEnd(), 21);
}
} // namespace
