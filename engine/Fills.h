#pragma once
#include "engine/FillRecord.h"
#include "engine/StepFlags.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class SlicePlayer;
struct SliceMap;

// Fills end each group of N song bars (a bar is always 4 beats from song beat 0). These functions run on
// the audio thread from the audio callback, and in the offline render; none allocates or locks.

// What the fill settings say, read once per block by the caller.
struct FillSettings
{
    int everyBars = 0;          // 0 off, else 1, 2, 4 or 8
    double lengthBeats = 1.0;   // 1, 2 or 4
    double chaos = 0.0;         // the pattern's CHAOS, 0..1
    float transpose = 0.0f;     // the loop's transpose, semitones
    bool pitchSwitch = false;   // the "pitch" effect switch
    EffectSet effects;          // the effect switches
};

// One planned fill, in loop beats.
struct FillPlan
{
    double start = 0.0, end = 0.0, barStart = 0.0, chaos = 0.0;
    float transpose = 0.0f;
    std::uint32_t seed = 0;
    bool valid = false;
};

// A fill handed to the pile once it has been heard, with the roll it played over.
struct HeardFill
{
    FillRecord fill;
    std::int32_t rollSerial = 0;
};

int fillEveryBarsForChoice (int choice) noexcept;     // "fillevery" 0..4
double fillLengthBeatsForChoice (int choice) noexcept; // "filllength" 0..2

// The fill of song bar `bar` over a loop of loopBeats, drawing CHAOS, transposes and seed (in that order)
// from the generator; not valid when the bar has no fill.
FillPlan planFillForBar (juce::int64 bar, double loopBeats, const FillSettings& settings, juce::Random& generator) noexcept;

// The generator seed that makes a pattern hear the same fills every time (reduced edition).
juce::int64 fillSeedForRoll (std::int32_t rollSerial) noexcept;

// Loop passes a pattern lasts before the next roll (full edition).
int passesPerPattern (float chaos, double loopBeats);
// Counts one pass; true (and the count restarts) when the pattern has had its passes.
bool countPassEndsPattern (int& passCount, float chaos, double loopBeats) noexcept;
// "Held", "New every bar", "New every 2 bars", "New every 6 beats", "New every pass", ...
juce::String keepStatusTextFor (bool keepHeld, bool hasSliceMap, float chaos, double loopBeats);

// Fills of a roll brought back from the pile, replayed in turn while that roll plays. The message thread
// sets them; the audio thread takes one per fill.
class FillReplay
{
public:
    static constexpr int capacity = 8;

    // Message thread. The count is written last (release).
    void set (const FillRecord* fills, int count, std::int32_t rollSerial) noexcept;
    void clear() noexcept { set (nullptr, 0, 0); }

    // Audio thread: the next fill to replay when `playingRollSerial` is the roll the fills belong to.
    bool take (std::int32_t playingRollSerial, FillRecord& out) noexcept;

    int count() const noexcept { return fillCount.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, capacity> chaos {}, transpose {};
    std::array<std::atomic<std::uint32_t>, capacity> seed {};
    std::atomic<std::int32_t> rollSerial { 0 };
    std::atomic<int> fillCount { 0 };
    std::atomic<std::uint32_t> version { 0 };   // odd while being rewritten
    std::atomic<bool> restart { false };
    int index = 0;                               // audio thread only
};

// The per-bar fill rule: writes at most one fill per song bar into the main player, replays a brought-back
// roll's fills, clears the fill when a bar has none, and keeps the fill that waits to be heard.
class FillScheduler
{
public:
    // Before each sub-block (not in Preview), at song position songBeat.
    void updateForBar (double songBeat, double loopBeats, SlicePlayer& player, const SliceMap* map,
                       const FillSettings& settings, bool reducedEdition) noexcept;
    // After each sub-block: the fill written last, once its step sounds.
    bool takeHeardFill (const SlicePlayer& player, HeardFill& out) noexcept;
    // A jump of the song position: no fill bar, nothing waiting.
    void forget() noexcept;

    juce::int64 getLastFillBar() const noexcept { return lastFillBar; }

    FillReplay replay;
    std::atomic<float> shownFillChaos { 0.0f }, shownFillTranspose { 0.0f };
    juce::Random fillRandom, probeRandom;

private:
    juce::int64 lastFillBar = -1;
    HeardFill pending;
    bool pendingFlag = false;
};
