// The loop view edited with synthetic mouse events: step drags and clicks, the slices' number boxes,
// region handles and selection, the loop-length chip, slice tops, zoom and pan, hover. Each case
// asserts on the processor's state and on the lines its actions wrote to the activity log.
#include "LoopViewFixture.h"

#include <set>

namespace
{
using Mods = juce::ModifierKeys;
using P = juce::Point<float>;

// The drum loop at 1/8: 16 slices of 45 units, one beat (24000 samples) every 90 units.
struct MouseFixture : loopviewtest::ViewFixture
{
    // The log file is deleted last, so each case starts without anything the set-up or the install
    // may have written to it.
    void SetUp() override
    {
        ViewFixture::SetUp();
        install (loopfix::drumLoop());
        getLogFile().deleteFile();
    }

    // Middle of a step on the x axis. The first slice begins at x 24 and each is 45 units wide, so
    // step 0 is at 46.5 and step 15 at 721.5.
    static float stepX (int i) { return 24.0f + 45.0f * (float) i + 22.5f; }
    // Y 200 is well inside the step row; the clicks further down probe its upper edge at y 183 and
    // 184.
    static P step (int i) { return { stepX (i), 200.0f }; }
    // Holds while the whole file is in view: beat 2 is at x 204, and beat 8, the end of the file,
    // at 744.
    static float beatX (double beat) { return 24.0f + 90.0f * (float) beat; }

    // Looks at the first 16 entries whatever the slice count is and returns zero-based indexes.
    // The log counts steps from one, so index 6 here is "Step 7" there.
    std::set<int> marked (const SlicePlayer::Table<bool>& table) const
    {
        std::set<int> out;
        for (int i = 0; i < 16; ++i)
            if (table[(size_t) i].load())
                out.insert (i);
        return out;
    }
    std::set<int> locked() const { return marked (processor.mainPlayer.lockedSteps); }
    std::set<int> skipped() const { return marked (processor.mainPlayer.skippedSlices); }

