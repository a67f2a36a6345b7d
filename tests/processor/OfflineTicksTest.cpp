// A host that renders offline and calls the audio callback on the message thread itself: the
// timer's work runs inline, once per 33 ms of audio, so the full edition's THRU takes its capture
// and the diced loop comes in at the same place at any block size, with no timer tick between
// blocks.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "common/TestTransport.h"
#include "library/LibraryFolders.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

#if JUCE_LINUX
namespace juce
{
// JUCE's own: handles the next message waiting for the message thread (juce_events, Linux).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr double beatsPerSample = 120.0 / 60.0 / rate;
constexpr double tickBeats = 0.033 * 2.0;

float beatClicks (double beat)
{
    const double into = beat - std::floor (beat);
    return into < 0.02 ? 0.6f * (float) (1.0 - into / 0.02) : 0.0f;
}

// Renders 16 bars of clicks offline through a fresh full edition with THRU clicked on; the song
// beat of the first sample that is not the track (-1 when all of it is).
// With onAnotherThread the blocks come from a thread of their own, as a host's audio thread, while
// this (the message) thread handles its messages until the render ends.
double thruRenderPartsAt (int blockSize, bool onAnotherThread = false)
{
    KestovarProcessor p (false);
    p.setNonRealtime (true);
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    zolttest::TestTransport transport;
    transport.sampleRate = rate;
    p.setPlayHead (&transport);
    p.clickThru();
    EXPECT_TRUE (p.thruOn.load());

    double parted = -1.0;
    const auto render = [&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const int total = (int) (16 * 4 / beatsPerSample);
        for (int pos = 0; pos < total && parted < 0.0; pos += blockSize)
        {
            const int n = std::min (blockSize, total - pos);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, beatClicks (transport.beat + i * beatsPerSample));
            p.processBlock (buffer, midi);
            for (int i = 0; i < n && parted < 0.0; ++i)
                if (std::abs (buffer.getSample (0, i) - beatClicks (transport.beat + i * beatsPerSample)) > 1.0e-6f)
                    parted = transport.beat + i * beatsPerSample;
            transport.advance (n);
        }
    };
    if (onAnotherThread)
    {
#if JUCE_LINUX
        std::atomic<bool> done { false };
        std::thread audio ([&] { render(); done = true; });
        while (! done.load())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
        audio.join();
#endif
    }
    else
        render();
    p.setPlayHead (nullptr);
    return parted;
}

TEST (OfflineTicks, TheFullEditionsThruTakesItsCaptureAtTheSamePlaceAtAnyBlockSize)
{
    const double atOne = thruRenderPartsAt (1);
    ASSERT_GT (atOne, 0.0) << "THRU never became the loop";
    for (const int blockSize : { 64, 512, 4096 })
    {
        const double parted = thruRenderPartsAt (blockSize);
        EXPECT_EQ (std::floor (parted / 4.0), std::floor (atOne / 4.0)) << "blocks of " << blockSize << ": " << parted << " / " << atOne;
        // Within a tick rounded to the blocks' edges, and then heard from the next eighth-note step.
        EXPECT_NEAR (parted, atOne, tickBeats + 2.0 * blockSize * beatsPerSample + 0.5) << "blocks of " << blockSize;
    }
    EXPECT_TRUE (getLogFile().loadFileAsString().contains ("Audio renders offline: the timer follows the song"));
}
} // namespace

#if JUCE_LINUX
// The same render with the blocks on a thread of their own: each tick is handed to the message
// thread and the block waits for it, so the loop comes in exactly where the inline ticks bring it.
TEST (OfflineTicks, ACrossThreadRenderWaitsForEachTickOnTheMessageThread)
{
    const double inline64 = thruRenderPartsAt (64);
    ASSERT_GT (inline64, 0.0);
    EXPECT_EQ (thruRenderPartsAt (64, true), inline64);
    EXPECT_FALSE (getLogFile().loadFileAsString().contains ("did not answer"));
}
#endif
