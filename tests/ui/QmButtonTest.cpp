/*
 * Drives single buttons without a window: synthetic mouse events go straight to the handlers, and
 * the outcome is read from public fields, click counters or the pixels of a painted image. The
 * buttons made by the fixture share its owner, whose dark flag selects the palette they paint
 * with. Fades are tested by moving flashStart into the past instead of waiting. The icon paths and
 * dice pips at the end are checked on their own, without a button.
 */
#include "ui/UiFixtures.h"

#include "ui/QmButton.h"
#include "ui/UiText.h"
#include "platform/Clock.h"

namespace
{
// Google Test builds a new fixture for each test, so the counters start at zero. Buttons are given
// the address of owner; being locals of a test body, they are destroyed before it.
struct ButtonFixture : ::testing::Test
{
    edtest::Owner owner;
    int clicks = 0;
    int rightClicks = 0;

    // The bounds start at 0, 0, so mouse positions and pixel coordinates in the tests are the
    // button's own. The click callback captures the fixture, so a button must not outlive it.
    std::unique_ptr<QmButton> make (const juce::String& name, int kind, int w = 60, int h = 26)
    {
        auto b = std::make_unique<QmButton> (name, kind, &owner);
        b->setBounds (0, 0, w, h);
        b->setVisible (true);
        b->onClick = [this] { ++clicks; };
        return b;
    }
};

TEST_F (ButtonFixture, IdealWidths)
{
    // The tracking is 0.14 of the text height, 1.54 at height 11 and 1.82 at 13. Those same
    // numbers appear again in the expected widths as one extra gap after the text.
    const auto width = [] (const juce::String& text, float h) { return trackedTextWidth (uiFont (h), text, 0.14f * h); };
    struct Case
    {
        const char* what;
        juce::String name, caption;
        int kind;
        float textHeight;
        int expected;
    };
    // Text alone gets 12 more pixels and a caption 60, whether the kind has an icon or not.
    // Expected texts are in capitals because the width is that of the capitalised text. The single
    // letter comes out at the minimum of 38.
    const Case cases[] = {
        { "one letter, text only", "A", "", 0, 11.0f, 38 },
        { "text only", "Advanced", "", 0, 11.0f, juce::roundToInt (width ("ADVANCED", 11.0f) + 1.54f + 12.0f) },
        { "caption beside an icon", "Groove", "Groove", 11, 13.0f, juce::roundToInt (width ("GROOVE", 13.0f) + 1.82f + 60.0f) },
        { "caption on a text kind", "x", "Go", 0, 11.0f, juce::roundToInt (width ("GO", 11.0f) + 1.54f + 60.0f) },
        { "icon only", "Next loop", "", 2, 11.0f, 26 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto b = make (c.name, c.kind);
        b->caption = c.caption;
        b->textHeight = c.textHeight;
        EXPECT_EQ (b->idealWidth(), c.expected);
    }
    // Shows that the row for plain text above really tests its formula and is not just meeting the
    // minimum width.
    EXPECT_GT (make ("Advanced", 0)->idealWidth(), 38);
}

TEST_F (ButtonFixture, RightClickRunsItsCallbackInsteadOfThePress)
{
    // One button goes through all three stages, so the counts carry over: clicks goes 1, 1, 2
    // while rightClicks goes 0, 1, 1.
    auto b = make ("Previous loop", 1);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Without a callback, a right click is the framework's ordinary press and release.
    b->mouseDown (edtest::mouseAt (*b, { 10.0f, 10.0f }, right));
    EXPECT_TRUE (b->isDown());
    b->mouseUp (edtest::mouseAt (*b, { 10.0f, 10.0f }, right));
    EXPECT_EQ (clicks, 1);

    b->onRightClick = [this] (const juce::MouseEvent& e)
    {
        ++rightClicks;
        EXPECT_TRUE (e.mods.isRightButtonDown());
    };
    b->mouseDown (edtest::mouseAt (*b, { 10.0f, 10.0f }, right));
    // The callback has already run on the press, and the button never went down, so the release
    // that follows has no click to complete.
    EXPECT_FALSE (b->isDown());
    b->mouseUp (edtest::mouseAt (*b, { 10.0f, 10.0f }, right));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 1);

    b->mouseDown (edtest::mouseAt (*b, { 10.0f, 10.0f }, left));
    b->mouseUp (edtest::mouseAt (*b, { 10.0f, 10.0f }, left));
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (rightClicks, 1);
}

TEST_F (ButtonFixture, DiceFlashNeverRepeatsAFace)
{
    auto dice = make ("Random loop", 3);
    EXPECT_EQ (dice->diceFace, 0);
    // Collects the faces to show that all six turn up. If the draws are roughly even, 300 of them
    // make a missing face practically impossible.
    std::set<int> seen;
    int previous = dice->diceFace;
    for (int i = 0; i < 300; ++i)
    {
        dice->startFlash();
        // An assertion that ends the test, since one bad face would otherwise be reported again on
        // later rounds.
        ASSERT_NE (dice->diceFace, previous);
        ASSERT_GE (dice->diceFace, 1);
        ASSERT_LE (dice->diceFace, 6);
        seen.insert (dice->diceFace);
        previous = dice->diceFace;
    }
    EXPECT_EQ (seen.size(), 6u);

    // Other kinds flash too, but their diceFace stays at 0.
    auto other = make ("Next loop", 2);
    other->startFlash();
    EXPECT_EQ (other->diceFace, 0);
    EXPECT_GE (other->flashStart, 0.0);
    EXPECT_NEAR (other->flashLevel(), 1.0f, 0.05f);
    // The level falls in a straight line over 450 ms: 1 - 225 / 450 = 0.5. The tolerance of 0.05
    // corresponds to about 22 ms of delay between the two lines.
    other->flashStart = platform::hiResMilliseconds() - 225.0;
    EXPECT_NEAR (other->flashLevel(), 0.5f, 0.05f);
    other->flashStart = platform::hiResMilliseconds() - 500.0;
    // Compared exactly, because after the end the level is held at zero: 1 - 500 / 450 would be
    // about -0.11.
    EXPECT_EQ (other->flashLevel(), 0.0f);
}

TEST_F (ButtonFixture, DisabledButtonsAreDrawnAtFortyPercentFlashIncluded)
{
    auto b = make ("x", 0);
    // Clears the text so that the pixel in the middle shows the bare face.
    b->setButtonText ("");
    const auto& p = lightPalette();
    const juce::Point<int> inside (30, 13);

    const auto enabled = edtest::paint (*b);
    EXPECT_TRUE (edtest::nearColour (enabled.getPixelAt (inside.x, inside.y), p[3]));

    b->setEnabled (false);
    const auto disabled = edtest::paint (*b);
    const auto px = disabled.getPixelAt (inside.x, inside.y);
    // 40 percent of 255 is 102.
    EXPECT_NEAR (px.getAlpha(), 102, 2);
    // Setting the alpha back to 255 leaves only the colour to compare. The tolerance of 3 is for
    // rounding, as the image stores its 8-bit colours multiplied by the alpha.
    EXPECT_TRUE (edtest::nearColour (px.withAlpha ((juce::uint8) 255), p[3], 3));

    // A flash on a disabled button stays inside the same faded layer.
    b->flashStart = platform::hiResMilliseconds();
    const auto flashing = edtest::paint (*b);
    const auto fx = flashing.getPixelAt (inside.x, inside.y);
    EXPECT_NEAR (fx.getAlpha(), 102, 2);
    // The alpha alone would also pass if no flash were drawn, so the colour has to have moved
    // visibly as well.
    EXPECT_GT (std::abs (fx.getGreen() - px.getGreen()), 20);

    // Toggled on but disabled is not on.
    b->flashStart = -1.0;
    b->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (inside.x, inside.y).withAlpha ((juce::uint8) 255), p[3], 3));
    b->setEnabled (true);
    // The toggle state was kept while disabled and shows as p[7] as soon as the button is enabled.
    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (inside.x, inside.y), p[7]));
}

