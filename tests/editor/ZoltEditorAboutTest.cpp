// The About overlay of the reduced editor: where a click lands, what each row, button and switch does
// (links through the editor's hook, never a real browser), the hover marks and its two pictures.
#include "ZoltEditorFixture.h"

#include "ui/UiSettings.h"
#include "services/ReportCard.h"
#include "services/ReportEndpoint.h"

namespace
{
struct AboutFixture : zolted::EditorFixture
{
    // Addresses the overlay asked to open, in order. They pile up over a test, so the table of
    // clicks empties the list before each case.
    juce::Array<juce::URL> opened;

    void SetUp() override
    {
        EditorFixture::SetUp();
        about().openUrl = [this] (const juce::URL& address) { opened.add (address); };
    }

    ZoltEditor::About& about() { return editor->getAbout(); }

    // The panel's top-left corner, from which every item is placed.
    juce::Point<float> corner() { return about().panelBounds().getTopLeft(); }

    void openOverlay()
    {
        // Also runs while the overlay is already open, after a case that clicked a link row, so
        // the button has to show the overlay and not toggle it.
        clickMiddle (editor->getNameButton());
        ASSERT_TRUE (about().isVisible());
    }

    // A click on the overlay at a point relative to the panel's corner.
    void clickPanel (juce::Point<float> offset) { click (about(), corner() + offset); }

    juce::Colour pixelAt (const juce::Image& image, juce::Point<float> offset)
    {
        // The image has to share the overlay's origin at a scale of 1, because corner() is in the
        // overlay's own coordinates. With the corner at (60, 37), the offset (10, 100) reads pixel
        // (70, 137).
        const auto p = corner() + offset;
        return image.getPixelAt ((int) p.x, (int) p.y);
    }
};

TEST_F (AboutFixture, HiddenUntilTheNameButtonIsClickedAndThenInFront)
{
    EXPECT_FALSE (about().isVisible());
    click (editor->getNameButton(), { 300.0f, 14.0f }); // released outside the button
    EXPECT_FALSE (about().isVisible());

    openOverlay();
    // The last child is painted on top of its siblings and is the first to be offered the mouse.
    EXPECT_EQ (editor->getContent().getChildren().getLast(), &about());
    // The panel is centred: 60 on either side of 320, and 37 above and below 366, make 440 by 440.
    EXPECT_EQ (about().panelBounds(), juce::Rectangle<float> (60.0f, 37.0f, 320.0f, 366.0f));
}

// The framework's corner resizer of the window, when one shows.
juce::Component* shownCorner (juce::Component& editor)
{
    // Looks at direct children, and passes over a resizer that is there but hidden.
    for (auto* c : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr && c->isVisible())
            return c;
    return nullptr;
}

TEST_F (AboutFixture, TheCornerResizerIsGoneWhileTheOverlayCoversTheWindow)
{
    ASSERT_NE (shownCorner (*editor), nullptr);
    openOverlay();
    EXPECT_EQ (shownCorner (*editor), nullptr);
    // A new size lays the window out again, which must not bring the corner back while it is
    // covered.
    editor->setSize (600, 600);
    EXPECT_EQ (shownCorner (*editor), nullptr);

    clickPanel ({ -20, -20 }); // outside the panel: closes the overlay
    ASSERT_FALSE (about().isVisible());
    auto* corner = shownCorner (*editor);
    ASSERT_NE (corner, nullptr);
    // The corner reaches from 582 to 600 both ways, so it is placed for the new size although the
    // size changed while it was hidden.
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (600 - 18, 600 - 18, 18, 18));
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (editor->getChildren().getLast()), nullptr); // tips stay in front
}

TEST_F (AboutFixture, TheCornerResizerIsGoneWhileTheReportCardCoversTheWindow)
{
    openOverlay();
    clickPanel ({ 230, 284 }); // the report card, in place of the overlay
    auto* card = dynamic_cast<ReportCard*> (editor->getContent().findChildWithID ("reportCard"));
    ASSERT_NE (card, nullptr);
    ASSERT_FALSE (about().isVisible());
    EXPECT_EQ (shownCorner (*editor), nullptr);
    editor->setSize (600, 600);
    EXPECT_EQ (shownCorner (*editor), nullptr);

    card->cancelOrClose(); // its deletion is posted
    // Runs messages for at most 300 * 5 ms, or 1.5 s, and stops as soon as the card is gone. It
    // looks the card up by its ID each time, because the card pointer dangles once the posted
    // deletion has run.
    for (int i = 0; i < 300 && editor->getContent().findChildWithID ("reportCard") != nullptr; ++i)
        edtest::runMessagesFor (5.0);
    ASSERT_EQ (editor->getContent().findChildWithID ("reportCard"), nullptr);
    auto* corner = shownCorner (*editor);
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (600 - 18, 600 - 18, 18, 18));
}

