// The message thread's pattern actions: the dice, step and slice edits, KEEP, the loop kind, and
// the pile as the processor keeps it.
#include <gtest/gtest.h>

#include "engine/StepFlags.h"
#include "library/StarterLoops.h"
#include "platform/Clock.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "ChangeNotices.h"

#include <functional>

namespace
{
// Reads the whole file on each call. A deleted log reads as empty text, so tests can delete it and
// then look only for what came after.
juce::String logText() { return getLogFile().loadFileAsString(); }

struct ActionRig
{
    // Leaves a reduced edition with starter loop 0 installed and one timer tick run, which also
    // gives the pile its first entry. The log is deleted last, so that what the setup wrote can't
    // satisfy a test's search.
    ActionRig()
    {
        p.recordArmed = false;
        p.installLoop (makeStarterLoop (0), {});
        p.timerTick();
        getLogFile().deleteFile();
    }
    KestovarProcessor p;
};

TEST (PatternActions, DiceStayInTheirBands)
{
    ActionRig rig;
    int below15 = 0;
    for (int i = 0; i < 400; ++i)
    {
        // The wide throw, which may land anywhere from 10 to 100; passing true below gives the
        // narrow one, 15 to 45.
        rig.p.diceChaos (false);
        const float c = *rig.p.findParameterValue ("chaos");
        ASSERT_GE (c, 10.0f);
        ASSERT_LE (c, 100.0f);
        below15 += c < 15.0f ? 1 : 0;
        const float fill = *rig.p.findParameterValue ("filllength");
        ASSERT_TRUE (fill == 0.0f || fill == 1.0f);
        rig.p.diceChaos (true);
        const float n = *rig.p.findParameterValue ("chaos");
        ASSERT_GE (n, 15.0f);
        ASSERT_LE (n, 45.0f);
    }
    // 6 % of 400 throws is about 24, so both bounds leave plenty of room for chance while still
    // catching a band that never goes below 15 or goes there far too often.
    EXPECT_GT (below15, 5);  // about 6 % of wide throws
    EXPECT_LT (below15, 60);
    const auto log = logText();
    EXPECT_TRUE (log.contains ("Move: Dice: CHAOS ")) << log.substring (0, 200);
    // The line break is part of the search, so the fill length must be the last thing on its line.
    EXPECT_TRUE (log.contains (" %, fill 1 beat\r\n") || log.contains (" %, fill 2 beats\r\n"));
}

TEST (PatternActions, TheDiceWithALoopRollAndResetThePasses)
{
    ActionRig rig;
    const auto before = rig.p.mainPlayer.rollSerial.load();
    const auto changes = rig.p.changeCount.load();
    // Set to something other than 0, or the reset checked below would prove nothing.
    rig.p.passesSinceRoll = 3;
    rig.p.onDiceClicked();
    EXPECT_EQ (rig.p.mainPlayer.rollSerial.load(), before + 1);
    EXPECT_EQ (rig.p.passesSinceRoll.load(), 0);
    EXPECT_GT (rig.p.changeCount.load(), changes);
}

TEST (PatternActions, OneClickIsOneRoll)
{
    // Every road that draws a new CHAOS rolls with it; the timer must not take that CHAOS for a
    // move of its own and roll (and log a roll) again.
    struct Road
    {
        const char* name;
        std::function<void (KestovarProcessor&)> click;
    };
    // The second road draws and rolls in two calls, and the third rolls by installing a loop; both
    // must count as one roll, just like the plain click.
    const Road roads[] = {
        { "the dice", [] (KestovarProcessor& p) { p.onDiceClicked(); } },
        { "a dice draw, then a roll", [] (KestovarProcessor& p) { p.diceChaos (false); p.rollPattern (p.sliceMapSnapshot()); } },
        { "the narrow dice, then a new loop", [] (KestovarProcessor& p) { p.diceChaos (true); p.installLoop (makeStarterLoop (1), {}); } },
    };
    for (const auto& road : roads)
    {
        ActionRig rig;
        // The wide dice start at 10 and the narrow at 15, so from 5 each draw is sure to change
        // CHAOS and give the timer something it could mistake for a move.
        rig.p.setParameterByName ("chaos", 5.0f); // below anything the dice give
        // Lets the timer deal with this move to 5 now; otherwise its reaction would be counted
        // against the road.
        rig.p.timerTick();
        // The time handed in lies a second ahead, so log lines still being held back are written
        // without a real wait. Only then is the log deleted, or they would turn up in it later.
        rig.p.flushMoves (platform::millisecondClock() + 1000);
        getLogFile().deleteFile();

        const auto before = rig.p.mainPlayer.rollSerial.load();
        road.click (rig.p);
        // A second roll would come from the timer, not from the click, so it gets several ticks in
        // which to show itself.
        for (int tick = 0; tick < 5; ++tick)
            rig.p.timerTick();
        rig.p.flushMoves (platform::millisecondClock() + 1000);
        EXPECT_EQ (rig.p.mainPlayer.rollSerial.load(), before + 1) << road.name;
        EXPECT_FALSE (logText().contains ("Roll: a new pattern now")) << road.name << "\n" << logText();
    }
}

TEST (PatternActions, SkipsAndLocks)
{
    ActionRig rig;
    auto& mp = rig.p.mainPlayer;
    rig.p.toggleStepLock (2);
    EXPECT_TRUE (mp.lockedSteps[2].load());
    rig.p.toggleSkip (2); // skipping a locked step's slice unlocks it
    EXPECT_TRUE (mp.skippedSlices[2].load());
    EXPECT_FALSE (mp.lockedSteps[2].load());
    rig.p.toggleStepLock (2); // on a skipped one it only unskips
    EXPECT_FALSE (mp.skippedSlices[2].load());
    EXPECT_FALSE (mp.lockedSteps[2].load());
    rig.p.toggleSkip (300); // outside the tables: logged, nothing else
    // Steps are counted from 0 in the code and from 1 in the log: index 2 is "Step 3" and index
    // 300 is "Step 301".
    const auto log = logText();
    EXPECT_TRUE (log.contains ("Move: Step 3: locked"));
    EXPECT_TRUE (log.contains ("Move: Step 3: muted"));
    EXPECT_TRUE (log.contains ("Move: Step 3: unmuted"));
    EXPECT_TRUE (log.contains ("Move: Step 301: muted"));
}

TEST (PatternActions, SliceSettingsAreClampedAndLoggedAsSet)
{
    ActionRig rig;
    auto& mp = rig.p.mainPlayer;
    rig.p.setSlicePitch (1, 15);
    rig.p.setSliceVolume (1, -40);
    EXPECT_EQ (mp.slicePitch[1].load(), 12);
    EXPECT_EQ (mp.sliceDb[1].load(), -24);
    const int n = mp.sliceCount.load();
    // n is the first index past the last slice. The table itself is longer, so its entry can still
    // be read to see that it stayed 0.
    rig.p.setSlicePitch (n, 3); // beyond the slice count: nothing changes
    EXPECT_EQ (mp.slicePitch[(size_t) n].load(), 0);
    rig.p.flushMoves (juce::Time::getMillisecondCounter() + 1000);
    const auto log = logText();
    // The log says what the slice holds now, not what was asked past the range.
    EXPECT_TRUE (log.contains ("Move: Slice 2 pitch +12 st")) << log;
    EXPECT_TRUE (log.contains ("Move: Slice 2 volume -24 dB")) << log;
    EXPECT_FALSE (log.contains ("+15") || log.contains ("-40")) << log;

    // Pitch is asked for on both lists and never wins: it stays in neverMask and is dropped from
    // alwaysMask.
    rig.p.setSliceEffects (0, EffectKind::pitch, EffectKind::pitch);
    EXPECT_EQ (mp.neverMask[0].load(), EffectKind::pitch);
    EXPECT_EQ (mp.alwaysMask[0].load(), 0);
    // order gives the slice that each step plays. Every step playing slice 0 must have lost its
    // pitch at once, without waiting for a new roll.
    for (int k = 0; k < n; ++k)
        if (mp.order[(size_t) k].load() == 0)
            EXPECT_EQ (stepPitch ((StepFlags) mp.stepFlags[(size_t) k].load()), 0);
    EXPECT_TRUE (logText().contains ("Move: Slice 1 effects: never pitch, always pitch"));
}

// A slice edit that changes nothing (a value the slice has, a reset at 0, a slice past the
// count) neither tells the host nor logs; one that changes the slice does both, in both editions.
TEST (PatternActions, SliceEditsTellAndLogOnlyWhatChanged)
{
    struct Case
    {
        const char* what;
        std::function<void (KestovarProcessor&, int sliceCount)> act;
        // One expectation for two effects: whether the host is told and whether a line is logged.
        // They have to agree in every case.
        bool changes;
    };
    const Case cases[] = {
        { "pitch 0 on a slice at 0", [] (KestovarProcessor& p, int) { p.setSlicePitch (1, 0); }, false },
        { "pitch past the slice count", [] (KestovarProcessor& p, int n) { p.setSlicePitch (n, 3); }, false },
        { "pitch of a slice below 0", [] (KestovarProcessor& p, int) { p.setSlicePitch (-1, 3); }, false },
        { "pitch the slice has, asked past the range", [] (KestovarProcessor& p, int) {
              // Written straight into the player, so the setter has no part in it. The 15 asked
              // for is clamped to 12, which the slice already has, so nothing changes.
              p.mainPlayer.slicePitch[1] = 12;
              p.setSlicePitch (1, 15);
          }, false },
        { "pitch +3", [] (KestovarProcessor& p, int) { p.setSlicePitch (1, 3); }, true },
        { "pitch back to 0", [] (KestovarProcessor& p, int) {
              // The slice needs a value first, because a reset counts as a change only when there
              // is something to reset.
              p.mainPlayer.slicePitch[1] = 5;
              p.setSlicePitch (1, 0);
          }, true },
        { "volume 0 on a slice at 0", [] (KestovarProcessor& p, int) { p.setSliceVolume (1, 0); }, false },
        { "volume past the slice count", [] (KestovarProcessor& p, int n) { p.setSliceVolume (n, -6); }, false },
        { "volume -6", [] (KestovarProcessor& p, int) { p.setSliceVolume (1, -6); }, true },
        { "effects none on a slice with none", [] (KestovarProcessor& p, int) { p.setSliceEffects (1, 0, 0); }, false },
        { "effects past the slice count", [] (KestovarProcessor& p, int n) {
              p.setSliceEffects (n, EffectKind::pitch, EffectKind::reverse);
          }, false },
        { "effects never pitch", [] (KestovarProcessor& p, int) { p.setSliceEffects (1, EffectKind::pitch, 0); }, true },
        { "effects back to none", [] (KestovarProcessor& p, int) {
              p.mainPlayer.neverMask[1] = EffectKind::pitch;
              p.setSliceEffects (1, 0, 0);
          }, true },
    };
    for (const bool reduced : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (reduced ? " (reduced)" : " (full)"));
            // A new processor for each case, so an edit from one can't decide whether the next one
            // changes anything.
            KestovarProcessor p (reduced);
            p.recordArmed = false;
            p.installLoop (makeStarterLoop (0), {});
            p.timerTick();
            p.flushMoves (platform::millisecondClock() + 1000);
            const int n = p.mainPlayer.sliceCount.load();
            // The cases edit slice 1 and use n as the first index out of range, so slice 1 has to
            // be a real slice.
            ASSERT_GT (n, 2);
            getLogFile().deleteFile();
            ChangeNotices notices;
            // Added only after the loop is installed and the timer has run, so the notices counted
            // come from the edit alone.
            p.addListener (&notices);
            c.act (p, n);
            p.flushMoves (platform::millisecondClock() + 1000);
            p.removeListener (&notices);
            // Only whether there were notices matters, as one edit may send several.
            EXPECT_EQ (notices.count > 0, c.changes) << notices.count << " notices";
            EXPECT_EQ (logText().contains ("Move: Slice"), c.changes) << logText();
        }
}

