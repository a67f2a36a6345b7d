// The loop view, its effect bar and the pile strip painted headless for fixture loops and patterns,
// compared with committed pictures.
#include "LoopViewFixture.h"

#include "engine/StepFlags.h"

namespace
{
using loopviewtest::ViewFixture;

// The tests put the state they want straight into the processor and the view, without playback, so
// each picture depends on nothing that runs in time.
struct LoopViewPictures : ViewFixture
{
    // A pattern with something of everything: moved, locked and skipped steps, effect words, a
    // dropped step and a rest, pitched and quieter slices and per-slice effect choices.
    void decoratePattern()
    {
        // Tables for order, locks and step words are indexed by step; those for pitch, volume and
        // effect masks by slice. With order[1] = 4, the second step plays the fifth slice, and
        // that slice's own settings stay with it.
        auto& pl = processor.mainPlayer;
        pl.order[1] = 4;
        pl.order[6] = 2;
        pl.lockedSteps[2] = true;
        pl.skippedSlices[5] = true;
        pl.stepFlags[0] = (std::int32_t) packStepFlags (false, 0, -3, 1, 2, 0, 0, false, false);
        pl.stepFlags[3] = (std::int32_t) packStepFlags (true, 7, 0, 0, 0, 0, 0, true, true);
        // A whole word is stored, so this step carries no effect beside the dropped bit.
        pl.stepFlags[4] = (std::int32_t) StepBits::dropped;
        pl.stepFlags[7] = (std::int32_t) StepBits::rest;
        pl.stepFlags[8] = (std::int32_t) packStepFlags (false, 0, 4, 2, 3, 2, 2, false, false);
        pl.stepFlags[10] = (std::int32_t) packStepFlags (true, 0, 0, 0, 0, 1, 1, false, false);
        pl.stepFlags[11] = (std::int32_t) packStepFlags (false, -12, 0, 0, 0, 0, 0, false, false);
        pl.slicePitch[9] = 12;
        pl.sliceDb[10] = -24;
        pl.slicePitch[11] = -5;
        pl.sliceDb[11] = 3;
        // The masks belong to a slice: slice 12 has every kind forbidden, slice 13 has entries in
        // both masks and slice 14 has one forced kind.
        pl.neverMask[12] = EffectKind::all;
        pl.alwaysMask[13] = EffectKind::reverse;
        pl.neverMask[13] = EffectKind::pan | EffectKind::filter;
        pl.alwaysMask[14] = EffectKind::stutter;
    }

    // Makes the view show a playing loop while no audio runs. The caller has to keep the values
    // consistent: slice should be the entry of order for that step, and position should lie within
    // the step.
    void playing (int step, int slice, double position)
    {
        processor.playerActive = true;
        processor.mainPlayer.shownStep = step;
        processor.mainPlayer.shownSlice = slice;
        processor.mainPlayer.shownPosition = position;
    }

