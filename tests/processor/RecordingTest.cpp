// Recording a loop from the track, driven block by block with the timer ticking between blocks.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "common/TestTransport.h"
#include "engine/LoopData.h"
#include "library/LibraryFolders.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms

// A click on every beat: enough for the recorder to hear sound.
float beatClicks (double beat)
{
    const double into = beat - std::floor (beat);
    return into < 0.02 ? 0.6f * (float) (1.0 - into / 0.02) : 0.0f;
}

struct RecRig
{
    explicit RecRig (bool reduced = true) : p (reduced)
    {
        getCapturesFolder().deleteRecursively();
        getLogFile().deleteFile();
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        transport.sampleRate = rate;
        p.setPlayHead (&transport);
    }
    ~RecRig() { p.setPlayHead (nullptr); }

    // Plays on; with cycleBars > 0 the host loops that many bars. The timer ticks every 30 ms.
    void play (double seconds, int cycleBars = 0, bool sound = true, bool tick = true)
    {
        playCycle (seconds, cycleBars * 4.0, sound, tick);
    }

    // The same with the host's loop brace set in beats, which need not be whole bars.
    void playCycle (double seconds, double cycleBeats, bool sound = true, bool tick = true)
    {
        juce::AudioBuffer<float> buf (2, block);
        juce::MidiBuffer midi;
        const int blocks = (int) std::lround (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const float v = sound && transport.playing ? beatClicks (transport.beat + i * transport.bpm / 60.0 / rate) : 0.0f;
                buf.setSample (0, i, v);
                buf.setSample (1, i, v);
            }
            p.processBlock (buf, midi);
            transport.advance (block);
            if (cycleBeats > 0.0 && transport.beat >= cycleBeats - 1.0e-9)
                transport.beat -= cycleBeats;
            if (tick && b % 3 == 2)
                p.timerTick();
        }
    }

    juce::String log() const { return getLogFile().loadFileAsString(); }
    juce::Array<juce::File> captures() const { return getCapturesFolder().findChildFiles (juce::File::findFiles, false, "*.wav"); }

    KestovarProcessor p;
    zolttest::TestTransport transport;
};

TEST (Recording, TheLoopComingRoundIsTakenAndLoaded)
{
    RecRig rig;
    ASSERT_TRUE (rig.p.isRecordArmed());
    rig.play (9.0, 2);
    EXPECT_TRUE (rig.log().contains ("Move: THRU: the loop came round - taking 2 bars")) << rig.log();
    EXPECT_TRUE (rig.log().contains ("Move: THRU off: 2 bars recorded, a new pattern"));
    ASSERT_EQ (rig.captures().size(), 1);
    const auto loop = rig.p.copyLoopPointers().first;
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->beats, 8);
    EXPECT_EQ (loop->audio.getNumSamples(), 192000);
    EXPECT_FALSE (rig.p.isRecordArmed());
    EXPECT_EQ (rig.p.captureCount.load(), 1);
    const float chaos = *rig.p.findParameterValue ("chaos");
    EXPECT_GE (chaos, 15.0f); // the narrow dice after a capture
    EXPECT_LE (chaos, 45.0f);
}

TEST (Recording, ACycleALittleOffWholeBarsGivesItsBarsAtOnce)
{
    // A loop brace of 8.05 beats at 120 BPM: not whole bars, so the song jumps at its end and the
    // two whole bars before the jump are taken as the cycle comes round the first time.
    RecRig rig;
    rig.playCycle (4.3, 8.05);
    EXPECT_TRUE (rig.log().contains ("Move: THRU: the song jumped (a cycle that isn't whole bars) - taking the 2 bars before it"))
        << rig.log();
    rig.playCycle (0.5, 8.05);
    ASSERT_EQ (rig.captures().size(), 1);
    const auto loop = rig.p.copyLoopPointers().first;
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->beats, 8);
    EXPECT_EQ (loop->audio.getNumSamples(), 192000);
    EXPECT_TRUE (rig.log().contains ("Move: THRU off: 2 bars recorded, a new pattern"));
    // The capture holds the bars before the jump: the beat clicks start the loop and every 24000 samples.
    for (int beat = 0; beat < 8; ++beat)
        EXPECT_GT (std::abs (loop->audio.getSample (0, beat * 24000 + 10)), 0.3f) << beat;
}

TEST (Recording, TheDoneLineCountsTheSongsOwnBars)
{
    struct Case
    {
        int numerator, denominator, cycleBars;
        const char* line;
    };
    const Case cases[] = {
        { 3, 4, 2, "Move: THRU off: 2 bars recorded, a new pattern" },
        { 3, 4, 1, "Move: THRU off: 1 bar recorded, a new pattern" },
        { 6, 8, 2, "Move: THRU off: 2 bars recorded, a new pattern" },
        { 4, 4, 1, "Move: THRU off: 1 bar recorded, a new pattern" },
    };
    for (const auto& c : cases)
    {
        RecRig rig;
        rig.transport.numerator = c.numerator;
        rig.transport.denominator = c.denominator;
        const double barBeats = c.numerator * 4.0 / c.denominator;
        const double cycleSeconds = c.cycleBars * barBeats * 60.0 / rig.transport.bpm;
        rig.playCycle (cycleSeconds + 1.0, c.cycleBars * barBeats); // once round, and the grab's tail
        const auto loop = rig.p.copyLoopPointers().first;
        ASSERT_NE (loop, nullptr) << c.line << "\n" << rig.log();
        EXPECT_EQ (loop->beats, juce::roundToInt (c.cycleBars * barBeats)) << c.line;
        EXPECT_TRUE (rig.log().contains (c.line)) << c.line << "\n" << rig.log();
    }
}

