#pragma once
#include "engine/LoopData.h"
#include "engine/PatternGenerator.h"
#include "engine/SendEffects.h"
#include "engine/SliceMap.h"
#include "engine/SliceVoice.h"
#include "engine/StepFlags.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

// One pattern and the means to play it in time with the host: per-step tables (written by other threads
// with single atomic stores), three overlapping voices reading the loop through a windowed-sinc kernel,
// swing, stutters, rests, hits inside slices, and the player's own delay and plate reverb.
//
// render, reset and prepare run on one thread (the audio thread for the processor's players); the tables,
// sliceCount, the transposes and rollSerial may be written from any thread at any time, and the shown*
// values may be read from any thread.
class SlicePlayer
{
public:
    using Voice = SliceVoice;
    static constexpr int tableSize = 256;
    static constexpr int voiceCount = 3;
    static constexpr int busSize = 256;

    template <typename T>
    using Table = std::array<std::atomic<T>, tableSize>;

    SlicePlayer();

    // Stores the rate, sizes the fades and the send lines (allocates), then resets.
    void prepare (double sampleRate);
    // A clean start: voices silent, no step, no fills marked, sends cleared. The pattern stays.
    void reset() noexcept;

    // Adds the player's sound into [startSample, startSample + numSamples) of the buffer (never clears it).
    // `position` is the loop position in beats of the first sample, beatsPerSample the tempo.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double position,
                 double beatsPerSample, const LoopData& loop, const SliceMap& map) noexcept;

    // Straight mode: the loop's own slice order, no effects, rests, stutters, fills or swing. A change resets.
    void setStraight (bool on) noexcept;
    bool isStraight() const noexcept { return straight; }
    // amount 0.5..0.75 (0.5 plays straight), period in beats (0.25 or 0.5).
    void setSwing (double amount, double period) noexcept;
    double getSwingAmount() const noexcept { return swingAmount; }
    double getSwingPeriod() const noexcept { return swingPeriod; }
    // The size of the sends (0..1) and whether the delay's echoes feed the reverb.
    void setSendSettings (float size, bool delayIntoReverb) noexcept;

    // Played (swung) position to straight position and back.
    double unswing (double x) const noexcept;
    double swing (double x) const noexcept;

    // Playback rate of a slice: rateRatio x 2^(semitones / 12), the semitones being the step's own plus the
    // slice's pitch plus the loop transpose (the fill's transpose on a step playing a fill), within +-24.
    // A step outside 0..255 always takes the loop transpose.
    double pitchRatio (int slice, double semitones, double rateRatio, int step) const noexcept;
    // The first slice from i on (wrapping) that is not skipped; -1 when there is none.
    int nextPlayableSlice (int i) const noexcept;

    // Pieces a stutter of the given code cuts a step of `lengthBeats` into (0 for none); the piece length
    // goes to pieceBeats.
    static int stutterDivision (int code, double lengthBeats, double& pieceBeats) noexcept;

    //==============================================================================
    // Patterns. Every table entry is written with one atomic store, so these may run on any thread while
    // another renders; a render may hear an old and a new pattern mixed for a moment. None of them
    // allocates or locks except the text functions.

    // A new pattern from CHAOS (0..1) and a seed: slices moved between steps, the variety of slices
    // limited, effects and drop-outs chosen per step, and at lower CHAOS a one-bar groove of the loudest
    // slices laid over the loop. Locked steps keep their slice and word; skipped slices are not chosen.
    // The map may be absent (no groove, no rearrangement). Advances rollSerial.
    void roll (float chaos, std::uint32_t seed, const SliceMap* map, bool groove, const EffectSet& effects) noexcept;
    // The loop's own order for n slices, with every mark, word and per-slice setting cleared. The fill
    // tables stay. The next render starts afresh.
    void resetPattern (int n) noexcept;
    // Rewrites the fill tables with a fill over [start, end) loop beats (end < start wraps past the loop
    // end), never over the step that starts the bar at barStart.
    void writeFill (double start, double end, double barStart, double fillChaos, std::uint32_t seed,
                    const SliceMap* map, const EffectSet& effects, float fillTransposeSemitones) noexcept;
    // Whether the step playing now plays its fill.
    bool isFillStepNow() const noexcept;
    void clearFillSteps() noexcept;

    // The pattern as one line of text ("n|order|locked|skipped|k:word|k:pitch|k:dB|k:never:always"),
    // and back; a text for another slice count is ignored (returns false).
    juce::String patternText() const;
    bool applyPatternText (const juce::String& text, int sliceCountOfMap);

    // Clamped single-entry setters; an index outside 0..255 does nothing.
    void setStepWord (int step, std::int64_t word) noexcept;
    void setSlicePitch (int slice, std::int64_t semitones) noexcept;
    void setSliceLevel (int slice, std::int64_t decibels) noexcept;

    int getShortFade() const noexcept { return shortFade; }
    int getLongFade() const noexcept { return longFade; }
    double getSampleRate() const noexcept { return sampleRate; }
    const Voice& getVoice (int i) const noexcept { return voices[(size_t) juce::jlimit (0, voiceCount - 1, i)]; }
    int getCurrentStep() const noexcept { return currentStep; }
    int getSendTail() const noexcept { return sendTail; }
    const SendEffects& getSends() const noexcept { return sends; }

    // The pattern (single atomic stores per entry).
    Table<std::int32_t> order;          // slice per step
    Table<std::int32_t> fillOrder;      // slice per step while the step plays its fill
    Table<std::int32_t> fillFlags;      // step word per step while the step plays its fill
    Table<bool> fillStep;               // the step plays its fill
    Table<bool> lockedSteps;            // a roll keeps this step's slice
    Table<bool> skippedSlices;          // per slice: left out, the next playable slice plays instead
    Table<std::int32_t> stepFlags;      // step word per step
    Table<std::int32_t> slicePitch;     // per slice, semitones -12..12
    Table<std::int32_t> sliceDb;        // per slice, dB -24..12
    Table<std::int32_t> neverMask;      // per slice, effect kinds a roll never gives it
    Table<std::int32_t> alwaysMask;     // per slice, effect kinds a roll always gives it
    std::atomic<float> transpose { 0.0f };
    std::atomic<float> fillTranspose { 0.0f };
    std::atomic<std::int32_t> sliceCount { 0 };
    std::atomic<std::int32_t> rollSerial { 0 };

    // Published once per render.
    std::atomic<std::int32_t> shownStep { -1 };
    std::atomic<std::int32_t> shownSlice { -1 };
    std::atomic<double> shownPosition { -1.0 };

