/*
 * Rolls a step pattern: which slice each step plays and with which effects. One context carries
 * the settings through four passes over shared atomic tables: slices are moved, their variety is
 * limited, effects are drawn, and a layout in beats is written over the result. The order matters,
 * because the effects pass looks up masks by the slice now on each step, and the last pass
 * replaces what earlier ones stored. Every pass leaves locked steps alone. Each seeds its own
 * random source from the roll's seed, so extra draws in one do not shift another.
 */
#include "engine/PatternGenerator.h"

#include "engine/SlicePlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int maxSteps = SlicePlayer::tableSize;

// A small list of slice or step indices on the stack, so a roll never allocates.
struct IndexList
{
    std::array<int, maxSteps> items {};
    int size = 0;

    // Entries beyond maxSteps are dropped, so size stays within the array.
    void add (int i) noexcept
    {
        if (size < maxSteps)
            items[(size_t) size++] = i;
    }

    bool contains (int i) const noexcept
    {
        for (int k = 0; k < size; ++k)
            if (items[(size_t) k] == i)
                return true;
        return false;
    }

    int operator[] (int k) const noexcept { return items[(size_t) k]; }
};

// Fisher-Yates from the last element down.
template <typename T, size_t N>
void shuffle (std::array<T, N>& items, int size, XorshiftSource& random) noexcept
{
    // Four items take three draws, at k = 3, 2 and 1; zero or one item takes none. The list's size
    // therefore decides which draws the caller gets next.
    for (int k = size - 1; k >= 1; --k)
        std::swap (items[(size_t) k], items[(size_t) random.pick (k + 1)]);
}

// Non-finite input gives 0, infinity included; std::clamp alone would let NaN through.
double clamp01 (double x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, 0.0, 1.0) : 0.0;
}
} // namespace

// Zero up to 0.05, then a slightly bent rise to 1: 0.5 gives about 0.44. The max comes before pow
// because a negative base with a fractional exponent yields NaN.
double effectStrength (double c) noexcept
{
    return std::pow (std::max (c - 0.05, 0.0) / 0.95, 1.1);
}

// How many different slices a roll may use. Zero chaos leaves all n; above zero the count starts
// at 8 and grows back to n at full chaos. With n = 16 and chaos 0.6 the share is 0.5^1.5, about
// 0.35, which gives 8 + 3 = 11.
int varietyCount (double chaos, int n) noexcept
{
    const double c = clamp01 (chaos);
    if (n <= 8 || c <= 0.0)
        return n;
    const double share = std::pow (std::clamp ((c - 0.2) / 0.8, 0.0, 1.0), 1.5);
    return std::min (n, 8 + roundHalfAway ((n - 8) * share));
}

double hardChaosAmount (float chaos) noexcept
{
    // Compared as the float CHAOS is: 99.9999 % held in a float lies a hair below 0.999999 as a
    // double, and must count as at the threshold.
    if (chaos >= 0.999999f)
        return 1.0;
    // Zero up to 0.55, then linear: 0.775 gives 0.5. NaN fails the test above and ends as 0 here.
    const double c = chaos;
    return std::isfinite (c) ? std::clamp ((c - 0.55) / 0.45, 0.0, 1.0) : 0.0;
}

// Settings of one roll, fixed before the first pass. c is the clamped chaos and v the effect
// strength derived from it; n never exceeds the tables, so steps below n can index them directly.
struct SlicePlayer::RollContext
{
    int n = 0;
    double c = 0.0, v = 0.0;
    std::uint32_t seed = 0;
    const SliceMap* map = nullptr;
    bool groove = false;   // the switch is on and the map classes every slice
    int switches = 0;      // the effect switches as a kind mask

    // Unknown slices and a missing map read as class 0, so callers need no range check. The class
    // is reported even with groove off, unlike in kickOrSnare.
    int classOf (int slice) const noexcept
    {
        return (map != nullptr && slice >= 0 && slice < (int) map->sliceClass.size()) ? map->sliceClass[(size_t) slice] : 0;
    }

