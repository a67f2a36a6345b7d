/*
 * Plays a synthetic song into CaptureRecorder and checks which samples, bar line or message come
 * back. The feeder pushes blocks with the host's beat, tempo and bar length; a request placed
 * between two plays is acted on by the blocks pushed after it, and takeResult then hands over the
 * window with a margin on each side. A sample's value tells its place in the song, so a wrong cut
 * shows as a wrong number. At 120 BPM and 48 kHz a four-beat bar is 96000 samples, or 2 s. The
 * last tests measure how late a capture sits on the grid and shift it.
 */
#include <gtest/gtest.h>

#include "processor/CaptureRecorder.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// A signal whose every sample tells where it came from: value = 0.1 + (index % 9973) * 1e-4.
float marker (juce::int64 i) { return 0.1f + (float) (i % 9973) * 1.0e-4f; }

// beat and sample run side by side but are separate: a test can move beat to imitate a host jump
// while the marker values go on unbroken, so the audio still shows when it was recorded.
struct Feeder
{
    CaptureRecorder& rec;
    double bpm = 120.0, bar = 4.0, beat = 0.0;
    juce::int64 sample = 0;
    int block = 480;
    bool silent = false;
    int channels = 2;

    void play (double seconds)
    {
        const auto total = (juce::int64) std::llround (seconds * rate);
        juce::AudioBuffer<float> buf (2, block);
        for (juce::int64 done = 0; done < total; done += block)
        {
            const int n = (int) std::min<juce::int64> (block, total - done);
            buf.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float v = silent ? 0.0f : marker (sample + i);
                buf.setSample (0, i, v);
                buf.setSample (1, i, -v);
            }
            rec.pushBlock (buf, channels, true, beat, bpm, bar);
            // Updated after the push, so the recorder gets the beat of the block's first sample;
            // 480 samples at 120 BPM add 480 * 2 / 48000 = 0.02 beat.
            beat += n * bpm / 60.0 / rate;
            sample += n;
        }
    }
    void stop()
    {
        juce::AudioBuffer<float> buf (2, block);
        buf.clear();
        rec.pushBlock (buf, channels, false, beat, bpm, bar);
    }
};

void request (CaptureRecorder& rec, int bars, bool wait, int back = 0)
{
    // The order is bars, bars back from the latest bar line, wait until enough bars exist, and
    // take from before the last jump.
    rec.placeRequest ({ bars, back, wait, false });
}

TEST (CaptureRecorder, PrepareSizesTheRingFor45Seconds)
{
    CaptureRecorder rec;
    rec.prepare (44100.0);
    EXPECT_EQ (rec.getRingLength(), 1984500);
    // Room for a full ring plus a margin of 0.25 s (11025 samples) at each end.
    EXPECT_GE (rec.getWindowCapacity(), rec.getRingLength() + 2 * 11025);
}

TEST (CaptureRecorder, CutsWholeBarsEndingOnTheBarLine)
{
    CaptureRecorder rec;
    rec.prepare (rate);
    Feeder f { rec };
    f.play (4.5); // 2 bars and a quarter at 120 BPM
    request (rec, 2, true);
    // Requests are served inside pushBlock, so more has to be played before a result can exist.
    f.play (0.5);
    CaptureResult r;
    ASSERT_TRUE (rec.takeResult (r));
    EXPECT_TRUE (r.message.isEmpty()) << r.message;
    EXPECT_EQ (r.length, 96000 * 2);
    EXPECT_EQ (r.beats, 8);
    EXPECT_EQ (r.margin, 10800); // 0.45 beat at 120 BPM is below 0.25 s
    EXPECT_DOUBLE_EQ (r.barLine, 8.0);
    ASSERT_EQ (r.audio.getNumSamples(), r.length + 2 * r.margin);
    // The window proper is bars 1-2: samples 0 .. 192000 of the song; the margin before is silence.
    for (int j = 0; j < r.length; j += 997)
    {
        EXPECT_FLOAT_EQ (r.audio.getSample (0, r.margin + j), marker (j)) << j;
        EXPECT_FLOAT_EQ (r.audio.getSample (1, r.margin + j), -marker (j)) << j;
    }
    EXPECT_EQ (r.audio.getSample (0, r.margin - 1), 0.0f);
    EXPECT_FLOAT_EQ (r.audio.getSample (0, r.margin + r.length + 5), marker (r.length + 5));
    EXPECT_FALSE (rec.takeResult (r));
}

