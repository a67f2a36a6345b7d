// The player's audio-thread work allocates nothing once prepared.
//
// This file replaces the global operator new (and, with glibc, malloc, calloc and realloc) for the whole
// engine test program. Counting is off unless a CountAllocations is alive on the calling thread, so the
// other tests in the program are not affected.
#include "PlayerFixtures.h"
#include "engine/Fills.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Null means counting is off. Being per thread, it leaves allocations made by other threads out of
// the tally.
thread_local long* allocationTally = nullptr;

// Counts allocations on this thread for as long as it lives. The tally points into the object
// itself, so a copy's destructor would switch counting off for the original; hence no copying.
// Keep one alive at a time per thread, because a second takes over the pointer and clears it when
// it ends.
struct CountAllocations
{
    long count = 0;
    CountAllocations() { allocationTally = &count; }
    ~CountAllocations() { allocationTally = nullptr; }
    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;
};

// Runs inside malloc and operator new, so it must not allocate or throw.
void noteAllocation() noexcept
{
    if (allocationTally != nullptr)
        ++*allocationTally;
}
}

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__)
// The __libc_ names are glibc's own entry points; calling malloc from its replacement would
// recurse without end. free needs no replacement, since the memory still comes from glibc's heap.
// These hooks also catch C-style allocations that never pass through operator new.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

void* malloc (size_t n)
{
    noteAllocation();
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    noteAllocation();
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc (p, n);
}
}
#endif

