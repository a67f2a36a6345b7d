/*
 * Drives KestovarProcessor::processBlock with constant stereo blocks and a scripted transport,
 * then checks the samples that come out and the values the callback publishes. Many tests share a
 * rig that prepares the processor, attaches the transport and moves the song on after each block;
 * others build the processor themselves to reach unprepared, released or mono states. With no loop
 * loaded the diced sound is silence, so a constant input lets a single sample show a gain or a
 * ramp. Log checks call timerTick by hand and then read the log file.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "common/TestTransport.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> constantBlock (int n, float l, float r)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, l), b.setSample (1, i, r);
    return b;
}

// At the default 480 samples and 48 kHz a block lasts 10 ms, so block counts read as time: runFor
// (10) is 100 ms.
struct Rig
{
    explicit Rig (bool reduced = true, int block = 480) : p (reduced), block (block)
    {
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        p.setPlayHead (&transport);
    }
    // Members are destroyed in reverse order, transport before p, so the processor has to let go
    // of the play head here, while both still exist.
    ~Rig() { p.setPlayHead (nullptr); }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> b)
    {
        juce::MidiBuffer m;
        p.processBlock (b, m);
        transport.advance (b.getNumSamples());
        return b;
    }
    juce::AudioBuffer<float> runFor (int blocks, float l = 0.5f, float r = -0.25f)
    {
        juce::AudioBuffer<float> last;
        for (int i = 0; i < blocks; ++i)
            last = run (constantBlock (block, l, r));
        return last;
    }

    KestovarProcessor p;
    int block;
    zolttest::TestTransport transport;
};

TEST (AudioCallback, ArmedReducedEditionPassesTheTrackExactly)
{
    Rig rig;
    const auto out = rig.runFor (1);
    for (int i = 0; i < rig.block; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), 0.5f);
        ASSERT_EQ (out.getSample (1, i), -0.25f);
    }
}

TEST (AudioCallback, MixLawWithTheTrackAndNoLoop)
{
    // no loop: the diced sound is silence, so what is heard is the track at the dry gain
    struct Case { float mix; float dryGain; };
    // 0.5946 is 0.5 to the power 0.75, about -4.5 dB, so the halfway point is louder than in a
    // linear fade; the left channel is then expected at 0.5 * 0.5946 = 0.2973.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 50.0f, 0.5946f }, Case { 100.0f, 0.0f } })
    {
        Rig rig;
        rig.p.recordArmed = false;
        rig.p.setParameterByName ("mix", c.mix);
        const auto out = rig.runFor (10); // past the 30 ms ramp
        EXPECT_NEAR (out.getSample (0, 100), 0.5f * c.dryGain, 1e-4f) << c.mix;
        EXPECT_NEAR (out.getSample (1, 100), -0.25f * c.dryGain, 1e-4f) << c.mix;
    }
}

TEST (AudioCallback, BypassRampsToTheExactInputIn20ms)
{
    Rig rig;
    rig.p.recordArmed = false;
    rig.p.setParameterByName ("mix", 100.0f);
    rig.runFor (5);
    EXPECT_EQ (rig.runFor (1).getSample (0, 10), 0.0f);
    rig.p.findParameter ("bypass")->setValueNotifyingHost (1.0f);
    const auto first = rig.runFor (1); // 10 ms of a 20 ms ramp
    // The ramp spans 960 samples, so the last sample of this block has taken 480 steps and sits at
    // half the input: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR (first.getSample (0, 479), 0.5f * 480.0f / 960.0f, 1e-3f);
    const auto second = rig.runFor (1);
    EXPECT_NEAR (second.getSample (0, 479), 0.5f, 1e-5f);
    const auto later = rig.runFor (1);
    for (int i = 0; i < rig.block; ++i)
        ASSERT_EQ (later.getSample (0, i), 0.5f);
    // ...and back: the engine keeps running underneath, so the diced sound returns in 20 ms
    rig.p.findParameter ("bypass")->setValueNotifyingHost (0.0f);
    rig.runFor (2);
    EXPECT_EQ (rig.runFor (1).getSample (0, 0), 0.0f);
}

TEST (AudioCallback, TransportFallbacks)
{
    {
        Rig rig;
        rig.transport.numerator = 6;
        rig.transport.denominator = 8;
        rig.runFor (1);
        // Beats are counted in quarter notes: 6 * 4 / 8 = 3 per bar.
        EXPECT_DOUBLE_EQ (rig.p.beatsPerBar.load(), 3.0);
    }
    {
        Rig rig;
        rig.transport.giveSignature = false;
        rig.transport.giveTempo = false;
        rig.runFor (1);
        EXPECT_DOUBLE_EQ (rig.p.beatsPerBar.load(), 4.0);
        // hostTempo keeps 0 to mean that the host gave no tempo, while getHostTempo puts 120 in
        // its place for callers that need a usable number.
        EXPECT_DOUBLE_EQ (rig.p.hostTempo.load(), 0.0);
        EXPECT_DOUBLE_EQ (rig.p.getHostTempo(), 120.0);
    }
    {
        Rig rig;
        rig.transport.giveBeat = false;
        rig.transport.bpm = 90.0;
        rig.transport.samples = 96000; // 2 s
        rig.runFor (1);
        // Without a beat from the host it is worked out from the sample position: 96000 / 48000 =
        // 2 s, times 90 / 60 = 3 beats.
        EXPECT_NEAR (rig.p.songBeat.load(), 3.0, 1e-9);
    }
    {
        Rig rig;
        rig.transport.numerator = 0; // absurd signatures fall back to 4
        // NaN fails every ordered comparison, so a plain bpm <= 0 test would let it through; it
        // has to end up like a missing tempo.
        rig.transport.bpm = std::nan ("");
        rig.runFor (1);
        EXPECT_DOUBLE_EQ (rig.p.beatsPerBar.load(), 4.0);
        EXPECT_DOUBLE_EQ (rig.p.hostTempo.load(), 0.0);
    }
}

TEST (AudioCallback, PlayedBeatsClockWrapsAndJumps)
{
    Rig rig;
    rig.runFor (400); // 4 s = 8 beats = 2 bars
    // Eight beats have played and the clock reads 1008, so it starts from 1000 rather than from
    // the song position.
    EXPECT_NEAR (rig.p.playedBeats.load(), 1008.0, 1e-6);
    rig.transport.beat -= 8.0; // the host cycles back 2 bars exactly
    rig.runFor (1);
    // A move back by a whole number of bars (8 / 4 = 2) counts as a loop cycle, not as a jump; the
    // half-bar move below raises only jumpCount.
    EXPECT_EQ (rig.p.wrapCount.load(), 1);
    EXPECT_EQ (rig.p.wrapBars.load(), 2);
    EXPECT_EQ (rig.p.jumpCount.load(), 0);
    rig.transport.beat += 2.0; // half a bar forward
    rig.runFor (1);
    EXPECT_EQ (rig.p.jumpCount.load(), 1);
    EXPECT_EQ (rig.p.wrapCount.load(), 1);
    rig.transport.playing = false;
    const double clock = rig.p.playedBeats.load();
    rig.runFor (10);
    EXPECT_DOUBLE_EQ (rig.p.playedBeats.load(), clock);
}

TEST (AudioCallback, MixWithTrackSwitchesOnAfterATenthOfASecondOfSound)
{
    KestovarProcessor p (false); // full edition: not pinned
    p.setPlayConfigDetails (2, 2, 44100.0, 441);
    p.prepareToPlay (44100.0, 441);
    ASSERT_FALSE (p.mixWithTrack.load());
    juce::MidiBuffer m;
    auto feed = [&] (float level) {
        auto b = constantBlock (441, level, level);
        p.processBlock (b, m);
    };
    // A block is 10 ms, and only the loud ones count: ten of them make 4410 samples, exactly a
    // tenth of a second, which is not yet enough. The eleventh tips it over.
    for (int i = 0; i < 10; ++i)
    {
        feed (0.002f);
        feed (0.0f); // quiet blocks in between do not reset the sum
    }
    EXPECT_FALSE (p.mixWithTrack.load());
    feed (0.002f);
    EXPECT_TRUE (p.mixWithTrack.load());

    KestovarProcessor pinned (false);
    // Setting the flag by hand, even to the value it already has, stops the automatic switch; half
    // a second of loud input then leaves it off.
    pinned.setMixWithTrack (false);
    pinned.prepareToPlay (44100.0, 441);
    for (int i = 0; i < 50; ++i)
    {
        auto b = constantBlock (441, 0.5f, 0.5f);
        pinned.processBlock (b, m);
    }
    EXPECT_FALSE (pinned.mixWithTrack.load());
}

TEST (AudioCallback, NanInputIsSilencedAndLoggedOnce)
{
    Rig rig;
    getLogFile().deleteFile();
    auto bad = constantBlock (rig.block, 0.5f, 0.5f);
    // One bad sample in the right channel is enough to silence both channels for the whole block.
    bad.setSample (1, 17, std::nanf (""));
    const auto out = rig.run (bad);
    EXPECT_EQ (out.getMagnitude (0, rig.block), 0.0f);
    EXPECT_TRUE (rig.p.nanSeen.load());
    rig.p.timerTick();
    // Infinity is treated like NaN. This second bad block is followed by its own tick, yet the log
    // must still hold a single line.
    auto again = constantBlock (rig.block, INFINITY, 0.0f);
    EXPECT_EQ (rig.run (again).getMagnitude (0, rig.block), 0.0f);
    rig.p.timerTick();
    // the next clean block passes again
    EXPECT_EQ (rig.runFor (1).getSample (0, 3), 0.5f);
    const auto log = getLogFile().loadFileAsString();
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (log))
        count += line.contains ("Sound was not a number (NaN) - that block was made silent and the loop started clean") ? 1 : 0;
    EXPECT_EQ (count, 1);
}

TEST (AudioCallback, OversizedBlocksAndOddShapesRunWithoutFault)
{
    Rig rig (true, 256);
    juce::MidiBuffer m;
    // The rig was prepared for 256, so 257 is one sample over and 20000 far beyond; it stays
    // armed, so every sample must still come through unchanged.
    for (int n : { 0, 1, 255, 256, 257, 5000, 20000 })
    {
        auto b = constantBlock (std::max (n, 0), 0.5f, -0.5f);
        rig.p.processBlock (b, m);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (b.getSample (0, i), 0.5f) << n << " " << i;
    }
    // a mono bus layout
    KestovarProcessor mono;
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::mono());
    l.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (l));
    mono.prepareToPlay (rate, 128);
    juce::AudioBuffer<float> b (1, 128);
    b.clear();
    mono.processBlock (b, m);
    // sample-rate changes between prepares
    for (double r : { 8000.0, 44100.0, 384000.0 })
    {
        rig.p.prepareToPlay (r, 64);
        auto blk = constantBlock (64, 0.1f, 0.1f);
        rig.p.processBlock (blk, m);
        EXPECT_EQ (blk.getSample (0, 0), 0.1f);
    }
}

// Hosts call in any order: blocks before prepareToPlay, after releaseResources, longer than
// announced. None of it may write outside a buffer; unprepared, the track passes untouched.
TEST (AudioCallback, AnyCallOrderIsSafe)
{
    struct Case
    {
        const char* name;
        bool reduced;
        int preparedBlock; // 0: never prepared
        bool released;
        int inputs;        // channels of the input bus (0: disabled)
        int block;
    };
    const Case cases[] = {
        { "reduced, never prepared", true, 0, false, 2, 512 },
        { "full, never prepared", false, 0, false, 2, 1 },
        { "never prepared, long block", true, 0, false, 2, 8192 },
        { "never prepared, no input", false, 0, false, 0, 256 },
        { "released, then a longer block", true, 64, true, 2, 8192 },
        { "full, released, then a longer block", false, 128, true, 2, 3000 },
    };
    for (const auto& c : cases)
    {
        KestovarProcessor p (c.reduced);
        if (c.inputs == 0)
        {
            juce::AudioProcessor::BusesLayout l;
            l.inputBuses.add (juce::AudioChannelSet::disabled());
            l.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (p.setBusesLayout (l)) << c.name;
        }
        if (c.preparedBlock > 0)
        {
            // The row with a disabled input is never prepared, so this two-channel setting cannot
            // switch its input back on.
            p.setPlayConfigDetails (2, 2, rate, c.preparedBlock);
            p.prepareToPlay (rate, c.preparedBlock);
        }
        if (c.released)
            p.releaseResources();
        zolttest::TestTransport transport;
        p.setPlayHead (&transport);
        juce::MidiBuffer m;
        for (int round = 0; round < 3; ++round)
        {
            auto b = constantBlock (c.block, 0.5f, -0.25f);
            p.processBlock (b, m);
            transport.advance (c.block);
            for (int i = 0; i < c.block; ++i)
            {
                // Armed (reduced) or unprepared: the track itself; an output fed by no input is silent.
                const bool passes = c.reduced || c.preparedBlock == 0;
                // A full edition that was prepared and then released gets only this check, because
                // passes is false for it and its output level is not fixed here.
                ASSERT_TRUE (std::isfinite (b.getSample (0, i)) && std::isfinite (b.getSample (1, i))) << c.name;
                if (c.inputs == 0)
                {
                    // The buffer still arrives filled with 0.5 and -0.25, so silence here shows
                    // that the processor cleared channels that have no input.
                    ASSERT_EQ (b.getSample (0, i), 0.0f) << c.name << " " << i;
                    ASSERT_EQ (b.getSample (1, i), 0.0f) << c.name << " " << i;
                }
                else if (passes)
                {
                    ASSERT_EQ (b.getSample (0, i), 0.5f) << c.name << " " << i;
                    ASSERT_EQ (b.getSample (1, i), -0.25f) << c.name << " " << i;
                }
            }
        }
        p.setPlayHead (nullptr);
    }
}

TEST (AudioCallback, TimerLogsSongAndMixChanges)
{
    KestovarProcessor p (false);
    getLogFile().deleteFile();
    // The test writes these values itself in place of the audio callback, so timerTick is checked
    // without any block being processed.
    p.songPlaying = true;
    p.songBeat = 4.0;
    p.hostTempo = 120.0;
    p.timerTick();
    p.songPlaying = false;
    p.mixWithTrack = true;
    p.timerTick();
    p.timerTick();
    const auto log = getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Song plays (beat 4.00, 120.00 BPM)"));
    EXPECT_TRUE (log.contains ("Song stopped"));
    EXPECT_TRUE (log.contains ("Audio comes in on the track: MIX blends WITH TRACK"));
}
} // namespace