TEST (CaptureRecorder, TakesWhatWholeBarsThereAre)
{
    CaptureRecorder rec;
    rec.prepare (rate);
    Feeder f { rec };
    f.play (5.0); // 2.5 bars
    request (rec, 4, false);
    f.play (0.4);
    CaptureResult r;
    ASSERT_TRUE (rec.takeResult (r));
    EXPECT_EQ (r.length, 2 * 96000);
    EXPECT_EQ (r.barsAsked, 4);
}

TEST (CaptureRecorder, FailureMessages)
{
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        // The bars are there (4.2 s is 2.1 bars) but hold only zeros, which is reported apart from
        // having too few bars.
        f.silent = true;
        f.play (4.2);
        request (rec, 2, false);
        f.play (0.4);
        CaptureResult r;
        ASSERT_TRUE (rec.takeResult (r));
        EXPECT_EQ (r.message, "Nothing came in to capture");
        EXPECT_EQ (r.audio.getNumSamples(), 0);
    }
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        request (rec, 2, false);
        f.stop();
        CaptureResult r;
        ASSERT_TRUE (rec.takeResult (r));
        EXPECT_EQ (r.message, "Play the song, then capture");
    }
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        f.play (1.0); // half a bar
        request (rec, 1, false);
        f.play (0.01);
        CaptureResult r;
        ASSERT_TRUE (rec.takeResult (r));
        EXPECT_EQ (r.message, "Play a whole bar, then capture");
    }
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        f.play (3.0);
        // Asks for bars from before a jump that never happened, so it fails although 1.5 bars have
        // been played.
        rec.placeRequest ({ 1, 0, false, true });
        f.play (0.01);
        CaptureResult r;
        ASSERT_TRUE (rec.takeResult (r));
        EXPECT_EQ (r.message, "Play a whole bar, then capture");
    }
}

TEST (CaptureRecorder, WholeBarCyclesKeepTheSegmentOtherJumpsCutTheOpenRequest)
{
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        f.play (8.0); // 4 bars
        f.beat -= 16.0; // host cycles back exactly 4 bars
        f.play (2.0);
        // The beat went back by exactly four bars, so the recorder carries on counting: 4 before
        // plus 1 after.
        EXPECT_EQ (rec.wholeBars(), 5);
    }
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        f.play (5.0);
        request (rec, 4, true); // waits for 4 whole bars; only 2.5 are there
        f.play (0.3);
        EXPECT_FALSE (rec.isResultReady());
        // By now 5.3 s, or 10.6 beats, have played, so two whole bars exist. Waiting for four can
        // no longer succeed once the segment breaks, and the recorder settles for those two.
        f.beat -= 14.0; // a jump of 3.5 bars
        f.play (0.3);
        CaptureResult r;
        ASSERT_TRUE (rec.takeResult (r));
        EXPECT_TRUE (r.message.isEmpty()) << r.message;
        EXPECT_EQ (r.length, 2 * 96000); // cut from the 2.9 bars before the jump
        EXPECT_EQ (rec.wholeBars(), 0);
    }
}