    // Needs an installed loop, because the snapshot is null once the loop is cleared. It is taken
    // anew on each call, so a value kept from before a gesture can be compared with one read after
    // it.
    std::pair<int, int> region() const
    {
        const auto loop = processor.loopSnapshot();
        return { loop->regionStart, loop->regionEnd };
    }
};

//==============================================================================
TEST_F (MouseFixture, StepDragsMarkEveryStepTheyPass)
{
    // The sets hold the complete expected state, so a step marked by mistake fails a case just as
    // a missed one does. One log line is checked per case.
    struct Case
    {
        const char* what;
        std::set<int> lockedBefore, skippedBefore;
        bool right;
        std::vector<float> path; // step positions (x), the first is the press
        std::set<int> lockedAfter, skippedAfter;
        const char* logged;
    };
    // The step pressed first decides what the whole drag does. In the third case step index 3 is
    // locked, so the drag makes steps plain: 3 and 4 lose their lock, 5 loses its skip, and 9,
    // which is not passed, stays locked. In the second case the mouse jumps from index 2 to 7, and
    // the steps between must be filled in, each with its own log line, hence "Step 5".
    const Case cases[] = {
        { "left from a plain step over five", {}, {}, false, { stepX (2), stepX (3), stepX (4), stepX (5), stepX (6) },
          { 2, 3, 4, 5, 6 }, {}, "Step 7 dragged: locked" },
        { "a jump from step 2 to 7 between two events", {}, {}, false, { stepX (2), stepX (7) }, { 2, 3, 4, 5, 6, 7 }, {},
          "Step 5 dragged: locked" },
        { "left from a locked step clears what it passes", { 3, 4, 9 }, { 5 }, false, { stepX (3), stepX (4), stepX (5), stepX (6) },
          { 9 }, {}, "Step 6 dragged: plain" },
        { "right from an unskipped step skips and unlocks", { 4 }, {}, true, { stepX (4), stepX (6) }, {}, { 4, 5, 6 },
          "Step 5 dragged: skipped" },
        { "right from a skipped step unskips", {}, { 4, 5 }, true, { stepX (4), stepX (5), stepX (6) }, {}, {},
          "Step 6 dragged: plain" },
        { "back over passed steps keeps the target", {}, {}, false, { stepX (2), stepX (5), stepX (3) }, { 2, 3, 4, 5 }, {},
          "Step 4 dragged: locked" },
        { "past the right end acts on the last slice", {}, {}, false, { stepX (13), 760.0f, 2000.0f }, { 13, 14, 15 }, {},
          "Step 16 dragged: locked" },
        { "past the left end acts on the first slice", {}, {}, true, { stepX (2), 3.0f }, {}, { 0, 1, 2 },
          "Step 1 dragged: skipped" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the marks of the case before; without it the sets would add up from case to case.
        processor.mainPlayer.resetPattern (16);
        for (int i : c.lockedBefore)
            processor.mainPlayer.lockedSteps[(size_t) i] = true;
        for (int i : c.skippedBefore)
            processor.mainPlayer.skippedSlices[(size_t) i] = true;
        // Taken after the marks are prepared, so the log text compared below comes from the
        // gesture alone.
        const auto mark = logMark();
        const auto mods = c.right ? rightButton() : Mods();
        const P from { c.path.front(), 200.0f };
        press (*view, from, mods);
        // The gesture is 1 for locking with the left button and 2 for skipping with the right one.
        // It is set by the press itself, before any movement.
        EXPECT_EQ (view->stepGesture, c.right ? 2 : 1);
        for (size_t k = 1; k < c.path.size(); ++k)
            dragTo (*view, from, { c.path[k], 200.0f }, mods);
        // The release repeats the last point of the path, so it adds no step of its own to the
        // result.
        release (*view, from, { c.path.back(), 200.0f }, mods);
        EXPECT_EQ (view->stepGesture, 0);
        EXPECT_EQ (locked(), c.lockedAfter);
        EXPECT_EQ (skipped(), c.skippedAfter);
        EXPECT_TRUE (logSince (mark).contains (juce::String ("Move: ") + c.logged)) << logSince (mark);
    }
}

// The three parts build on each other without a reset: the first locks step index 5, the second
// skips that locked step, and the third finds no lock left.
TEST_F (MouseFixture, AClickJustOffTheStepRowTogglesTheStepItLandsOn)
{
    // A press at y 183 starts no step drag; the release on the row, not dragged, is a click.
    press (*view, { stepX (5), 183.0f });
    EXPECT_EQ (view->stepGesture, 0);
    // The last argument says whether the mouse counts as dragged. With false, the release at y
    // 184, one unit lower and on the row, makes this a click.
    release (*view, { stepX (5), 183.0f }, { stepX (5), 184.0f }, {}, 1, false);
    EXPECT_EQ (locked(), std::set<int> ({ 5 }));

    const auto mark = logMark();
    press (*view, { stepX (5), 183.0f }, rightButton());
    release (*view, { stepX (5), 183.0f }, { stepX (5), 184.0f }, rightButton(), 1, false);
    EXPECT_EQ (skipped(), std::set<int> ({ 5 }));
    EXPECT_TRUE (locked().empty()); // skipping unlocks
    EXPECT_TRUE (logSince (mark).contains ("Move: Step 6: muted"));

    // Dragged (by the framework's measure) it is no click.
    press (*view, { stepX (7), 183.0f });
    // Same distance as above, but flagged as dragged, so step index 7 must stay unlocked.
    release (*view, { stepX (7), 183.0f }, { stepX (7), 184.0f }, {}, 1, true);
    EXPECT_EQ (locked(), std::set<int>());
}

//==============================================================================
struct BoxFixture : MouseFixture
{
    // The click track at 1/4: 8 slices of 90 units, boxes 56 wide with - and + halves.
    void SetUp() override
    {
        // The base set-up comes first because it installs the drum loop and deletes the log; the
        // click track then replaces that loop.
        MouseFixture::SetUp();
        install (loopviewtest::clickTrack(), 3);
        setAdvanced (true);
    }

    // Gives the pitch box for which 0 and the volume box, 19 units above it, for which 1. The
    // mouse is first moved over the slice, so that the slice is the open one when its box is asked
    // for and pressed.
    juce::Rectangle<float> boxOf (int slice, int which)
    {
        hover ({ sliceMiddle (slice), 120.0f });
        const auto box = view->sliceBoxBounds (slice);
        return which == 0 ? box : box.translated (0.0f, -19.0f);
    }
    // Picks a point in the box: 5 units inside the left edge for -1, 5 units inside the right edge
    // for 1, and the centre, where the number is, for 0.
    static P half (juce::Rectangle<float> box, int h)
    {
        return { h < 0 ? box.getX() + 5.0f : (h > 0 ? box.getRight() - 5.0f : box.getCentreX()), box.getCentreY() };
    }
    int value (int slice, int which) const
    {
        return which == 0 ? processor.mainPlayer.slicePitch[(size_t) slice].load() : processor.mainPlayer.sliceDb[(size_t) slice].load();
    }
    void setValue (int slice, int which, int v)
    {
        (which == 0 ? processor.mainPlayer.slicePitch : processor.mainPlayer.sliceDb)[(size_t) slice] = v;
    }
};

TEST_F (BoxFixture, TheHalvesOfANumberBoxStepTheValueWithinItsRange)
{
    // Pitch runs from -12 to 12 and volume from -24 to 12. For example { 1, 12, 1, 12 } presses +
    // on a volume already at 12 dB, which stays there, while { 1, -3, -1, -4 } presses - and
    // lowers it by one. A half of 0 is a single click on the number, which changes nothing.
    struct Case
    {
        int which, before, half, after;
        const char* logged;
    };
    // A step past the end of the range leaves the value, and logs nothing (logged is nullptr).
    const Case cases[] = {
        { 1, 0, 1, 1, "Slice 3 volume +1 dB" },    { 1, 12, 1, 12, nullptr },
        { 1, -24, -1, -24, nullptr },               { 1, -3, -1, -4, "Slice 3 volume -4 dB" },
        { 0, 0, -1, -1, "Slice 3 pitch -1 st" },    { 0, 12, 1, 12, nullptr },
        { 0, -12, -1, -12, nullptr },               { 0, 5, 0, 5, nullptr },  { 1, 5, 0, 5, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.which) + " " + juce::String (c.before) + " " + juce::String (c.half));
        setValue (2, c.which, c.before);
        const auto mark = logMark();
        const auto at = half (boxOf (2, c.which), c.half);
        press (*view, at);
        // Holds the slice index while the button is down and goes back to -1 on release. The value
        // is committed by the release.
        EXPECT_EQ (view->pressedBox, 2);
        release (*view, at, at);
        EXPECT_EQ (view->pressedBox, -1);
        EXPECT_EQ (value (2, c.which), c.after);
        // The cases that change nothing look for the wider "Move: Slice", so a line about either
        // box of any slice would fail them.
        if (c.logged != nullptr)
            EXPECT_TRUE (logSince (mark).contains (juce::String ("Move: ") + c.logged)) << logSince (mark);
        else
            EXPECT_FALSE (logSince (mark).contains ("Move: Slice")) << logSince (mark);
    }
}

TEST_F (BoxFixture, AVerticalMoveOfMoreThanThreeUnitsCancelsTheClick)
{
    // Three units are still a click, so + takes the volume from 0 to 1; four units cancel it and
    // the volume stays 0.
    for (float dy : { 3.0f, 4.0f })
    {
        setValue (2, 1, 0);
        const auto at = half (boxOf (2, 1), 1);
        press (*view, at);
        dragTo (*view, at, at.translated (0.0f, dy));
        release (*view, at, at.translated (0.0f, dy));
        EXPECT_EQ (value (2, 1), dy > 3.0f ? 0 : 1) << dy;
    }
    // The right button never commits a box.
    const auto at = half (boxOf (2, 1), 1);
    // The pass with four units left the volume at 0, so a 0 here shows that the right click did
    // not step it.
    click (*view, at, rightButton());
    EXPECT_EQ (value (2, 1), 0);
}

TEST_F (BoxFixture, ADoubleClickOnTheNumberResetsItOnAHalfItStepsTwice)
{
    // Two clicks in the middle change nothing by themselves, so the step from 7 to 0 must come
    // from the double-click.
    setValue (2, 0, 7);
    doubleClick (*view, half (boxOf (2, 0), 0));
    EXPECT_EQ (value (2, 0), 0);

    setValue (2, 1, -6);
    doubleClick (*view, half (boxOf (2, 1), 0));
    EXPECT_EQ (value (2, 1), 0);

    // The pitch was reset to 0 above, so the two presses of + end at 2 and are not taken as a
    // reset.
    doubleClick (*view, half (boxOf (2, 0), 1));
    EXPECT_EQ (value (2, 0), 2);
}

//==============================================================================
TEST_F (MouseFixture, RegionGesturesKeepOneSnapUnitBetweenTheHandles)
{
    // Length of the file in samples, shown across 720 units, so one unit is about 266.7 samples.
    // That gives the value of the Alt case: x 150.3 is 126.3 units from the left edge, and 126.3 *
    // 192000 / 720 = 33680, used without snapping.
    const int L = 192000;
    // Ends snap to the nearest beat, or to 6000 samples with Shift. A select from x 300 to 310
    // covers samples 73600 to 76267; both round to 72000, and the empty range grows to one beat,
    // 72000 to 96000. A free select grows in the direction of the drag: from x 345 (85600)
    // leftwards to 85600 - 24000 = 61600. Near the start of the file there is no room for that, so
    // the range becomes 0 to 24000.
    struct Case
    {
        const char* what;
        P from, to;
        int mods;
        int start, end;
    };
    // The region starts at beats 2..6: handles at x 204 and 564.
    const Case cases[] = {
        { "left handle to beat 1", { 204, 50 }, { beatX (1), 50 }, 0, 24000, 144000 },
        { "left handle past the right stops a beat before it", { 204, 50 }, { 700, 50 }, 0, 120000, 144000 },
        { "with Shift a quarter beat before it", { 204, 50 }, { 700, 50 }, Mods::shiftModifier, 138000, 144000 },
        { "with Alt in samples", { 204, 50 }, { 150.3f, 50 }, Mods::altModifier, 33680, 144000 },
        { "with Alt still a beat before the right", { 204, 50 }, { 700, 50 }, Mods::altModifier, 120000, 144000 },
        { "left handle past the start", { 204, 50 }, { -40, 50 }, 0, 0, 144000 },
        { "right handle to beat 7", { 564, 50 }, { beatX (7), 50 }, 0, 48000, 168000 },
        { "right handle past the left stops a beat after it", { 564, 50 }, { 30, 50 }, 0, 48000, 72000 },
        { "right handle past the end", { 564, 50 }, { 900, 50 }, 0, 48000, L },
        { "the bar moved by two beats", { 384, 50 }, { 564, 50 }, 0, 96000, 192000 },
        { "the bar moved past the end", { 384, 50 }, { 760, 50 }, 0, 96000, 192000 },
        { "the bar moved past the start", { 384, 50 }, { 10, 50 }, 0, 0, 96000 },
        { "a select across the waveform", { 300, 120 }, { 480, 120 }, 0, 72000, 120000 },
        { "a select leftwards", { 480, 120 }, { 300, 120 }, 0, 72000, 120000 },
        { "a short select grows to one beat", { 300, 120 }, { 310, 120 }, 0, 72000, 96000 },
        { "a short free select leftwards", { 345, 120 }, { 330, 120 }, Mods::altModifier, 61600, 85600 },
        { "a short free select at the start", { 30, 120 }, { 25, 120 }, Mods::altModifier, 0, 24000 },
        { "a select of 1/16 notes", { 300, 120 }, { 339, 120 }, Mods::shiftModifier, 72000, 84000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the same handles, since the case before has committed its own
        // region.
        processor.setRegion (48000, 144000);
        const auto before = region();
        const auto mark = logMark();
        const Mods mods (c.mods);
        press (*view, c.from, mods);
        EXPECT_NE (view->regionGesture, 0);
        dragTo (*view, c.from, c.to, mods);
        EXPECT_EQ (region(), before); // nothing reaches the loop during the drag
        // During the drag the new range lives in the view, already snapped and limited. A moved
        // bar keeps its length of 96000 samples: dragged past the end it stops at 96000 to 192000
        // instead of shrinking.
        EXPECT_EQ (view->gestureStart, c.start);
        EXPECT_EQ (view->gestureEnd, c.end);
        release (*view, c.from, c.to, mods);
        EXPECT_EQ (view->regionGesture, 0);
        // The release installs exactly the range that was shown during the drag.
        EXPECT_EQ (region(), std::make_pair (c.start, c.end));
        // The log gives seconds at 48000 samples per second, so samples 24000 to 144000 read
        // "0.50-3.00 s".
        EXPECT_TRUE (logSince (mark).contains ("Move: " + formatString ("Region: %.2f-%.2f s of the file", c.start / 48000.0,
                                                                        c.end / 48000.0)))
            << logSince (mark);
    }
}

TEST_F (MouseFixture, PressesThatDoNotDragLeaveTheRegionAlone)
{
    // A region smaller than the file, so that an accidental change to the whole file would show as
    // well.
    processor.setRegion (48000, 144000);
    const auto before = region();
    const auto mark = logMark();
    click (*view, { 204, 50 });            // a handle
    click (*view, { 384, 50 });            // the bar
    drag (*view, { 300, 120 }, { { 303, 120 } }); // a select of 3 units
    EXPECT_EQ (region(), before);
    EXPECT_FALSE (logSince (mark).contains ("Region:"));

    // A select of 4 units does set a region (of at least one beat).
    drag (*view, { 300, 120 }, { { 304, 120 } });
    // X 300 and 304 are samples 73600 and 74667. Both snap to beat 3 at 72000, and the range is
    // widened to the one beat a region must have.
    EXPECT_EQ (region(), std::make_pair (72000, 96000));
}

TEST_F (MouseFixture, DoubleClicksShowTheWholeFileOrTheWholeView)
{
    processor.setRegion (48000, 144000);
    // On a handle the double-click acts on the region, and on the waveform further down it acts on
    // the zoom.
    doubleClick (*view, { 204, 50 });
    EXPECT_EQ (region(), std::make_pair (0, 192000));

    setAdvanced (true);
    // The zoom is the part of the file in view and the offset is where that part begins, both as
    // fractions: here the third quarter of the file.
    view->viewZoom = 0.25;
    view->viewOffset = 0.5;
    doubleClick (*view, { 400, 140 });
    EXPECT_EQ (view->viewZoom, 1.0);
    EXPECT_EQ (view->viewOffset, 0.0);

    // Not on the step row.
    view->viewZoom = 0.25;
    // Two quick clicks on a step are two toggles, so they must not reset the zoom.
    doubleClick (*view, step (3));
    EXPECT_EQ (view->viewZoom, 0.25);
}

TEST_F (MouseFixture, TheChipTakesTheLoopAsTheNextLength)
{
    const auto chip = view->lengthChipBounds();
    ASSERT_FALSE (chip.isEmpty());
    EXPECT_FLOAT_EQ (chip.getRight(), 756.0f);
    // The right button leaves the length at 8 beats, which is also the start of the cycle checked
    // below.
    click (*view, chip.getCentre(), rightButton());
    EXPECT_EQ (processor.loopSnapshot()->beats, 8);

    // Each click goes on from the length the last one left, and after 32 the cycle starts again at
    // 4. The order of the list therefore matters.
    const int expected[] = { 16, 32, 4, 8 };
    for (int beats : expected)
    {
        const auto mark = logMark();
        // The bounds are asked for again at every click, so the test does not depend on the chip
        // keeping its size while its text changes.
        click (*view, view->lengthChipBounds().getCentre());
        EXPECT_EQ (processor.loopSnapshot()->beats, beats);
        EXPECT_TRUE (logSince (mark).contains (juce::String ("Move: Loop length: ") + juce::String (beats) + " beats"));
    }
}

//==============================================================================
TEST_F (MouseFixture, ASliceTopOpensItsEffectBarInTheAdvancedViewOnly)
{
    // Still the simple view, where the same click that opens the bar below must do nothing.
    click (*view, { stepX (3), 80.0f });
    EXPECT_FALSE (view->fxBar->isVisible());
    EXPECT_EQ (view->fxSlice, -1);

    setAdvanced (true);
    struct Case
    {
        int slice;
        bool right;
        int left;
    };
    // The bar is 222 wide and centred on its slice, but kept between x 24 and 744. Slice 3 has its
    // middle at 181.5, and 181.5 - 111 = 70.5 rounds to 71. Slice 0 would start left of 24 and is
    // held there; slice 15 would start at 610.5 and is held at 744 - 222 = 522. Either button
    // opens it.
    const Case cases[] = { { 3, false, 71 }, { 0, true, 24 }, { 15, false, 522 }, { 8, true, 296 } };
    for (const auto& c : cases)
    {
        click (*view, { stepX (c.slice), 80.0f }, c.right ? rightButton() : Mods());
        EXPECT_TRUE (view->fxBar->isVisible()) << c.slice;
        EXPECT_EQ (view->fxSlice, c.slice);
        EXPECT_EQ (view->fxBar->getBounds(), juce::Rectangle<int> (c.left, 39, 222, 24)) << c.slice;
    }

    // A press anywhere but on a slice top closes it; so does a double-click.
    press (*view, step (4));
    // Checked before the release, because the press already closes the bar.
    EXPECT_FALSE (view->fxBar->isVisible());
    EXPECT_EQ (view->fxSlice, -1);
    release (*view, step (4), step (4));
    click (*view, { stepX (5), 80.0f });
    ASSERT_TRUE (view->fxBar->isVisible());
    doubleClick (*view, { stepX (5), 80.0f });
    EXPECT_FALSE (view->fxBar->isVisible());
}

TEST_F (MouseFixture, TheWheelZoomsAroundTheMouseAndPansInTheAdvancedViewOnly)
{
    // Sends one wheel event at y 120, on the waveform. The larger of dx and dy decides between
    // panning and zooming.
    const auto wheel = [this] (float x, float dx, float dy, bool reversed = false)
    {
        view->mouseWheelMove (edtest::mouseAt (*view, { x, 120.0f }), juce::MouseWheelDetails { dx, dy, reversed, false, false });
    };
    wheel (204.0f, 0.0f, 0.5f);
    EXPECT_EQ (view->viewZoom, 1.0);

    setAdvanced (true);
    wheel (204.0f, 0.0f, -0.5f); // down at the whole file: nothing to zoom out to
    EXPECT_EQ (view->viewZoom, 1.0);

    // Kept to check that the sample under the mouse stays in its place while the view around it
    // shrinks.
    const double under = view->sampleAtX (204.0f);
    wheel (204.0f, 0.0f, 0.5f);
    // A movement of 0.5 multiplies the zoom by exp (-3 * 0.5), about 0.223.
    EXPECT_NEAR (view->viewZoom, std::exp (-1.5), 1e-9);
    EXPECT_NEAR (view->sampleAtX (204.0f), under, 1e-6);
    for (int i = 0; i < 10; ++i)
        wheel (204.0f, 0.0f, 0.5f);
    // An exact comparison, since the zoom is held at its limit: unlimited, the third step would
    // already give about 0.011, below 1/32.
    EXPECT_EQ (view->viewZoom, 1.0 / 32.0);
    EXPECT_GE (view->viewOffset, 0.0);
    EXPECT_LE (view->viewOffset, 1.0 - view->viewZoom);

    // Sideways it pans; a reversed wheel turns both ways round.
    const double offset = view->viewOffset;
    // The sideways part is larger, so the small dy is ignored. The pan is measured in views: 0.8
    // of a view that shows 1/32 of the file moves the offset by 0.025.
    wheel (204.0f, -0.8f, 0.1f);
    EXPECT_NEAR (view->viewOffset, offset + 0.8 / 32.0, 1e-9);
    wheel (204.0f, -0.8f, 0.1f, true);
    EXPECT_NEAR (view->viewOffset, offset, 1e-9);
    // Unreversed, this movement zooms in; reversed, it must lead away from the limit.
    wheel (400.0f, 0.0f, 0.5f, true);
    EXPECT_GT (view->viewZoom, 1.0 / 32.0);
}

TEST_F (MouseFixture, CtrlDragPansAZoomedView)
{
    const Mods ctrl (Mods::ctrlModifier);
    // Set directly, as the wheel does not zoom in the simple view that this test runs in.
    view->viewZoom = 0.25;
    view->viewOffset = 0.5;
    drag (*view, { 400, 120 }, { { 490, 120 } }, ctrl);
    // The file follows the mouse, so a drag to the right lowers the offset: 90 of 720 units in a
    // quarter view are 0.03125 of the file, from 0.5 to 0.46875.
    EXPECT_DOUBLE_EQ (view->viewOffset, 0.5 - 90.0 / 720.0 * 0.25);
    drag (*view, { 400, 120 }, { { -4000, 120 } }, ctrl);
    // The far drag stops at 1 - 0.25, where the view reaches the end of the file.
    EXPECT_DOUBLE_EQ (view->viewOffset, 0.75);

    // Without Ctrl the same drag selects; at the whole view Ctrl pans nothing.
    const auto before = view->viewOffset;
    drag (*view, { 400, 120 }, { { 490, 120 } });
    EXPECT_EQ (view->viewOffset, before);
    // With the view starting at 0.75, x 400 and 490 are about samples 169067 and 175067. Both snap
    // to beat 7 at 168000, and the select grows to one beat.
    EXPECT_EQ (region(), std::make_pair (168000, 192000));
    view->resetView();
    press (*view, { 400, 120 }, ctrl);
    EXPECT_FALSE (view->panning);
    // Gesture 4 is a select: at the whole view Ctrl is passed over and the press starts one.
    EXPECT_EQ (view->regionGesture, 4);
}

TEST_F (MouseFixture, HoverOpensTheSliceAndSetsCursorAndTooltip)
{
    install (loopviewtest::clickTrack(), 3);
    processor.setRegion (24000, 168000);
    // The region changes the number of slices, so the pattern is set to the new count before
    // anything is hovered.
    processor.mainPlayer.resetPattern (sliceCount());
    setAdvanced (true);
    // Slightly zoomed in, because at the whole view Ctrl does not pan and the Ctrl case below
    // expects the panning hand.
    view->viewZoom = 0.9;
    hover ({ sliceMiddle (2), 120.0f });
    ASSERT_EQ (view->hoveredSlice, 2);
    const auto box = view->sliceBoxBounds (2);
    const auto chip = view->lengthChipBounds().getCentre();
    const float xs = view->xForSample (24000.0);

    using C = juce::MouseCursor::StandardCursorType;
    struct Case
    {
        P at;
        int mods;
        C cursor;
        const char* tooltip;
    };
    // The tooltip is compared by its beginning only. The same point at y 128 appears twice, to
    // show that Ctrl changes the cursor but not the tooltip.
    const Case cases[] = {
        { { box.getX() + 4.0f, box.getCentreY() }, 0, C::PointingHandCursor, "Pitch of slice 3: click - / +" },
        { { box.getCentreX(), box.getCentreY() - 19.0f }, 0, C::NormalCursor, "Volume of slice 3: click - / + (1 dB" },
        { { xs, 50.0f }, 0, C::LeftRightResizeCursor, "Drag the handles" },
        { { 400.0f, 50.0f }, 0, C::DraggingHandCursor, "Drag the handles" },
        { { sliceMiddle (4), 200.0f }, 0, C::PointingHandCursor, "Click a step to lock it" },
        { chip, 0, C::PointingHandCursor, "How long the loop is taken to be" },
        { { sliceMiddle (4), 80.0f }, 0, C::PointingHandCursor, "Click the top of a slice" },
        { { sliceMiddle (4), 128.0f }, 0, C::IBeamCursor, "Click the top of a slice" },
        { { sliceMiddle (4), 128.0f }, Mods::ctrlModifier, C::DraggingHandCursor, "Click the top of a slice" },
        { { 400.0f, 20.0f }, 0, C::NormalCursor, "Click the top of a slice" },
    };
    for (const auto& c : cases)
    {
        // Returns to slice 3 before every case, since the number boxes in the first two belong to
        // the slice under the mouse and the other cases move away from it.
        hover ({ sliceMiddle (2), 120.0f });
        hover (c.at, Mods (c.mods));
        EXPECT_EQ (view->getMouseCursor(), juce::MouseCursor (c.cursor)) << c.tooltip;
        EXPECT_TRUE (view->getTooltip().startsWith (c.tooltip)) << view->getTooltip();
    }

    setAdvanced (false);
    hover ({ sliceMiddle (4), 140.0f });
    EXPECT_TRUE (view->getTooltip().startsWith ("Drag across the waveform (or drag the handles)"));
    EXPECT_EQ (view->hoveredSlice, 4);
    // Leaving the view must close the slice, or it would stay open with no mouse over it.
    view->mouseExit (edtest::mouseAt (*view, { 900.0f, 140.0f }));
    EXPECT_EQ (view->hoveredSlice, -1);
    hover ({ sliceMiddle (4), 180.0f }); // below the waveform no slice opens
    EXPECT_EQ (view->hoveredSlice, -1);
}
} // namespace
