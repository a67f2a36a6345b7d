// The loop view and the pile strip inside the full editor: the recording row bound to the editor's
// actions, what the editor's timer shows on them, the ADVANCED view's effect on the loop view, the
// drop outline, and their gestures taking turns with a host that saves the state meanwhile.
#include "KestovarEditorFixture.h"

#include "common/PictureCompare.h"
#include "engine/SliceMap.h"

namespace
{
using kested::FullEditorFixture;
using P = juce::Point<float>;

TEST_F (FullEditorFixture, TheWindowHoldsTheLoopViewAndThePileStrip)
{
    EXPECT_EQ (child ("display"), &editor->loopView);
    EXPECT_EQ (editor->pileStrip.getParentComponent(), &editor->content);
    EXPECT_EQ (editor->loopView.fxBar->getParentComponent(), &editor->loopView);
    EXPECT_EQ (editor->loopView.editor, editor.get());
    EXPECT_EQ (editor->pileStrip.editor, editor.get());
}

TEST_F (FullEditorFixture, TheRecordingRowRunsTheEditorsActionsAndShowsTheirState)
{
    auto& view = editor->loopView;
    auto mark = logMark();
    press (view.thruButton);
    EXPECT_TRUE (processor.thruOn.load());
    EXPECT_TRUE (view.thruButton.getToggleState());
    EXPECT_FALSE (view.captureButton.getToggleState());
    EXPECT_TRUE (logSince (mark).contains ("Move: THRU on"));
    press (view.thruButton);
    EXPECT_TRUE (logSince (mark).contains ("Move: THRU clicked: finish the bar"));
    processor.stopRecording();
    tick();
    EXPECT_FALSE (view.thruButton.getToggleState());

    for (int i = 0; i < 5; ++i)
    {
        press (*view.barButtons[i]);
        EXPECT_EQ (processor.captureBars, LoopDisplay::captureLengths[i]);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ (view.barButtons[j]->getToggleState(), i == j) << i << " " << j;
    }

    // Shift-CAPTURE grabs the bars that have just played (8, the length chosen last).
    mark = logMark();
    const auto modifiers = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    press (view.captureButton);
    juce::ModifierKeys::currentModifiers = modifiers;
    EXPECT_TRUE (logSince (mark).contains ("Move: CAPTURE (Shift): the bars that have just played"));
    EXPECT_TRUE (processor.isGrabPending());
    EXPECT_TRUE (view.captureButton.getToggleState()); // lit while the grab is pending

    // Preview shows stop while it runs.
    withLoop();
    press (view.previewButton);
    EXPECT_TRUE (processor.preview.load());
    tick();
    EXPECT_TRUE (view.previewButton.getToggleState());
    EXPECT_EQ (view.previewButton.kind, 5);
    press (view.previewButton);
    tick();
    EXPECT_FALSE (view.previewButton.getToggleState());
    EXPECT_EQ (view.previewButton.kind, 4);
}

TEST_F (FullEditorFixture, TheArmedButtonShowsTheBarRecordedSoFar)
{
    auto& view = editor->loopView;
    // Halfway through the first recorded bar.
    processor.startRecording (false);
    processor.songPlaying = true;
    processor.beatsPerBar = 4.0;
    processor.recordStart = processor.playedBeats.load() - 2.0;
    processor.recordEnd = processor.recordStart.load() + 32.0;
    tick();
    EXPECT_NEAR (view.captureButton.progress, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ (view.thruButton.progress, -1.0f);
    processor.stopRecording();
    tick();
    EXPECT_FLOAT_EQ (view.captureButton.progress, -1.0f);
}

TEST_F (FullEditorFixture, TheRecordingStatusKeepsToTheRoomRightOfTheDelayBox)
{
    withLoop();
    setAdvanced (true);
    auto& view = editor->loopView;
    ASSERT_EQ (view.getWidth(), 672);
    ASSERT_TRUE (view.delayBox.isVisible());
    const auto& accent = editor->palette()[6];
    const int left = view.delayBox.getRight() + 12, right = view.getWidth() - 12;
    const auto box = view.delayBox.getBounds();
    const auto idle = edtest::paint (view);

    struct Case
    {
        const char* status;
        bool thru;
        std::function<void (KestovarProcessor&)> set;
    };
    const double bar = 4.0;
    const auto playing = [] (KestovarProcessor& p)
    {
        p.songPlaying = true;
        p.beatsPerBar = 4.0;
    };
    const Case cases[] = {
        { "CAPTURE: PLAY THE SONG TO RECORD", false, [] (KestovarProcessor&) {} },
        { "THRU: PLAY THE SONG TO RECORD", true, [] (KestovarProcessor&) {} },
        { "CAPTURE: RECORDS FROM THE NEXT BAR", false,
          [&] (KestovarProcessor& p) { playing (p); p.recordStart = p.playedBeats.load() + 1.0; } },
        { "THRU: WAITING FOR SOUND", true, [&] (KestovarProcessor& p) { playing (p); p.waitingForSound = true; } },
        { "CAPTURE: RECORDING BAR 3 OF 8", false,
          [&] (KestovarProcessor& p)
          {
              playing (p);
              p.captureBars = 8;
              p.recordStart = p.playedBeats.load() - 2.5 * bar;
              p.recordEnd = p.recordStart.load() + 8 * bar;
          } },
        { "THRU: FINISHING BAR 2", true,
          [&] (KestovarProcessor& p)
          {
              playing (p);
              p.recordStart = p.playedBeats.load() - 1.5 * bar;
              p.recordEnd = p.recordStart.load() + 2 * bar;
              p.finishingBar = true;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        processor.stopRecording();
        processor.songPlaying = false;
        processor.waitingForSound = false;
        processor.finishingBar = false;
        processor.captureBars = 0;
        processor.startRecording (c.thru);
        c.set (processor);
        ASSERT_EQ ((c.thru ? "THRU: " : "CAPTURE: ") + processor.getRecordingStatusText(), juce::String (c.status));
        editor->takeSnapshot(); // what the editor's next tick would show
        const auto shown = edtest::paint (view);

        // The DELAY box is as it was; the status lies in the room after it and its gap.
        juce::Image was = idle.getClippedImage (box), now = shown.getClippedImage (box);
        EXPECT_EQ (zolttest::comparePictures (now, was).strayPixels, 0);
        int first = view.getWidth(), last = -1;
        for (int y = 12; y < 38; ++y)
            for (int x = view.delayBox.getX(); x < view.getWidth(); ++x) // the lit buttons lie left of it
                if (zolttest::channelDistance (shown.getPixelAt (x, y), accent) < 40)
                {
                    first = juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }
        EXPECT_GE (first, left);
        EXPECT_LE (last, right);
        EXPECT_GT (last - first, 40); // and it is there
    }
    processor.stopRecording();
}

TEST_F (FullEditorFixture, TheShortenedRecordingStatusIsPaintedFromTheEditorsCopy)
{
    // Right of the DELAY box the status goes without "CAPTURE: ": that shorter text is the copy
    // taken at the tick too, never the processor's capture length, which a host restore rewrites
    // from its own thread between two ticks.
    withLoop();
    setAdvanced (true);
    auto& view = editor->loopView;
    processor.songPlaying = true;
    processor.beatsPerBar = 4.0;
    processor.setCaptureBars (8);
    processor.startRecording (false);
    processor.recordStart = processor.playedBeats.load() - 2.5 * 4.0;
    processor.recordEnd = processor.recordStart.load() + 8 * 4.0;
    editor->takeSnapshot();
    ASSERT_EQ (editor->snapshot().recordingStatusText, "RECORDING BAR 3 OF 8");
    const auto ticked = edtest::paint (view);

    processor.captureBars = 2; // as a restore writes it, with no tick since
    ASSERT_EQ (processor.getRecordingStatusText(), "RECORDING BAR 3 OF 2");
    EXPECT_EQ (zolttest::comparePictures (edtest::paint (view), ticked).strayPixels, 0);

    editor->takeSnapshot(); // the next tick shows the new length
    EXPECT_GT (zolttest::comparePictures (edtest::paint (view), ticked).strayPixels, 0);
    processor.stopRecording();
}

TEST_F (FullEditorFixture, TheDelayBoxShowsWhatTheHostOrCaptureSetWithinATick)
{
    auto& box = editor->loopView.delayBox;
    processor.setParameterByName ("trackdelay", 21.5f);
    EXPECT_NE (box.shownMs, 21.5f);
    tick();
    EXPECT_FLOAT_EQ (box.shownMs, 21.5f);
    EXPECT_EQ (box.valueText(), "22 MS");
}

TEST_F (FullEditorFixture, TheSimpleViewClosesTheEffectBarAndShowsTheWholeLoop)
{
    withLoop();
    auto& view = editor->loopView;
    setAdvanced (true);
    EXPECT_EQ (view.getWidth(), 672);
    EXPECT_TRUE (view.delayBox.isVisible());
    view.showFxBarForSlice (2);
    view.viewZoom = 0.25;
    view.viewOffset = 0.5;
    view.hoveredSlice = 3;
    ASSERT_TRUE (view.fxBar->isVisible());

    setAdvanced (false);
    EXPECT_EQ (view.getWidth(), 768);
    EXPECT_FALSE (view.delayBox.isVisible());
    EXPECT_FALSE (view.fxBar->isVisible());
    EXPECT_EQ (view.fxSlice, -1);
    EXPECT_EQ (view.viewZoom, 1.0);
    EXPECT_EQ (view.viewOffset, 0.0);
    EXPECT_EQ (view.hoveredSlice, -1);
}

TEST_F (FullEditorFixture, FilesDraggedOverTheWindowOutlineTheLoopView)
{
    auto& view = editor->loopView;
    const auto plain = edtest::paint (view);
    // The dashed outline runs 6 units inside the panel's edge: the left column there changes.
    const auto outlined = [&]
    {
        const auto picture = edtest::paint (view);
        for (int y = 20; y < 200; ++y)
            if (zolttest::channelDistance (picture.getPixelAt (6, y), plain.getPixelAt (6, y)) > 30)
                return true;
        return false;
    };
    const juce::StringArray files { writeLoop ("Drops/a loop.wav").getFullPathName() };
    EXPECT_FALSE (outlined());
    editor->fileDragEnter (files, 100, 200);
    EXPECT_TRUE (view.fileDragHover);
    EXPECT_TRUE (outlined());
    editor->fileDragExit (files);
    EXPECT_FALSE (view.fileDragHover);
    editor->fileDragEnter (files, 100, 200);
    editor->filesDropped (files, 100, 200);
    EXPECT_FALSE (view.fileDragHover);
    EXPECT_FALSE (outlined());
    EXPECT_NE (processor.loopSnapshot(), nullptr);
}

// Without an editor attached a Linux host saves from a thread of its own: the loop view's and the
// pile strip's edits take turns with it (ThreadSanitizer runs this one).
TEST_F (FullEditorFixture, LoopViewAndPileEditsDoNotRaceTheHostSavingTheState)
{
    withLoop();
    setAdvanced (true);
    processor.updatePlibPile();
    processor.rollNow();
    processor.updatePlibPile();
    auto& view = editor->loopView;
    auto& pile = editor->pileStrip;
    pile.startFileDrag = [] (const juce::StringArray&) { return true; };
    pile.renderWav = [] (const std::vector<std::uint32_t>&, int) { return juce::String(); };

    kested::SavingHost host (processor);
    const auto at = [] (juce::Component& c, P p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                        P down = { -1.0f, -1.0f }) { return edtest::mouseAt (c, p, mods, 1, down); };
    for (int i = 0; i < 40; ++i)
    {
        const float stepX = 24.0f + 10.0f * (float) (i % 7);
        view.mouseDown (at (view, { stepX, 200.0f }));
        view.mouseDrag (at (view, { stepX + 200.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier, { stepX, 200.0f }));
        view.mouseUp (at (view, { stepX + 200.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier, { stepX, 200.0f }));
        if (i % 8 == 0)
        {
            // A region drag across the waveform, and the chip.
            view.mouseDown (at (view, { 100.0f, 120.0f }));
            view.mouseDrag (at (view, { 300.0f, 120.0f }, juce::ModifierKeys::leftButtonModifier, { 100.0f, 120.0f }));
            view.mouseUp (at (view, { 300.0f, 120.0f }, juce::ModifierKeys::leftButtonModifier, { 100.0f, 120.0f }));
            click (view, view.lengthChipBounds().getCentre(), juce::ModifierKeys::leftButtonModifier);
            editor->act ([this] { processor.updatePlibPile(); }); // as the processor's timer files rolls
        }
        view.showFxBarForSlice (0);
        click (*view.fxBar, { 30.0f + 21.0f * (float) (i % 8) + 10.0f, 12.0f });
        if (! processor.pile.entries.empty())
        {
            const float cell = 92.0f + 20.0f * (float) (i % (int) processor.pile.entries.size()) + 8.0f;
            click (pile, { cell, 16.0f }, i % 2 == 0 ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        }
        tick();
        host.waitFor (i);
    }
    host.stop();
    EXPECT_GE (host.saves.load(), 40);
}
} // namespace
