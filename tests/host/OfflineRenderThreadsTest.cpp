// While a host renders offline the plug-in's timer runs in song time, with the audio thread waiting
// for the message thread. A host that meanwhile restores states, opens and closes the window, keeps
// its own thread busy or unloads the plug-in never hangs: the wait has a bound, and the log says
// once when it ran out.
#include "HostFixture.h"
#include "common/AudioThread.h"

#include <chrono>
#include <cstdlib>

#if JUCE_LINUX
#include "XScreen.h"
#endif

namespace
{
constexpr const char* ranOutLine = "Offline render: the message thread did not answer";

int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++n;
    return n;
}

// Waits for the audio thread to get through `count` more blocks, running the host's event loop
// meanwhile as a host's own thread does (on Windows the plug-in's messages are among its own);
// false when the blocks did not come within the time given (the render hangs).
bool blocksGoOn (const zolttest::AudioThread& audio, int count, int withinMs)
{
    const auto target = audio.blocks.load() + count;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (withinMs);
    while (audio.blocks.load() < target)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

struct OfflineThreads : HostedEdition {};

TEST_P (OfflineThreads, HostRestoresWhileRenderingOfflineNeverHang)
{
    auto loaded = load (48000.0, 256);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    juce::NamedValueSet starter;
    starter.set ("loop", "starter:1");
    ASSERT_TRUE (hostkit::restoreStateWith (plugin, starter));
    juce::MemoryBlock withLoop;
    plugin.getStateInformation (withLoop);

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (48000.0, 256);
    {
        zolttest::AudioThread audio (plugin, true);
        for (int round = 0; round < 60; ++round)
        {
            juce::MemoryBlock now;
            plugin.getStateInformation (now);
            const auto& state = round % 2 == 0 ? withLoop : now;
            plugin.setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (blocksGoOn (audio, 20, 5000)) << "the render stopped in round " << round;
        }
        audio.stop();
        EXPECT_EQ (audio.badSamples.load(), 0);
    }
    plugin.releaseResources();
    // The plug-in's own message thread was free all along: no wait ran out.
    EXPECT_FALSE (getLogFileText().contains (ranOutLine)) << getLogFileText();
    EXPECT_TRUE (getLogFileText().contains ("Audio renders offline: the timer follows the song"));

    // Unloaded right after the render.
    loaded.instance.reset();
}

#if JUCE_LINUX
TEST_P (OfflineThreads, AWindowOpenedClosedOrLeftWaitingWhileRenderingOfflineNeverHangs)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    using namespace xscreen;
    auto loaded = load (48000.0, 256);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (48000.0, 256);
    {
        zolttest::AudioThread audio (plugin, true);
        // While the window is open the host's thread is the plug-in's message thread.
        for (int round = 0; round < 12; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
            ASSERT_NE (window, nullptr);
            window->addToDesktop (0);
            window->setVisible (true);
            runFor (30);
            window.reset();
            runFor (5);
            ASSERT_TRUE (blocksGoOn (audio, 20, 5000)) << "the render stopped in round " << round;
        }

        // The window open and the host's thread busy elsewhere: the render waits for one bound,
        // then goes on without the timer.
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->addToDesktop (0);
        window->setVisible (true);
        runFor (50);
        const auto before = audio.blocks.load();
        juce::Thread::sleep (2500);
        EXPECT_GT (audio.blocks.load() - before, 200) << "the render did not go on while the host's thread was busy";
        runFor (200); // the timer catches up and writes the line
        ASSERT_TRUE (blocksGoOn (audio, 20, 5000));
        // Busy once more: the line is not written again.
        juce::Thread::sleep (1500);
        runFor (200);
        window.reset();
        runFor (20);
        audio.stop();
        EXPECT_EQ (audio.badSamples.load(), 0);
    }
    plugin.releaseResources();
    EXPECT_EQ (occurrences (getLogFileText(), ranOutLine), 1) << getLogFileText();
    loaded.instance.reset();
}
#endif

ZOLT_FOR_BOTH_EDITIONS (OfflineThreads);
} // namespace