// A request is taken whole, with the fields placed with its bar count: the one placed last when
// it replaced an open one, none once withdrawn, and a before-jump one from before the jump.
TEST (CaptureRecorder, RequestsAreTakenAsPlaced)
{
    using Request = CaptureRecorder::Request;
    struct Case
    {
        const char* name;
        std::vector<Request> placed; // in order; bars 0 withdraws
        bool jumpFirst;              // a jump of 3.5 bars before the requests
        bool ready;
        int bars;                    // of the window cut (0: a failure message)
        double barLine;
    };
    // 8.5 s is 17 beats, so the latest bar line is 16 and one bar back ends at 12. Five bars are
    // not reached even after the final half second, at beat 18, so that request stays open.
    const Case cases[] = {
        { "at once", { { 2, 0, false, false } }, false, true, 2, 16.0 },
        { "one bar back", { { 1, 1, false, false } }, false, true, 1, 12.0 },
        { "waiting for more bars than there are", { { 5, 0, true, false } }, false, false, 0, 0.0 },
        { "a waiting one replaced by one at once", { { 5, 0, true, false }, { 2, 1, false, false } }, false, true, 2, 12.0 },
        { "withdrawn", { { 2, 0, false, false }, { 0, 0, false, false } }, false, false, 0, 0.0 },
        { "before the jump", { { 2, 0, false, true } }, true, true, 2, 16.0 },
        { "before a jump that never came", { { 1, 0, false, true } }, false, true, 0, 0.0 },
        { "a before-jump one replaced by one at once", { { 1, 0, false, true }, { 1, 0, false, false } }, true, true, 1, 8.0 },
    };
    for (const auto& c : cases)
    {
        CaptureRecorder rec;
        rec.prepare (rate);
        Feeder f { rec };
        f.play (8.5); // 4.25 bars
        if (c.jumpFirst)
        {
            f.beat -= 14.0; // back 3.5 bars, to beat 3
            f.play (4.1);   // on to beat 11.2: one whole bar since the jump
        }
        for (const auto& r : c.placed)
        {
            if (r.bars > 0)
                rec.placeRequest (r);
            else
                rec.withdrawRequest();
        }
        f.play (0.5);
        CaptureResult result;
        ASSERT_EQ (rec.takeResult (result), c.ready) << c.name;
        if (! c.ready)
            continue;
        if (c.bars == 0)
        {
            EXPECT_EQ (result.message, "Play a whole bar, then capture") << c.name;
            continue;
        }
        EXPECT_TRUE (result.message.isEmpty()) << c.name << ": " << result.message;
        EXPECT_EQ (result.length, c.bars * 96000) << c.name;
        EXPECT_DOUBLE_EQ (result.barLine, c.barLine) << c.name;
        EXPECT_EQ (rec.openRequestBars(), 0) << c.name;
    }
}

TEST (CaptureRecorder, StoppingWhilePendingCopiesAtOnceWithSilentTail)
{
    CaptureRecorder rec;
    rec.prepare (rate);
    Feeder f { rec };
    f.play (4.0);
    request (rec, 2, false);
    f.play (0.01); // window cut at the bar line, tail not yet recorded
    // The tail margin needs 10800 samples after the bar line and only 480 have come; stopping ends
    // the wait, and the rest of the margin stays silent.
    f.stop();
    CaptureResult r;
    ASSERT_TRUE (rec.takeResult (r));
    ASSERT_TRUE (r.message.isEmpty()) << r.message;
    EXPECT_EQ (r.length, 2 * 96000);
    EXPECT_EQ (r.audio.getSample (0, r.margin + r.length + r.margin - 1), 0.0f);
}

TEST (CaptureRecorder, MonoInputFillsBothChannels)
{
    CaptureRecorder rec;
    rec.prepare (rate);
    Feeder f { rec };
    // The feeder still writes the negated marker into the second channel, so equal channels prove
    // that it was ignored and the first copied.
    f.channels = 1;
    f.play (2.2);
    request (rec, 1, false);
    f.play (0.3);
    CaptureResult r;
    ASSERT_TRUE (rec.takeResult (r));
    for (int j = 0; j < r.length; j += 1013)
        EXPECT_EQ (r.audio.getSample (1, r.margin + j), r.audio.getSample (0, r.margin + j));
}

