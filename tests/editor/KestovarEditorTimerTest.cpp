// The full editor over time: its timer driven by hand through the processor's states, every click
// action with what it logs, and files and folders dropped on the window.
#include "KestovarEditorFixture.h"

#include "ui/UiSettings.h"

namespace
{
using kested::FullEditorFixture;

//==============================================================================
TEST_F (FullEditorFixture, ValueTextsFollowTheParameters)
{
    // ADVANCED is opened first because some of the controls read below, such as the swing knob,
    // are hidden in the simple view.
    setAdvanced (true);
    auto& e = *editor;
    struct Case
    {
        const char* id;
        float value;
        ValueBox* box;
        const char* text;
    };
    // The rows run in order on one processor and pin the number formats. Chaos 33.4 is rounded to
    // a whole percent; transpose shows a plus sign and two decimals for 2.5, but a bare "0 st" for
    // zero; trim keeps one decimal and reads "OFF" at -24.5 instead of a level.
    for (const auto& c : { Case { "chaos", 33.4f, &e.chaosBox, "33%" }, Case { "swing", 62.0f, &e.swingBox, "62%" },
                           Case { "mix", 7.0f, &e.mixBox, "7%" }, Case { "transpose", 2.5f, &e.transposeBox, "+2.50 st" },
                           Case { "transpose", 0.0f, &e.transposeBox, "0 st" }, Case { "trim", 4.5f, &e.trimBox, "+4.5 dB" },
                           Case { "trim", -24.5f, &e.trimBox, "OFF" } })
    {
        // Parameters take plain values here, such as 62 for 62%, not values scaled to 0..1.
        processor.setParameterByName (c.id, c.value);
        tick();
        EXPECT_EQ (c.box->getText(), c.text) << c.id << " " << c.value;
    }

    // The four cut buttons act as one choice, so each pass checks all four and would catch one
    // left lit by the pass before. SENS is enabled at cut 0 only, the setting that cuts at hits.
    for (int cut : { 0, 1, 2, 3 })
    {
        processor.setParameterByName ("cut", (float) cut);
        tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (e.cutButtons[i]->getToggleState(), i == cut) << cut;
        EXPECT_EQ (e.sensSlider.isEnabled(), cut == 0) << cut;
    }
}

TEST_F (FullEditorFixture, AFillLightsTheRingsAndThePitchText)
{
    setAdvanced (true);
    withLoop();
    processor.setParameterByName ("transpose", -2.0f);
    auto& player = processor.mainPlayer;
    auto& fills = processor.fillScheduler;
    // The fill state is written straight into the fields that the editor reads. Both shown fill
    // values keep their numbers to the end of the test, so whatever changes on screen comes from
    // the step and its flag.
    player.shownStep = 5;
    // Fill chaos runs on a 0..1 scale, unlike the chaos parameter, which is in percent. The ring
    // takes 0.7 as it is.
    fills.shownFillChaos = 0.7f;
    fills.shownFillTranspose = 5.0f;
    const auto& pal = lightPalette();
    // A missing "fill" property and a stored -1 both come back as -1, so -1 means that the knob
    // shows no fill ring.
    const auto ring = [] (juce::Slider& knob) { return (double) knob.getProperties().getWithDefault ("fill", -1.0); };

    player.fillStep[5] = false; // a fill is written, but this step is not part of it
    tick();
    EXPECT_EQ (editor->transposeBox.getText(), "-2 st");
    EXPECT_DOUBLE_EQ (ring (editor->chaosKnob), -1.0);

    // The same step now belongs to the fill, so the box shows the fill's +5 st instead of the
    // parameter's -2 st. The parameter itself is not touched.
    player.fillStep[5] = true;
    tick();
    EXPECT_EQ (editor->transposeBox.getText(), "+5 st");
    (void) edtest::paint (editor->transposeBox); // the box takes its colours again as it paints
    // Palette entry 6 is the text colour while a fill shows, and entry 4 is the normal one,
    // checked again after the fill.
    EXPECT_EQ (editor->transposeBox.findColour (juce::Label::textColourId), pal[6]);
    EXPECT_NEAR (ring (editor->chaosKnob), 0.7, 1e-6);
    // The ring holds a position along the knob, not semitones: 5 st gives (5 + 12) / 24 = 17 / 24,
    // about 0.708, which fits a range of -12 to +12.
    EXPECT_NEAR (ring (editor->pitchKnob), 17.0 / 24.0, 1e-6);

    // The test never marks step 6 as part of the fill, so moving there is enough to bring back the
    // parameter's text and clear both rings, although the fill values are still set.
    player.shownStep = 6; // the fill's steps end
    tick();
    EXPECT_EQ (editor->transposeBox.getText(), "-2 st");
    (void) edtest::paint (editor->transposeBox);
    EXPECT_EQ (editor->transposeBox.findColour (juce::Label::textColourId), pal[4]);
    EXPECT_DOUBLE_EQ (ring (editor->chaosKnob), -1.0);
    EXPECT_DOUBLE_EQ (ring (editor->pitchKnob), -1.0);
}

TEST_F (FullEditorFixture, RecordingButtonsFollowTheRecordingState)
{
    struct Case
    {
        const char* what;
        std::function<void (KestovarProcessor&)> set;
        bool thru, capture;
    };
    // A waiting grab lights CAPTURE even though no recording was started. In the last row THRU is
    // already recording and keeps its light, and CAPTURE stays dark while the grab waits.
    const Case cases[] = {
        { "idle", [] (KestovarProcessor&) {}, false, false },
        { "THRU armed", [] (KestovarProcessor& p) { p.startRecording (true); }, true, false },
        { "CAPTURE armed", [] (KestovarProcessor& p) { p.startRecording (false); }, false, true },
        { "a grab waits", [] (KestovarProcessor& p) { p.grabCapture (0, 2); }, false, true },
        { "a grab waits while THRU records",
          [] (KestovarProcessor& p)
          {
              p.startRecording (true);
              p.grabCapture (0, 2);
          },
          true, false },
    };
    for (const auto& c : cases)
    {
        // Each row gets its own processor, so an armed recording or a waiting grab can't leak into
        // the next. The state is set before the window opens, and the window is closed while its
        // processor still exists.
        KestovarProcessor p (false);
        c.set (p);
        auto e = open (p);
        e->timerCallback();
        EXPECT_EQ (e->loopView.thruButton.getToggleState(), c.thru) << c.what;
        EXPECT_EQ (e->loopView.captureButton.getToggleState(), c.capture) << c.what;
        close (e);
    }

    for (int i = 0; i < 5; ++i)
    {
        // The click must store the length and move the light by itself: there is no tick between
        // it and the checks. Exactly one of the five buttons may be lit.
        editor->clickCaptureLength (i);
        EXPECT_EQ (processor.captureBars, LoopDisplay::captureLengths[(size_t) i]);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ (editor->loopView.barButtons[j]->getToggleState(), i == j) << i;
    }

    // Halfway through the first recorded bar.
    processor.startRecording (true);
    processor.songPlaying = true;
    processor.beatsPerBar = 4.0;
    // Recording began 2 beats ago in a bar of 4, so progress is 2 / 4 = 0.5. The end lies 32 beats
    // after the start, and progress over the whole take would be 2 / 32 = 0.0625, so the button
    // shows the current bar and not the take.
    processor.recordStart = processor.playedBeats.load() - 2.0;
    processor.recordEnd = processor.recordStart.load() + 32.0;
    tick();
    EXPECT_NEAR (editor->loopView.thruButton.progress, 0.5f, 1e-4f);
    // -1 means that a button has no progress to show. THRU goes back to it at the first tick after
    // recording stops.
    EXPECT_FLOAT_EQ (editor->loopView.captureButton.progress, -1.0f);
    processor.stopRecording();
    tick();
    EXPECT_FLOAT_EQ (editor->loopView.thruButton.progress, -1.0f);
}

TEST_F (FullEditorFixture, BypassDimsEverythingButTheAboutPanelAndCards)
{
    juce::Component card;
    // The card is a plain component, and this ID is the one thing that marks it as a question
    // card. It has to be in place before the tick that dims the children.
    card.setComponentID ("questionCard");
    editor->content.addAndMakeVisible (card);

    const auto alphas = [this, &card] (float dimmed)
    {
        // Every direct child of the content is checked, so a control added later has to dim too
        // unless it joins the exceptions.
        for (auto* c : editor->content.getChildren())
        {
            const bool kept = c == editor->aboutPanel.get() || c == &card;
            EXPECT_FLOAT_EQ (c->getAlpha(), kept ? 1.0f : dimmed) << c->getComponentID();
        }
    };
    processor.setParameterByName ("bypass", 1.0f);
    tick();
    EXPECT_TRUE (editor->isBypassShown());
    // JUCE keeps a component's alpha in 8 bits: 0.42 x 255 = 107.1 becomes 107, which reads back
    // as about 0.4196. Comparing with 0.42 itself would fail.
    alphas (107.0f / 255.0f); // 0.42 held as a byte
    processor.setParameterByName ("bypass", 0.0f);
    tick();
    alphas (1.0f);
    // The content doesn't own the card, which lives on this test's stack, so it is taken out
    // before it goes out of scope.
    editor->content.removeChildComponent (&card);
}

TEST_F (FullEditorFixture, AdvancedMarkerDotShowsHiddenSettingsInUse)
{
    withLoop();
    // A percussion loop: its defaults switch GROOVE off and the other switches stay on.
    processor.setLoopKind (1);
    tick();
    // The rows below only mean something if the dot starts dark, so the test stops here if it
    // doesn't.
    ASSERT_FALSE (editor->advancedButton.markerDot);

    struct Case
    {
        const char* what;
        // All rows share one processor, so undo must restore exactly the value that counts as
        // unused. Otherwise the dot would stay lit and the rows after it would fail as well.
        std::function<void (KestovarProcessor&)> change, undo;
    };
    const auto parameter = [] (const char* id, float v, float back) -> std::pair<std::function<void (KestovarProcessor&)>,
                                                                                  std::function<void (KestovarProcessor&)>>
    {
        // The lambdas copy id, v and back because they run long after this helper has returned.
        // The id pointer stays valid since the callers pass string literals.
        return { [=] (KestovarProcessor& p) { p.setParameterByName (id, v); },
                 [=] (KestovarProcessor& p) { p.setParameterByName (id, back); } };
    };
    const auto make = [] (const char* what, std::pair<std::function<void (KestovarProcessor&)>, std::function<void (KestovarProcessor&)>> steps)
    { return Case { what, steps.first, steps.second }; };
    // The last number in each parameter row is the value at which the dot is dark: swing 60 lights
    // it and 50 clears it. For switches and choices the number is a position, so cut goes to 1 and
    // back to 2. Settings made on a single slice count as well, though they are not parameters.
    const Case cases[] = {
        make ("pitch switch off", parameter ("pitch", 0.0f, 1.0f)),
        make ("groove on for percussion", parameter ("groove", 1.0f, 0.0f)),
        make ("trim", parameter ("trim", -3.0f, 0.0f)),
        make ("transpose", parameter ("transpose", 1.0f, 0.0f)),
        make ("cut 1/16", parameter ("cut", 1.0f, 2.0f)),
        make ("swing", parameter ("swing", 60.0f, 50.0f)),
        make ("fill every bar", parameter ("fillevery", 1.0f, 2.0f)),
        make ("fill of 2 beats", parameter ("filllength", 1.0f, 0.0f)),
        { "a slice's pitch", [] (KestovarProcessor& p) { p.setSlicePitch (0, 3); },
          [] (KestovarProcessor& p) { p.setSlicePitch (0, 0); } },
        { "a slice's level", [] (KestovarProcessor& p) { p.setSliceVolume (1, -6); },
          [] (KestovarProcessor& p) { p.setSliceVolume (1, 0); } },
        { "a slice's effects", [] (KestovarProcessor& p) { p.setSliceEffects (2, 1, 0); },
          [] (KestovarProcessor& p) { p.setSliceEffects (2, 0, 0); } },
    };
    for (const auto& c : cases)
    {
        c.change (processor);
        tick();
        EXPECT_TRUE (editor->advancedButton.markerDot) << c.what;
        // The setting is still in use at this point. The dot goes dark because the open view no
        // longer hides it.
        setAdvanced (true);
        EXPECT_FALSE (editor->advancedButton.markerDot) << c.what << " (ADVANCED open)";
        setAdvanced (false);
        c.undo (processor);
        tick();
        EXPECT_FALSE (editor->advancedButton.markerDot) << c.what << " undone";
    }
    // SENS counts only while cutting at hits.
    processor.setParameterByName ("sens", 70.0f);
    tick();
    EXPECT_FALSE (editor->advancedButton.markerDot);
}

// The mode is shared by all windows, but a press repaints only its own window at once. Another
// window picks the change up in its timer.
TEST_F (FullEditorFixture, AnotherWindowsDarkModeShowsAtTheNextTick)
{
    KestovarProcessor other (false);
    auto second = open (other);
    // One pixel of bare background is sampled from a real paint, so the test covers what is drawn
    // and not just the dark flag.
    const auto background = [] (KestovarEditor& e) { return edtest::paint (e).getPixelAt (20, 300); }; // left of the loop view

    press (editor->darkButton);
    EXPECT_TRUE (editor->dark);
    EXPECT_TRUE (edtest::nearColour (background (*editor), darkPalette()[0]));
    second->timerCallback();
    EXPECT_TRUE (second->dark);
    EXPECT_TRUE (edtest::nearColour (background (*second), darkPalette()[0]));
    // Label colours are stored in each box, so the second window has to set them again as well as
    // repaint.
    EXPECT_EQ (second->mixBox.findColour (juce::Label::textColourId), darkPalette()[4]);

    // The way back is tried from the other window, which also leaves the shared mode light for the
    // tests that follow.
    press (second->darkButton);
    tick();
    EXPECT_FALSE (editor->dark);
    EXPECT_TRUE (edtest::nearColour (background (*editor), lightPalette()[0]));
    close (second);
}

//==============================================================================
TEST_F (FullEditorFixture, HeaderButtons)
{
    // With three loops in the folder, the next one is sure to differ from the first, and stepping
    // back must return to it.
    for (auto name : { "a 90.wav", "b 100.wav", "c 110.wav" })
        writeLoop ("Loops/" + juce::String (name));
    processor.loadFolder (zolttest::tempHome().getChildFile ("Loops"));
    const auto name = [this] { return processor.loopSnapshot()->name; };
    const auto first = name();

    // logMark() remembers a place in the log, and logSince() gives what was written after it. The
    // mark is kept for the previous button too, as the two messages differ.
    auto mark = logMark();
    press (editor->nextButton);
    EXPECT_NE (name(), first);
    EXPECT_TRUE (logSince (mark).contains ("Move: Next loop (>)")) << logSince (mark);
    press (editor->previousButton);
    EXPECT_EQ (name(), first);
    EXPECT_TRUE (logSince (mark).contains ("Move: Previous loop (<)"));

    mark = logMark();
    press (editor->randomButton);
    // A start time of zero or more means that the button is flashing. Which loop the dice picks is
    // not checked, only the flash and the log line.
    EXPECT_GE (editor->randomButton.flashStart, 0.0);
    EXPECT_TRUE (logSince (mark).contains ("Move: Dice: a random loop"));

    // The order matters: the mode starts light, so the first press must make it dark and the
    // second brings it back. The tooltip names the mode that a press would switch to, not the
    // current one.
    for (bool nowDark : { true, false })
    {
        mark = logMark();
        press (editor->darkButton);
        EXPECT_EQ (editor->dark, nowDark);
        EXPECT_EQ (isDarkMode(), nowDark);
        EXPECT_EQ (editor->darkButton.kind, nowDark ? 7 : 6);
        EXPECT_EQ (editor->darkButton.getTooltip(), nowDark ? "Light mode" : "Dark mode");
        EXPECT_TRUE (logSince (mark).contains (nowDark ? "Move: dark mode" : "Move: light mode"));
    }

    press (editor->advancedButton);
    // The open or closed state is kept in the processor, not in the window, and the knobs'
    // visibility follows it.
    EXPECT_TRUE (processor.advancedView);
    EXPECT_TRUE (editor->advancedButton.getToggleState());
    EXPECT_TRUE (editor->swingKnob.isVisible());
    EXPECT_EQ (editor->advancedButton.getTooltip(), "Back to the simple view (what you set here keeps working)");
    press (editor->advancedButton);
    EXPECT_FALSE (processor.advancedView);
    EXPECT_FALSE (editor->swingKnob.isVisible());
}

TEST_F (FullEditorFixture, SwitchesAndCutButtonsSetTheirParameters)
{
    setAdvanced (true);
    // Button 0 is pressed and then button 3, to show that a new choice puts out the old light as
    // well as setting the parameter.
    press (*editor->cutButtons[0]);
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "cut"), 0.0f);
    EXPECT_TRUE (editor->cutButtons[0]->getToggleState());
    EXPECT_TRUE (editor->sensSlider.isEnabled());
    press (*editor->cutButtons[3]);
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "cut"), 3.0f);
    EXPECT_FALSE (editor->cutButtons[0]->getToggleState());

    // Button i belongs to effectIds[i], so the two lists must keep the same order. The test
    // compares with the value before the press, so it doesn't depend on which effects are on by
    // default.
    for (size_t i = 0; i < editor->effectButtons.size(); ++i)
    {
        const auto id = KestovarEditor::effectIds[i];
        const bool was = editorParameterValue (*editor, id) > 0.5f;
        press (editor->effectButtons[i]);
        EXPECT_EQ (editorParameterValue (*editor, id) > 0.5f, ! was) << id;
    }
    const bool groove = editorParameterValue (*editor, "groove") > 0.5f;
    press (editor->grooveButton);
    EXPECT_EQ (editorParameterValue (*editor, "groove") > 0.5f, ! groove);
}

