#include "processor/SongTimeTicks.h"
#include "platform/Clock.h"

#include <cmath>

SongTimeTicks::SongTimeTicks (std::function<void()> tickToRun) : tick (std::move (tickToRun)) {}

SongTimeTicks::~SongTimeTicks()
{
    stop();
}

void SongTimeTicks::stop()
{
    stopped = true;
    cancelPendingUpdate();
    // A tick running now ends before the owner goes on.
    const juce::ScopedLock lock (tickLock);
    served.signal();
}

void SongTimeTicks::runTick()
{
    const juce::ScopedLock lock (tickLock);
    if (! stopped.load())
        tick();
}

void SongTimeTicks::handleAsyncUpdate()
{
    runTick();
    // Signalled before the request counts as served, so a stale signal is always reset by the
    // next request before it waits.
    served.signal();
    requestPending = false;
}

void SongTimeTicks::beforeBlock (bool offlineNow, double sampleRate, int numSamples)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    audioMs.store (audioMs.load (std::memory_order_relaxed) + numSamples * 1000.0 / rate, std::memory_order_relaxed);
    if (! offlineNow)
    {
        offline = false;
        return;
    }
    if (! offline.load())
    {
        // A new offline render: ticks from its first block on, every period of audio after it.
        offlineSamples = 0;
        nextTickAt = 0;
    }
    lastOfflineBlock = platform::millisecondClock();
    offline = true;

    if (offlineSamples >= nextTickAt)
    {
        const auto period = std::max<std::int64_t> (1, (std::int64_t) std::llround (tickMilliseconds * rate / 1000.0));
        nextTickAt = (offlineSamples / period + 1) * period;
        if (juce::MessageManager::existsAndIsCurrentThread())
            runTick();
        else if (! requestPending.load())
        {
            // One request at a time: after a wait ran out, the next one waits only once this one
            // was served, so a message thread that is blocked costs one bound, not one per tick.
            served.reset();
            requestPending = true;
            triggerAsyncUpdate();
            if (! served.wait (waitBoundMilliseconds))
                ranOut = true;
        }
    }
    offlineSamples += numSamples;
}

bool SongTimeTicks::wallClockStandsAside() const noexcept
{
    if (! offline.load())
        return false;
    const auto since = platform::millisecondClock() - lastOfflineBlock.load();
    return since < idleMilliseconds;
}

bool SongTimeTicks::takeWaitRanOut() noexcept
{
    return ranOut.load() && ! ranOutTaken.exchange (true);
}