    bool kickOrSnare (int slice) const noexcept
    {
        const int k = classOf (slice);
        return groove && (k == HitClasses::kick || k == HitClasses::snare);
    }
};

// Clears the whole table and not just the first n entries, so a larger count later finds steps
// that play their own slice without effects.
void SlicePlayer::resetPattern (int n) noexcept
{
    for (int i = 0; i < tableSize; ++i)
    {
        order[(size_t) i].store (i, std::memory_order_relaxed);
        lockedSteps[(size_t) i].store (false, std::memory_order_relaxed);
        skippedSlices[(size_t) i].store (false, std::memory_order_relaxed);
        stepFlags[(size_t) i].store (0, std::memory_order_relaxed);
        slicePitch[(size_t) i].store (0, std::memory_order_relaxed);
        sliceDb[(size_t) i].store (0, std::memory_order_relaxed);
        neverMask[(size_t) i].store (0, std::memory_order_relaxed);
        alwaysMask[(size_t) i].store (0, std::memory_order_relaxed);
    }
    sliceCount.store (std::clamp (n, 0, tableSize), std::memory_order_relaxed);
    // Stored last with release order: a thread that reads true with acquire order also sees the
    // relaxed stores above.
    freshStart.store (true, std::memory_order_release);
}

// Writes the unskipped slices with at least 15 % of the largest unskipped energy, in ascending
// order, and returns their count. With a largest energy of 2.0 the limit is 0.3. out needs room
// for tableSize entries; if every slice is skipped the result is 0.
int SlicePlayer::loudSlices (const SliceMap& map, int n, int* out) const noexcept
{
    n = std::min ({ n, (int) map.sliceEnergy.size(), tableSize });
    float largest = -1.0f;
    for (int i = 0; i < n; ++i)
        if (! skippedSlices[(size_t) i].load (std::memory_order_relaxed))
            largest = std::max (largest, map.sliceEnergy[(size_t) i]);
    int count = 0;
    if (largest < 0.0f)
        return 0;
    for (int i = 0; i < n; ++i)
        if (! skippedSlices[(size_t) i].load (std::memory_order_relaxed) && map.sliceEnergy[(size_t) i] >= 0.15f * largest)
            out[count++] = i;
    return count;
}

std::pair<int, int> SlicePlayer::chooseDownbeatSlice (const SliceMap& map, const int* loud, int loudCount,
                                                      XorshiftSource& random) const noexcept
{
    const auto share = [] (const std::vector<float>& v, int i) { return i < (int) v.size() ? (double) v[(size_t) i] : 0.0; };
    const auto classOf = [&] (int i) { return i < (int) map.sliceClass.size() ? (int) map.sliceClass[(size_t) i] : 0; };

    // Among the loud slices: one of the given class, picked with one draw, else the best score with one
    // draw per slice (the first wins a tie).
    const auto choose = [&] (int wantedClass, int except, auto score)
    {
        int candidates[maxSteps];
        int count = 0;
        for (int k = 0; k < loudCount; ++k)
            if (loud[k] != except && classOf (loud[k]) == wantedClass)
                candidates[count++] = loud[k];
        if (count > 0)
            return candidates[random.pick (count)];
        int best = -1;
        double bestScore = 0.0;
        for (int k = 0; k < loudCount; ++k)
        {
            if (loud[k] == except)
                continue;
            // The random factor lets slices with close scores change places between seeds, while a
            // clearly better one still wins.
            const double s = (0.85 + 0.3 * random.next()) * score (loud[k]);
            // The best < 0 test accepts the first slice even at score 0, so the result is -1 only
            // when no loud slice is left after the exclusion.
            if (best < 0 || s > bestScore)
            {
                best = loud[k];
                bestScore = s;
            }
        }
        return best;
    };

    int downbeat;
    // An unskipped kick on slice 0 wins outright: it need not be among the loud slices and uses no
    // draw.
    if (! skippedSlices[0].load (std::memory_order_relaxed) && classOf (0) == HitClasses::kick)
        downbeat = 0;
    else
        downbeat = choose (HitClasses::kick, -1, [&] (int i) { return share (map.sliceLowShare, i) * share (map.sliceEnergy, i); });

    const int backbeat = choose (HitClasses::snare, downbeat, [&] (int i)
                                 { return (1.0 - share (map.sliceLowShare, i)) * share (map.sliceHighShare, i) * share (map.sliceEnergy, i); });
    return { downbeat, backbeat };
}

