// What the host saves with the project changes by the user's actions: each one tells the host (the
// VST3 wrapper turns the notice into the project's modified flag), while the host's own restore,
// parameter moves (the host hears of those itself) and what the song brings by itself do not.
#include <gtest/gtest.h>

#include "common/TestTransport.h"
#include "engine/LoopData.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"
#include "ChangeNotices.h"

#include <cmath>
#include <functional>

namespace
{
// Holds one processor with the listener and the transport attached to it. The processor keeps
// plain pointers to both, so a rig must stay at one address while it is in use.
struct NoticeRig
{
    explicit NoticeRig (bool reduced) : p (reduced)
    {
        // Cleared before the listener is attached. The capture test below switches it on again,
        // because there the played clicks are meant to become the loop.
        p.recordArmed = false;
        p.addListener (&notices);
    }
    ~NoticeRig()
    {
        // Members die in reverse order, so transport and notices go before p. Both are detached
        // here, while they still exist, or p would be left holding pointers to dead objects during
        // its own destruction.
        p.setPlayHead (nullptr);
        p.removeListener (&notices);
    }

    // Gives a rig a loop and, through one tick, a pile entry at index 0, which the star and
    // bring-back rows act on. A failed assertion leaves just this helper, so the calling row
    // carries on without a loop.
    void loadFile()
    {
        ASSERT_TRUE (p.loadLoopFile (loops[0]));
        p.timerTick(); // the first roll goes into the pile
    }
    // Saves and restores the same instance, so the content stays what it was and a notice could
    // come only from the round trip itself.
    void restoreOwnState()
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The song plays for the given time, the timer ticking between blocks as it does in a host.
    void play (double seconds, int cycleBars = 0)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 480;
        if (! prepared)
        {
            p.setPlayConfigDetails (2, 2, rate, block);
            p.prepareToPlay (rate, block);
            transport.sampleRate = rate;
            p.setPlayHead (&transport);
            prepared = true;
        }
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // A block is 480 / 48000 = 10 ms, so play (9.0, 2) runs 900 blocks.
        for (int b = 0; b < (int) std::lround (seconds * rate / block); ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                // a click on every beat
                const double beat = transport.beat + i * transport.bpm / 60.0 / rate;
                // The place within the beat, from 0 up to 1. The click starts at 0.6 and falls in
                // a straight line to 0 at 0.02 of a beat: at 0.01 it is 0.3.
                const double into = beat - std::floor (beat);
                const float v = into < 0.02 ? 0.6f * (float) (1.0 - into / 0.02) : 0.0f;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            p.processBlock (buffer, midi);
            transport.advance (block);
            // Plays the part of a host cycle with four beats to the bar: with cycleBars 2, the
            // position drops by 8 once it reaches beat 8. Subtracting keeps any overshoot, which
            // setting 0 would lose, and the 1.0e-9 lets a sum of steps that lands just short of 8
            // still count.
            if (cycleBars > 0 && transport.beat >= cycleBars * 4.0 - 1.0e-9)
                transport.beat -= cycleBars * 4.0;
            if (b % 3 == 2)
                p.timerTick();
        }
    }

    KestovarProcessor p;
    ChangeNotices notices;
    zolttest::TestTransport transport;
    bool prepared = false;
    juce::Array<juce::File> loops;
    juce::File loopFolder, emptyFolder;
};

// One row of the table below: before brings a new rig to its starting point, act is the step being
// judged, and tellsTheHost says whether at least one notice must follow.
struct Action
{
    const char* what;
    bool reduced;
    std::function<void (NoticeRig&)> before, act;
    bool tellsTheHost;
};