TEST_F (ButtonFixture, AccentFaceLightensWhileThePointerIsOver)
{
    // 255 - (255 - c) x 25/28, truncated: light D9775F -> DD8570, dark F0A35E -> F1AC6F.
    for (const bool dark : { false, true })
    {
        auto b = make ("Update", 0);
        b->setButtonText ("");
        b->accent = true;
        // Set after the button was made: the palette must be looked up later than construction for
        // both rounds to pass.
        owner.dark = dark;
        b->mouseEnter (edtest::mouseAt (*b, { 5.0f, 5.0f }));
        // The red part of the light accent, for example: 255 - (255 - 217) x 25 / 28 = 221.07,
        // which is cut to 221 or 0xDD.
        EXPECT_EQ (edtest::paint (*b).getPixelAt (30, 13), juce::Colour (dark ? 0xFFF1AC6Fu : 0xFFDD8570u)) << dark;
    }

    auto b = make ("Update", 0);
    b->setButtonText ("");
    b->accent = true;
    owner.dark = true;
    const auto accent = darkPalette()[6];
    const auto lighter = juce::Colour (0xFFF1AC6Fu);

    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (30, 13), accent, 0));
    b->mouseEnter (edtest::mouseAt (*b, { 5.0f, 5.0f }));
    EXPECT_TRUE (b->isHovered());
    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (30, 13), lighter, 0));
    // x = 80 lies outside the 60 pixel wide button. Hovering follows the position of the event, so
    // a move can end it without any mouseExit.
    b->mouseMove (edtest::mouseAt (*b, { 80.0f, 5.0f }));
    EXPECT_FALSE (b->isHovered());
    b->mouseEnter (edtest::mouseAt (*b, { 5.0f, 5.0f }));
    b->mouseExit (edtest::mouseAt (*b, { 80.0f, 5.0f }));
    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (30, 13), accent, 0));

    // An ordinary button does not change under the pointer.
    b->accent = false;
    const auto plain = edtest::paint (*b).getPixelAt (30, 13);
    b->mouseEnter (edtest::mouseAt (*b, { 5.0f, 5.0f }));
    EXPECT_EQ (edtest::paint (*b).getPixelAt (30, 13), plain);
}

