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
    servedEvent.signal();
}

void SongTimeTicks::runTick()
{
    const juce::ScopedLock lock (tickLock);
    if (! stopped.load())
        tick();
}

void SongTimeTicks::handleAsyncUpdate()
{
    // Every request made so far is served by this tick (a later one posts anew).
    const auto upTo = requested.load();
    runTick();
    served = upTo;
    servedEvent.signal();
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
        else if (served.load() == requested.load())
        {
            // One request at a time: after a wait ran out, the next one is made only once that one
            // was served, so a message thread that is blocked costs one bound, not one per tick.
            const auto request = requested.load() + 1;
            requested = request;
            triggerAsyncUpdate();
            const double until = juce::Time::getMillisecondCounterHiRes() + waitBoundMilliseconds;
            while (served.load() != request && ! stopped.load())
            {
                const double left = until - juce::Time::getMillisecondCounterHiRes();
                if (left <= 0.0 || ! servedEvent.wait ((int) std::ceil (left)))
                {
                    ranOut = true;
                    break;
                }
            }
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
