// The message thread's pattern actions: rolls, the dice, step and slice edits, KEEP and the loop kind.
#include "processor/KestovarProcessor.h"
#include "processor/ActivityLog.h"
#include "engine/SliceMap.h"
#include "engine/StepFlags.h"

#include <cmath>

namespace
{
// Each thread gets its own generator, built and seeded on that thread's first call. Later calls
// carry on the same sequence, so two dice thrown quickly one after the other do not start from the
// same seed.
juce::Random& threadDice()
{
    thread_local juce::Random random = [] {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    return random;
}

// The player's per-step tables are indexed up to 255. This guards the table bounds alone: unlike
// the checks in setStepState and the slice setters, it does not compare with the slice count.
bool validTableIndex (int i) { return i >= 0 && i < 256; }
} // namespace

// With KEEP on, this stops after the note: the pass counter, the pattern and changeCount stay as
// they are.
void KestovarProcessor::rollNow()
{
    noteMove ("roll", "Roll: a new pattern now");
    if (paramValue (Param::keep) > 0.5f)
        return;
    passesSinceRoll = 0;
    rollPattern (copyLoopPointers().second);
    ++changeCount;
}

void KestovarProcessor::diceChaos (bool narrow)
{
    diceChaosWith (narrow, threadDice());
}

// The generator comes from the caller, so one with a fixed seed gives the same chaos and fill
// length again. The order of draws is part of that result: chaos first, then the fill length.
void KestovarProcessor::diceChaosWith (bool narrow, juce::Random& r)
{
    int chaos = 0;
    // nextInt (31) gives 0 to 30, so the narrow dice stays within 15 to 45.
    if (narrow)
        chaos = 15 + r.nextInt (31);
    else
    {
        // One draw picks the band, a second the value in it: 6 % of throws give 10 to 14, 84 %
        // give 15 to 80, 8.5 % give 81 to 95 and 1.5 % give 96 to 100. For example, f = 0.95 falls
        // below 0.985 and gives 81 plus 0 to 14.
        const float f = r.nextFloat();
        if (f < 0.06f)        chaos = 10 + r.nextInt (5);
        else if (f < 0.9f)    chaos = 15 + r.nextInt (66);
        else if (f < 0.985f)  chaos = 81 + r.nextInt (15);
        else                  chaos = 96 + r.nextInt (5);
    }
    // The top bit of a 32-bit draw picks the fill length evenly.
    const bool twoBeats = ((juce::uint32) r.nextInt() & 0x80000000u) != 0;
    setParameterByName ("chaos", (float) chaos);
    setParameterByName ("filllength", twoBeats ? 1.0f : 0.0f);
    // Read back from the parameter instead of taken from the local number, so it matches what the
    // parameter really holds, as a fraction: 45 becomes 0.45.
    diceChaosShown = paramValue (Param::chaos) / 100.0f;
    logMove (formatString ("Dice: CHAOS %d %%, fill %d %s", chaos, twoBeats ? 2 : 1, twoBeats ? "beats" : "beat"));
}

void KestovarProcessor::onDiceClicked()
{
    // Held from the test of recordArmed to the end of the chosen action. The lock is re-entrant,
    // so a callee that takes it again on this thread does not block itself.
    const juce::ScopedLock lock (stateLock);
    if (recordArmed.load())
    {
        logMove ("Dice: stop THRU");
        finishRecordingBar();
        return;
    }
    const auto [currentLoop, currentMap] = copyLoopPointers();
    if (currentLoop != nullptr)
    {
        // The dice sets its parameters before the roll, so rollPattern runs with the new chaos and
        // fill length already in place.
        diceChaos (false);
        passesSinceRoll = 0;
        rollPattern (currentMap);
        ++changeCount;
        tellHostStateChanged();
        return;
    }
    startRecording (true);
    logMove ("Dice: nothing recorded yet - THRU records");
}

void KestovarProcessor::toggleSkip (int i)
{
    const bool skipped = validTableIndex (i) && mainPlayer.skippedSlices[(size_t) i].load();
    logMove (formatString ("Step %d: %s", i + 1, skipped ? "unmuted" : "muted"));
    if (validTableIndex (i))
    {
        if (skipped)
            mainPlayer.skippedSlices[(size_t) i] = false;
        else
        {
            mainPlayer.skippedSlices[(size_t) i] = true;
            // Muting drops the lock, which keeps a step from being both. Unmuting does not bring
            // it back: a locked step that is muted and unmuted ends up plain.
            mainPlayer.lockedSteps[(size_t) i] = false;
        }
        tellHostStateChanged();
    }
    ++changeCount;
}

// On a muted step the first call only unmutes; it takes a second one to lock. Repeated calls
// therefore go from muted to plain, to locked, to plain.
void KestovarProcessor::toggleStepLock (int i)
{
    const bool valid = validTableIndex (i);
    const bool skipped = valid && mainPlayer.skippedSlices[(size_t) i].load();
    const bool locked = valid && mainPlayer.lockedSteps[(size_t) i].load();
    logMove (formatString ("Step %d: %s", i + 1, skipped ? "unmuted" : (! locked ? "locked" : "unlocked")));
    if (valid)
    {
        if (skipped)
            mainPlayer.skippedSlices[(size_t) i] = false;
        else
            mainPlayer.lockedSteps[(size_t) i] = ! locked;
        tellHostStateChanged();
    }
    ++changeCount;
}

// Sets a given state instead of flipping it, so a drag that reports the same step several times
// changes it once and tells the host once.
void KestovarProcessor::setStepState (int i, bool locked, bool skipped)
{
    noteMove ("steps" + juce::String (i), formatString ("Step %d dragged: %s", i + 1, locked ? "locked" : (skipped ? "skipped" : "plain")));
    if (i < 0 || i >= mainPlayer.sliceCount.load() || i > 255)
        return;
    // Skipped wins when both are asked for, the same rule that toggleSkip keeps.
    const bool newLock = locked && ! skipped;
    if (mainPlayer.skippedSlices[(size_t) i].load() != skipped || mainPlayer.lockedSteps[(size_t) i].load() != newLock)
    {
        mainPlayer.skippedSlices[(size_t) i] = skipped;
        mainPlayer.lockedSteps[(size_t) i] = newLock;
        ++changeCount;
        tellHostStateChanged();
    }
}

// The log names the value the slice is set to: a step past the end of the range stays at the end.
// A slice past the slice count, or a value the slice has already (a reset at 0), is no change: the
// host hears of nothing and the log says nothing.
void KestovarProcessor::setSlicePitch (int i, int semitones)
{
    if (i < 0 || i >= mainPlayer.sliceCount.load() || i > 255)
        return;
    const int pitch = juce::jlimit (-12, 12, semitones);
    // Counted before the comparison, so a call that leaves the pitch alone still raises the
    // counter. A request for 15 on a slice at 12 is limited to 12, counts, and ends at the next
    // test.
    ++changeCount;
    if (mainPlayer.slicePitch[(size_t) i].load() == pitch)
        return;
    noteMove ("slicepitch" + juce::String (i), formatString ("Slice %d pitch %+d st", i + 1, pitch));
    mainPlayer.slicePitch[(size_t) i] = pitch;
    tellHostStateChanged();
}

void KestovarProcessor::setSliceVolume (int i, int decibels)
{
    if (i < 0 || i >= mainPlayer.sliceCount.load() || i > 255)
        return;
    // The range is lopsided: a request for -30 becomes -24, one for 20 becomes 12.
    const int level = juce::jlimit (-24, 12, decibels);
    ++changeCount;
    if (mainPlayer.sliceDb[(size_t) i].load() == level)
        return;
    noteMove ("slicedb" + juce::String (i), formatString ("Slice %d volume %+d dB", i + 1, level));
    mainPlayer.sliceDb[(size_t) i] = level;
    tellHostStateChanged();
}

// Stores the two masks for the slice, then reworks the steps of the present pattern that play it,
// so the edit takes hold without a new roll.
void KestovarProcessor::setSliceEffects (int i, int never, int always)
{
    ++changeCount;
    if (i < 0 || i >= mainPlayer.sliceCount.load() || i > 255)
        return;
    // Nine effect bits are kept, and never beats always: with never 0b011 and always 0b110, the
    // stored always mask is 0b100.
    bool changed = mainPlayer.neverMask[(size_t) i].load() != (never & 0x1FF)
                   || mainPlayer.alwaysMask[(size_t) i].load() != (always & 0x1FF & ~never);
    mainPlayer.neverMask[(size_t) i] = never & 0x1FF;
    mainPlayer.alwaysMask[(size_t) i] = always & 0x1FF & ~never;
    const float c = getChaos();
    // The floor of 0.5 gives forced effects at least half strength even when chaos is low.
    const double strength = std::max (effectStrength (c), 0.5);
    juce::Random r;
    r.setSeedRandomly();
    const int switches = getEffectMask();
    const int count = mainPlayer.sliceCount.load();
    for (int k = 0; k < count && k < 256; ++k)
    {
        // order holds the slice a step plays, so one slice may sit on several steps or on none;
        // each match is reworked.
        if (mainPlayer.order[(size_t) k].load() != i)
            continue;
        const auto before = mainPlayer.stepFlags[(size_t) k].load();
        auto w = (StepFlags) before;
        if (never != 0)
            w = clearStepFlags (w, never);
        // Effects switched off at present are left out of the step, though the stored always mask
        // keeps their bits. Taking out the never bits here stops this call from putting back what
        // was just cleared.
        w = mutateStepFlags (w, always & ~never & switches, strength, false, false,
                             [&r] { return (double) std::min (r.nextFloat(), 0.9999999f); });
        // The flags keep 22 bits, the same width that currentSteps packs, so a step compares equal
        // after a trip through the pile.
        const auto after = (std::int32_t) (w & 0x3FFFFF);
        mainPlayer.stepFlags[(size_t) k] = after;
        changed = changed || after != before;
    }
    // Masks and steps as they were (a reset at 0 of a slice with none): nothing to tell or log.
    if (! changed)
        return;
    logMove (formatString ("Slice %d effects: never %s, always %s", i + 1, effectNames (never).toRawUTF8(),
                           effectNames (always).toRawUTF8()));
    tellHostStateChanged();
}

void KestovarProcessor::setKeep (bool on)
{
    // The parameter is written only when its on/off side differs, which spares the host a needless
    // change; keepHeld is set either way.
    if (on != (paramValue (Param::keep) >= 0.5f))
        setParameterByName ("keep", on ? 1.0f : 0.0f);
    keepHeld = on;
}

void KestovarProcessor::dropKeepAfterEdit()
{
    syncPlibSelection();
    if (paramValue (Param::keep) > 0.5f)
        setParameterByName ("keep", 0.0f);
    ++pile.changeCount;
}

// An empty result means the loop kind has no say over that parameter. Only groove depends on the
// kind: 1 for kind 0, otherwise 0.
std::optional<float> KestovarProcessor::loopKindDefault (const juce::String& id, int kind)
{
    if (id == "groove")
        return kind == 0 ? 1.0f : 0.0f;
    if (id == "rev" || id == "stutter" || id == "drive")
        return 1.0f;
    return std::nullopt;
}

// Overwrites whatever the four parameters were set to, even when the kind stays the same. A kind
// of 5 is limited to 1, which turns groove off and the other three on.
void KestovarProcessor::setLoopKind (int kind)
{
    loopKind = juce::jlimit (0, 1, kind);
    for (auto* id : { "groove", "rev", "stutter", "drive" })
        if (auto v = loopKindDefault (id, loopKind.load()))
            setParameterByName (id, *v);
    ++changeCount;
    tellHostStateChanged();
}

bool isPercussionKind (const LoopData& loop)
{
    return loop.kind == "Percussion";
}