// Draws the effects for one slice of the layout. Role 0 is the downbeat, 1 the backbeat and 2 a
// fill; the downbeat is treated most gently. At chaos 0.5 the chances of getting an effect are
// 0.4, 0.65 and 0.8.
StepFlags SlicePlayer::chooseStepEffects (int slice, int role, double chaos, const EffectSet& effects,
                                          XorshiftSource& random) const noexcept
{
    const double c = clamp01 (chaos);
    const double chance = role == 0 ? 0.4 * c + 0.2 : (role == 1 ? 0.5 * c + 0.4 : 0.4 * c + 0.6);
    if (random.next() >= chance)
        return 0;

    // A slice of -1 has no mask entry and is treated as having nothing forbidden.
    const int never = (slice >= 0 && slice < tableSize) ? neverMask[(size_t) slice].load (std::memory_order_relaxed) : 0;
    const int allowed = effects.mask() & ~never;
    // Seven slots match the seven offers below; a further offer needs a larger array.
    int candidates[7];
    int count = 0;
    const auto offer = [&] (int kind, bool when)
    {
        if (when && (allowed & kind) != 0)
            candidates[count++] = kind;
    };
    offer (EffectKind::pitch, true);
    offer (EffectKind::filter, true);
    offer (EffectKind::reverse, role == 2);
    offer (EffectKind::pan, role == 2);
    offer (EffectKind::stutter, role == 2 && c > 0.15);
    offer (EffectKind::reverb, role != 0);
    offer (EffectKind::delay, role != 0);
    if (count == 0)
        return 0;

    bool reverse = false, reverb = false, delay = false;
    int pitch = 0, pan = 0, filterKind = 0, filterStrength = 0, stutter = 0;
    // The second draw happens only above chaos 0.4. Picks do not remove a candidate, so the same
    // kind can come up twice, and the later values then replace the earlier ones.
    const int effectsWanted = (c > 0.4 && random.next() < 0.5) ? 2 : 1;
    for (int e = 0; e < effectsWanted; ++e)
    {
        switch (candidates[random.pick (count)])
        {
            case EffectKind::pitch:
            {
                // Both numbers are drawn for every role, though the downbeat uses only b. With b =
                // 0.5 the downbeat goes to -3, other roles to 7 up or down. The min keeps the
                // range if a draw reaches 1.
                const double a = random.next(), b = random.next();
                if (role == 0)
                    pitch = -(std::min (floorToInt (5.0 * b), 4) + 1);
                else
                    pitch = (std::min (floorToInt (12.0 * b) + 1, 12)) * (a < 0.5 ? -1 : 1);
                break;
            }
            case EffectKind::filter:
                filterKind = role == 0 ? 1 : (role == 1 ? 2 : (random.next() < 0.5 ? 1 : 2));
                filterStrength = std::min (floorToInt (2.0 * random.next()), 1) + 1;
                break;
            case EffectKind::pan:
            {
                const double a = random.next(), b = random.next();
                pan = (std::min (floorToInt (4.0 * b), 3) + 3) * (a < 0.5 ? -1 : 1);
                break;
            }
            case EffectKind::reverse: reverse = true; break;
            case EffectKind::stutter: stutter = 1; break;
            case EffectKind::reverb: reverb = true; break;
            case EffectKind::delay: delay = true; break;
            default: break;
        }
    }
    return packStepFlags (reverse, pitch, pan, filterKind, filterStrength, stutter, 0, reverb, delay);
}