class HostChangeNotice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The starter folder is set outside the processors, so it would outlast the test; TearDown
        // hands over an empty File so that later tests don't stay pointed at this folder.
        setStarterLoopsFolderForTesting (libtest::freshFolder ("no starters"));
        loopFolder = libtest::freshFolder ("notice loops");
        for (int i = 1; i <= 3; ++i)
            loops.add (libtest::writeClickWav (loopFolder.getChildFile ("Loop " + juce::String (i) + ".wav"), 2.0));
        emptyFolder = libtest::freshFolder ("notice nothing");
    }
    void TearDown() override { setStarterLoopsFolderForTesting ({}); }

    // Each action gets a rig of its own, so one row's changes can't leak into the next. The rig
    // lives on the heap, which keeps the addresses p holds valid when it is handed to the caller.
    std::unique_ptr<NoticeRig> rigFor (bool reduced) const
    {
        auto rig = std::make_unique<NoticeRig> (reduced);
        rig->loops = loops;
        rig->loopFolder = loopFolder;
        rig->emptyFolder = emptyFolder;
        return rig;
    }

    juce::Array<juce::File> loops;
    juce::File loopFolder, emptyFolder;
};

// Runs each row on a new rig and compares whether notices came, not how many. Rows that set a
// value already in force expect none, since a notice there would mark an unchanged project as
// modified.
TEST_F (HostChangeNotice, EveryChangeTheUserMakesTellsTheHostAndNothingElseDoes)
{
    const auto none = [] (NoticeRig&) {};
    const auto file = [] (NoticeRig& r) { r.loadFile(); };
    const auto full = false, reduced = true;
    const Action actions[] = {
        // loops
        { "a loop file", full, none, [] (NoticeRig& r) { r.p.loadLoopFile (r.loops[1]); }, true },
        { "a file that is no loop", full, none, [] (NoticeRig& r) { r.p.loadLoopFile (r.loopFolder.getChildFile ("none.wav")); }, false },
        { "a folder", full, none, [] (NoticeRig& r) { r.p.loadFolder (r.loopFolder); }, true },
        { "a folder without sounds", full, none, [] (NoticeRig& r) { r.p.loadFolder (r.emptyFolder); }, false },
        { "a starter loop", full, none, [] (NoticeRig& r) { r.p.loadStarterLoop (2); }, true },
        { "the next loop", full, file, [] (NoticeRig& r) { r.p.stepLoop (1); }, true },
        { "a random loop", full, file, [] (NoticeRig& r) { r.p.loadRandomLoop(); }, true },
        { "a region", full, file, [] (NoticeRig& r) { r.p.setRegion (0, 48000); }, true },
        { "the region it has", full, file, [] (NoticeRig& r) {
              const auto loop = r.p.loopSnapshot();
              r.p.setRegion (loop->regionStart, loop->regionEnd);
          }, false },
        { "the loop-length chip", full, file, [] (NoticeRig& r) { r.p.cycleLoopLength(); }, true },
        { "the loop kind", full, file, [] (NoticeRig& r) { r.p.setLoopKind (1 - r.p.loopKind.load()); }, true },
        // steps and slices
        { "a locked step", full, file, [] (NoticeRig& r) { r.p.toggleStepLock (0); }, true },
        { "a skipped step", full, file, [] (NoticeRig& r) { r.p.toggleSkip (1); }, true },
        { "a step dragged over", full, file, [] (NoticeRig& r) { r.p.setStepState (2, true, false); }, true },
        { "a step dragged over as it is", full, file, [] (NoticeRig& r) { r.p.setStepState (2, false, false); }, false },
        { "a slice's pitch", full, file, [] (NoticeRig& r) { r.p.setSlicePitch (0, 3); }, true },
        { "a slice's volume", full, file, [] (NoticeRig& r) { r.p.setSliceVolume (0, -6); }, true },
        { "a slice's effects", full, file, [] (NoticeRig& r) { r.p.setSliceEffects (0, 1, 2); }, true },
        // the pile
        { "a star", full, file, [] (NoticeRig& r) { r.p.togglePlibStar (0); }, true },
        { "a roll brought back", full, file, [] (NoticeRig& r) { r.p.bringBackPlib (0); }, true },
        // the view and the choices kept with the project
        { "MIX WITH set by hand", full, none, [] (NoticeRig& r) { r.p.setMixWithTrack (! r.p.mixWithTrack.load()); }, true },
        { "the capture length", full, none, [] (NoticeRig& r) { r.p.setCaptureBars (4); }, true },
        { "the capture length it has", full, none, [] (NoticeRig& r) { r.p.setCaptureBars (r.p.captureBars); }, false },
        { "the ADVANCED view", full, none, [] (NoticeRig& r) { r.p.setAdvancedView (! r.p.advancedView); }, true },
        { "the window's scale", full, none, [] (NoticeRig& r) { r.p.setUiScale (1.5); }, true },
        // presets
        { "a preset", full, [] (NoticeRig& r) {
              r.loadFile();
              ASSERT_EQ (r.p.savePresetAs ("Notice"), "");
          }, [] (NoticeRig& r) { r.p.loadPreset (presetsFolder().getChildFile ("Notice")); }, true },
        { "the start settings", full, file, [] (NoticeRig& r) { r.p.returnToDefault(); }, true },
        { "saving a preset", full, file, [] (NoticeRig& r) { r.p.savePresetAs ("Saved"); }, false },
        // the dice
        { "the dice with a loop", reduced, file, [] (NoticeRig& r) { r.p.onDiceClicked(); }, true },
        { "the dice arming THRU", reduced, none, [] (NoticeRig& r) { r.p.onDiceClicked(); }, false },
        // what does not come from the user
        { "the host's own restore", full, file, [] (NoticeRig& r) { r.restoreOwnState(); }, false },
        { "the host's own restore", reduced, file, [] (NoticeRig& r) { r.restoreOwnState(); }, false },
        { "CHAOS moved and the roll it brings", full, file, [] (NoticeRig& r) {
              // The value change reaches the listener as a parameter call, which ChangeNotices
              // ignores. The tick then lets the processor act on the new value, and that must add
              // no notice either.
              r.p.setParameterByName ("chaos", 77.0f);
              r.p.timerTick();
          }, false },
        { "CUT moved and the new cut", reduced, file, [] (NoticeRig& r) {
              r.p.setParameterByName ("cut", 3.0f);
              r.p.timerTick();
          }, false },
    };
    for (const auto& a : actions)
    {
        auto rig = rigFor (a.reduced);
        a.before (*rig);
        // Without this, the notice from loading a file in before would make a silent act look as
        // if it had told the host.
        rig->notices.count = 0;
        a.act (*rig);
        EXPECT_EQ (rig->notices.count > 0, a.tellsTheHost) << a.what << (a.reduced ? " (reduced)" : " (full)") << ": "
                                                           << rig->notices.count << " notices";
    }
}