TEST (CaptureRecorder, LongBarsAtASlowTempoStayInsideTheBuffers)
{
    CaptureRecorder rec;
    rec.prepare (rate);
    Feeder f { rec };
    f.bpm = 40.0; // a bar is 6 s; 8 bars would be 48 s, more than the ring holds
    f.block = 4800;
    f.play (50.0);
    request (rec, 8, false);
    f.play (1.0);
    CaptureResult r;
    ASSERT_TRUE (rec.takeResult (r));
    ASSERT_TRUE (r.message.isEmpty()) << r.message;
    // The ring holds 45 s and seven bars take 42 s; each bar is 288000 samples. The margin is
    // 12000 because 0.25 s is shorter here than 0.45 of a 1.5 s beat.
    EXPECT_EQ (r.length, 7 * 288000);
    EXPECT_EQ (r.margin, 12000);
    EXPECT_EQ (r.audio.getNumSamples(), r.length + 2 * r.margin);
}

TEST (CaptureRecorder, GridFitFindsALateDownbeat)
{
    const int a = 12000, steps = 32, length = 96000 * 2;
    const double w = (double) length / steps;
    // 30 ms late gives 1440 samples to correct, while 3 ms (144 samples) is close enough to be
    // left at 0.
    for (const auto& [lateMs, expected] : std::vector<std::pair<double, int>> { { 30.0, 1440 }, { 3.0, 0 } })
    {
        std::vector<int> hits;
        std::vector<float> strengths;
        const int late = (int) std::llround (lateMs * 0.001 * rate);
        for (int k = 0; k < steps; k += 2)
        {
            hits.push_back (a + (int) std::llround (k * w) + late);
            strengths.push_back (k % 4 == 0 ? 1.0f : 0.4f);
        }
        const int off = fitBeatGrid (hits, strengths, a, length, steps, rate);
        EXPECT_NEAR (off, expected, 2) << lateMs;
    }
    EXPECT_EQ (fitBeatGrid ({ 1, 2, 3 }, { 1, 1, 1 }, 100, 1000, 16, rate), 0);
}

TEST (CaptureRecorder, CopyWithOffsetShiftsAndPadsWithSilence)
{
    CaptureResult r;
    r.margin = 10;
    r.length = 20;
    r.audio.setSize (2, 40);
    for (int i = 0; i < 40; ++i)
        r.audio.setSample (0, i, (float) i), r.audio.setSample (1, i, (float) -i);
    const auto out = copyWithOffset (r, 15);
    ASSERT_EQ (out.getNumSamples(), 20);
    // Reading starts at margin + offset = 25, and the source ends at 39, so only 15 of the 20
    // samples have data.
    EXPECT_EQ (out.getSample (0, 0), 25.0f);
    EXPECT_EQ (out.getSample (0, 14), 39.0f);
    EXPECT_EQ (out.getSample (0, 15), 0.0f);
    EXPECT_EQ (copyWithOffset (r, -10).getSample (1, 0), 0.0f);
}
} // namespace

namespace
{
// A padded capture whose sixteenth-note clicks come in `lateMs` after the grid.
CaptureResult clickCapture (double lateMs)
{
    CaptureResult r;
    r.sampleRate = rate;
    r.margin = 10800;
    r.length = 96000;
    r.beats = 4;
    r.audio.setSize (2, r.length + 2 * r.margin);
    r.audio.clear();
    const int late = (int) std::llround (lateMs * 0.001 * rate);
    for (int k = 0; k < 16; ++k)
    {
        // Sixteen clicks 6000 apart fill the bar; at 30 ms late the last starts at 10800 + 90000 +
        // 1440 = 102240 and, with its 400 samples, still fits in the 117600.
        const int at = r.margin + k * 6000 + late;
        const float level = k % 4 == 0 ? 0.9f : 0.4f;
        for (int i = 0; i < 400; ++i)
            for (int ch = 0; ch < 2; ++ch)
                r.audio.setSample (ch, at + i, level * std::exp (-i / 60.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    }
    return r;
}

TEST (CaptureRecorder, BarOffsetOfALateCapture)
{
    EXPECT_NEAR (clickCapture (30.0).findBarOffset(), 1440, 48);
    EXPECT_EQ (clickCapture (3.0).findBarOffset(), 0);
    // With no audio at all there is nothing to measure, and the offset must be 0.
    CaptureResult empty;
    EXPECT_EQ (empty.findBarOffset(), 0);
}
} // namespace
