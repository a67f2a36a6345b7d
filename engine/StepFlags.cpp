/*
 * Packs a step's effect settings into one word, strips chosen kinds from such a word and reports
 * which kinds it uses. Packing fits each value into its field so that the header's readers can
 * decode it. Kinds pass between these functions and EffectSet as an int mask, one bit per kind. No
 * state is kept between calls, so they need no set order.
 */
#include "engine/StepFlags.h"

#include <limits>

int roundHalfAway (double x) noexcept
{
    // Infinities give 0 here too; only finite values reach the limits below.
    if (! std::isfinite (x))
        return 0;
    const double r = std::round (x);
    // The limits are tested while r is still a double, because casting an out-of-range double to
    // int is undefined.
    if (r >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (r <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return (int) r;
}

int floorToInt (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    // A plain cast would truncate towards zero; floor takes -0.5 to -1.
    const double r = std::floor (x);
    if (r >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (r <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return (int) r;
}

StepFlags packStepFlags (bool reverse, int pitch, int pan, int filterKind, int filterStrength, int stutter,
                         int volumeStep, bool reverb, bool delay) noexcept
{
    // Masked before the strength is chosen, so a kind of 4 becomes 0 and gets no strength.
    const auto kind = (StepFlags) filterKind & 3u;
    StepFlags w = 0;
    if (reverse) w |= StepBits::reverse;
    // Pitch -5 is stored as 27, which stepPitch reads as 27 - 32 = -5. Unclamped, 20 would read
    // back as -12.
    w |= ((StepFlags) juce::jlimit (-12, 12, pitch) & 0x1Fu) << 1;
    w |= ((StepFlags) juce::jlimit (-7, 7, pan) & 0xFu) << 6;
    w |= kind << 10;
    if (kind != 0)
        w |= (StepFlags) (filterStrength <= 0 ? 1 : juce::jmin (filterStrength, 3)) << 12;
    // Stutter and volume step wrap instead of clamping: 4 is stored as 0.
    w |= ((StepFlags) stutter & 3u) << 14;
    w |= ((StepFlags) volumeStep & 3u) << 16;
    if (reverb) w |= StepBits::reverb;
    if (delay)  w |= StepBits::delay;
    return w & StepBits::wordMask;
}

StepFlags clearStepFlags (StepFlags word, int kindMask) noexcept
{
    if (kindMask == 0 || word == 0)
        return word;

    // A dropped step has no other effects to clear; only taking away the volume kind revives it.
    if (stepDropped (word))
        return (kindMask & EffectKind::volume) != 0 ? 0u : word;

    // Musical has no field of its own, so a mask of that kind alone changes nothing. The rest bit
    // survives this path.
    StepFlags clear = 0;
    if (kindMask & EffectKind::reverse) clear |= StepBits::reverse;
    if (kindMask & EffectKind::pitch)   clear |= StepBits::pitchMask;
    if (kindMask & EffectKind::pan)     clear |= StepBits::panMask;
    if (kindMask & EffectKind::filter)  clear |= StepBits::filterKindMask | StepBits::filterStrengthMask;
    if (kindMask & EffectKind::stutter) clear |= StepBits::stutterMask;
    if (kindMask & EffectKind::volume)  clear |= StepBits::volumeMask;
    if (kindMask & EffectKind::reverb)  clear |= StepBits::reverb;
    if (kindMask & EffectKind::delay)   clear |= StepBits::delay;
    return word & ~clear;
}

int effectSummary (StepFlags w) noexcept
{
    int mask = 0;
    const int pitch = stepPitch (w);
    const int size = pitch < 0 ? -pitch : pitch;
    if (stepReverse (w))                                   mask |= EffectKind::reverse;
    if (pitch != 0)                                        mask |= EffectKind::pitch;
    // Pitch -7 has size 7 and sets both pitch and musical; pitch 0 sets neither.
    if (size <= 12 && ((musicalIntervalSet >> size) & 1))  mask |= EffectKind::musical;
    if ((w & StepBits::panMask) != 0)                      mask |= EffectKind::pan;
    if (stepFilterKind (w) != 0)                           mask |= EffectKind::filter;
    if (stepStutter (w) != 0)                              mask |= EffectKind::stutter;
    // Dropped counts as volume, the kind that clearStepFlags needs to revive such a step.
    if (stepVolumeStep (w) != 0 || stepDropped (w))        mask |= EffectKind::volume;
    if (stepReverb (w))                                    mask |= EffectKind::reverb;
    if (stepDelay (w))                                     mask |= EffectKind::delay;
    return mask;
}

juce::String effectNames (int kindMask)
{
    // The order must follow the EffectKind bits: names[5] belongs to 1 << 5, stutter.
    static const char* const names[] = { "reverse", "pitch", "musical", "pan", "filter",
                                         "stutter", "volume", "reverb", "delay" };
    juce::StringArray parts;
    for (int i = 0; i < 9; ++i)
        if ((kindMask & (1 << i)) != 0)
            parts.add (names[i]);
    return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString ("+");
}

int EffectSet::mask() const noexcept
{
    return (reverse ? EffectKind::reverse : 0) | (pitch ? EffectKind::pitch : 0) | (musical ? EffectKind::musical : 0)
         | (pan ? EffectKind::pan : 0) | (filter ? EffectKind::filter : 0) | (stutter ? EffectKind::stutter : 0)
         | (volume ? EffectKind::volume : 0) | (reverb ? EffectKind::reverb : 0) | (delay ? EffectKind::delay : 0);
}

EffectSet EffectSet::fromMask (int m) noexcept
{
    // Bits outside the nine kinds are lost here.
    EffectSet s;
    s.reverse = (m & EffectKind::reverse) != 0;
    s.pitch   = (m & EffectKind::pitch) != 0;
    s.musical = (m & EffectKind::musical) != 0;
    s.pan     = (m & EffectKind::pan) != 0;
    s.filter  = (m & EffectKind::filter) != 0;
    s.stutter = (m & EffectKind::stutter) != 0;
    s.volume  = (m & EffectKind::volume) != 0;
    s.reverb  = (m & EffectKind::reverb) != 0;
    s.delay   = (m & EffectKind::delay) != 0;
    return s;
}

EffectSet EffectSet::without (int kindMask) const noexcept
{
    // Pitch and musical are separate bits: removing pitch from 6 leaves 4, musical alone.
    return fromMask (mask() & ~kindMask);
}