// First pass: decides for each unlocked step whether it keeps its own slice or takes another.
// Steps choose independently, so a slice may end up on several steps or on none. Step 0 keeps
// slice 0.
void SlicePlayer::reorderSteps (RollContext& x) noexcept
{
    XorshiftSource random (RollSeeds::reorder (x.seed));
    const int n = x.n;
    const double c = x.c;
    for (int i = 0; i < n; ++i)
    {
        if (lockedSteps[(size_t) i].load (std::memory_order_relaxed))
            continue;
        int slice = i;
        if (i == 0 || c == 0.0)
        {
            slice = i;
        }
        else if (x.kickOrSnare (i))
        {
            // Kicks and snares only trade places with their own kind.
            if (random.next() < 0.7 * c)
            {
                IndexList same;
                for (int j = 0; j < n; ++j)
                    if (j != i && x.classOf (j) == x.classOf (i) && ! skippedSlices[(size_t) j].load (std::memory_order_relaxed))
                        same.add (j);
                if (same.size > 0)
                    slice = same[random.pick (same.size)];
            }
        }
        else
        {
            const double chance = x.groove ? std::min (0.8 * c + 0.35, 1.0) : 0.65 * c + 0.3;
            if (random.next() < chance)
            {
                // How far a slice may come from, growing with chaos: 16 steps at 0.5 give 16 *
                // 0.65 = 10.4, so 10 steps either way.
                const int reach = std::max (1, roundHalfAway (n * (0.7 * c + 0.3)));
                int target = -1;
                for (int attempt = 0; attempt < 8 && target < 0; ++attempt)
                {
                    const int offset = roundHalfAway ((2.0 * random.next() - 1.0) * reach);
                    // Wraps around the loop in both directions. The second n is needed because %
                    // keeps the sign: step 2 with offset -5 of 16 gives -3, then 13.
                    const int candidate = (n + (i + offset) % n) % n;
                    // Skipped slices are refused. With groove on, kicks and snares are refused up
                    // to chaos 0.7 and then let in rarely, at 0.85 with a chance of 0.175. After
                    // eight refusals the step keeps its own slice.
                    const bool taken = ! skippedSlices[(size_t) candidate].load (std::memory_order_relaxed)
                                       && (! x.groove || ! x.kickOrSnare (candidate)
                                           || random.next() < std::max (c - 0.7, 0.0) / 0.3 * 0.35);
                    if (taken)
                        target = candidate;
                }
                slice = target >= 0 ? target : i;
            }
        }
        order[(size_t) i].store (slice, std::memory_order_relaxed);
    }
}

// Second pass: picks the slices that may stay and replaces the others wherever they are used. It
// relies on the order stored by the first pass and changes nothing for 8 slices or fewer.
void SlicePlayer::limitSliceVariety (RollContext& x) noexcept
{
    const int n = x.n;
    const int keep = varietyCount (x.c, n);
    if (n <= 8 || x.c <= 0.0 || keep >= n)
        return;

    XorshiftSource random (RollSeeds::variety (x.seed));
    std::array<int, maxSteps> pool {};
    int poolSize = 0;
    for (int i = 1; i < n; ++i)
        if (! skippedSlices[(size_t) i].load (std::memory_order_relaxed))
            pool[(size_t) poolSize++] = i;
    shuffle (pool, poolSize, random);

    IndexList kept;
    kept.add (0);
    // One kick and one snare are secured before the free places are filled, if the pool has them.
    // keep is at least 8 here, so both fit beside slice 0.
    if (x.groove)
        for (int wanted : { (int) HitClasses::kick, (int) HitClasses::snare })
        {
            bool present = false;
            for (int k = 0; k < kept.size; ++k)
                present = present || x.classOf (kept[k]) == wanted;
            for (int k = 0; k < poolSize && ! present && kept.size < keep; ++k)
                if (x.classOf (pool[(size_t) k]) == wanted)
                {
                    kept.add (pool[(size_t) k]);
                    present = true;
                }
        }
    for (int k = 0; k < poolSize && kept.size < keep; ++k)
        if (! kept.contains (pool[(size_t) k]))
            kept.add (pool[(size_t) k]);
    // Sorted so that the replacement draw below indexes slices by number, not by their shuffled
    // position.
    std::sort (kept.items.begin(), kept.items.begin() + kept.size);

    for (int k = 0; k < n; ++k)
    {
        if (lockedSteps[(size_t) k].load (std::memory_order_relaxed))
            continue;
        const int o = order[(size_t) k].load (std::memory_order_relaxed);
        if (o < 0 || o >= n || kept.contains (o))
            continue;
        // One draw per replaced step, whichever list it is applied to. A kept slice of the same
        // class is preferred with groove on, so a snare step still plays a snare; the whole kept
        // list is the fallback.
        const double u = random.next();
        IndexList candidates;
        if (x.groove)
            for (int j = 0; j < kept.size; ++j)
                if (x.classOf (kept[j]) == x.classOf (o))
                    candidates.add (kept[j]);
        const IndexList& from = candidates.size > 0 ? candidates : kept;
        order[(size_t) k].store (from[std::min ((int) (u * from.size), from.size - 1)], std::memory_order_relaxed);
    }
}