TEST_F (FullEditorFixture, RecordingClicks)
{
    struct Case
    {
        const char* what;
        std::function<void (KestovarProcessor&)> before;
        std::function<void (KestovarEditor&)> click;
        const char* logged;
        bool thru, capture, grab;
    };
    // Puts recording one beat into a take of 32 beats. That differs from being merely armed: a
    // click now finishes the current bar, and the button stays lit until then.
    const auto recordingBar = [] (KestovarProcessor& p, bool thru)
    {
        p.startRecording (thru);
        p.songPlaying = true;
        p.recordStart = p.playedBeats.load() - 1.0;
        p.recordEnd = p.recordStart.load() + 32.0;
    };
    // Shift-CAPTURE asks for bars already played: 4 on Auto, or the chosen length, such as 8.
    // While THRU records, the click ends THRU before it asks, so CAPTURE lights and THRU goes
    // dark. Calling grabCapture() directly in that state leaves THRU on. The rows that use
    // recordingBar hold it by reference, which works because they run inside this test.
    const Case cases[] = {
        { "THRU", [] (KestovarProcessor&) {}, [] (KestovarEditor& e) { e.clickThru(); },
          "Move: THRU on: the track, recording from the next bar line", true, false, false },
        { "THRU while recording", [&] (KestovarProcessor& p) { recordingBar (p, true); },
          [] (KestovarEditor& e) { e.clickThru(); }, "Move: THRU clicked: finish the bar", true, false, false },
        { "CAPTURE", [] (KestovarProcessor&) {}, [] (KestovarEditor& e) { e.clickCapture (false); },
          "Move: CAPTURE on: KESTOVAR plays on, recording from the next bar line", false, true, false },
        { "CAPTURE while recording", [&] (KestovarProcessor& p) { recordingBar (p, false); },
          [] (KestovarEditor& e) { e.clickCapture (false); }, "Move: CAPTURE clicked: finish the bar", false, true,
          false },
        { "Shift-CAPTURE on Auto", [] (KestovarProcessor&) {}, [] (KestovarEditor& e) { e.clickCapture (true); },
          "CAPTURE pressed: 4 bars", false, true, true },
        { "Shift-CAPTURE with 8 bars", [] (KestovarProcessor& p) { p.setCaptureBars (8); },
          [] (KestovarEditor& e) { e.clickCapture (true); }, "CAPTURE pressed: 8 bars", false, true, true },
        { "Shift-CAPTURE while THRU records", [&] (KestovarProcessor& p) { recordingBar (p, true); },
          [] (KestovarEditor& e) { e.clickCapture (true); }, "Move: CAPTURE (Shift): the bars that have just played",
          false, true, true },
    };
    for (const auto& c : cases)
    {
        KestovarProcessor p (false);
        c.before (p);
        auto e = open (p);
        e->timerCallback();
        // The mark is taken after the setup and the first timer call, so only lines written by the
        // click can match.
        const auto mark = logMark();
        c.click (*e);
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (logSince (mark).contains (c.logged)) << logSince (mark);
        EXPECT_EQ (p.thruOn.load(), c.thru);
        EXPECT_EQ (p.isGrabPending(), c.grab);
        // The buttons show it at once, not only at the next tick.
        EXPECT_EQ (e->loopView.thruButton.getToggleState(), p.thruOn.load());
        EXPECT_EQ (e->loopView.captureButton.getToggleState(), c.capture);
        close (e);
    }
}