TEST_F (HostChangeNotice, ACaptureBecomingTheLoopTellsTheHostAndTheSongsOwnRollsDoNot)
{
    // Reduced edition: armed, the host loops two bars; the capture becomes the loop.
    auto rig = rigFor (true);
    rig->p.recordArmed = true;
    rig->play (9.0, 2);
    ASSERT_NE (rig->p.loopSnapshot(), nullptr);
    EXPECT_GT (rig->notices.count, 0);

    // Then fills play (and, in the full edition, new rolls come at the ends of passes).
    for (const bool reduced : { true, false })
    {
        auto player = rigFor (reduced);
        player->loadFile();
        player->p.setParameterByName ("fillevery", 0.0f); // a fill every bar
        // Loading the file and its first roll are over by now; from here on just what the song
        // brings by itself is counted.
        player->notices.count = 0;
        // Read before playing so that the full edition can be shown to have rolled. Without a new
        // roll, the zero count below would prove nothing about rolls.
        const int serial = player->p.mainPlayer.rollSerial.load();
        player->play (12.0);
        if (! reduced)
            EXPECT_GT (player->p.mainPlayer.rollSerial.load(), serial) << "no roll came by itself";
        EXPECT_EQ (player->notices.count, 0) << (reduced ? "reduced" : "full");
    }
}
} // namespace
