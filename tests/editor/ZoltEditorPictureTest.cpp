// The whole reduced editor painted headless in its main states, compared with committed pictures.
#include "ZoltEditorFixture.h"

namespace
{
struct PictureFixture : zolted::EditorFixture
{
    // Opens the editor again, so that it is built under the settings the test has just made.
    void reopen()
    {
        close (editor);
        editor = open (processor);
        tick();
    }
};

TEST_F (PictureFixture, Light)
{
    withLoop();
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-light"));
}

TEST_F (PictureFixture, Dark)
{
    edtest::ScopedDarkSetting dark (true);
    withLoop();
    reopen();
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-dark"));
}

TEST_F (PictureFixture, Bypassed)
{
    withLoop();
    processor.setParameterByName ("bypass", 1.0f);
    tick();
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-bypassed"));
}

TEST_F (PictureFixture, ArmedHalfwayThroughTheFirstBar)
{
    processor.recordArmed = true;
    processor.songPlaying = true;
    processor.beatsPerBar = 4.0;
    processor.recordStart = processor.playedBeats.load() - 2.0;
    processor.recordEnd = processor.recordStart.load() + 32.0;
    tick();
    ASSERT_EQ (editor->statusLineText(), "THRU: RECORDING BAR 1 - CLICK THRU TO STOP");
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-armed"));
}

TEST_F (PictureFixture, MidRoll)
{
    withLoop();
    clickMiddle (editor->getStage());
    clockMs += 0.35 * ZoltEditor::rollMs; // the rods at the top of their flight
    ASSERT_EQ (editor->statusLineText(), "ROLLING...");
    EXPECT_TRUE (edtest::matchesReference (picture(), "zolt-rolling"));
}
} // namespace
