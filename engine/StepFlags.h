#pragma once
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

// The effect word of one step (22 bits used):
//   bit 0 reverse | 1-5 pitch (signed, -12..12 st) | 6-9 pan (signed, -7..7) | 10-11 filter kind (1 LP, 2/3 HP)
//   12-13 filter strength 1..3 | 14-15 stutter | 16-17 volume step (0, -3, -6, -9 dB) | 18 reverb send
//   19 delay send | 20 dropped step | 21 rest
using StepFlags = std::uint32_t;

namespace StepBits
{
constexpr StepFlags wordMask = 0x3FFFFFu;
constexpr StepFlags reverse = 1u << 0;
constexpr StepFlags pitchMask = 0x1Fu << 1;
constexpr StepFlags panMask = 0xFu << 6;
constexpr StepFlags filterKindMask = 0x3u << 10;
constexpr StepFlags filterStrengthMask = 0x3u << 12;
constexpr StepFlags stutterMask = 0x3u << 14;
constexpr StepFlags volumeMask = 0x3u << 16;
constexpr StepFlags reverb = 1u << 18;
constexpr StepFlags delay = 1u << 19;
constexpr StepFlags dropped = 1u << 20;
constexpr StepFlags rest = 1u << 21;
}

// The nine effect kinds as mask bits.
namespace EffectKind
{
constexpr int reverse = 1, pitch = 2, musical = 4, pan = 8, filter = 16, stutter = 32, volume = 64, reverb = 128,
              delay = 256;
constexpr int all = 511;
}

// Musical pitch steps as a set over semitone distances 0..12 (5, 7 and 12).
constexpr int musicalIntervalSet = (1 << 5) | (1 << 7) | (1 << 12);

// Field readers. Pitch and pan are sign-extended; the rest are masked.
constexpr bool stepReverse (StepFlags w) noexcept       { return (w & StepBits::reverse) != 0; }
constexpr int stepPitch (StepFlags w) noexcept          { return (int) ((w >> 1) & 0x1Fu) - (((w >> 1) & 0x10u) != 0 ? 32 : 0); }
constexpr int stepPan (StepFlags w) noexcept            { return (int) ((w >> 6) & 0xFu) - (((w >> 6) & 0x8u) != 0 ? 16 : 0); }
constexpr int stepFilterKind (StepFlags w) noexcept     { return (int) ((w >> 10) & 3u); }
constexpr int stepFilterStrength (StepFlags w) noexcept { return (int) ((w >> 12) & 3u); }
constexpr int stepStutter (StepFlags w) noexcept        { return (int) ((w >> 14) & 3u); }
constexpr int stepVolumeStep (StepFlags w) noexcept     { return (int) ((w >> 16) & 3u); }
constexpr bool stepReverb (StepFlags w) noexcept        { return (w & StepBits::reverb) != 0; }
constexpr bool stepDelay (StepFlags w) noexcept         { return (w & StepBits::delay) != 0; }
constexpr bool stepDropped (StepFlags w) noexcept       { return (w & StepBits::dropped) != 0; }
constexpr bool stepRest (StepFlags w) noexcept          { return (w & StepBits::rest) != 0; }

// A word with the dropped and rest bits clear. Pitch is clamped to -12..12, pan to -7..7; kind, stutter and
// volume step keep their two bits; the strength is kept only with a filter kind, as 1..3.
StepFlags packStepFlags (bool reverse, int pitch, int pan, int filterKind, int filterStrength, int stutter,
                         int volumeStep, bool reverb, bool delay) noexcept;

// The word with the fields of every kind in the mask cleared. A dropped word is emptied only by the volume kind.
StepFlags clearStepFlags (StepFlags word, int kindMask) noexcept;

// The kinds a word uses, as a mask.
int effectSummary (StepFlags word) noexcept;

// "reverse+pitch+..." in kind order, or "none".
juce::String effectNames (int kindMask);

