// The processor timer's rules for cutting and rolling anew, driven tick by tick.
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

namespace
{
// Holds a processor with a loop installed and a baseline of its roll count and slice map. The
// helpers measure against that baseline, so a test calls settle() again before it expects a fresh
// count.
struct TimerRig
{
    TimerRig()
    {
        p.installLoop (makeStarterLoop (0), {});
        p.timerTick(); // the first look: effect switches stored, nothing rolled
        settle();
    }
    void settle()
    {
        // Rolls and cuts still due from earlier parameter changes happen in these ticks and so
        // land in the baseline.
        for (int i = 0; i < 3; ++i)
            p.timerTick();
        rolls = p.mainPlayer.rollSerial.load();
        changes = p.changeCount.load();
        map = p.copyLoopPointers().second;
    }
    // Ticks once, then counts from settle(), not from the previous call: after one roll, a second
    // call still gives 1.
    int rolledSince() { p.timerTick(); return p.mainPlayer.rollSerial.load() - rolls; }
    // A new cut shows as a different SliceMap object. Because map keeps the old one alive, its
    // address cannot be reused and hide the change.
    bool recutSince() { p.timerTick(); return p.copyLoopPointers().second != map; }

    KestovarProcessor p;
    int rolls = 0, changes = 0;
    std::shared_ptr<SliceMap> map;
};

TEST (Timer, ChaosRollsOnlyPastItsThreshold)
{
    TimerRig rig;
    rig.p.setParameterByName ("chaos", 30.04f);
    EXPECT_EQ (rig.rolledSince(), 0);
    rig.p.setParameterByName ("chaos", 30.1f); // 0.1 % since the last roll
    EXPECT_EQ (rig.rolledSince(), 1);
    rig.settle();
    // a slow drag in 0.01 % steps rolls each time the change since the last roll passes 0.05 %
    int rolled = 0;
    // The drag covers 0.20 % in total. Rolling at each 0.05 gives 4 rolls, while needing 0.06
    // gives 3 (0.06, 0.12, 0.18), and float rounding decides which.
    for (int i = 1; i <= 20; ++i)
    {
        rig.p.setParameterByName ("chaos", 30.1f + 0.01f * (float) i);
        rig.p.timerTick();
    }
    rolled = rig.p.mainPlayer.rollSerial.load() - rig.rolls;
    EXPECT_GE (rolled, 3);
    EXPECT_LE (rolled, 4);
}

TEST (Timer, KeepHoldsAndReleasingItRollsOnce)
{
    TimerRig rig;
    rig.p.setParameterByName ("keep", 1.0f);
    EXPECT_EQ (rig.rolledSince(), 0);
    rig.p.setParameterByName ("chaos", 80.0f); // held: no roll
    EXPECT_EQ (rig.rolledSince(), 0);
    rig.settle();
    rig.p.setParameterByName ("keep", 0.0f);
    EXPECT_EQ (rig.rolledSince(), 1);
    EXPECT_EQ (rig.rolledSince(), 1); // and only once
}

TEST (Timer, GrooveAndEffectSwitchesRoll)
{
    TimerRig rig;
    rig.p.setParameterByName ("groove", 0.0f);
    EXPECT_EQ (rig.rolledSince(), 1);
    rig.settle();
    rig.p.setParameterByName ("pan", 0.0f);
    EXPECT_EQ (rig.rolledSince(), 1);
}

TEST (Timer, SensAndCutCutAnew)
{
    TimerRig rig;
    rig.p.setParameterByName ("sens", 50.2f);
    EXPECT_FALSE (rig.recutSince());
    rig.p.setParameterByName ("sens", 50.3f);
    EXPECT_TRUE (rig.recutSince());
    rig.settle();
    rig.p.setParameterByName ("cut", 3.0f);
    EXPECT_TRUE (rig.recutSince());
    EXPECT_EQ (rig.p.cutInUse.load(), 3);
    rig.settle();
    EXPECT_FALSE (rig.recutSince());
}

TEST (Timer, FirstLookAfterConstructionRollsNothing)
{
    KestovarProcessor p;
    p.installLoop (makeStarterLoop (1), {});
    // Read after installLoop, so the comparison covers the two ticks alone.
    const int before = p.mainPlayer.rollSerial.load();
    p.timerTick();
    p.timerTick();
    EXPECT_EQ (p.mainPlayer.rollSerial.load(), before);
}

TEST (Timer, AStateRestoreTriggersNoRollOrCut)
{
    TimerRig a;
    a.p.setParameterByName ("chaos", 77.0f);
    a.p.setParameterByName ("sens", 61.0f);
    a.p.setParameterByName ("groove", 0.0f);
    a.p.timerTick();
    juce::MemoryBlock state;
    a.p.getStateInformation (state);

    TimerRig b;
    b.p.setStateInformation (state.getData(), (int) state.getSize());
    // The baseline is taken after three ticks, so the two checks below look at the ticks that
    // follow.
    b.settle();
    EXPECT_EQ (b.rolledSince(), 0);
    EXPECT_FALSE (b.recutSince());
    // Shows that the state did arrive, since a restore that did nothing would also cause no roll.
    EXPECT_FLOAT_EQ (*b.p.findParameterValue ("chaos"), 77.0f);
}

TEST (Timer, RetiredRecordsAreFreedOnlyOnceNobodyHoldsThem)
{
    KestovarProcessor p;
    p.installLoop (makeStarterLoop (0), {});
    auto held = p.copyLoopPointers().first; // stands for the audio thread's copy
    // A weak pointer adds no owner, so expired() turns true exactly when the last shared owner
    // lets go.
    std::weak_ptr<LoopData> watch = held;
    p.installLoop (makeStarterLoop (2), {});
    p.timerTick();
    EXPECT_FALSE (watch.expired());
    EXPECT_GE (p.retiredCount(), 1u);
    held.reset();
    EXPECT_FALSE (watch.expired()); // the retired list still owns it until the next tick
    p.timerTick();
    EXPECT_TRUE (watch.expired());
}
} // namespace