TEST (PatternActions, LoopKindSetsItsDefaults)
{
    ActionRig rig;
    // Switched off first, so that finding it on afterwards shows that loop kind 1 did it.
    rig.p.setParameterByName ("rev", 0.0f);
    rig.p.setLoopKind (1);
    EXPECT_EQ (rig.p.loopKind.load(), 1);
    EXPECT_FALSE (rig.p.getBoolParameter ("groove"));
    EXPECT_TRUE (rig.p.getBoolParameter ("rev"));
    rig.p.setLoopKind (0);
    EXPECT_TRUE (rig.p.getBoolParameter ("groove"));
    // A parameter that the loop kind does not govern has no default here, which is different from
    // a default of off.
    EXPECT_FALSE (KestovarProcessor::loopKindDefault ("pan", 0).has_value());
}

TEST (PatternActions, PileFollowsRollsStarsAndBringsBack)
{
    ActionRig rig;
    auto& p = rig.p;
    ASSERT_EQ (p.pile.entries.size(), 1u);
    // Kept from before the dice, to compare with the steps once the first entry is brought back.
    const auto first = p.currentSteps();
    for (int i = 0; i < 3; ++i)
    {
        p.onDiceClicked();
        // A tick after each click lets the timer see every roll by itself: the loop's first entry
        // and three rolls make four.
        p.timerTick();
    }
    EXPECT_EQ (p.pile.entries.size(), 4u);
    EXPECT_EQ (p.pile.selectedNumber, 4);
    // Takes an index from 0, while selectedNumber and the log count from 1: index 0 is "Plib 1",
    // and number 4 is the newest entry.
    p.togglePlibStar (0);
    EXPECT_TRUE (p.pile.entries[0].starred);
    EXPECT_FALSE (p.isPlibPlaying (0));

    // Two fills put in by hand, to show that bringing the entry back hands them to the fill
    // scheduler; the count of 2 also appears in the log line.
    p.pile.entries[0].fills = { { 0.7f, 1.0f, 5u }, { 0.8f, 0.0f, 6u } };
    const int serial = p.mainPlayer.rollSerial.load();
    p.bringBackPlib (0);
    EXPECT_EQ (p.currentSteps(), first);
    EXPECT_TRUE (p.isPlibPlaying (0));
    EXPECT_TRUE (p.getBoolParameter ("keep"));
    EXPECT_EQ (p.mainPlayer.rollSerial.load(), serial); // no new roll, so no new entry
    EXPECT_EQ (p.fillScheduler.replay.count(), 2);
    // The timer must not take the returned steps for a new roll, so the pile stays at four
    // entries.
    p.timerTick();
    EXPECT_EQ (p.pile.entries.size(), 4u);
    const auto log = logText();
    EXPECT_TRUE (log.contains ("Move: Plib 1 starred"));
    EXPECT_TRUE (log.contains ("Move: Plib 1 brought back (held, its 2 fills)")) << log;
}
} // namespace