// Rounds halves away from zero; non-finite values give 0, huge ones are held inside the int range.
int roundHalfAway (double x) noexcept;
int floorToInt (double x) noexcept;

// Adds the kinds of the mask to a word that lacks them, drawing from `random` (a callable returning
// doubles in [0, 1)) in a fixed order so results are reproducible from a seeded source. `strength` 0..1
// widens pans and filters; `musical` limits new pitches to 5, 7 or 12 semitones; `forceLowPass` picks
// the low-pass filter. The result never carries the dropped or rest bit.
template <typename RandomSource>
StepFlags mutateStepFlags (StepFlags word, int kindMask, double strength, bool musical, bool forceLowPass,
                           RandomSource&& random)
{
    if (kindMask == 0)
        return word;

    const StepFlags w = stepDropped (word) ? 0u : word;
    bool reverse = stepReverse (w), reverb = stepReverb (w), delay = stepDelay (w);
    int pitch = stepPitch (w), pan = stepPan (w);
    int filterKind = stepFilterKind (w), filterStrength = stepFilterStrength (w);
    int stutter = stepStutter (w), volume = stepVolumeStep (w);

    if ((kindMask & (EffectKind::pitch | EffectKind::musical)) != 0)
    {
        const bool wantMusical = musical || (kindMask & EffectKind::musical) != 0;
        const int size = pitch < 0 ? -pitch : pitch;
        const bool sizeIsMusical = size <= 12 && ((musicalIntervalSet >> size) & 1) != 0;

        if (pitch == 0 || (wantMusical && ! sizeIsMusical))
        {
            int d;
            if (wantMusical)
            {
                static constexpr int intervals[] = { 5, 7, 12 };
                d = intervals[juce::jmin (floorToInt (3.0 * random()), 2)];
            }
            else
            {
                d = juce::jmin (floorToInt (12.0 * random()) + 1, 12);
            }
            if (random() < 0.5)
                d = -d;
            pitch = d;
        }
    }

    if ((kindMask & EffectKind::pan) != 0 && pan == 0)
    {
        const int h = juce::jlimit (3, 7, roundHalfAway (4.0 * strength + 3.0));
        const int low = (h + 1) / 2;
        const int span = h - low;
        pan = low + juce::jmin (floorToInt (random() * (span + 1)), span);
        if (random() < 0.5)
            pan = -pan;
    }

    if ((kindMask & EffectKind::filter) != 0 && filterKind == 0)
    {
        filterKind = (random() < 0.6 || forceLowPass) ? 1 : 2;
        filterStrength = juce::jmin (floorToInt (random() * (2.0 * strength + 1.0)) + 1, 3);
    }
    else
    {
        filterStrength = juce::jmax (filterStrength, 1);
    }

    if ((kindMask & EffectKind::stutter) != 0 && stutter == 0)
        stutter = random() < 0.5 ? 1 : 2;

    if ((kindMask & EffectKind::volume) != 0 && volume == 0)
        volume = juce::jmin (floorToInt (3.0 * random()) + 1, 3);

    reverse = reverse || (kindMask & EffectKind::reverse) != 0;
    reverb = reverb || (kindMask & EffectKind::reverb) != 0;
    delay = delay || (kindMask & EffectKind::delay) != 0;

    return packStepFlags (reverse, pitch, pan, filterKind, filterStrength, stutter, volume, reverb, delay);
}

// The effect switches as one flag per kind. Built from the switches, musical is always off.
struct EffectSet
{
    bool reverse = false, pitch = false, musical = false, pan = false, filter = false, stutter = false,
         volume = false, reverb = false, delay = false;

    int mask() const noexcept;
    static EffectSet fromMask (int kindMask) noexcept;
    EffectSet without (int kindMask) const noexcept;
    bool operator== (const EffectSet& other) const noexcept { return mask() == other.mask(); }
    bool operator!= (const EffectSet& other) const noexcept { return ! operator== (other); }
};
