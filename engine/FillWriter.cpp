/*
 * Fills part of a loop with slices picked by a seeded generator, so the same seed, map, switches
 * and masks give the same fill again. writeFill first drops the old marks, then checks its input,
 * then stores slice, flags and mark for the steps inside the fill; an early return therefore
 * leaves no step marked. isFillStepNow looks up the mark of the step currently shown. The shared
 * state is atomic, so marks can be read while a fill is being written.
 */
#include "engine/SlicePlayer.h"

#include <algorithm>
#include <cmath>

bool SlicePlayer::isFillStepNow() const noexcept
{
    const int step = shownStep.load (std::memory_order_relaxed);
    return step >= 0 && step < tableSize && fillStep[(size_t) step].load (std::memory_order_relaxed);
}

void SlicePlayer::clearFillSteps() noexcept
{
    for (auto& mark : fillStep)
        mark.store (false, std::memory_order_relaxed);
}

void SlicePlayer::writeFill (double start, double end, double barStart, double fillChaos, std::uint32_t seed,
                             const SliceMap* map, const EffectSet& effects, float fillTransposeSemitones) noexcept
{
    XorshiftSource random (RollSeeds::fill (seed));
    const double c = std::isfinite (fillChaos) ? std::clamp (fillChaos, 0.0, 1.0) : 0.0;
    const double v = effectStrength (c);

    clearFillSteps();
    fillTranspose.store (std::isfinite (fillTransposeSemitones) ? std::clamp (fillTransposeSemitones, -24.0f, 24.0f) : 0.0f,
                         std::memory_order_relaxed);

    const int n = std::clamp ((int) sliceCount.load (std::memory_order_relaxed), 0, tableSize);
    if (map == nullptr || (int) map->sliceStartBeat.size() < n || (int) map->sliceEnergy.size() < n || n < 2)
        return;
    const double L = map->loopBeats;
    if (! (std::isfinite (L) && L > 0.0) || ! std::isfinite (start) || ! std::isfinite (end) || ! std::isfinite (barStart))
        return;

    int loud[tableSize];
    const int loudCount = loudSlices (*map, n, loud);
    if (loudCount == 0)
        return;
    const auto [down, back] = chooseDownbeatSlice (*map, loud, loudCount, random);

    // An end at or before the start means the fill runs over the loop's end: start 4 and end 2 in
    // a 6-beat loop give 2 + 6 - 4 = 4 beats.
    const double length = end > start ? end - start : end + L - start;
    double barPosition = std::fmod (barStart, L);
    if (barPosition < 0.0)
        barPosition += L;
    const int downbeatStep = map->sliceAt (barPosition);
    const int switches = effects.mask() & ~EffectKind::musical;

    for (int j = 0; j < n; ++j)
    {
        // The step at the start of the bar is left out, even when the fill spans the whole bar.
        if (j == downbeatStep)
            continue;
        double t = map->sliceStartBeat[(size_t) j] - start;
        // Slices before the start belong to the wrapped part. The small tolerance keeps a slice
        // that rounding put just before the start at position 0 instead of a whole loop later.
        if (t < -1e-6)
            t += L;
        if (! (t >= -1e-6 && t < length - 1e-6))
            continue;
        const double x = t / std::max (length, 1e-6);

        // A snare-like slice grows likelier towards the end, the kick-like one next, any loud one else.
        const double u = random.next();
        // Halfway through the fill (x = 0.5) a draw below 0.5 takes back, one from 0.5 to 0.62
        // takes down, and the rest pick among the loud slices.
        int slice = u < 0.3 + 0.4 * x ? back : (u < 0.42 + 0.4 * x ? down : loud[random.pick (loudCount)]);
        if (slice < 0)
            slice = loud[0];

        // The mask is read for the slice that will sound, not for step j, so slice must be a valid
        // index by now.
        const int allowed = switches & ~neverMask[(size_t) slice].load (std::memory_order_relaxed);
        const auto on = [&] (int kind) { return (allowed & kind) != 0; };
        const int half = x > 0.5 ? 2 : 1;

        int stutter = 0;
        // An effect that is not allowed draws no number, so changing switches or masks shifts the
        // later draws of the same seed.
        if (on (EffectKind::stutter))
            stutter = random.next() < 0.6 * x + 0.15 ? half : 0;
        bool reverse = false;
        if (on (EffectKind::reverse) && x < 0.5 && stutter == 0)
            reverse = random.next() < 0.25 * v;
        int pan = 0;
        if (on (EffectKind::pan) && random.next() < 0.4 * v)
        {
            const double a = random.next(), b = random.next();
            // Gives 3 to 6 on either side: b = 0.6 gives 2 + 3 = 5, negative when a is below 0.5.
            pan = (std::min (floorToInt (4.0 * b), 3) + 3) * (a < 0.5 ? -1 : 1);
        }
        int filterKind = 0;
        if (on (EffectKind::filter))
            filterKind = random.next() < 0.25 * v ? half : 0;
        bool reverb = false, delay = false;
        if (on (EffectKind::reverb))
            reverb = random.next() < 0.25 * v;
        if (on (EffectKind::delay) && x > 0.6)
            delay = random.next() < 0.35 * v;

        fillOrder[(size_t) j].store (slice, std::memory_order_relaxed);
        // Drawn even without a filter, so that the filter's outcome does not shift the draws of
        // later steps.
        const double s = random.next();
        const int filterStrength = filterKind != 0 ? std::min (floorToInt (2.0 * s) + 1, 2) : 0;
        fillFlags[(size_t) j].store ((std::int32_t) packStepFlags (reverse, 0, pan, filterKind, filterStrength, stutter, 0,
                                                                   reverb, delay),
                                     std::memory_order_relaxed);
        // The mark goes last with release: a reader that acquires it also sees the slice and flags
        // stored above.
        fillStep[(size_t) j].store (true, std::memory_order_release);
    }
}
