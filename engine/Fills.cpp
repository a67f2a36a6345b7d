/*
 * Decides for each song bar whether a fill is due, draws its values and has the player write it.
 * updateForBar plans with a probe generator to learn whether the bar has a fill, then once more
 * with the generator that counts; values from FillReplay replace the drawn ones, and a newly drawn
 * fill waits until takeHeardFill finds a fill step sounding. FillReplay hands records from one
 * thread to another under a version number that is odd during a rewrite. The pass functions work
 * out how long a pattern lasts and how that is worded.
 */
#include "engine/Fills.h"

#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"

#include <cmath>

namespace
{
// A 32-bit draw of the generator as the unsigned number it is.
std::uint32_t draw32 (juce::Random& r) noexcept
{
    return (std::uint32_t) r.nextInt();
}

double floorMod (double x, double m) noexcept
{
    // fmod keeps the sign of x, so a negative remainder is lifted by m: -1 in a loop of 4 becomes
    // 3.
    const double r = std::fmod (x, m);
    return r < 0.0 ? r + m : r;
}

juce::int64 floorMod (juce::int64 x, juce::int64 m) noexcept
{
    const juce::int64 r = x % m;
    return r < 0 ? r + m : r;
}
}

int fillEveryBarsForChoice (int choice) noexcept
{
    // A choice outside the table is held to its nearest end: -1 means off and 9 means 8 bars.
    static constexpr int bars[] = { 0, 1, 2, 4, 8 };
    return bars[juce::jlimit (0, 4, choice)];
}

double fillLengthBeatsForChoice (int choice) noexcept
{
    static constexpr double beats[] = { 1.0, 2.0, 4.0 };
    return beats[juce::jlimit (0, 2, choice)];
}

FillPlan planFillForBar (juce::int64 bar, double loopBeats, const FillSettings& settings, juce::Random& r) noexcept
{
    FillPlan plan;
    const int every = settings.everyBars;
    const double L = loopBeats;
    // The fill takes the last bar of each group: with every = 4 that is bars 3, 7 and also -1,
    // since floorMod lifts negative bars.
    if (every <= 0 || floorMod (bar, (juce::int64) every) != every - 1 || ! (std::isfinite (L) && L > 0.0))
        return plan;

    const double length = std::min (settings.lengthBeats, L);
    const double chaos = std::isfinite (settings.chaos) ? settings.chaos : 0.0;
    // A pattern chaos of 0.5 makes the fill draw from 0.75 upwards, and 0 draws from 0.6, so fills
    // stay at the wilder end.
    const double low = std::max (0.6, (chaos + 1.0) / 2.0);
    plan.chaos = low + draw32 (r) * (1.0 / 4294967296.0) * (1.0 - low);

    const double barEnd = floorMod ((double) (bar + 1) * 4.0, L);
    plan.start = floorMod (barEnd - length + L, L);
    // A bar that ends on the loop's end has barEnd 0 and is given L instead. In a 6-beat loop, bar
    // 1 ends at 8 mod 6 = 2, so a 4-beat fill starts at 4 and ends at 2, a wrap that writeFill
    // unfolds.
    plan.end = barEnd < 1e-9 ? L : barEnd;
    plan.barStart = floorMod ((double) bar * 4.0, L);

    plan.transpose = settings.transpose;
    // Draws again until the result is at least 1.5 semitones from the loop's own transpose. After
    // 20 tries the last draw stands, which bounds the time spent here.
    if (settings.pitchSwitch)
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            // The 64-bit product shifted by 32 scales the draw to 0..24, giving -12..12 semitones;
            // a draw of 2^31 gives 12 - 12 = 0.
            const int t = (int) ((std::uint64_t) draw32 (r) * 25u >> 32) - 12;
            plan.transpose = (float) t;
            if (std::abs (t - settings.transpose) >= 1.5f)
                break;
        }

    plan.seed = draw32 (r);
    plan.valid = true;
    return plan;
}

juce::int64 fillSeedForRoll (std::int32_t rollSerial) noexcept
{
    // Widened before the multiplication so that large serials cannot overflow; serial 2 gives
    // 15855.
    return (juce::int64) rollSerial * 7919 + 17;
}

int passesPerPattern (float chaos, double loopBeats)
{
    const int bars = chaos < 0.35f ? 4 : (chaos < 0.7f ? 2 : 1);
    const double L = std::isfinite (loopBeats) ? std::max (loopBeats, 0.25) : 4.0;
    // Chaos 0.5 asks for 2 bars, which is 2 passes of a 4-beat loop. A loop longer than the bars
    // asked for still gets one pass.
    return std::max (1, roundHalfAway (bars * 4.0 / L));
}

bool countPassEndsPattern (int& passCount, float chaos, double loopBeats) noexcept
{
    // The limit is worked out anew on each pass, so raising chaos can end a running pattern at its
    // next pass.
    if (++passCount < passesPerPattern (chaos, loopBeats))
        return false;
    passCount = 0;
    return true;
}

