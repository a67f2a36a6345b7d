// The full editor opened and closed while the audio thread plays, and windows closed with cards open.
#include "KestovarEditorFixture.h"

#include "common/AudioThread.h"
#include "services/Question.h"

namespace
{
using edtest::runMessagesFor;
using kested::FullEditorFixture;
using zolttest::AudioThread;

TEST_F (FullEditorFixture, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    close (editor);
    processor.loadStarterLoop (0);
    processor.prepareToPlay (48000.0, AudioThread::blockSize);
    AudioThread audio (processor, true);

    for (int i = 0; i < 50; ++i)
    {
        editor = open (processor);
        editor->setSize (509 + (i % 4) * 400, 394 + (i % 3) * 300);
        tick();
        editor->chaosKnob.setValue ((double) (i * 2), juce::sendNotificationSync);
        if (i % 5 == 0)
        {
            processor.setAdvancedView (i % 10 == 0);
            editor->setAdvancedView();
        }
        if (i % 7 == 0)
            editor->clickThru();
        if (i % 10 == 0)
            (void) picture();
        audio.waitForBlocks (2);
        processor.timerTick();
        tick();
        close (editor);
    }
    audio.stop();
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_EQ (audio.badSamples.load(), 0);
}

TEST_F (FullEditorFixture, ClosingWithCardsOpenLeavesNothingBehind)
{
    bool answered = false;
    showQuestionCard (editor->content, editor->palette(), "Replace preset?", "There is one.", "Replace",
                      [&answered] (const juce::String&) { answered = true; }, false, {}, {});
    click (*editor->aboutHotspot, { 100.0f, 20.0f });
    click (*editor->aboutPanel, editor->aboutPanel->cardOrigin() + juce::Point<float> (200.0f, 282.0f));

    juce::Component::SafePointer<juce::Component> question (editor->content.findChildWithID ("questionCard"));
    juce::Component::SafePointer<juce::Component> report (editor->content.findChildWithID ("reportCard"));
    ASSERT_NE (question.getComponent(), nullptr);
    ASSERT_NE (report.getComponent(), nullptr);

    close (editor);
    EXPECT_EQ (question.getComponent(), nullptr);
    EXPECT_EQ (report.getComponent(), nullptr);
    runMessagesFor (50.0);
    EXPECT_FALSE (answered);
}
} // namespace