TEST_F (AboutFixture, EachClickDoesWhatLiesUnderIt)
{
    // The expected domain comes from the endpoint's own contact page, so every link in the table
    // has to lead to that same site.
    const auto site = juce::URL (currentReportEndpoint().contactPage).getDomain();
    ASSERT_TRUE (site.isNotEmpty());

    struct Case
    {
        const char* what;
        juce::Point<float> at; // from the panel's corner
        const char* path;      // the page opened, or nullptr when nothing opens
        const char* logLine;   // or nullptr
        bool staysOpen;
    };
    // The donate row runs from 20 to 300 across and from 168 to 196 down, with the right and
    // bottom edges left out: (20, 168) hits, (300, 182) and (160, 196) miss. A miss closes the
    // overlay, on the panel as well as outside it, while a click that opens a page leaves it open.
    // An empty path is the site's front page; nullptr means that no page opens.
    const Case cases[] = {
        { "donate row", { 160, 182 }, "donate/", "Move: Donate opened", true },
        { "donate row, top-left corner", { 20, 168 }, "donate/", "Move: Donate opened", true },
        { "donate row, its right edge", { 300, 182 }, nullptr, nullptr, false },
        { "donate row, its bottom edge", { 160, 196 }, nullptr, nullptr, false },
        { "between the first two rows", { 160, 198 }, nullptr, nullptr, false },
        { "website row", { 24, 229 }, "", "Move: website opened", true },
        { "full edition row", { 299, 236 }, "kestovar/", "Move: full KESTOVAR link opened", true },
        { "manual button", { 90, 284 }, "manuals/KESTOVAR-ZOLT-Manual.pdf", "Move: manual opened", true },
        { "between the two buttons", { 160, 284 }, nullptr, nullptr, false },
        { "left of the first row", { 19, 182 }, nullptr, nullptr, false },
        { "the dice on the panel", { 160, 40 }, nullptr, nullptr, false },
        { "the credit line", { 160, 152 }, nullptr, nullptr, false },
        { "below the switches", { 100, 330 }, nullptr, nullptr, false },
        { "outside the panel", { -40, -20 }, nullptr, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Needed in every round, since the misses close the overlay.
        openOverlay();
        opened.clear();
        // Taken after the opening, so that whatever the opening logs is not counted in the checks
        // below.
        const auto mark = logMark();

        clickPanel (c.at);

        EXPECT_EQ (about().isVisible(), c.staysOpen);
        if (c.path == nullptr)
        {
            EXPECT_TRUE (opened.isEmpty());
            EXPECT_FALSE (logSince (mark).contains ("Move: "));
            continue;
        }
        // An ASSERT, as the checks below read opened[0].
        ASSERT_EQ (opened.size(), 1);
        EXPECT_EQ (opened[0].getScheme(), "https");
        EXPECT_EQ (opened[0].getDomain(), site);
        EXPECT_EQ (opened[0].getSubPath(), c.path);
        // The spaces in front and the line end behind pin down the whole message, so a longer line
        // that merely contains these words does not pass.
        EXPECT_TRUE (logSince (mark).contains ("  " + juce::String (c.logLine) + "\r\n")) << logSince (mark);
    }
}

TEST_F (AboutFixture, ShowTipsSwitchStoresTheSettingAndSetsTheTooltipDelay)
{
    openOverlay();
    ASSERT_TRUE (areTipsShown());

    struct Step
    {
        bool shown;
        int delay;
        const char* logLine;
    };
    // Both steps click the same spot, so the second undoes the first. Off is a delay too long for
    // a tip to come up in practice: 1000000 ms is more than 16 minutes.
    for (const auto& step : { Step { false, 1000000, "Move: Show tips off" }, Step { true, 600, "Move: Show tips on" } })
    {
        SCOPED_TRACE (step.logLine);
        const auto mark = logMark();
        clickPanel ({ 40, 320 });
        EXPECT_EQ (areTipsShown(), step.shown);
        // The default passed in is the opposite of the expected value, so a setting that was not
        // stored fails the check: in the first step a missing "tips" would read as true where
        // false is expected.
        EXPECT_EQ (openUiSettings()->getBoolValue ("tips", ! step.shown), step.shown); // on disk
        EXPECT_EQ (editor->getTooltipDelay(), step.delay);
        EXPECT_TRUE (logSince (mark).contains ("  " + juce::String (step.logLine) + "\r\n"));
        EXPECT_TRUE (about().isVisible());
    }

    // A new editor starts with what the switch stored.
    clickPanel ({ 147, 310 }); // the switch's last unit: off again
    ASSERT_FALSE (areTipsShown());
    auto another = open (processor);
    EXPECT_EQ (another->getTooltipDelay(), 1000000);
    close (another);
}

TEST_F (AboutFixture, DarkModeSwitchRecoloursThePanelAndTheMixBoxAtOnce)
{
    openOverlay();
    ASSERT_FALSE (isDarkMode());
    // Left of the rows, which start at 20, so the pixel shows the bare panel.
    const juce::Point<float> insidePanel { 10, 100 };
    EXPECT_TRUE (edtest::nearColour (pixelAt (picture(), insidePanel), lightPalette()[0]));

    struct Step
    {
        bool dark;
        const char* logLine;
    };
    for (const auto& step : { Step { true, "Move: dark mode" }, Step { false, "Move: light mode" } })
    {
        SCOPED_TRACE (step.logLine);
        const auto& pal = step.dark ? darkPalette() : lightPalette();
        const auto mark = logMark();
        clickPanel ({ 200, 320 });
        EXPECT_EQ (isDarkMode(), step.dark);
        EXPECT_EQ (openUiSettings()->getBoolValue ("dark", ! step.dark), step.dark); // on disk
        // picture() does more than supply this pixel: it paints the MIX box, which takes its
        // colours when it paints, so it has to come before the check of the label colour.
        EXPECT_TRUE (edtest::nearColour (pixelAt (picture(), insidePanel), pal[0]));
        EXPECT_EQ (editor->getMixBox().findColour (juce::Label::textColourId), pal[4]); // as painted
        EXPECT_TRUE (logSince (mark).contains ("  " + juce::String (step.logLine) + "\r\n"));
        EXPECT_TRUE (about().isVisible());
    }
    // Removes the stored mode, so that the next test starts from the default.
    SettingsFile::location().deleteFile();
}

TEST_F (AboutFixture, AnotherInstancesMixBoxFollowsTheDarkModeSwitch)
{
    // A second plug-in instance with its own editor; DARK MODE is switched in the first one.
    KestovarProcessor secondProcessor;
    // This editor has a processor of its own, so the stored setting is what links it to the switch
    // clicked in the first one.
    auto second = open (secondProcessor);
    second->setBounds (0, 0, 440, 440);
    ASSERT_FALSE (isDarkMode());
    openOverlay();
    clickPanel ({ 200, 320 });
    ASSERT_TRUE (isDarkMode());

    // The second box's next paint takes the dark palette: its text is readable on the dark ground.
    const auto image = edtest::paint (second->getMixBox());
    int textPixels = 0, lightTextPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255)
            {
                // The narrow tolerance of 3 keeps out most pixels where the text blends into the
                // ground, so these counts stand for solid strokes in each palette's text colour.
                textPixels += edtest::nearColour (c, darkPalette()[4], 3) ? 1 : 0;
                lightTextPixels += edtest::nearColour (c, lightPalette()[4], 3) ? 1 : 0;
            }
    EXPECT_GT (textPixels, 10);
    EXPECT_EQ (lightTextPixels, 0);
    EXPECT_EQ (second->getMixBox().findColour (juce::Label::textColourId), darkPalette()[4]);
    // The editor has to go before secondProcessor, which is destroyed when the test returns.
    close (second);
    SettingsFile::location().deleteFile();
}