TEST_F (FullEditorFixture, PreviewClicks)
{
    withLoop();
    editor->clickPreview();
    // The processor's flag flips with the click. The button is read only after a tick, which
    // copies the flag to it.
    EXPECT_TRUE (processor.preview.load());
    tick();
    EXPECT_TRUE (editor->loopView.previewButton.getToggleState());
    editor->clickPreview();
    EXPECT_FALSE (processor.preview.load());
    tick();
    EXPECT_FALSE (editor->loopView.previewButton.getToggleState());

    // Preview ends a THRU recording first.
    processor.startRecording (true);
    // Preview is off here after the second click, so this click turns it on. The two can't run
    // together, and THRU is the one that gives way.
    editor->clickPreview();
    EXPECT_TRUE (processor.preview.load());
    EXPECT_FALSE (processor.thruOn.load());
}

//==============================================================================
TEST_F (FullEditorFixture, DroppedFilesAndFolders)
{
    const auto folder = zolttest::tempHome().getChildFile ("Drop/Beats");
    const auto wav = writeLoop ("Drop/Beats/one 120.wav");
    const auto loud = writeLoop ("Drop/LOUD 100.WAV");
    const auto text = zolttest::tempHome().getChildFile ("Drop/notes.txt");
    text.replaceWithText ("not audio");
    const auto missing = zolttest::tempHome().getChildFile ("Drop/gone.wav");
    const juce::String path = wav.getFullPathName(), dir = folder.getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray items;
        bool interested;
        juce::String loadsFile, loadsFolder; // what becomes the loop, or the loop folder
    };
    // The first usable item decides and the rest are ignored: text is skipped, and of a file and a
    // folder the one that comes first is loaded. Extensions match in any case, and paths must be
    // absolute. The missing file still counts as interesting, because the hover test doesn't look
    // for it on disk; the drop then loads nothing.
    const Case cases[] = {
        { "a text file", { text.getFullPathName() }, false, {}, {} },
        { "a text file, then a folder", { text.getFullPathName(), dir }, true, {}, dir },
        { "an audio file, then a folder", { path, dir }, true, path, {} },
        { "a folder, then an audio file", { dir, path }, true, {}, dir },
        { "an upper-case extension", { loud.getFullPathName() }, true, loud.getFullPathName(), {} },
        { "a relative path", { "Drop/LOUD 100.WAV" }, false, {}, {} },
        { "a path from the home folder's sign", { "~/Drop/LOUD 100.WAV" }, false, {}, {} },
        { "a missing audio file", { missing.getFullPathName() }, true, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both are cleared for each row, so that a loop or folder from the row before can't pass
        // for this one's result.
        processor.clearLoop();
        processor.loopFolder.clear();
        EXPECT_EQ (editor->isInterestedInFileDrag (c.items), c.interested);
        // JUCE asks isInterestedInFileDrag() before it sends the other calls, but here they are
        // made for refused items too. The drop must therefore filter the items again by itself.
        editor->fileDragEnter (c.items, 10, 10);
        EXPECT_TRUE (editor->loopView.fileDragHover);
        editor->filesDropped (c.items, 10, 10);
        EXPECT_FALSE (editor->loopView.fileDragHover);
        const auto loop = processor.loopSnapshot();
        if (c.loadsFile.isNotEmpty())
        {
            // This must stop the test, since the next line reads through the pointer.
            ASSERT_NE (loop, nullptr);
            EXPECT_EQ (loop->filePath, c.loadsFile);
        }
        EXPECT_EQ (processor.loopFolder, c.loadsFolder);
        // Rows that load a folder are left out, because a folder can bring in a loop of its own.
        if (c.loadsFile.isEmpty() && c.loadsFolder.isEmpty())
            EXPECT_EQ (loop, nullptr);
    }
    // Leaving without a drop must clear the highlight too.
    editor->fileDragEnter ({ path }, 1, 1);
    editor->fileDragExit ({ path });
    EXPECT_FALSE (editor->loopView.fileDragHover);
}
} // namespace