    ::testing::AssertionResult looksLike (const juce::String& name)
    {
        // Done here so that a test can change state and compare at once, without calling it
        // itself.
        look();
        return edtest::matchesReference (edtest::paint (*view), name);
    }
};

TEST_F (LoopViewPictures, ClickTrackInTheSimpleView)
{
    install (loopviewtest::clickTrack());
    processor.mainPlayer.order[3] = 0;
    processor.mainPlayer.lockedSteps[8] = true;
    // Step 3 plays slice 0 through the order set above. With two steps to a beat it lasts from
    // beat 1.5 to 2.0, so 1.6 is inside it.
    playing (3, 0, 1.6);
    EXPECT_TRUE (looksLike ("loop-click-track"));
}

TEST_F (LoopViewPictures, DrumLoopAdvancedWithEverything)
{
    for (bool dark : { false, true })
    {
        editor->dark = dark;
        // The light pass leaves its effect bar open, and the dark picture must not have it.
        view->hideFxBar();
        install (loopfix::drumLoop());
        setAdvanced (true);
        processor.setParameterByName ("trackdelay", 12.0f);
        decoratePattern();
        // Step 6 was moved to slice 2 by decoratePattern(), so the playing step is also a moved
        // one; beat 3.2 lies in its span from 3.0 to 3.5.
        playing (6, 2, 3.2);
        if (! dark) // the bar covers the slice labels; the dark picture shows them
            view->showFxBarForSlice (13);
        // Slice 11 has a pitch of -5 and a volume of 3, so both of its open boxes show a number
        // other than 0.
        hover ({ sliceMiddle (11), 120.0f });
        ASSERT_EQ (view->hoveredSlice, 11);
        EXPECT_TRUE (looksLike (dark ? "loop-drums-advanced-dark" : "loop-drums-advanced-light"));
    }
}

TEST_F (LoopViewPictures, PartOfTheDrumLoopWhileItsRegionIsDragged)
{
    install (loopfix::drumLoop());
    processor.setRegion (24000, 168000); // beats 1 to 7 of the file
    // The shorter region has fewer slices than the file, so the pattern is fitted to the new count
    // before steps are marked.
    processor.mainPlayer.resetPattern (sliceCount());
    processor.mainPlayer.skippedSlices[1] = true;
    processor.mainPlayer.lockedSteps[4] = true;
    EXPECT_TRUE (looksLike ("loop-drums-region"));

    // The right handle is at the end of the region, x 654 with the whole file in view; the drag
    // takes it to beat 5 at x 474.
    const auto start = juce::Point<float> (view->xForSample (168000.0), 50.0f);
    press (*view, start);
    dragTo (*view, start, { view->xForSample (120000.0), 50.0f });
    // Gesture 2 is the right handle. The button is not released, so the picture shows the pending
    // range while the loop still has its old region.
    ASSERT_EQ (view->regionGesture, 2);
    EXPECT_TRUE (looksLike ("loop-drums-region-dragged"));
}

TEST_F (LoopViewPictures, StarterZoomedInAndOut)
{
    editor->dark = true;
    install (makeStarterLoop (0), 1);
    setAdvanced (true);
    EXPECT_TRUE (looksLike ("loop-starter-whole"));
    // Shows the file from 30 to 55 percent, so neither of its ends is in view.
    view->viewZoom = 0.25;
    view->viewOffset = 0.3;
    EXPECT_TRUE (looksLike ("loop-starter-zoomed-in"));
}

TEST_F (LoopViewPictures, NoLoopYet)
{
    // No loop has been installed at this point, so the view paints its empty state.
    EXPECT_TRUE (looksLike ("loop-empty"));
    editor->dark = true;
    EXPECT_TRUE (looksLike ("loop-empty-dark"));
    processor.startRecording (true);
    ASSERT_TRUE (processor.isRecordArmed());
    EXPECT_TRUE (looksLike ("loop-empty-thru"));
}

TEST_F (LoopViewPictures, OneSliceLoopWithFilesDraggedOver)
{
    install (loopviewtest::oneHitLoop(), 0);
    ASSERT_EQ (sliceCount(), 1);
    // Set directly in place of a real file drag, which a headless test does not have.
    view->fileDragHover = true;
    EXPECT_TRUE (looksLike ("loop-one-slice-drop"));
}

TEST_F (LoopViewPictures, CaptureStatusInPlaceOfTheChip)
{
    install (loopviewtest::clickTrack());
    processor.startRecording (false);
    ASSERT_TRUE (processor.captureOn.load());
    EXPECT_TRUE (looksLike ("loop-capture-status"));
}

//==============================================================================
struct FxBarPictures : LoopViewPictures
{
    void SetUp() override
    {
        LoopViewPictures::SetUp();
        install (loopfix::drumLoop());
        setAdvanced (true);
        // The last step of the set-up, as the bar needs a loop with a slice 3 and is used in the
        // advanced view.
        view->showFxBarForSlice (3);
    }