TEST_F (AboutFixture, BypassLeavesTheReportCardUndimmed)
{
    openOverlay();
    clickPanel ({ 230, 284 });
    auto* card = editor->getContent().findChildWithID ("reportCard");
    ASSERT_NE (card, nullptr);
    // The card as it looks before the bypass, to compare with the editor's picture further down.
    const auto before = edtest::paint (*card);

    processor.setParameterByName ("bypass", 1.0f);
    // The editor shows the bypass after a tick, not when the parameter is set.
    tick();
    ASSERT_TRUE (editor->isBypassShown());
    EXPECT_FLOAT_EQ (card->getAlpha(), 1.0f);
    // JUCE keeps a component's alpha in 8 bits, so the value read back can differ by a step of
    // 1/255.
    EXPECT_NEAR (editor->getStage().getAlpha(), ZoltEditor::bypassAlpha, 1.0f / 255.0f);
    // The card in the editor's picture is the card as it was: nothing of the window shows through.
    const auto inEditor = picture();
    const auto middle = card->getLocalBounds().getCentre();
    // The card covers the whole content, so its middle has the same coordinates in both pictures.
    // A dimmed card would let the window through and change this pixel.
    EXPECT_EQ (inEditor.getPixelAt (middle.x, middle.y), before.getPixelAt (middle.x, middle.y));
    processor.setParameterByName ("bypass", 0.0f);
    tick();
}