juce::String keepStatusTextFor (bool keepHeld, bool hasSliceMap, float chaos, double loopBeats)
{
    if (keepHeld)
        return "Held";
    if (! hasSliceMap)
        return "New every bar";
    // The text follows the rounded pass count, not the bars asked for: chaos 0.5 over 6 beats
    // rounds 8 / 6 to one pass and reads "New every 6 beats".
    const double beats = passesPerPattern (chaos, loopBeats) * loopBeats;
    const auto whole = [] (double x) { return std::abs (x - std::round (x)) < 1e-6; };
    if (whole (beats / 4.0))
    {
        const auto bars = (juce::int64) std::round (beats / 4.0);
        return bars == 1 ? juce::String ("New every bar") : "New every " + juce::String (bars) + " bars";
    }
    if (whole (beats))
    {
        const auto count = (juce::int64) std::round (beats);
        return count == 1 ? juce::String ("New every beat") : "New every " + juce::String (count) + " beats";
    }
    return "New every pass";
}

void FillReplay::set (const FillRecord* fills, int count, std::int32_t serial) noexcept
{
    const int n = fills != nullptr ? juce::jlimit (0, capacity, count) : 0;
    // The version turns odd here and even again after the last store, which lets take notice a
    // rewrite in progress or one that overlapped its read.
    version.fetch_add (1, std::memory_order_acq_rel);
    fillCount.store (0, std::memory_order_release);
    for (int i = 0; i < n; ++i)
    {
        chaos[(size_t) i].store (fills[i].chaos, std::memory_order_relaxed);
        transpose[(size_t) i].store (fills[i].transpose, std::memory_order_relaxed);
        seed[(size_t) i].store (fills[i].seed, std::memory_order_relaxed);
    }
    rollSerial.store (serial, std::memory_order_relaxed);
    fillCount.store (n, std::memory_order_release);
    version.fetch_add (1, std::memory_order_release);
    // index belongs to the audio thread, so this side just asks for a restart and take does the
    // reset.
    restart.store (true, std::memory_order_release);
}

bool FillReplay::take (std::int32_t playingRollSerial, FillRecord& out) noexcept
{
    if (restart.exchange (false, std::memory_order_acq_rel))
        index = 0;
    const auto before = version.load (std::memory_order_acquire);
    const int n = fillCount.load (std::memory_order_acquire);
    // On failure out is left untouched; updateForBar relies on this to keep the values it has just
    // drawn.
    if ((before & 1u) != 0 || n <= 0 || rollSerial.load (std::memory_order_relaxed) != playingRollSerial)
        return false;
    // The fills go round in turn: with 3 of them, index 4 picks the second.
    const auto i = (size_t) (index % n);
    const FillRecord record { chaos[i].load (std::memory_order_relaxed), transpose[i].load (std::memory_order_relaxed),
                              seed[i].load (std::memory_order_relaxed) };
    // Keeps the record's loads ahead of the second version check, without which a torn record
    // could pass.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (version.load (std::memory_order_relaxed) != before)
        return false;   // rewritten while we read: this fill plays as a new one
    ++index;
    out = record;
    return true;
}

void FillScheduler::updateForBar (double songBeat, double loopBeats, SlicePlayer& player, const SliceMap* map,
                                  const FillSettings& settings, bool reducedEdition) noexcept
{
    if (! std::isfinite (songBeat))
        return;
    // The small offset keeps a beat that rounding left just under a bar line, such as
    // 3.9999999999, in the bar it belongs to.
    const auto bar = (juce::int64) std::floor (songBeat / 4.0 + 1e-9);

    // This test runs on each call, so it draws from probeRandom and leaves fillRandom's sequence
    // alone.
    if (settings.everyBars > 0 && map != nullptr && planFillForBar (bar, loopBeats, settings, probeRandom).valid)
    {
        if (bar == lastFillBar)
            return;
        lastFillBar = bar;

        const std::int32_t serial = player.rollSerial.load (std::memory_order_relaxed);
        // Seeded afresh from the serial for each fill, so with unchanged settings the fills of one
        // roll share the same draws.
        juce::Random samePerRoll (fillSeedForRoll (serial));
        const FillPlan plan = planFillForBar (bar, loopBeats, settings, reducedEdition ? samePerRoll : fillRandom);

        FillRecord fill { (float) plan.chaos, plan.transpose, plan.seed };
        if (! replay.take (serial, fill))
        {
            // There is one waiting slot: a fill that was not heard before the next new one is
            // replaced. Replayed fills are not queued again.
            pending = { fill, serial };
            pendingFlag = true;
        }
        player.writeFill (plan.start, plan.end, plan.barStart, fill.chaos, fill.seed, map, settings.effects, fill.transpose);
        shownFillChaos.store (fill.chaos, std::memory_order_relaxed);
        shownFillTranspose.store (fill.transpose, std::memory_order_relaxed);
        return;
    }

    if (lastFillBar >= 0)
    {
        // Runs once after a fill bar, because lastFillBar is reset below; a fill still waiting is
        // dropped too.
        player.clearFillSteps();
        lastFillBar = -1;
        shownFillChaos.store (0.0f, std::memory_order_relaxed);
        pendingFlag = false;
    }
}

bool FillScheduler::takeHeardFill (const SlicePlayer& player, HeardFill& out) noexcept
{
    if (! pendingFlag || ! player.isFillStepNow())
        return false;
    pendingFlag = false;
    out = pending;
    return true;
}

void FillScheduler::forget() noexcept
{
    // With no bar remembered, a jump back into the same bar writes its fill again.
    lastFillBar = -1;
    pendingFlag = false;
}