void* operator new (std::size_t n)
{
    noteAllocation();
    // malloc may return null for zero bytes, but operator new must return a usable pointer, so at
    // least one byte is requested. Where malloc is replaced as well, one new counts twice; the
    // tests rely on zero or a minimum, not on exact counts.
    if (void* p = std::malloc (n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t n)
{
    // Forwards to the single-object form, which does the counting.
    return operator new (n);
}

// The replaced operator new takes its memory from malloc, so every delete form has to hand it back
// with free. Releases are not counted.
void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace playerfix;

TEST (PlayerAllocationTest, CounterSeesAnAllocation)
{
    CountAllocations counter;
    auto* v = new std::vector<int> (100);
    delete v;
    // One allocation for the vector object and one for its 100 ints. Without this check, a hook
    // that was never linked in would let the zero counts below pass.
    EXPECT_GE (counter.count, 2);
}

TEST (PlayerAllocationTest, RenderResetAndSettingsAllocateNothingAfterPrepare)
{
    auto loop = noiseLoop();
    auto map = gridMap (*loop, 16, 4.0, { { 3000 }, {}, { 100, 2000 } }, { 1, 0, 0, 2, 1, 0, 3, 1 });
    SlicePlayer player;
    player.prepare (rate);
    identityPattern (player, 16);
    for (int i = 0; i < 16; ++i)
    {
        // Reverse, pitch, pans, both filters, stutters, volume, both sends, drops and rests.
        const StepFlags word = packStepFlags (i % 3 == 0, (i % 5) - 2, (i % 7) - 3, i % 3, 1 + i % 3, i % 4, i % 4,
                                              i % 2 == 0, i % 3 != 2)
                               | (i == 7 ? StepBits::dropped : 0u) | (i == 11 ? StepBits::rest : 0u);
        player.stepFlags[(size_t) i].store ((std::int32_t) word);
        // 7 and 16 share no factor, so this visits every slice once (0, 7, 14, 5, ...) and
        // neighbouring steps never play neighbouring slices.
        player.order[(size_t) i].store ((i * 7) % 16);
    }
    player.fillStep[4].store (true);
    player.fillOrder[4].store (9);
    player.fillFlags[4].store ((std::int32_t) StepBits::reverse);
    player.transpose.store (12.0f);
    player.setSendSettings (1.0f, true);
    juce::AudioBuffer<float> out (2, 4096);

    // Counting starts after prepare, the pattern setup and the output buffer, all of which may
    // allocate.
    CountAllocations counter;
    double beat = 0.0;
    for (int block = 0; block < 400; ++block)
    {
        // Block lengths vary from 256 to 262 samples, with a single-sample block every fiftieth
        // time, so step starts fall at different places within a block.
        const int n = block % 50 == 0 ? 1 : 256 + block % 7;
        out.clear();
        player.render (out, 0, n, std::fmod (beat, 4.0), ownTempo, *loop, *map);
        beat += n * ownTempo;
        // The reset and the switches of the straight setting happen between blocks of running
        // playback, under the same counter.
        if (block == 120)
            player.reset();
        if (block == 200)
            player.setStraight (true);
        if (block == 260)
            player.setStraight (false);
        player.setSwing (0.5 + 0.001 * (block % 200), block % 2 == 0 ? 0.25 : 0.5);
        player.setSendSettings ((float) (block % 10) / 10.0f, block % 3 != 0);
    }
    // Run the send tail out so the sends clear themselves in the callback too.
    for (int i = 0; i < 16; ++i)
        player.stepFlags[(size_t) i].store ((std::int32_t) StepBits::dropped);
    // 6 seconds at 48000 Hz is 70 whole blocks of 4096, the full size of the buffer.
    for (int block = 0; block < (int) (6.0 * rate / 4096); ++block)
    {
        out.clear();
        player.render (out, 0, 4096, std::fmod (beat, 4.0), ownTempo, *loop, *map);
        beat += 4096 * ownTempo;
    }
    EXPECT_EQ (counter.count, 0);
    // Confirms the tail really ran out, so clearing the sends was part of the counted work.
    EXPECT_EQ (player.getSendTail(), 0);
}

TEST (PlayerAllocationTest, RollsFillsAndFillPlanningAllocateNothing)
{
    // They may all run on the audio thread at a pass end or a bar line.
    Rig rig (noiseLoop(), 64);
    juce::Random random (3);
    for (int i = 0; i < 64; ++i)
    {
        rig.map->sliceClass[(size_t) i] = (HitClass) random.nextInt (5);
        rig.map->sliceEnergy[(size_t) i] = (float) random.nextDouble();
        // Every ninth slice always gets filter and pitch, so rolls also take the mask into
        // account.
        rig.player.alwaysMask[(size_t) i].store (i % 9 == 0 ? EffectKind::filter | EffectKind::pitch : 0);
    }
    rig.player.lockedSteps[5].store (true);
    FillScheduler scheduler;
    FillSettings settings;
    settings.everyBars = 1;
    settings.lengthBeats = 2.0;
    settings.chaos = 0.5;
    settings.pitchSwitch = true;
    settings.effects = EffectSet::fromMask (EffectKind::all);
    const FillRecord fills[2] = { { 0.7f, 1.0f, 5u }, { 0.9f, -2.0f, 6u } };

    // The objects created below, such as the HeardFill and the second Random, are held to zero
    // allocations too.
    CountAllocations counter;
    // Ten rolls: five chaos values including both ends, each with and without groove.
    for (float chaos : { 0.0f, 0.1f, 0.4f, 0.7f, 1.0f })
        for (bool groove : { false, true })
            rig.player.roll (chaos, 1234u, rig.map.get(), groove, settings.effects);
    rig.player.writeFill (14.0, 2.0, 12.0, 0.8, 77u, rig.map.get(), settings.effects, 5.0f);
    // The serial is read after the rolls and writeFill, so the replay list carries the value the
    // player holds when the loop starts.
    scheduler.replay.set (fills, 2, rig.player.rollSerial.load());
    HeardFill heard;
    // Half-beat steps over 40 beats cover ten 4-beat bars, with a fill due every bar. The last
    // argument of updateForBar is true for beats whose whole part divides by 3, so both values
    // occur.
    for (double beat = 0.0; beat < 40.0; beat += 0.5)
    {
        scheduler.updateForBar (beat, 4.0, rig.player, rig.map.get(), settings, (int) beat % 3 == 0);
        scheduler.takeHeardFill (rig.player, heard);
    }
    juce::Random probe (9);
    planFillForBar (-3, 4.0, settings, probe);
    int passes = 0;
    countPassEndsPattern (passes, 0.4f, 4.0);
    // Resetting the pattern is still inside the counted section.
    rig.player.resetPattern (64);
    EXPECT_EQ (counter.count, 0);
}
