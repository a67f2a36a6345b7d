// The audio thread never allocates or takes a lock once prepared, whatever the message thread does meanwhile.
#include <gtest/gtest.h>

#include "common/TestTransport.h"
#include "engine/LoopData.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <pthread.h>
#endif

// Sanitizers bring their own allocator and lock interceptors: this test steps aside under them.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
namespace
{
// Thread-local, so only the thread that raises it is counted; the message thread may allocate and
// lock as it likes, even during the same processBlock.
thread_local bool countHere = false;
std::atomic<long> audioAllocations { 0 };
std::atomic<long> audioLockWaits { 0 };
} // namespace

#if JUCE_LINUX
// Every mutex the audio thread would take (JUCE's critical sections, std::mutex) goes through here.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition this one hides, and the result is kept so that the lookup
    // runs once.
    static Lock real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    // Each lock call counts, whether or not the mutex was free, since even an uncontended lock
    // could have had to wait.
    if (countHere)
        audioLockWaits.fetch_add (1, std::memory_order_relaxed);
    return real (m);
}
#endif

void* operator new (std::size_t size)
{
    if (countHere)
        audioAllocations.fetch_add (1, std::memory_order_relaxed);
    // new must return a non-null pointer even for zero bytes, which malloc (0) does not promise.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Goes through the single form, so an array allocation is counted once.
void* operator new[] (std::size_t size) { return operator new (size); }
// Memory now comes from malloc, so the matching deletes have to be replaced too and hand it to
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
TEST (AudioThread, NoAllocationsOrLocksWhileTheMessageThreadChangesEverything)
{
    KestovarProcessor p;
    p.recordArmed = false;
    p.setParameterByName ("chaos", 90.0f); // DRIVE and both sends in play
    p.setParameterByName ("fillevery", 1.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    p.installLoop (makeStarterLoop (0), {});
    zolttest::TestTransport transport;
    p.setPlayHead (&transport);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random r (5);
        for (int block = 0; block < 4000 && ! stop.load(); ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, r.nextFloat() * 0.2f - 0.1f);
            if (block == 300)
                transport.beat += 2.5; // a jump: reset and DRIVE pre-roll
            // Raised only around processBlock, so the test's own work on this thread stays out of
            // the count; blocks 0 to 20 run uncounted.
            countHere = block > 20; // after the first blocks have settled
            p.processBlock (buffer, midi);
            countHere = false;
            transport.advance (256);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        // i % 6 picks the action and i / 6 the round that varies it: i = 13 is action 1 in round
        // 2, which switches bypass on.
        switch (i % 6)
        {
            case 0: p.onDiceClicked(); break;
            case 1: p.findParameter ("bypass")->setValueNotifyingHost ((i / 6) % 2 == 0 ? 1.0f : 0.0f); break;
            case 2: p.setParameterByName ("cut", (float) ((i / 6) % 4)); break;
            case 3: p.installLoop (makeStarterLoop (i), {}); break;
            case 4: p.setParameterByName ("chaos", 70.0f + (float) (i % 30)); break;
            default: p.setMixWithTrack ((i / 6) % 2 == 0); break;
        }
        p.timerTick();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The thread is joined before the play head is detached and the totals are read, so no block
    // can still be using either.
    stop = true;
    audio.join();
    p.setPlayHead (nullptr);
    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_EQ (audioLockWaits.load(), 0);
}
} // namespace
#endif