    ::testing::AssertionResult barLooksLike (const juce::String& name)
    {
        return edtest::matchesReference (edtest::paint (*view->fxBar, 3.0f), name);
    }
};

TEST_F (FxBarPictures, AllAutoWithPitchActiveAndAHoveredCell)
{
    auto& pl = processor.mainPlayer;
    pl.stepFlags[3] = (std::int32_t) packStepFlags (false, 7, 0, 0, 0, 0, 0, false, false);
    // The cells start at x 30 and are 21 units wide, so x 82 is 10 units into the third one.
    view->fxBar->mouseMove (edtest::mouseAt (*view->fxBar, { 30.0f + 21.0f * 2 + 10.0f, 12.0f }));
    EXPECT_TRUE (barLooksLike ("fxbar-auto"));
}

TEST_F (FxBarPictures, AlwaysNeverAndAutoSideBySide)
{
    for (bool dark : { false, true })
    {
        editor->dark = dark;
        // The two masks share no kind, and the kinds in neither of them stay on auto, so the bar
        // shows all three states at once.
        processor.setSliceEffects (3, EffectKind::pan | EffectKind::volume, EffectKind::reverse | EffectKind::delay);
        EXPECT_TRUE (barLooksLike (dark ? "fxbar-mixed-dark" : "fxbar-mixed"));
    }
}

TEST_F (FxBarPictures, EffectsSwitchedOffForTheWholeLoop)
{
    for (auto* id : { "pitch", "filter", "reverb" })
        processor.setParameterByName (id, 0.0f);
    // Adds a choice of the slice's own to the effects switched off by parameters, so both appear
    // in one picture.
    processor.setSliceEffects (3, 0, EffectKind::stutter);
    EXPECT_TRUE (barLooksLike ("fxbar-off"));
}

//==============================================================================
struct PilePictures : LoopViewPictures
{
    // Six rolls; the fourth plays now, two are starred, two carried fills; the last is number 123.
    void fillPile()
    {
        // The loop comes first, because the rolls below are made from the steps that are current
        // after the install.
        install (loopfix::drumLoop());
        auto& entries = processor.pile.entries;
        for (int i = 0; i < 6; ++i)
        {
            PlibRecord r;
            r.steps = processor.currentSteps();
            // Flipping one bit makes each roll differ from the current pattern and from the other
            // rolls, so none of them counts as the one playing.
            r.steps[(size_t) i] ^= 1u << 9; // a different word on one step each
            // A number of three digits in the last cell tests the widest text among the six.
            r.number = i == 5 ? 123 : i + 1;
            r.starred = i == 1 || i == 3;
            if (i == 2 || i == 3)
                r.fills.push_back ({ 0.5f, 0.0f, 7u });
            entries.push_back (r);
        }
        // Has to follow the loop: it takes back the flipped bit of the fourth roll, which thereby
        // equals the current pattern and is shown as playing.
        entries[3].steps = processor.currentSteps();
        ++processor.pile.changeCount; // as every change of the pile does
        look();
    }

    // The strip has no background of its own: it is painted over the editor's.
    ::testing::AssertionResult pileLooksLike (const juce::String& name)
    {
        look();
        // The image starts cleared and is filled with the editor's background before the strip is
        // drawn over it, so see-through parts of the strip compare as they look in the editor.
        juce::Image picture (juce::Image::ARGB, pile->getWidth(), pile->getHeight(), true);
        {
            juce::Graphics g (picture);
            g.fillAll (editor->palette()[0]);
            g.drawImageAt (edtest::paint (*pile), 0, 0);
        }
        return edtest::matchesReference (picture, name);
    }
};

TEST_F (PilePictures, EmptyPile)
{
    EXPECT_TRUE (pileLooksLike ("pile-empty"));
}

TEST_F (PilePictures, StarredPlayingAndBroughtBackCells)
{
    fillPile();
    // The cells start at x 92 and are 20 units wide, so x 120 is 8 units into the second one, a
    // starred roll.
    pile->mouseMove (edtest::mouseAt (*pile, { 92.0f + 20.0f * 1 + 8.0f, 16.0f }));
    ASSERT_EQ (pile->hoveredItem, 1);
    EXPECT_TRUE (pileLooksLike ("pile-cells"));

    // Brought back: the roll plays again, held by KEEP.
    click (*pile, { 92.0f + 20.0f * 5 + 8.0f, 16.0f });
    // Checked before the picture, so a click that failed to bring the roll back is not mistaken
    // for a painting error.
    ASSERT_TRUE (processor.isPlibPlaying (5));
    ASSERT_TRUE (processor.getBoolParameter ("keep"));
    editor->dark = true;
    // Moves the mouse off the cells and onto the chip at the right, so the second picture shows
    // its hover instead of a cell's.
    pile->mouseMove (edtest::mouseAt (*pile, { 700.0f, 16.0f }));
    ASSERT_EQ (pile->hoveredItem, PlibPile::chipItem);
    EXPECT_TRUE (pileLooksLike ("pile-held-dark"));
}
} // namespace
