// The reduced editor opened and closed while the audio thread plays, two instances side by side,
// and windows closed in the middle of a roll or a drag.
#include "ZoltEditorFixture.h"

#include "common/AudioThread.h"
#include "common/TestSupport.h"
#include "ui/UiSettings.h"

namespace
{
using edtest::runMessagesFor;
using zolted::EditorFixture;
using zolttest::AudioThread;

// The fixture's own editor goes first, so that each of the hundred editors is opened and closed
// while the audio thread is already running. The processor is prepared before that thread starts
// to pull blocks from it.
TEST_F (EditorFixture, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    close (editor);
    processor.loadStarterLoop (0);
    processor.recordArmed = false;
    processor.prepareToPlay (48000.0, AudioThread::blockSize);
    AudioThread audio (processor, false);

    for (int i = 0; i < 100; ++i)
    {
        editor = open (processor);
        // The sides run 330, 605, 880 and round again: the smallest, one in between and the
        // largest.
        editor->setSize (330 + (i % 3) * 275, 330 + (i % 3) * 275);
        editor->timerCallback();
        clickMiddle (editor->getStage());
        // 400 ms is short of the 950 ms a roll takes, so the editor closes with its dice still in
        // the air.
        advance (400.0);
        editor->getMixKnob().setValue ((double) (i % 100), juce::sendNotificationSync);
        if (i % 25 == 0)
            (void) picture();
        processor.timerTick();
        close (editor);
    }
    // Read before the thread is stopped, so the count covers the opening and closing above.
    const int played = audio.blocks.load();
    audio.stop();
    EXPECT_GT (played, 0);
    EXPECT_EQ (audio.badSamples.load(), 0);
}

// Both editors read the same hand-set clock through the fixture's hooks, so any difference between
// them has to come from their processors.
TEST_F (EditorFixture, TwoInstancesAtOnce)
{
    KestovarProcessor other;
    auto second = open (other);
    withLoop();
    other.loadStarterLoop (1);
    other.recordArmed = false;
    // The fixture's tick steps only its own editor; this one has to be stepped by hand.
    second->timerCallback();

    const int serialA = processor.mainPlayer.rollSerial.load();
    const int serialB = other.mainPlayer.rollSerial.load();
    clickMiddle (editor->getStage());
    EXPECT_NE (processor.mainPlayer.rollSerial.load(), serialA);
    EXPECT_EQ (other.mainPlayer.rollSerial.load(), serialB);
    EXPECT_GE (editor->rollProgress(), 0.0f);
    // -1 is what an editor reports when it isn't rolling.
    EXPECT_FLOAT_EQ (second->rollProgress(), -1.0f);

    second->getMixKnob().setValue (77.0, juce::sendNotificationSync);
    EXPECT_NEAR (*other.findParameterValue ("mix"), 77.0f, 1e-3f);
    EXPECT_NEAR (*processor.findParameterValue ("mix"), 40.0f, 1e-3f);

    // The dark setting is shared: both repaint in it.
    auto background = [] (ZoltEditor& e) { return edtest::paint (e).getPixelAt (300, 200); };
    EXPECT_TRUE (edtest::nearColour (background (*editor), lightPalette()[0]));
    EXPECT_TRUE (edtest::nearColour (background (*second), lightPalette()[0]));
    setDarkMode (true);
    EXPECT_TRUE (edtest::nearColour (background (*editor), darkPalette()[0]));
    EXPECT_TRUE (edtest::nearColour (background (*second), darkPalette()[0]));
    close (second);
}

TEST_F (EditorFixture, ClosingDuringARollAndADragLeavesNothingBehind)
{
    close (editor);
    processor.loadStarterLoop (0);
    processor.recordArmed = false;

    auto rendered = zolttest::tempHome().getChildFile ("drag.wav");
    // The render hook only hands back this path. The file must exist, or the chip would refuse to
    // drag it.
    rendered.replaceWithText ("RIFF");
    renderResult = rendered.getFullPathName();

    // On the hand-set clock the roll stands still at its first moment while messages run; on the
    // real clock it moves on between the timer's ticks.
    for (bool realClock : { false, true })
    {
        editor = open (processor);
        if (realClock)
            editor->clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
        clickMiddle (editor->getStage());
        ASSERT_GE (editor->rollProgress(), 0.0f);
        auto& chip = editor->getDragWav();
        chip.mouseDown (edtest::mouseAt (chip, { 20, 12 }));
        // 40 units from the press, well past the 5 that start a drag. No release follows, so the
        // gesture is still open at the close.
        chip.mouseDrag (edtest::mouseAt (chip, { 60, 12 }, juce::ModifierKeys::leftButtonModifier, 1, { 20, 12 }));
        runMessagesFor (60.0); // the editor's own 16 ms timer runs
        close (editor);        // mid-roll, mid-drag

        // Nothing of the closed editor may hear of these.
        runMessagesFor (60.0);
        // 12 on the first pass and 13 on the second, so both passes really change the value.
        processor.setParameterByName ("mix", 12.0f + (realClock ? 1.0f : 0.0f));
        processor.setParameterByName ("cut", 1.0f);
        // An open editor answers a rise in either of these two counters by moving its dice.
        processor.captureCount++;
        processor.mainPlayer.rollSerial++;
        processor.timerTick();
        runMessagesFor (60.0);
    }
    // One file for each pass.
    EXPECT_EQ (dragged.size(), 2);
    EXPECT_NEAR (*processor.findParameterValue ("mix"), 13.0f, 1e-3f);
}
} // namespace