private:
    struct RollContext;

    void reorderSteps (RollContext&) noexcept;
    void limitSliceVariety (RollContext&) noexcept;
    void chooseEffects (RollContext&) noexcept;
    void rearrangeSteps (RollContext&) noexcept;

public:
    // Loud slices: not skipped, and at least 0.15 of the largest energy among the slices not skipped, for
    // slices 0..n-1 in order. Returns how many were written to `out` (room for 256).
    int loudSlices (const SliceMap& map, int n, int* out) const noexcept;
    // The downbeat and backbeat slices among the loud ones (the backbeat is -1 when none qualifies).
    std::pair<int, int> chooseDownbeatSlice (const SliceMap& map, const int* loud, int loudCount,
                                             XorshiftSource& random) const noexcept;
    // The word of one slice of the groove: role 0 downbeat, 1 backbeat, 2 any other.
    StepFlags chooseStepEffects (int slice, int role, double chaos, const EffectSet& effects,
                                 XorshiftSource& random) const noexcept;

private:
    struct Sums
    {
        float reverbLeft = 0, reverbRight = 0, delayLeft = 0, delayRight = 0, mixLeft = 0, mixRight = 0;
    };

    double stepStart (int i) const noexcept;
    double stepEnd (int i) const noexcept;
    int playable (int slice) const noexcept;
    int firstPlayable (int i, int limit) const noexcept;
    double swingMap (double x, bool toPlayed) const noexcept;
    StepFlags wordOf (int step) const noexcept;
    int orderOf (int step) const noexcept;

    void triggerVoice (int m, int o, StepFlags w, double p, bool first) noexcept;
    void triggerHitVoice (int m, int f, int h, double offset, double remaining, double rests, StepFlags w) noexcept;
    void fadeCurrentVoice() noexcept;
    void startVoiceFade (Voice& v) noexcept;
    void voiceParameters (Voice& v, StepFlags w, int slice) noexcept;
    void placeVoice (const Voice& v) noexcept;
    double fadePointFor (double start, double end, double available, double g) const noexcept;
    void renderVoice (Voice& v, Sums& sums) noexcept;
    void mixSends (juce::AudioBuffer<float>& buffer, int firstSample, int channels, double delayTime) noexcept;

    int stutterRepeatsLeft = 0;
    double nextRepeatBeat = 0.0;
    double stutterPieceBeats = 0.0;
    SendEffects sends;
    std::int32_t sendTail = 0;      // samples the sends still run for
    double sendTailDecayDb = 0.0;   // how far the sends' tail has died away since the last send, at least
    // After the sends stopped early: samples until five seconds since the last send are up, when they are
    // reset; until then only their modulation moves on.
    std::int32_t sendsQuietLeft = 0;

    // The tests' measure of a whole render (sample-by-sample sends that run their whole five seconds)
    // swaps these through a friend.
    friend struct SlicePlayerReference;
    using SendsRun = void (*) (SendEffects&, const float*, const float*, const float*, const float*, float*, float*,
                               int, double, double) noexcept;
    SendsRun sendsRun = nullptr;   // SendEffects::process when null
    bool stopsEarly = true;
    float buses[6][busSize] {};
    int busFill = 0;
    int sourceLength = 0;
    double sampleRate = 48000.0;
    int shortFade = 32;
    int longFade = 144;
    std::array<Voice, voiceCount> voices {};
    int currentVoice = 0;
    int currentStep = -1;
    int currentHit = -1;
    double nextHitBeat = 0.0;
    bool straight = false;
    double swingAmount = 0.5;
    double swingPeriod = 0.25;
    double lastStraightPosition = -1.0;   // to see the play position wrap between renders
    std::atomic<bool> freshStart { false };  // a new pattern asks the next render to start its step afresh

    // What the render in progress plays.
    const float* kernelPairs = nullptr;
    const SliceMap* playMap = nullptr;
    const float* sourceLeft = nullptr;
    const float* sourceRight = nullptr;
    int mapSlices = 0;
    double playLoopBeats = 4.0;
    double beatsPerSample = 0.0;
    double rateRatio = 1.0;
};

// Number of slices a roll keeps in play for CHAOS c (0..1) and n slices.
int varietyCount (double chaos, int n) noexcept;
// How far a roll has gone past the groove: 1 at full CHAOS, 0 up to 0.55.
double hardChaosAmount (float chaos) noexcept;
// How strongly a CHAOS c (0..1) applies effects: 0 up to 0.05, rising to 1 at full CHAOS.
double effectStrength (double c) noexcept;

// The grid unit of a map in beats: the mean slice length to the nearest power of two, within 1/8..1 beat.
double sliceGridUnit (double loopBeats, int slices) noexcept;

// Whether the map's vectors agree with each other well enough to be played.
bool isPlayableMap (const SliceMap& map) noexcept;