TEST_F (ButtonFixture, CornerShapesRoundTheirCorners)
{
    // Which of top-left, top-right, bottom-left, bottom-right are rounded.
    const std::array<std::array<bool, 4>, 11> shapes = { {
        { true, true, true, true },     { true, false, true, false },  { false, false, false, false },
        { false, true, false, true },   { true, true, false, false },  { false, false, true, true },
        { true, false, false, false },  { false, true, false, false }, { false, false, true, false },
        { false, false, false, true },  { false, false, false, false },
    } };
    auto b = make ("", 0, 40, 26);
    for (int shape = 0; shape < (int) shapes.size(); ++shape)
    {
        SCOPED_TRACE (shape);
        b->cornerShape = shape;
        const auto image = edtest::paint (*b);
        // One pixel in from each corner of the 40 x 26 button, in the order of the table. A
        // rounded corner leaves that pixel mostly transparent, a square one covers it, hence the
        // limit at half alpha.
        const juce::Point<int> corners[] = { { 1, 1 }, { 38, 1 }, { 1, 24 }, { 38, 24 } };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (image.getPixelAt (corners[i].x, corners[i].y).getAlpha() < 128, shapes[(size_t) shape][i])
                << "corner " << i;
    }
}

TEST_F (ButtonFixture, ProgressAndMarkerDot)
{
    auto b = make ("", 0, 100, 26);
    const auto& p = lightPalette();
    // Half of 100 pixels puts the end of the bar at x = 50: 25 is inside, 75 is outside and 49 is
    // the last column of the bar.
    b->progress = 0.5f;
    auto image = edtest::paint (*b);
    const auto filled = image.getPixelAt (25, 13), empty = image.getPixelAt (75, 13);
    EXPECT_TRUE (edtest::nearColour (empty, p[3]));
    EXPECT_TRUE (edtest::nearColour (filled, p[3].interpolatedWith (p[4], 0.28f), 3));
    EXPECT_GT (image.getPixelAt (49, 13).getBrightness(), 0.97f); // the white edge of the bar
    // Values above 1 count as full, so x = 75 is now filled.
    b->progress = 2.0f;
    EXPECT_TRUE (edtest::nearColour (edtest::paint (*b).getPixelAt (75, 13), p[3].interpolatedWith (p[4], 0.28f), 3));

    // A negative value turns the bar off, which leaves the plain face around the dot.
    b->progress = -1.0f;
    b->markerDot = true;
    image = edtest::paint (*b);
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (93, 6), p[6], 40));
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (80, 6), p[3]));
}

