#pragma once
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

// The processor's tick in song time while the host renders offline.
//
// A host that renders faster than real time calls seconds of audio between two ticks of a wall-clock
// timer, so what the tick does (taking captures, re-rolling after automation, filing rolls) would
// land wherever the machine's speed put it. While the host says it renders offline, the tick runs
// instead once per tickMilliseconds of audio, at the start of the block that reaches that time: on
// the message thread while the audio thread waits for it (bounded), or inline when the host calls
// the audio callback on the message thread itself. The wall-clock tick stands aside meanwhile. In
// real time none of this runs and the audio thread never waits.
class SongTimeTicks : private juce::AsyncUpdater
{
public:
    static constexpr double tickMilliseconds = 33.0;
    // How long the audio thread waits for the message thread before it goes on without the tick.
    static constexpr int waitBoundMilliseconds = 1000;
    // After this long without an offline block the wall-clock tick takes over again, so an instance
    // left idle in offline mode still follows the editor.
    static constexpr juce::uint32 idleMilliseconds = 500;

    explicit SongTimeTicks (std::function<void()> tickToRun);
    ~SongTimeTicks() override;

    // Audio thread, at the start of every host block.
    void beforeBlock (bool offline, double sampleRate, int numSamples);

    // Message thread: whether the wall-clock timer leaves the tick to the audio.
    bool wallClockStandsAside() const noexcept;
    // The host renders offline (as the last block said).
    bool isOffline() const noexcept { return offline.load (std::memory_order_relaxed); }
    // Audio time since the instance started, in milliseconds (all blocks, any mode).
    double audioMilliseconds() const noexcept { return audioMs.load (std::memory_order_relaxed); }
    // True once, the first time a wait ran out.
    bool takeWaitRanOut() noexcept;

    // Stops serving requests (the owner is going away); call before its members die.
    void stop();

private:
    void handleAsyncUpdate() override;
    void runTick();

    std::function<void()> tick;
    std::atomic<bool> offline { false }, stopped { false };
    // Requests made by the audio thread and served by the message thread, counted: a request is
    // outstanding while served < requested.
    std::atomic<std::uint32_t> requested { 0 }, served { 0 };
    std::atomic<bool> ranOut { false }, ranOutTaken { false };
    std::atomic<juce::uint32> lastOfflineBlock { 0 };
    std::atomic<double> audioMs { 0.0 };
    juce::WaitableEvent servedEvent;
    juce::CriticalSection tickLock;

    // Audio thread only: samples since the offline render began, and where the next tick is due.
    std::int64_t offlineSamples = 0, nextTickAt = 0;
};