// Third pass: writes a flag word for every unlocked step from the slice now on it. Steps run in
// ascending order because each looks at the final state of the one before.
void SlicePlayer::chooseEffects (RollContext& x) noexcept
{
    XorshiftSource random (RollSeeds::effects (x.seed));
    const int n = x.n;
    const double c = x.c, v = x.v;
    const int quarter = n / 4;
    // Locked dropped steps are counted up front, so they use up the quota of n / 4: with 16 steps
    // and 3 locked drops, one more is possible.
    int dropped = 0;
    for (int k = 0; k < n; ++k)
        if (lockedSteps[(size_t) k].load (std::memory_order_relaxed)
            && stepDropped ((StepFlags) stepFlags[(size_t) k].load (std::memory_order_relaxed)))
            ++dropped;
    // Kicks and snares get most effects at a quarter to three quarters of the usual chance. Reverb
    // and delay start above chaos 0.3, drops above 0.5, reaching 0.16 at full chaos.
    const double grooveScale = 0.5 * v * v + 0.25;
    const double sendStrength = std::pow (std::max (c - 0.3, 0.0) / 0.7, 1.2);
    const double dropChance = 0.16 * std::clamp ((c - 0.5) * 2.0, 0.0, 1.0);

    for (int k = 0; k < n; ++k)
    {
        if (lockedSteps[(size_t) k].load (std::memory_order_relaxed))
            continue;
        const int p = std::clamp (order[(size_t) k].load (std::memory_order_relaxed), 0, tableSize - 1);
        const int never = neverMask[(size_t) p].load (std::memory_order_relaxed);
        const int always = alwaysMask[(size_t) p].load (std::memory_order_relaxed);
        const auto allowed = [&] (int kind) { return (x.switches & kind) != 0 && (never & kind) == 0; };
        const bool ks = x.kickOrSnare (p);
        const bool kick = x.groove && x.classOf (p) == HitClasses::kick;
        const double e = ks ? grooveScale : 1.0;

        StepFlags word = 0;
        if (k != 0 && v != 0.0)
        {
            // All 17 numbers are drawn before any test, so switching one effect off leaves the
            // draws of the others unchanged. Adding a conditional draw here would break that. Slot
            // 0 is unused.
            double d[18];
            for (int i = 1; i <= 17; ++i)
                d[i] = random.next();

            // No two neighbouring steps may be dropped by this pass. The step behind is already
            // final; the one ahead counts only when locked, since otherwise its flags are left
            // over and will be rewritten.
            const bool previousDropped = stepDropped ((StepFlags) stepFlags[(size_t) k - 1].load (std::memory_order_relaxed));
            const bool nextLockedDropped = k + 1 < n && lockedSteps[(size_t) k + 1].load (std::memory_order_relaxed)
                                           && stepDropped ((StepFlags) stepFlags[(size_t) k + 1].load (std::memory_order_relaxed));
            if (allowed (EffectKind::volume) && always == 0 && ! ks && ! previousDropped && ! nextLockedDropped
                && dropped < quarter && d[17] < dropChance)
            {
                stepFlags[(size_t) k].store ((std::int32_t) StepBits::dropped, std::memory_order_relaxed);
                ++dropped;
                continue;
            }

            const bool reverse = allowed (EffectKind::reverse) && d[1] < 0.28 * v * e;
            int pitch = 0;
            if (allowed (EffectKind::pitch) && d[2] < (0.1 * v * v + 0.65) * v * e)
                pitch = std::min (floorToInt (12.0 * d[3]) + 1, 12) * (d[4] < 0.5 ? -1 : 1);
            int pan = 0;
            if (allowed (EffectKind::pan) && ! ks && d[5] < 0.7 * v)
            {
                // The pan range moves outward with strength: at v = 0.5, h is 5 and low 3, so the
                // result is 3 to 5 on either side; at v = 1 it is 4 to 7.
                const int h = std::clamp (roundHalfAway (4.0 * v + 3.0), 3, 7);
                const int low = (h + 1) / 2;
                const int span = h - low;
                pan = (low + std::min (floorToInt ((span + 1) * d[6]), span)) * (d[14] < 0.5 ? -1 : 1);
            }
            int filterKind = 0, filterStrength = 0;
            if (allowed (EffectKind::filter) && d[7] < 0.35 * v * e)
            {
                filterKind = (d[8] < 0.6 || kick) ? 1 : 2;
                filterStrength = std::min (floorToInt ((2.0 * v + 1.0) * d[9]), 2) + 1;
            }
            int stutter = 0;
            // Stutter is ruled out on a reversed step, so reverse has to be decided first.
            if (allowed (EffectKind::stutter) && ! reverse && d[10] < 0.22 * v)
                stutter = d[11] < 0.5 ? 1 : 2;
            const bool reverb = allowed (EffectKind::reverb) && d[15] < 0.24 * sendStrength;
            const bool delay = allowed (EffectKind::delay) && d[16] < 0.16 * sendStrength * (ks ? 0.6 : 1.0);
            int volume = 0;
            if (allowed (EffectKind::volume) && d[12] < 0.35 * v * (ks ? 0.5 : 1.0))
                volume = std::min (floorToInt (3.0 * d[13]), 2) + 1;
            word = packStepFlags (reverse, pitch, pan, filterKind, filterStrength, stutter, volume, reverb, delay);
        }

        const int m = always & x.switches;
        if (m != 0)
        {
            // Forced effects use a source of their own per step, which keeps the main draws in
            // place. They also reach step 0 and rolls at zero chaos, hence the floor of 0.5 on the
            // strength.
            XorshiftSource own (RollSeeds::alwaysMask (x.seed, k));
            word = mutateStepFlags (word, m, std::max (v, 0.5), false, kick, own);
        }
        stepFlags[(size_t) k].store ((std::int32_t) word, std::memory_order_relaxed);
    }
}

