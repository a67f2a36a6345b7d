// A host saves and restores the plug-in from its own threads while JUCE runs the processor's timer
// on the plug-in's message thread (no editor open) and the audio thread plays. The timer grows and
// clears the pile, shows the status text and follows setting changes that a restore also makes, so
// the tick and the state calls must take turns. Built under ThreadSanitizer by
// scripts/test-hardening.sh, this is where an unguarded member shows.
#include <gtest/gtest.h>

#include "common/AudioThread.h"
#include "processor/KestovarProcessor.h"

#include <atomic>
#include <thread>

namespace
{
using zolttest::AudioThread;

// A saved state of a processor that plays starter loop n with a few starred rolls, CHAOS and CUT set.
juce::MemoryBlock savedState (int starter, float chaos, int cut, const juce::String& loopReference = {})
{
    KestovarProcessor p;
    p.recordArmed = false;
    p.loadStarterLoop (starter);
    p.setParameterByName ("chaos", chaos);
    p.setParameterByName ("cut", (float) cut);
    for (int i = 0; i < 3; ++i)
    {
        p.rollNow();
        p.timerTick();
        p.togglePlibStar (i);
    }
    auto tree = p.buildStateTree();
    if (loopReference.isNotEmpty())
        tree.setProperty ("loop", loopReference, nullptr); // a project moved from another machine
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (HostStateRace, SavesAndRestoresWhileTheTimerTicksAndAudioPlays)
{
    const juce::MemoryBlock states[] = {
        savedState (0, 40.0f, 2),
        savedState (2, 75.0f, 1),
        savedState (1, 20.0f, 3, juce::File::getCurrentWorkingDirectory().getChildFile ("gone/Missing loop.wav").getFullPathName()),
    };

    KestovarProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, AudioThread::blockSize);
    p.prepareToPlay (48000.0, AudioThread::blockSize);
    p.recordArmed = false;
    p.setParameterByName ("mix", 100.0f);
    p.loadStarterLoop (0);

    AudioThread audio (p, true);
    std::atomic<bool> hostDone { false };
    std::atomic<int> savesMade { 0 };
    std::thread host ([&]
    {
        for (int round = 0; round < 25; ++round)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (saved.getSize() > 8)
                ++savesMade;
            const auto& next = states[round % 3];
            p.setStateInformation (next.getData(), (int) next.getSize());
        }
        hostDone = true;
    });

    // The plug-in's message thread: the timer ticks, and rolls come in as the user clicks the dice.
    int ticks = 0;
    while (! hostDone.load())
    {
        if (ticks % 4 == 0)
            p.onDiceClicked();
        p.timerTick();
        ++ticks;
        audio.waitForBlocks (1);
    }
    host.join();
    p.timerTick();
    audio.stop();

    EXPECT_EQ (savesMade.load(), 25);
    EXPECT_GT (ticks, 0);
    EXPECT_EQ (audio.badSamples.load(), 0);
    // The last restore (starter loop 0) is what plays and what the next save holds.
    juce::MemoryBlock after;
    p.getStateInformation (after);
    auto xml = juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("loop").startsWith ("starter:")) << xml->toString();
    EXPECT_EQ (p.statusText, juce::String());
}