namespace
{
using kested::FullEditorFixture;

TEST_F (FullEditorFixture, UpdateNoticeFollowsTheNewestRelease)
{
    LatestUpdate known;
    // The editor asks this function for the newest release and gets a copy of known, so changing
    // known and ticking is all a row needs. An empty release means no button.
    editor->latestUpdate = [&known] { return known; };
    tick();
    EXPECT_FALSE (editor->updateButton.isVisible());

    struct Case
    {
        const char* notes;
        juce::String tipEnd;
    };
    const juce::String long400 = juce::String::repeatedString ("words ", 400);
    // Notes are reduced to one line. Line breaks, tabs and the escape character count as spaces,
    // and runs of them shrink to one, so "and", escape, "[31m" becomes "and [31m". The last
    // literal is split in two because "de" are hex digits and would otherwise be read as part of
    // the escape before them.
    const Case cases[] = {
        { "", "Click to get it" },
        { "Faster rolls", "Click to get it: Faster rolls" },
        { "Two\r\nlines \t and\x1b[31m colour", "Click to get it: Two lines and [31m colour" },
        { "bidi \xe2\x80\xae" "desrever", "Click to get it: bidi desrever" },
    };
    int version = 1;
    for (const auto& c : cases)
    {
        // Each row comes as a new release, from 1.1.0 to 1.4.0. fromUTF8 is needed because the
        // notes hold bytes outside ASCII.
        known = { "1." + juce::String (version++) + ".0", "https://www.quillmore.invalid/get", juce::String::fromUTF8 (c.notes) };
        tick();
        EXPECT_TRUE (editor->updateButton.isVisible());
        EXPECT_EQ (editor->updateButton.getBounds(), juce::Rectangle<int> (308, 49, 66, 26));
        EXPECT_EQ (editor->updateButton.getTooltip(),
                   "KESTOVAR " + known.version + " is out (you have " ZOLT_VERSION "). " + c.tipEnd);
    }
    // The notes are 6 x 400 = 2400 characters long. The whole tooltip must stay below 360 and end
    // in an ellipsis.
    known = { "2.0.0", "https://www.quillmore.invalid/get", long400 };
    tick();
    const auto tip = editor->updateButton.getTooltip();
    EXPECT_LT (tip.length(), 360);
    EXPECT_TRUE (tip.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6")));

    known = {};
    tick();
    EXPECT_FALSE (editor->updateButton.isVisible());
}

TEST_F (FullEditorFixture, UpdateClickOpensOnlyTheMakersSite)
{
    LatestUpdate known;
    editor->latestUpdate = [&known] { return known; };
    struct Case
    {
        const char* url;
        bool opens;
    };
    for (const auto& c : { Case { "https://www.quillmore.invalid/get/kestovar", true },
                           Case { "https://quillmore.invalid/get", true },
                           Case { "", false },
                           Case { "http://www.quillmore.invalid/get", false },
                           Case { "https://evil.example/get", false },
                           Case { "https://www.quillmore.invalid@evil.example/", false },
                           Case { "https://quillmore.invalid.evil.example/", false },
                           Case { "file:///etc/passwd", false } })
    {
        SCOPED_TRACE (c.url);
        // The version stays 1.1.0 in every row, so a changed address alone has to reach the button
        // at the next tick.
        known = { "1.1.0", c.url, {} };
        tick();
        opened.clear();
        const auto mark = logMark();
        press (editor->updateButton);
        // The click is logged even when nothing opens.
        EXPECT_TRUE (logSince (mark).contains ("Move: UPDATE clicked (1.1.0)"));
        // The count is asserted because the next check reads the first entry, which doesn't exist
        // if nothing was opened.
        ASSERT_EQ (opened.size(), c.opens ? 1 : 0);
        if (c.opens)
            EXPECT_EQ (opened[0].toString (false), c.url);
    }
}

TEST_F (FullEditorFixture, OpeningTheWindowAppliesTheCachedRelease)
{
    // The window is closed first because the cache has to be on disk before the editor opens. The
    // new window goes back into the fixture's own editor, so tick() drives it.
    close (editor);
    const auto cache = updateCheckFile ("KESTOVAR");
    cache.getParentDirectory().createDirectory();
    // The check time is the current time in milliseconds, which makes the entry fresh.
    cache.replaceWithText ("{\"checked\": " + juce::String (juce::Time::currentTimeMillis())
                           + ", \"entry\": {\"version\": \"1.4.0\", \"url\": \"https://www.quillmore.invalid/get\", "
                             "\"notes\": \"New cuts\"}}");
    editor = open (processor);
    tick();
    EXPECT_TRUE (editor->updateButton.isVisible());
    EXPECT_EQ (editor->updateButton.getTooltip(), "KESTOVAR 1.4.0 is out (you have " ZOLT_VERSION "). Click to get it: New cuts");
    // The file would outlive this test and show its release in windows opened later.
    cache.deleteFile();
}
} // namespace
