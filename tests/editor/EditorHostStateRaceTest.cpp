// A host saves and restores the plug-in from a thread of its own while the window is open: on the
// message thread the processor's timer and the editor's timer tick and the editor paints
// (headless), and the audio thread plays. A restore rewrites the status text, the pile, the
// capture length, the pending grab, the ADVANCED view and the loop; the editors must show copies
// taken under the state lock, never the members being rewritten. THRU and CAPTURE are armed in
// turn meanwhile, so the recording status is painted too (shortened where it does not fit). Built under ThreadSanitizer by
// scripts/test-hardening.sh, this is where a paint or a tick reading them unguarded shows.
#include "KestovarEditorFixture.h"
#include "ZoltEditorFixture.h"

#include "common/AudioThread.h"
#include "engine/LoopData.h"
#include "library/StarterLoops.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using kested::FullEditorFixture;
using zolted::EditorFixture;
using zolttest::AudioThread;

constexpr int rounds = 120;

// A state as a host keeps it: starter loop n with some starred rolls, a capture length and a view;
// with a file name, the loop is a file from another machine, which restores as "Missing: " and
// the name (the loop playing stays, and so do its starred rolls when they fit it).
juce::MemoryBlock savedState (bool reduced, int starter, int bars, bool advanced, int rolls,
                              const juce::String& movedFile = {})
{
    KestovarProcessor p (reduced);
    p.recordArmed = false;
    p.loadStarterLoop (starter);
    p.setCaptureBars (bars);
    p.setAdvancedView (advanced);
    for (int i = 0; i < rolls; ++i)
    {
        p.rollNow();
        p.timerTick();
    }
    for (int i = 0; i < (int) p.pile.entries.size(); ++i)
        if (! p.pile.entries[(size_t) i].starred)
            p.togglePlibStar (i);
    auto tree = p.buildStateTree();
    if (movedFile.isNotEmpty())
        tree.setProperty ("loop", juce::File::getCurrentWorkingDirectory().getChildFile ("gone").getChildFile (movedFile).getFullPathName(),
                          nullptr);
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Four states that differ in all of it, the last one a moved file on the loop of the one before.
std::vector<juce::MemoryBlock> differentStates (bool reduced)
{
    return { savedState (reduced, 0, 2, false, 3),
             savedState (reduced, 2, 8, true, 2, "Missing loop.wav"),
             savedState (reduced, 3, 0, false, 1),
             savedState (reduced, 3, 4, true, 2, "Another take.wav") };
}

// The host's thread saves and restores the states in turn while the message thread runs the
// processor's tick, the editor's tick and a paint, and the audio thread plays; then both run once
// more. Whenever nothing records (a restore or a finished capture ends it), THRU or CAPTURE is
// armed again, in turn, under the lock as the editors' buttons arm them, and the host restores
// while the paint runs, so the recording status is painted (and shortened where it does not fit)
// while a restore rewrites what it shows.
void restoreWhileShowing (KestovarProcessor& p, const std::vector<juce::MemoryBlock>& states,
                          const std::function<void()>& tickEditor, const std::function<void()>& paint)
{
    p.setPlayConfigDetails (2, 2, 48000.0, AudioThread::blockSize);
    p.prepareToPlay (48000.0, AudioThread::blockSize);
    p.recordArmed = false;
    p.setParameterByName ("mix", 100.0f);
    p.loadStarterLoop (1);

    AudioThread audio (p, true);
    std::atomic<bool> hostDone { false }, lastRound { false }, disarmed { false };
    std::atomic<int> saves { 0 }, paints { 0 }, paintMicros { 0 };
    std::thread host ([&]
    {
        juce::Random random (7);
        int seen = 0;
        for (int round = 0; round < rounds; ++round)
        {
            if (round == rounds - 1)
            {
                // The last state is restored with nothing recording, so no capture can follow it.
                lastRound = true;
                while (! disarmed.load())
                    std::this_thread::yield();
            }
            else
            {
                // Each restore meets a paint (waiting no longer than a second for one), at some
                // point of it: before, while or after the paint reads the recording status.
                const auto until = juce::Time::getMillisecondCounter() + 1000;
                while (paints.load() == seen && juce::Time::getMillisecondCounter() < until)
                    std::this_thread::yield();
                seen = paints.load();
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (juce::jmax (1, paintMicros.load()))));
            }
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (saved.getSize() > 8)
                ++saves;
            const auto& next = states[(size_t) round % states.size()];
            p.setStateInformation (next.getData(), (int) next.getSize());
        }
        hostDone = true;
    });

    // The processor's timer takes the state lock at its own pace (and right after an arming, when
    // it starts the recording at the next bar line); the editor ticks and paints in between.
    int shown = 0, armings = 0;
    while (! hostDone.load())
    {
        bool armedNow = false;
        {
            const juce::ScopedLock lock (p.stateLock);
            if (lastRound.load())
            {
                p.stopRecording();
                disarmed = true;
            }
            else if (! p.isRecordArmed())
            {
                if (armings++ % 2 == 0)
                    p.clickThru();
                else
                    p.clickCapture (false);
                armedNow = true;
            }
        }
        if (shown % 4 == 0 || armedNow)
            p.timerTick();
        tickEditor();
        ++paints;
        const auto paintStart = std::chrono::steady_clock::now();
        paint();
        paintMicros = (int) std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - paintStart).count();
        ++shown;
    }
    host.join();
    p.timerTick();
    tickEditor();
    paint();
    audio.stop();

    EXPECT_EQ (saves.load(), rounds);
    EXPECT_GT (shown, 1);
    EXPECT_GE (armings, 2); // both THRU and CAPTURE were armed
    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_EQ (p.statusText, "Missing: Another take.wav"); // the last state restored
}

TEST_F (FullEditorFixture, PaintsAndTicksDoNotRaceTheHostRestoringStates)
{
    restoreWhileShowing (processor, differentStates (false), [this] { tick(); }, [this] { (void) picture(); });

    // The window shows the last restore: its status under the loop's name, the loop it kept, its
    // capture length, the ADVANCED view and its starred rolls.
    EXPECT_EQ (editor->loopName.secondLineText(), "MISSING: ANOTHER TAKE.WAV");
    EXPECT_TRUE (editor->loopName.showsStatus());
    const auto loop = processor.loopSnapshot();
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->name, makeStarterLoop (3)->name);
    EXPECT_EQ (editor->loopName.firstLineText(), loop->name);
    for (size_t i = 0; i < LoopDisplay::captureLengths.size(); ++i)
        EXPECT_EQ (editor->loopView.barButtons[(int) i]->getToggleState(), LoopDisplay::captureLengths[i] == 4) << i;
    EXPECT_TRUE (editor->advancedButton.getToggleState());
    EXPECT_TRUE (editor->swingKnob.isVisible());
    const int cells = (int) processor.pile.entries.size();
    EXPECT_GE (cells, 2);
    for (int i = 0; i <= cells; ++i)
        EXPECT_EQ (editor->pileStrip.itemAt ({ 100.0f + 20.0f * (float) i, 16.0f }), i < cells ? i : PlibPile::noItem) << i;
}

TEST_F (EditorFixture, PaintsAndTicksDoNotRaceTheHostRestoringStates)
{
    restoreWhileShowing (processor, differentStates (true), [this] { tick(); }, [this] { (void) picture(); });
    EXPECT_EQ (editor->transportLineText(), "Missing: Another take.wav");
}
} // namespace