// Last pass: lays out a four-beat bar of downbeats, backbeats and fills, repeats it over the loop
// and writes it over the earlier result. It leaves that result untouched at zero or full chaos,
// without complete map data, or with fewer than two loud slices.
void SlicePlayer::rearrangeSteps (RollContext& x) noexcept
{
    const int n = x.n;
    const double c = x.c;
    const double hard = hardChaosAmount ((float) c); // c holds the roll's float CHAOS, clamped
    const SliceMap* map = x.map;
    if (c <= 0.0 || hard >= 1.0 || map == nullptr || (int) map->sliceStartBeat.size() < n
        || (int) map->sliceEnergy.size() < n || n < 2)
        return;

    int loud[maxSteps];
    const int loudCount = loudSlices (*map, n, loud);
    if (loudCount < 2)
        return;

    XorshiftSource random (RollSeeds::rearrange (x.seed));
    const auto [down, back] = chooseDownbeatSlice (*map, loud, loudCount, random);

    std::array<int, maxSteps> others {};
    int otherCount = 0;
    for (int k = 0; k < loudCount; ++k)
        if (loud[k] != down && loud[k] != back)
            others[(size_t) otherCount++] = loud[k];
    shuffle (others, otherCount, random);
    // The fill pool grows from 2 to 6 slices, as far as there are that many: chaos 0.3 gives 0.5 *
    // 4 + 2 = 4, and from 0.6 on it is 6.
    int poolSize = std::min (roundHalfAway (std::min (c / 0.6, 1.0) * 4.0) + 2, otherCount);
    if (poolSize == 0)
    {
        // With no third loud slice, the backbeat also serves as the fill.
        others[0] = back >= 0 ? back : down;
        poolSize = 1;
    }
    const auto pool = [&] (int k) { return others[(size_t) k]; };

    int fills[4];
    const int fillCount = (poolSize >= 2 && random.next() < 0.5) ? 4 : 2;
    for (int k = 0; k < fillCount; ++k)
        fills[k] = pool (random.pick (poolSize));
    // The first fill is fixed to the first pool slice, replacing the one drawn above.
    fills[0] = pool (0);

    // Words are chosen once per slice, not per step, so a slice that returns in the bar carries
    // the same effects each time, apart from forced ones added at the end.
    const StepFlags downWord = chooseStepEffects (down, 0, c, EffectSet::fromMask (x.switches), random);
    const StepFlags backWord = chooseStepEffects (back, 1, c, EffectSet::fromMask (x.switches), random);
    StepFlags poolWords[maxSteps];
    for (int k = 0; k < poolSize; ++k)
        poolWords[k] = chooseStepEffects (pool (k), 2, c, EffectSet::fromMask (x.switches), random);

    struct Event
    {
        double beat;
        int slice;
    };
    // The order of adding is the order of priority, because a step goes to the first event that
    // lands on it. Downbeats therefore come first, then backbeats, then fills.
    std::array<Event, 32> events {};
    int eventCount = 0;
    const auto addEvent = [&] (double beat, int slice)
    {
        if (eventCount < (int) events.size())
            events[(size_t) eventCount++] = { beat, slice };
    };

    addEvent (0.0, down);
    std::array<double, 6> extraDownbeats { 2.0, 2.5, 1.75, 3.5, 0.75, 3.25 };
    shuffle (extraDownbeats, 6, random);
    const int downbeats = (c > 0.12 ? 1 : 0) + (c > 0.3 ? 1 : 0) + (c > 0.5 ? 1 : 0);
    for (int k = 0; k < downbeats; ++k)
        addEvent (extraDownbeats[(size_t) k], down);
    addEvent (1.0, back);
    addEvent (3.0, back);
    if (c > 0.3 && random.next() < 0.6)
        addEvent (random.next() < 0.5 ? 3.75 : 1.75, back);

    // Fill positions by importance: half beats, whole beats, then quarter positions. Only the
    // front of the list is used, so the shuffles vary what is included without letting quarter
    // positions overtake the rest.
    std::array<double, 15> extra { 1.5, 3.5, 0.5, 2.5, 2.0, 1.0, 3.0, 0.75, 1.75, 2.75, 3.75, 0.25, 1.25, 2.25, 3.25 };
    if (random.next() < 0.5)
        std::swap (extra[0], extra[1]);
    if (random.next() < 0.5)
        std::swap (extra[2], extra[3]);
    {
        std::array<double, 8> offbeats {};
        std::copy (extra.begin() + 7, extra.end(), offbeats.begin());
        shuffle (offbeats, 8, random);
        std::copy (offbeats.begin(), offbeats.end(), extra.begin() + 7);
    }
    // Chaos 0.5 gives 4.95, so 5 positions: 0.5, 1.5, 2, 2.5 and 3.5 after sorting. Sorting makes
    // the fills cycle in time order. Quarter positions first appear near chaos 0.9.
    const int extraCount = std::max (1, std::min (roundHalfAway (6.5 * c + 1.7), 15));
    std::sort (extra.begin(), extra.begin() + extraCount);
    for (int q = 0; q < extraCount; ++q)
        addEvent (extra[(size_t) q], fills[q % fillCount]);

    // Placement on the steps nearest each event, bar after bar.
    int placedSlice[maxSteps];
    StepFlags placedWord[maxSteps];
    for (int j = 0; j < n; ++j)
    {
        // Steps that receive no event become rests.
        placedSlice[j] = -1;
        placedWord[j] = StepBits::rest;
    }
    const auto wordFor = [&, down = down, back = back] (int slice) -> StepFlags
    {
        if (slice == down)
            return downWord;
        if (slice == back)
            return backWord;
        for (int k = 0; k < poolSize; ++k)
            if (pool (k) == slice)
                return poolWords[k];
        return 0;
    };
    const double loopBeats = map->loopBeats;
    for (int e = 0; e < eventCount; ++e)
    {
        const auto& event = events[(size_t) e];
        if (event.slice < 0)
            continue;
        for (int bar = 0;; ++bar)
        {
            const double t = event.beat + 4.0 * bar;
            // The margin keeps a loop length of 4.0000001 from starting a second bar.
            if (! (t < loopBeats - 1e-6))
                break;
            int nearest = 0;
            for (int j = 1; j < n; ++j)
                if (std::abs (map->sliceStartBeat[(size_t) j] - t) < std::abs (map->sliceStartBeat[(size_t) nearest] - t))
                    nearest = j;
            const double start = map->sliceStartBeat[(size_t) nearest];
            const double end = nearest + 1 < n ? map->sliceStartBeat[(size_t) nearest + 1] : loopBeats;
            // An event is discarded if its step is taken or starts too far away. With half-beat
            // steps, beat 0.75 lies equally far from 0.5 and 1.0; the earlier step wins the tie
            // and 0.25 is just within reach.
            if (placedSlice[nearest] < 0 && std::abs (start - t) <= std::max (0.13, 0.5 * (end - start)))
            {
                placedSlice[nearest] = event.slice;
                placedWord[nearest] = nearest == 0 ? 0u : wordFor (event.slice);
            }
        }
    }
    // Step 0 always gets a slice and no drawn effects, even when no event landed there.
    if (placedSlice[0] < 0)
    {
        placedSlice[0] = std::max (down, 0);
        placedWord[0] = 0;
    }

    for (int k = 0; k < n; ++k)
    {
        if (lockedSteps[(size_t) k].load (std::memory_order_relaxed))
            continue;
        // hard is the chance that a step keeps the result of the earlier passes. Up to chaos 0.55
        // it is 0 and the layout covers every unlocked step; at 0.775 about half remain. Step 0
        // takes the layout without a draw.
        if (k != 0 && random.next() < hard)
            continue;
        StepFlags word = placedWord[k];
        const int slice = placedSlice[k];
        // A rest stores only its flags; the slice chosen earlier stays in order.
        if (slice >= 0)
        {
            const int m = (slice < tableSize ? alwaysMask[(size_t) slice].load (std::memory_order_relaxed) : 0) & x.switches;
            if (m != 0)
                word = mutateStepFlags (word, m, std::max (0.5, x.v), false, x.classOf (slice) == HitClasses::kick, random);
            order[(size_t) k].store (slice, std::memory_order_relaxed);
        }
        stepFlags[(size_t) k].store ((std::int32_t) word, std::memory_order_relaxed);
    }
}

// Runs a complete roll. The same seed, settings, locks and masks give the same pattern. A null map
// is allowed: groove is then off and the layout pass does nothing.
void SlicePlayer::roll (float chaos, std::uint32_t seed, const SliceMap* map, bool groove, const EffectSet& effects) noexcept
{
    RollContext x;
    x.n = std::clamp ((int) sliceCount.load (std::memory_order_relaxed), 0, tableSize);
    x.c = clamp01 (chaos);
    x.v = effectStrength (x.c);
    x.seed = seed;
    x.map = map;
    // Groove needs a class for every step in use; a shorter list turns it off for the whole roll.
    x.groove = groove && map != nullptr && (int) map->sliceClass.size() >= x.n;
    x.switches = effects.mask() & ~EffectKind::musical;

    reorderSteps (x);
    limitSliceVariety (x);
    chooseEffects (x);
    rearrangeSteps (x);
    // Raised after all passes, since steps are stored one by one and a concurrent reader can meet
    // a half-finished roll before this point.
    rollSerial.fetch_add (1);
}