// The box around all pixels that differ from the button's face.
juce::Rectangle<int> contentBox (const juce::Image& image, juce::Colour face)
{
    juce::Rectangle<int> box;
    // Starts three pixels in from each side, so that the button's edge and rounded corners do not
    // count as content.
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
            if (! edtest::nearColour (image.getPixelAt (x, y), face, 30))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

TEST_F (ButtonFixture, FlashesFadeOverTheFaceAndSpinTheDice)
{
    const auto& p = lightPalette();
    auto next = make ("Next loop", 2, 40, 40);
    next->flashStart = platform::hiResMilliseconds() - 90.0; // f about 0.8: face mostly accent, icon white
    const auto flashed = edtest::paint (*next);
    // 0.85 x 0.8 puts the face 68 percent of the way to the accent. The tolerance of 20 allows for
    // the fade going on until the painting.
    EXPECT_TRUE (edtest::nearColour (flashed.getPixelAt (6, 20), p[3].interpolatedWith (p[6], 0.85f * 0.8f), 20));

    auto dice = make ("Random loop", 3, 40, 40);
    // The flash tints towards p[6], and an accent face already has that colour. So the face stays
    // p[6] in both pictures and contentBox finds the dice alone.
    dice->accent = true;
    dice->diceFace = 5;
    const auto rest = contentBox (edtest::paint (*dice), p[6]);
    dice->flashStart = platform::hiResMilliseconds() - 180.0; // f about 0.6: turned about 130 degrees, swollen
    const auto spinning = contentBox (edtest::paint (*dice), p[6]);
    // At rest the body is a 10-unit square; turned and swollen it covers a larger box, same centre.
    EXPECT_NEAR (rest.getWidth(), 11, 1);
    // Turning alone widens a sharp-cornered square of 10 to about 10 x (0.64 + 0.77) = 14; the
    // swelling adds to that.
    EXPECT_GT (spinning.getWidth(), rest.getWidth() + 3);
    EXPECT_NEAR (spinning.getCentreX(), rest.getCentreX(), 1);
    EXPECT_NEAR (spinning.getCentreY(), rest.getCentreY(), 1);
}

TEST (ButtonIcons, KindsAndFaces)
{
    const std::set<int> filled = { 4, 5, 10 };
    for (int kind = 1; kind <= 21; ++kind)
    {
        SCOPED_TRACE (kind);
        const auto icon = iconPath (kind);
        EXPECT_FALSE (icon.path.isEmpty());
        EXPECT_EQ (icon.filled, filled.count (kind) == 1);
        const auto b = icon.path.getBounds();
        // Icons are drawn on a 12 x 12 grid, with 0.2 allowed over each edge.
        EXPECT_TRUE (juce::Rectangle<float> (-0.2f, -0.2f, 12.4f, 12.4f).contains (b)) << b.toString();
    }
    // Kind 0 and numbers outside 1 to 21 give an empty, unfilled icon, so callers need no range
    // check of their own.
    for (int kind : { 0, 22, -1, 100 })
    {
        EXPECT_TRUE (iconPath (kind).path.isEmpty());
        EXPECT_FALSE (iconPath (kind).filled);
    }
    for (int face = 1; face <= 6; ++face)
        EXPECT_EQ (dicePipCentres (face).size(), face);
    // Face 0, the state before the first flash, is shown with three pips.
    EXPECT_EQ (dicePipCentres (0).size(), 3);
}
} // namespace
