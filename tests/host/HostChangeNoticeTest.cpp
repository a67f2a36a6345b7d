// The host hears of changes it must save through the VST3 component handler's "dirty" call, which
// JUCE's hosting turns back into a change notice on the hosted instance: a capture that becomes the
// loop marks the project as changed; the host's own restore does not, even when it brings a loop back.
#include "HostFixture.h"

#include <atomic>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Counted on whichever thread the plug-in's messages run.
struct ChangeNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    std::atomic<int> count { 0 };
};

void letMessagesRun()
{
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

class HostedChangeNotice : public HostedEdition
{
};

TEST_P (HostedChangeNotice, TheHostsOwnRestoreIsNoChange)
{
    auto loaded = load (rate, block);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ChangeNotices notices;
    plugin.addListener (&notices);

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    letMessagesRun();
    EXPECT_EQ (notices.count.load(), 0);
    plugin.removeListener (&notices);
}
ZOLT_FOR_BOTH_EDITIONS (HostedChangeNotice);

TEST_F (HostedPlugin, ACaptureBecomingTheLoopMarksTheProjectChanged)
{
    auto loaded = load (rate, block);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ChangeNotices notices;
    plugin.addListener (&notices);
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, block);

    hostkit::Transport transport;
    transport.sampleRate = rate;
    transport.bpm = 120.0;
    const auto cycle = hostkit::makeDrumTrack (rate, 120.0, 2);
    // Armed from the start, THRU records the two bars the host loops; nothing is new before that.
    hostkit::runCycle (plugin, transport, cycle, (juce::int64) (rate * 3.0), block);
    EXPECT_EQ (notices.count.load(), 0);
    hostkit::runCycle (plugin, transport, cycle, (juce::int64) (rate * 6.0), block);
    for (int more = 0; more < 10 && ! getLogFileText().contains ("CAPTURE done:"); ++more)
    {
        hostkit::runCycle (plugin, transport, cycle, (juce::int64) rate, block);
        letMessagesRun();
    }
    ASSERT_TRUE (getLogFileText().contains ("CAPTURE done:"));
    for (int i = 0; i < 20 && notices.count.load() == 0; ++i)
        letMessagesRun();
    EXPECT_GT (notices.count.load(), 0);

    // The project reopened: the restore installs the captured loop again, and that is no change.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    notices.count = 0;
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    letMessagesRun();
    EXPECT_EQ (notices.count.load(), 0);
    plugin.releaseResources();
    plugin.removeListener (&notices);
}
} // namespace