TEST (Recording, ALongCycleRecordsItsFirstEightBars)
{
    RecRig rig;
    rig.p.stopRecording();
    rig.play (12.0, 12); // six bars into the host's twelve-bar cycle
    rig.p.startRecording (true);
    rig.play (14.0, 12);
    EXPECT_TRUE (rig.log().contains ("Move: THRU: the loop is over 8 bars - recording its first 8")) << rig.log();
}

TEST (Recording, StatusTextsWhileArmed)
{
    RecRig rig;
    rig.transport.playing = false;
    rig.play (0.2);
    EXPECT_EQ (rig.p.getRecordingStatusText(), "PLAY THE SONG TO RECORD");
    rig.transport.playing = true;
    rig.play (1.0, 0, false);
    EXPECT_EQ (rig.p.getRecordingStatusText(), "WAITING FOR SOUND");
    rig.play (2.2);
    EXPECT_TRUE (rig.p.getRecordingStatusText().startsWith ("RECORDING BAR ")) << rig.p.getRecordingStatusText();
    EXPECT_GE (rig.p.getRecordingBarNumber(), 1);
    EXPECT_GE (rig.p.getBarProgress(), 0.0f);
    EXPECT_LE (rig.p.getBarProgress(), 1.0f);
    EXPECT_EQ (rig.p.getMaxCaptureBars(), 8);
}

TEST (Recording, ClickingDuringBarThreeFinishesBarThree)
{
    RecRig rig;
    rig.play (0.5);   // sound from the first bar line
    rig.play (4.5);   // into bar 3 of the recording
    ASSERT_EQ (rig.p.getRecordingBarNumber(), 3) << rig.p.getRecordingStatusText();
    rig.p.finishRecordingBar();
    EXPECT_EQ (rig.p.getRecordingStatusText(), "FINISHING BAR 3");
    EXPECT_TRUE (rig.log().contains ("Move: THRU clicked off: finishing bar 3"));
    rig.play (2.0);
    const auto loop = rig.p.copyLoopPointers().first;
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->beats, 12);
}

TEST (Recording, TheDiceBeforeAnyBarDisarms)
{
    RecRig rig;
    rig.transport.playing = false;
    rig.play (0.1);
    rig.p.onDiceClicked();
    EXPECT_FALSE (rig.p.isRecordArmed());
    EXPECT_TRUE (rig.log().contains ("Move: Dice: stop THRU"));
    EXPECT_TRUE (rig.log().contains ("Move: THRU off (the dice)"));
    EXPECT_FALSE (rig.p.isGrabPending());
    // with nothing recorded and no loop, the dice arm THRU again
    rig.p.onDiceClicked();
    EXPECT_TRUE (rig.p.isRecordArmed());
    EXPECT_TRUE (rig.log().contains ("Move: Dice: nothing recorded yet - THRU records"));
}

TEST (Recording, AWithdrawnGrabNeverLoads)
{
    RecRig rig;
    rig.play (4.3);
    rig.p.grabCapture (0, 1);
    ASSERT_TRUE (rig.p.isGrabPending());
    rig.play (0.2, 0, true, false); // the recorder cuts the window and hands a result over
    // ... but the user stopped before the timer took it
    rig.p.stopRecording();
    rig.p.timerTick();
    rig.play (0.5);
    EXPECT_EQ (rig.captures().size(), 0);
    EXPECT_EQ (rig.p.copyLoopPointers().first, nullptr);
}

TEST (Recording, CapturesGoToTheTrashAndTheNextOneLoads)
{
    RecRig rig;
    rig.play (9.0, 2);
    rig.p.startRecording (true);
    rig.play (9.0, 2);
    auto files = rig.captures();
    ASSERT_EQ (files.size(), 2);
    const auto current = juce::File (rig.p.copyLoopPointers().first->filePath);
    EXPECT_TRUE (rig.p.moveCapturesToTrash ({ current.getFullPathName() }).isEmpty());
    EXPECT_FALSE (current.exists());
    const auto now = rig.p.copyLoopPointers().first;
    ASSERT_NE (now, nullptr);
    EXPECT_NE (juce::File (now->filePath), current);
    // the last one gone: no loop at all; a file outside the captures folder is never touched
    const auto outside = zolttest::tempHome().getChildFile ("keep.wav");
    outside.replaceWithText ("x");
    rig.p.moveCapturesToTrash ({ now->filePath, outside.getFullPathName() });
    EXPECT_EQ (rig.p.copyLoopPointers().first, nullptr);
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (rig.log().contains ("Move: Captures to the Trash: 2"));
}
} // namespace
