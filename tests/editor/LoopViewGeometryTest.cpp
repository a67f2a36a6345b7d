// The loop view's layout, its mapping between screen x and the loop, its hit areas and texts, and
// what it does with loops whose numbers make no sense.
#include "LoopViewFixture.h"

#include "ui/UiText.h"

#include <cmath>

namespace
{
using loopviewtest::ViewFixture;

// The expected texts spell out × and · as UTF-8 bytes, so they must be decoded as UTF-8 before
// they can match a juce::String.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

TEST (LoopViewTexts, SpeedRatios)
{
    struct Case
    {
        int a, b;
        const char* text;
    };
    // The ratio is a over b: 8/4 is double, 4/16 a quarter. Whole multiples from 3 up lose their
    // decimals (12/4 gives 3×), other ratios keep two (4/6 gives 0.67×). The space after each byte
    // escape matters: a hex escape runs on through any hex digits that follow it.
    const Case cases[] = {
        { 8, 4, "double speed" },         { 4, 8, "half speed" },          { 4, 4, "normal speed" },
        { 4, 16, "1/4 speed" },           { 16, 4, "4\xc3\x97 speed" },    { 6, 4, "1.50\xc3\x97 speed" },
        { 4, 6, "0.67\xc3\x97 speed" },   { 3, 4, "0.75\xc3\x97 speed" },  { 12, 4, "3\xc3\x97 speed" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (speedRatioText (c.a, c.b), utf8 (c.text)) << c.a << "/" << c.b;
}

TEST (LoopViewTexts, LoopLengths)
{
    struct Case
    {
        int beats, loaded;
        const char* text;
    };
    // Beats come first here, but the speed is loaded over beats: 8 loaded beats played as 4 go at
    // double speed, 4 played as 6 at 0.67×. A count that is no multiple of 4 is given in beats,
    // not bars.
    const Case cases[] = {
        { 4, 8, "1 bar \xc2\xb7 double speed" },
        { 6, 6, "6 beats \xc2\xb7 normal speed" },
        { 8, 8, "2 bars \xc2\xb7 normal speed" },
        { 6, 4, "6 beats \xc2\xb7 0.67\xc3\x97 speed" },
        { 32, 8, "8 bars \xc2\xb7 1/4 speed" },
    };
    for (const auto& c : cases)
    {
        LoopData loop;
        loop.beats = c.beats;
        loop.loadedBeats = c.loaded;
        EXPECT_EQ (loopLengthText (loop), utf8 (c.text));
    }
}

//==============================================================================
TEST_F (ViewFixture, TopRowLaysOutAsOneSegmentedSwitchAndTheDelayBoxAfterItsCaption)
{
    EXPECT_EQ (view->previewButton.getBounds(), juce::Rectangle<int> (12, 12, 26, 26));
    // THRU's width depends on the font, so every position to its right is worked out from the
    // measured button instead of a fixed number.
    EXPECT_EQ (view->thruButton.getBounds(), juce::Rectangle<int> (54, 12, view->thruButton.idealWidth() + 8, 26));
    EXPECT_EQ (view->captureButton.getBounds(), juce::Rectangle<int> (view->thruButton.getRight() + 8, 12, 92, 26));

    const char* ids[] = { "bars:auto", "bars:1", "bars:2", "bars:4", "bars:8" };
    const char* names[] = { "Auto", "1", "2", "4", "8" };
    const int corners[] = { QmButton::leftEnd, QmButton::noCorners, QmButton::noCorners, QmButton::noCorners, QmButton::rightEnd };
    // Auto advances x by 45 and each of the four numbers by 25. The loop therefore leaves x one
    // unit inside the last button's right edge, and the delay box check below counts from there.
    int x = view->captureButton.getRight() + 8;
    for (int i = 0; i < 5; ++i)
    {
        auto& b = *view->barButtons[i];
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (x, 12, i == 0 ? 46 : 26, 26)) << i;
        EXPECT_EQ (b.getComponentID(), ids[i]);
        EXPECT_EQ (b.getButtonText(), names[i]);
        EXPECT_EQ (b.cornerShape, corners[i]);
        x = b.getRight() - 1; // neighbours share an edge
    }
    EXPECT_EQ (view->barButtons[1]->getTooltip(), "Record the next 1 bar");
    EXPECT_EQ (view->barButtons[4]->getTooltip(), "Record the next 8 bars");

    // The caption is measured with the same font, tracking and rounding the layout is expected to
    // use; a change to any of these moves the delay box.
    const int barsWidth = juce::roundToInt (trackedTextWidth (uiFont (11.0f), "BARS", 1.54f));
    EXPECT_EQ (view->delayBox.getBounds(), juce::Rectangle<int> (x + barsWidth + 28, 12, 104, 26));

    // Children in their order: the effect bar hidden below the rest.
    EXPECT_EQ (view->getChildComponent (0), view->fxBar.get());
    EXPECT_FALSE (view->fxBar->isVisible());
    EXPECT_EQ (view->fxBar->getComponentID(), "slicefx");
    EXPECT_EQ (view->thruButton.getComponentID(), "thru");
    EXPECT_EQ (view->captureButton.getComponentID(), "capture");
    EXPECT_EQ (view->delayBox.getComponentID(), "trackdelay");
}

TEST_F (ViewFixture, ScreenXAndTheLoopMapBothWaysAtAnyZoom)
{
    install (loopfix::drumLoop()); // 8 beats, 192000 samples, 16 slices at 1/8
    for (double zoom : { 1.0, 0.25, 1.0 / 32.0 })
    {
        view->viewZoom = zoom;
        // An offset of 1 - zoom puts the window against the loop's end. At 1/32 the 720 units show
        // 6000 samples, about 8.3 a unit, so sampleAtX has to keep fractions: rounding to whole
        // samples could shift x by 0.06, far over the tolerance.
        view->viewOffset = 1.0 - zoom;
        for (float x : { 24.0f, 100.5f, 743.0f })
            EXPECT_NEAR (view->xForSample (view->sampleAtX (x)), x, 1.0e-3) << zoom;
    }
    view->resetView();
    // The loop is drawn from x 24 to 744. Half of its 192000 samples is 24 + 360 = 384, and so is
    // beat 4 at 90 units a beat.
    EXPECT_FLOAT_EQ (view->xForSample (96000.0), 384.0f);
    EXPECT_FLOAT_EQ (view->xForSliceTime (4.0), 384.0f);

    struct Case
    {
        float x;
        int slice;
    };
    // Slices are 45 units wide and own their left edge but not their right: slice 0 runs from 24
    // up to, not including, 69. Outside the loop the answer is -1.
    const Case cases[] = { { 23.9f, -1 }, { 24.0f, 0 }, { 68.9f, 0 }, { 69.0f, 1 }, { 743.9f, 15 }, { 744.0f, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (view->sliceAtX (c.x), c.slice) << c.x;

    // A slice time maps through the loop's region: beat 0 of a region from beat 2 sits at beat 2.
    processor.setRegion (48000, 144000);
    EXPECT_FLOAT_EQ (view->xForSliceTime (0.0), view->xForSample (48000.0));
    EXPECT_EQ (view->sliceAtX (view->xForSample (47000.0)), -1);
}

TEST_F (ViewFixture, RegionHandlesHaveWideFlagsAndNarrowLines)
{
    install (loopfix::drumLoop());
    processor.setRegion (24000, 168000); // handles at x 114 and 654
    struct Case
    {
        float x, y;
        int part;
    };
    // Part 1 is the start handle, 2 the end handle, 3 the bar between them, 0 nothing. At flag
    // height the start handle reaches 5 units left and 18 right (109 to 132), and the end handle
    // mirrors it. Lower down only 5 units either side of the line count. Where flag and bar meet,
    // the flag wins.
    const Case cases[] = {
        { 114, 50, 1 },  { 109, 50, 1 },  { 132, 50, 1 },  { 108, 50, 0 }, { 133, 50, 3 },  { 119, 100, 1 },
        { 120, 100, 0 }, { 654, 50, 2 },  { 636, 50, 2 },  { 659, 50, 2 }, { 635, 50, 3 },  { 400, 62, 3 },
        { 400, 63, 0 },  { 114, 38, 0 },  { 114, 176, 1 }, { 114, 177, 0 }, { 650, 120, 2 }, { 700, 50, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (view->regionPartAt ({ c.x, c.y }), c.part) << c.x << "," << c.y;

    // The whole file has no bar between the handles.
    processor.setRegion (0, 192000);
    EXPECT_EQ (view->regionPartAt ({ 400, 50 }), 0);
    // x 30 is 6 units right of the start handle at 24: too far for its line, but still on its
    // flag.
    EXPECT_EQ (view->regionPartAt ({ 30, 50 }), 1);
}

TEST_F (ViewFixture, NumberBoxesFitTheSliceAndOnlyTheHoveredOneAnswers)
{
    install (loopviewtest::clickTrack(), 3); // 8 slices of 90 units
    EXPECT_TRUE (view->sliceBoxBounds (2).isEmpty()); // the simple view has none
    setAdvanced (true);

    struct Case
    {
        int cut;
        double zoom;
        int viewWidth;
        float width;
    };
    // Each step down in CUT doubles the slices: 8, 16, then 32 across 720 units. The width is
    // zoomed too, so 45 at 0.8 gives 56.25. Box widths go down in steps as slices narrow, until at
    // 508 wide (460 / 32 = 14.4) there is no box.
    const Case cases[] = {
        { 3, 1.0, 768, 56.0f }, // 90 units
        { 2, 0.8, 768, 46.0f }, // 56.25
        { 2, 1.0, 768, 28.0f }, // 45
        { 1, 1.0, 768, 18.5f }, // 22.5
        { 1, 1.0, 508, 0.0f },  // 14.4: no room for a box
    };
    for (const auto& c : cases)
    {
        install (loopviewtest::clickTrack(), c.cut);
        view->setSize (c.viewWidth, 236);
        view->viewZoom = c.zoom;
        const auto box = view->sliceBoxBounds (1);
        EXPECT_FLOAT_EQ (box.getWidth(), c.width) << c.cut << " " << c.zoom << " " << c.viewWidth;
        if (! box.isEmpty())
        {
            EXPECT_FLOAT_EQ (box.getRight(), view->xForSliceTime (processor.sliceMapSnapshot()->sliceEnd (1)) - 3.0f);
            EXPECT_FLOAT_EQ (box.getY(), 156.0f);
            EXPECT_FLOAT_EQ (box.getHeight(), 16.0f);
        }
    }
    // The last case left the view 508 wide; the offsets below are measured in a box 56 wide, which
    // needs the full width.
    view->setSize (768, 236);

    install (loopviewtest::clickTrack(), 3);
    view->resetView();
    const auto box = view->sliceBoxBounds (2);
    EXPECT_EQ (view->sliceBoxAt (box.getCentre()).slice, -1); // slice 2 is not hovered
    // The pointer goes over the slice's waveform, not its box: hovering anywhere in the slice is
    // what makes its boxes answer.
    hover ({ box.getCentreX(), 120.0f });
    ASSERT_EQ (view->hoveredSlice, 2);
    struct Hit
    {
        float dx, dy;
        int slice, half, which;
    };
    // Offsets are from the box's top left corner. The outer 13 units at each end are halves -1 and
    // 1, the middle is 0. The box also answers 2 units beyond its edges, so x counts from -2 up to
    // 58. A second box above it answers as which 1.
    const Hit hits[] = {
        { 0, 8, 2, -1, 0 },   { 12.9f, 8, 2, -1, 0 }, { 13, 8, 2, 0, 0 },  { 43, 8, 2, 0, 0 },  { 43.1f, 8, 2, 1, 0 },
        { -2, 8, 2, -1, 0 },  { 57.9f, 8, 2, 1, 0 },  { 58, 8, -1, 0, 0 }, { 28, -2, 2, 0, 0 }, { 28, 17.9f, 2, 0, 0 },
        { 28, -11, 2, 0, 1 }, { 50, -11, 2, 1, 1 },   { 28, -22, -1, 0, 0 },
    };
    for (const auto& h : hits)
    {
        const auto hit = view->sliceBoxAt ({ box.getX() + h.dx, box.getY() + h.dy });
        EXPECT_EQ (hit.slice, h.slice) << h.dx << "," << h.dy;
        if (hit.slice >= 0)
        {
            EXPECT_EQ (hit.half, h.half) << h.dx << "," << h.dy;
            EXPECT_EQ (hit.which, h.which) << h.dx << "," << h.dy;
        }
    }
}

TEST_F (ViewFixture, SnappingGoesToBeatsOrQuarterBeatsInsideTheFile)
{
    install (loopfix::drumLoop()); // one beat = 24000 samples = 90 units
    struct Case
    {
        double beat;
        bool fine;
        int sample;
    };
    // Coarse snapping rounds to the nearest beat, fine to the nearest quarter: 1.4 beats goes to
    // beat 1 (24000) or to 1.5 (36000). Positions beyond the file stop at 0 or 192000.
    const Case cases[] = { { 1.4, false, 24000 }, { 1.6, false, 48000 }, { 1.4, true, 36000 }, { 1.1, true, 24000 },
                           { -3.0, false, 0 },    { 9.7, false, 192000 }, { 7.9, true, 192000 } };
    for (const auto& c : cases)
        EXPECT_EQ (view->snappedSampleAtX (24.0f + (float) c.beat * 90.0f, c.fine), c.sample) << c.beat << " " << c.fine;
    EXPECT_EQ (view->snapUnit (false), 24000);
    EXPECT_EQ (view->snapUnit (true), 6000);
}

//==============================================================================
// Loops the view may be handed in the middle of a change, or by a damaged project: no beats, a rate
// of 0 or far too large, a region of no length, a cut of no or unreadable length.
struct OddLoop
{
    const char* what;
    int samples;
    double rate;
    int beats;
    // The cut's length is given apart from the loop's beats, so the two can contradict each other.
    double mapBeats;
    bool sourceFile;
};

std::shared_ptr<LoopData> makeOddLoop (const OddLoop& o)
{
    auto loop = loopfix::silentLoop (juce::jmax (0, o.samples), 2, o.rate);
    if (o.samples > 0)
        loopfix::addKick (*loop, 0);
    loop->buildOverview (LoopData::overviewPoints);
    loop->beats = loop->loadedBeats = o.beats;
    if (o.sourceFile)
    {
        // The source file has its own 48000 samples while the loop's audio may be empty. The
        // region starts and ends at 1000, inside the file, so only its length is wrong.
        auto file = loopfix::silentLoop (48000);
        loopfix::addKick (*file, 1000);
        loop->fileAudio = std::make_shared<const juce::AudioBuffer<float>> (file->audio);
        buildPeakOverview (file->audio, LoopData::fileOverviewPoints, loop->fileOverview);
        loop->regionStart = loop->regionEnd = 1000;
    }
    else
    {
        loop->regionEnd = o.samples;
    }
    return loop;
}

// A hand-built map, so that loopBeats can take values such as 0, infinity or NaN while everything
// else stays plausible. firstHit has one entry more than the per-slice lists.
std::shared_ptr<SliceMap> oneSliceMap (double beats)
{
    auto map = std::make_shared<SliceMap>();
    map->sliceStartBeat = { 0.0 };
    map->sliceStart = { 0 };
    map->sliceLength = { 1 };
    map->sliceClass = { 1 };
    map->sliceEnergy = { 1.0f };
    map->sliceLowShare = { 0.5f };
    map->sliceHighShare = { 0.5f };
    map->firstHit = { 0, 0 };
    map->loopBeats = beats;
    return map;
}

TEST_F (ViewFixture, NonsenseLoopNumbersDrawAndAnswerWithFiniteGeometry)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The first six cases damage the loop and keep a 4-beat cut; the last three keep a sound loop
    // and damage only the cut.
    const OddLoop cases[] = {
        { "no beats", 48000, 48000.0, 0, 4.0, false },
        { "rate 0", 48000, 0.0, 4, 4.0, false },
        { "absurd rate, no audio", 0, 1.0e300, 4, 4.0, false },
        { "rate not a number, no audio", 0, std::nan (""), 4, 4.0, false },
        { "region of no length", 0, 48000.0, 4, 4.0, true },
        { "no beats, no audio", 0, 48000.0, 0, 4.0, false },
        { "cut of no length", 48000, 48000.0, 4, 0.0, false },
        { "cut of endless length", 48000, 48000.0, 4, inf, false },
        { "cut of unreadable length", 48000, 48000.0, 4, std::nan (""), false },
    };
    setAdvanced (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loop and map go in together as they are, and the pattern is then reset to the map's
        // single slice.
        processor.swapLoop (makeOddLoop (c), oneSliceMap (c.mapBeats));
        processor.mainPlayer.resetPattern (1);
        const auto loop = processor.loopSnapshot();
        // Samples are counted in the source file when there is one, otherwise in the loop's audio.
        // With no audio L is 0, so every snapped position must be exactly 0.
        const int L = loop->fileAudio != nullptr ? loop->fileAudio->getNumSamples() : loop->audio.getNumSamples();

        // Even with no beats or a rate of 0 the snap unit stays at least one sample.
        EXPECT_GE (view->snapUnit (false), 1);
        EXPECT_GE (view->snapUnit (true), 1);
        for (float x : { -500.0f, 0.0f, 24.0f, 300.0f, 744.0f, 5000.0f })
            for (bool fine : { false, true })
            {
                const int s = view->snappedSampleAtX (x, fine);
                EXPECT_GE (s, 0);
                EXPECT_LE (s, L);
            }
        EXPECT_TRUE (std::isfinite (view->xForSliceTime (0.5)));

        // Every picture and every gesture goes through without a fault.
        auto picture = edtest::paint (*view);
        EXPECT_TRUE (picture.isValid());
        hover ({ 300.0f, 120.0f });
        for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
                           juce::ModifierKeys (juce::ModifierKeys::altModifier) })
        {
            drag (*view, { 300.0f, 120.0f }, { { 340.0f, 120.0f }, { 900.0f, 120.0f } }, mods);
            drag (*view, { 24.0f, 50.0f }, { { 200.0f, 50.0f } }, mods);
            EXPECT_GE (view->gestureStart, 0);
            // The gesture's range is still readable after the release. Without audio L is 0, and
            // the end may then lie up to one fine snap unit in.
            EXPECT_LE (view->gestureEnd, juce::jmax (L, view->snapUnit (true)));
        }
        drag (*view, { 300.0f, 200.0f }, { { 500.0f, 200.0f } });
        view->mouseWheelMove (edtest::mouseAt (*view, { 300.0f, 120.0f }), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
        picture = edtest::paint (*view);
        EXPECT_TRUE (std::isfinite (view->viewZoom) && std::isfinite (view->viewOffset));
        // The wheel may have zoomed the view, so the next case starts from the whole loop again.
        view->resetView();
    }
}
} // namespace
