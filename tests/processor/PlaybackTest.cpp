// The diced loop as the host hears it: a loop installed, a host transport running, output checked
// sample by sample against the song's beat grid.
#include <gtest/gtest.h>

#include "common/TestTransport.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "processor/KestovarProcessor.h"

#include <cmath>

namespace
{
constexpr int clickOffset = 100; // clicks sit just after each eighth, clear of the voice fade-in

// One bar of 4 beats at 120 BPM with a short click after every eighth note.
std::shared_ptr<LoopData> clickLoop (double rate)
{
    auto loop = makeLoopData();
    loop->sampleRate = rate;
    const int length = (int) std::lround (rate * 2.0);
    loop->audio.setSize (2, length);
    loop->audio.clear();
    for (int k = 0; k < 8; ++k)
    {
        const int at = (int) std::lround (k * rate * 0.25) + clickOffset;
        for (int i = 0; i < 8; ++i)
            for (int ch = 0; ch < 2; ++ch)
                loop->audio.setSample (ch, at + i, (k == 0 ? 0.9f : 0.5f) * (1.0f - i / 8.0f));
    }
    loop->beats = loop->loadedBeats = 4;
    loop->name = "clicks";
    loop->keepSourceAudio();
    loop->updateHits();
    loop->updateHitClasses();
    return loop;
}

// Positions of click onsets: the first sample of each run above the threshold.
std::vector<int> onsets (const juce::AudioBuffer<float>& b, int from, float threshold = 0.2f)
{
    std::vector<int> found;
    bool inside = false;
    for (int i = from; i < b.getNumSamples(); ++i)
    {
        const bool loud = std::abs (b.getSample (0, i)) > threshold;
        if (loud && ! inside)
            found.push_back (i);
        inside = loud || (inside && std::abs (b.getSample (0, i)) > 0.02f);
    }
    return found;
}

struct PlayRig
{
    PlayRig (double rate, int block, bool drive) : p (true), rate (rate), block (block)
    {
        p.recordArmed = false;
        p.setParameterByName ("mix", 100.0f);
        p.setParameterByName ("drive", drive ? 1.0f : 0.0f);
        p.setParameterByName ("fillevery", 0.0f); // fills play other slices, pitched: not this test's business
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        transport.sampleRate = rate;
        p.setPlayHead (&transport);

        auto loop = clickLoop (rate);
        auto map = buildSliceMap (*loop, 2, 1, 50.0f);
        const int n = map->sliceCount();
        for (int i = 0; i < n; ++i)
        {
            p.mainPlayer.order[(size_t) i] = i;
            p.mainPlayer.stepFlags[(size_t) i] = 0;
            p.cleanPlayer.order[(size_t) i] = i;
        }
        p.mainPlayer.sliceCount = n;
        p.cleanPlayer.sliceCount = n;
        p.swapLoop (loop, map);
    }
    ~PlayRig() { p.setPlayHead (nullptr); }

    // Plays on, remembering the song beat of every output sample.
    juce::AudioBuffer<float> play (double seconds, const std::function<void (int)>& beforeBlock = {})
    {
        const int total = (int) std::lround (seconds * rate);
        juce::AudioBuffer<float> out (2, total);
        songBeats.resize ((size_t) total);
        tempoAt.resize ((size_t) total);
        juce::AudioBuffer<float> buf (2, block);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min (block, total - pos);
            if (beforeBlock)
                beforeBlock (pos);
            buf.setSize (2, n, false, false, true);
            buf.clear();
            for (int i = 0; i < n; ++i)
            {
                songBeats[(size_t) (pos + i)] = transport.beat + i * transport.bpm / 60.0 / rate;
                tempoAt[(size_t) (pos + i)] = transport.bpm;
            }
            p.processBlock (buf, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, buf, ch, 0, n);
            transport.advance (n);
        }
        return out;
    }

    // Every onset after `from` must sit on an eighth note of the song (to within a sample or two).
    void expectOnsetsOnTheGrid (const juce::AudioBuffer<float>& out, int from, size_t atLeast, const char* what)
    {
        const auto found = onsets (out, from);
        ASSERT_GE (found.size(), atLeast) << what;
        for (auto at : found)
        {
            const double beatsPerSample = tempoAt[(size_t) at] / 60.0 / rate;
            const double beat = songBeats[(size_t) at] - clickOffset * beatsPerSample;
            const double eighths = beat * 2.0;
            EXPECT_NEAR (eighths, std::round (eighths), 2.5 * beatsPerSample * 2.0) << what << " at " << at;
        }
    }

    std::vector<double> songBeats, tempoAt;
    KestovarProcessor p;
    double rate;
    int block;
    zolttest::TestTransport transport;
};

TEST (Playback, SliceOnsetsLandOnTheHostsBeatGrid)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool drive : { false, true })
        {
            PlayRig rig (rate, 512, drive);
            const auto out = rig.play (4.0);
            rig.expectOnsetsOnTheGrid (out, (int) (0.1 * rate), 12, drive ? "drive on" : "drive off");
        }
}
TEST (Playback, FollowsTempoChangesJumpsAndCycles)
{
    PlayRig rig (48000.0, 480, true);
    rig.transport.bpm = 100.0;
    const auto out = rig.play (6.0, [&rig] (int pos) {
        if (pos == 96000)
            rig.transport.bpm = 140.0;          // tempo change
        if (pos == 144000)
            rig.transport.beat += 3.25;         // a jump forward to an odd place
        if (pos == 192000)
            rig.transport.beat -= 8.0;          // a host cycle of two bars
        if (pos == 240000)
            rig.transport.beat = 1000.75;       // far away, mid-beat
    });
    rig.expectOnsetsOnTheGrid (out, 4800, 20, "changes");
}

TEST (Playback, OddTimeSignaturesAndMissingTransportFields)
{
    {
        PlayRig rig (44100.0, 256, true);
        rig.transport.numerator = 3;
        rig.transport.denominator = 4;
        rig.expectOnsetsOnTheGrid (rig.play (3.0), 4410, 10, "3/4");
        rig.transport.numerator = 6;
        rig.transport.denominator = 8;
        rig.expectOnsetsOnTheGrid (rig.play (3.0), 4410, 10, "6/8");
    }
    {
        PlayRig rig (48000.0, 512, false);
        rig.transport.giveBeat = false; // beats from the time in seconds
        rig.expectOnsetsOnTheGrid (rig.play (3.0), 4800, 10, "seconds only");
    }
    {
        // no tempo: the loop's own tempo (120) drives it
        PlayRig rig (48000.0, 512, false);
        rig.transport.giveTempo = false;
        rig.expectOnsetsOnTheGrid (rig.play (3.0), 4800, 10, "no tempo");
        EXPECT_DOUBLE_EQ (rig.p.tempoInUse.load(), 120.0);
    }
}

TEST (Playback, StoppedSongIsSilentAndMixBlendsTheTrack)
{
    PlayRig rig (48000.0, 512, false);
    rig.transport.playing = false;
    EXPECT_EQ (rig.play (0.5).getMagnitude (0, 24000), 0.0f);

    // mix 0 with the track: the diced sound is gone, the track passes at full level
    PlayRig mixed (48000.0, 512, false);
    mixed.p.setParameterByName ("mix", 0.0f);
    mixed.p.mixWithTrack = true;
    juce::AudioBuffer<float> in (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i)
            in.setSample (0, i, 0.3f), in.setSample (1, i, 0.3f);
        mixed.p.processBlock (in, midi);
        mixed.transport.advance (512);
    }
    EXPECT_NEAR (in.getSample (0, 100), 0.3f, 1e-6f);
}
} // namespace