TEST_F (AboutFixture, ReportButtonOpensTheReportCardInPlaceOfTheOverlay)
{
    openOverlay();
    const auto mark = logMark();
    clickPanel ({ 230, 284 });

    EXPECT_FALSE (about().isVisible());
    auto* card = editor->getContent().findChildWithID ("reportCard");
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->isVisible());
    EXPECT_EQ (card->getBounds(), editor->getContent().getLocalBounds());
    // Unlike the manual button beside it, this one opens no page.
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (logSince (mark).contains ("Move: Report a problem opened\r\n"));

    // The overlay stays hidden until the name button is clicked again.
    tick();
    EXPECT_FALSE (about().isVisible());
    // Nothing has closed the card by now, so the name button has to bring the overlay back even
    // then.
    openOverlay();
}

TEST_F (AboutFixture, HoverFillsOnlyTheItemUnderTheMouse)
{
    openOverlay();
    const auto& pal = lightPalette();
    // A point inside each row, clear of its outline and text.
    const juce::Point<float> donateInside { 26, 174 }, websiteInside { 26, 208 }, manualInside { 26, 276 };

    // pal[1] is the fill an item gets under the mouse; at rest these points show another colour.
    auto filled = [&] (const juce::Image& image, juce::Point<float> at)
    { return edtest::nearColour (pixelAt (image, at), pal[1]); };
    // Counts the pixels near the accent colour inside the donate row, which are its outline and
    // its text. The row's bounds are in the overlay's coordinates, so they fit a picture of the
    // overlay itself.
    auto accentIn = [&] (const juce::Image& image)
    {
        int n = 0;
        const auto r = about().itemBounds (ZoltEditor::About::donateRow).toNearestInt();
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += edtest::nearColour (image.getPixelAt (x, y), pal[6], 8) ? 1 : 0;
        return n;
    };

    const auto resting = edtest::paint (about());
    EXPECT_FALSE (filled (resting, donateInside));

    // The handler is called directly, so the overlay takes the position given here, wherever the
    // real mouse is. y 198 lies just below the donate row, which ends at 196.
    about().mouseMove (edtest::mouseAt (about(), corner() + juce::Point<float> (160, 198))); // between rows
    const auto between = edtest::paint (about());
    for (auto at : { donateInside, websiteInside, manualInside })
        EXPECT_FALSE (filled (between, at));

    about().mouseMove (edtest::mouseAt (about(), corner() + juce::Point<float> (160, 216)));
    const auto onWebsite = edtest::paint (about());
    EXPECT_TRUE (filled (onWebsite, websiteInside));
    EXPECT_FALSE (filled (onWebsite, donateInside));
    EXPECT_FALSE (filled (onWebsite, manualInside));

    // The donate row keeps its accent outline and text; hovering only adds the fill.
    about().mouseMove (edtest::mouseAt (about(), corner() + juce::Point<float> (160, 182)));
    const auto onDonate = edtest::paint (about());
    EXPECT_TRUE (filled (onDonate, donateInside));
    // Gives the next check its meaning: with no accent pixels at all, 0 against 0 would pass it.
    EXPECT_GT (accentIn (resting), 100);
    // Allows a tenth either way, since the fill changes the blended edge pixels of the outline and
    // text: 400 at rest would accept 360 to 440.
    EXPECT_NEAR (accentIn (onDonate), accentIn (resting), accentIn (resting) / 10);

    about().mouseExit (edtest::mouseAt (about(), { -5.0f, -5.0f }));
    EXPECT_FALSE (filled (edtest::paint (about()), donateInside));

    // Hiding forgets the mouse, so the next opening shows no stale mark.
    about().mouseMove (edtest::mouseAt (about(), corner() + juce::Point<float> (160, 182)));
    // A click between the rows closes the overlay without a mouseExit(), so the mark on the donate
    // row has to be dropped by the hiding itself.
    clickPanel ({ 160, 198 });
    openOverlay();
    EXPECT_FALSE (filled (edtest::paint (about()), donateInside));
}

TEST_F (AboutFixture, PicturesInBothPalettes)
{
    withLoop();
    openOverlay();
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-about-light"));

    // The switch leaves the overlay open, so the second picture shows the same scene in the dark
    // palette.
    clickPanel ({ 200, 320 }); // DARK MODE
    ASSERT_TRUE (isDarkMode());
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-about-dark"));
}
} // namespace
