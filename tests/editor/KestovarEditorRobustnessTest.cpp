// The full editor opened and closed while the audio thread plays, and windows closed with cards open.
#include "KestovarEditorFixture.h"

#include "common/AudioThread.h"
#include "services/Question.h"

#include <atomic>
#include <cstdlib>
#include <thread>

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

// Without an editor attached a Linux host saves from a thread of its own: the window's clicks and
// resizes take turns with it (ThreadSanitizer runs this one).
TEST_F (FullEditorFixture, ClicksDoNotRaceTheHostSavingTheState)
{
    processor.loadStarterLoop (0);
    kested::SavingHost host (processor);
    for (int i = 0; i < 60; ++i)
    {
        editor->clickCaptureLength (i % 5);
        press (editor->advancedButton);
        editor->setSize (848 + (i % 7) * 30, 656 + (i % 5) * 20);
        editor->clickThru();
        release (editor->mixWithTag, { 60, 8 });
        if (i % 10 == 0)
            press (editor->nextButton);
        tick();
        host.waitFor (i);
    }
    host.stop();
    EXPECT_GE (host.saves.load(), 60);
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

namespace
{
// A real menu on a real display: the window closes while its loop menu is open.
TEST_F (FullEditorFixture, ClosingWithTheLoopMenuOpenDismissesIt)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // Kept off the desktop and far right, so the menu opens where the window tests that photograph
    // the screen beside this one never look.
    const int before = juce::Desktop::getInstance().getNumComponents();
    editor->setBounds (1000, 700, 509, 394);

    processor.loadStarterLoop (0);
    click (editor->loopName, { 96.0f, 22.0f });
    juce::Component* menu = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); &c->getLookAndFeel() == &editor->menuLook)
            menu = c;
    ASSERT_NE (menu, nullptr);
    EXPECT_GT (menu->getScreenX(), 940);

    // Gone at once, not at the menu's next check of its target: it must not paint with the
    // closed window's look.
    close (editor);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu")
            EXPECT_FALSE (c->isVisible());
    runMessagesFor (200.0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
    EXPECT_EQ (processor.loopSnapshot()->starterIndex, 0);
}
} // namespace
