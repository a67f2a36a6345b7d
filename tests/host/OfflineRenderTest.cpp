// A host that renders offline (VST3 kOffline), as fast as the machine goes, hears what real-time
// play gives: the same bars recorded, the diced sound from the same bar, re-rolls after automation
// where the automation is, at any block size; and two such renders of the reduced edition are the
// same to the bit.
#include "HostFixture.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double beatsPerSample = bpm / 60.0 / rate;
// One tick of the plug-in's timer, in beats.
constexpr double tickBeats = 0.033 * bpm / 60.0;

struct Render
{
    juce::AudioBuffer<float> input, output;
};

// The song played once from its start, block by block with the host's transport; `beforeBlock`
// may move parameters at a block's start beat. Offline: as fast as it goes. In real time each block
// is handed over no sooner than the song's clock reaches it, as a sound card asks for it.
Render renderSong (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& song, int blockSize, bool offline,
                   const std::function<void (double)>& beforeBlock = {})
{
    plugin.setNonRealtime (offline);
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, blockSize);
    hostkit::Transport transport;
    transport.sampleRate = rate;
    transport.bpm = bpm;
    plugin.setPlayHead (&transport);

    Render r;
    const int total = song.getNumSamples();
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    r.input.makeCopyOf (song);
    r.output.setSize (2, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min (blockSize, total - pos);
        if (beforeBlock)
            beforeBlock (pos * beatsPerSample);
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, song, juce::jmin (ch, song.getNumChannels() - 1), pos, n);
        plugin.processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            r.output.copyFrom (ch, pos, block, juce::jmin (ch, channels - 1), 0, n);
        transport.advance (n);
        if (! offline)
            std::this_thread::sleep_until (start + std::chrono::microseconds ((juce::int64) ((pos + n) / rate * 1.0e6)));
    }
    plugin.setPlayHead (nullptr);
    plugin.releaseResources();
    return r;
}

// The song beat of the first sample where two signals part (-1 when they never do).
double beatWhereTheyPart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > 1.0e-6f)
                return i * beatsPerSample;
    return -1.0;
}

int barOf (double beat) { return (int) std::floor (beat / 4.0 + 1.0e-9) + 1; }

bool sameToTheBit (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

const int blockSizes[] = { 1, 64, 512, 4096 };

// A fresh armed reduced edition on 16 bars of a drum track (no loop brace): THRU records the
// largest capture, 8 bars, and the diced sound comes in over the track from bar 9.
TEST_F (HostedPlugin, AnOfflineRenderOfAFreshArmedInstanceDicesFromTheBarRealTimePlayDoes)
{
    const auto song = hostkit::makeDrumTrack (rate, bpm, 16);

    auto realTime = load (rate, 512);
    ASSERT_NE (realTime.instance, nullptr);
    // Real time, only as far as it takes: ten bars.
    const auto played = renderSong (*realTime.instance, hostkit::makeDrumTrack (rate, bpm, 10), 512, false);
    const double playedFrom = beatWhereTheyPart (played.output, played.input);
    ASSERT_GT (playedFrom, 0.0) << "real-time play never diced";
    const auto playedBeats = stateProperty (*realTime.instance, "beats");
    std::cout << "real-time play diced from beat " << playedFrom << ", " << playedBeats << " beats recorded\n";
    realTime.instance.reset();

    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto loaded = load (rate, blockSize);
        ASSERT_NE (loaded.instance, nullptr);
        const auto rendered = renderSong (*loaded.instance, song, blockSize, true);
        const double from = beatWhereTheyPart (rendered.output, rendered.input);
        ASSERT_GT (from, 0.0) << "the offline render stayed the dry track";
        std::cout << "blocks of " << blockSize << ": diced from beat " << from << "\n";
        EXPECT_EQ (barOf (from), barOf (playedFrom)) << "offline from beat " << from << ", real time from beat " << playedFrom;
        // The grab comes back at the bar line plus its margin (0.45 beat); the tick that takes it
        // and the next block play the new loop: within a tick, rounded to the blocks' edges.
        EXPECT_GE (from, 32.45);
        EXPECT_LT (from, 32.45 + 2.0 * tickBeats + 2.0 * blockSize * beatsPerSample) << from;
        EXPECT_EQ (stateProperty (*loaded.instance, "beats"), playedBeats) << "other bars were recorded";
        EXPECT_TRUE (getLogFileText().contains ("Audio renders offline: the timer follows the song"));
    }
}

// The reduced edition seeds its fills, so the same song rendered offline twice at one block size
// gives the same samples.
TEST_F (HostedPlugin, TwoOfflineRendersOfTheSameSongAreTheSameToTheBit)
{
    const auto song = hostkit::makeDrumTrack (rate, bpm, 16);
    for (const int blockSize : { 64, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto first = load (rate, blockSize), second = load (rate, blockSize);
        ASSERT_NE (first.instance, nullptr);
        ASSERT_NE (second.instance, nullptr);
        const auto a = renderSong (*first.instance, song, blockSize, true);
        const auto b = renderSong (*second.instance, song, blockSize, true);
        ASSERT_GT (beatWhereTheyPart (a.output, a.input), 0.0);
        EXPECT_TRUE (sameToTheBit (a.output, b.output)) << "they part at beat " << beatWhereTheyPart (a.output, b.output);
    }
}

// The full edition on a project's starter loop, fills off: CHAOS automated at beat 17 rolls anew
// at the next tick, as in real time; the same render without the automation shows where.
TEST_F (HostedPlugin, AnOfflineRenderRollsAnewWhereChaosIsAutomated)
{
    const auto song = hostkit::makeDrumTrack (rate, bpm, 12);
    constexpr double automatedAt = 17.0;
    auto opened = [&] (int blockSize) {
        auto loaded = loadEdition (fullEdition, rate, blockSize);
        if (loaded.instance != nullptr)
        {
            juce::NamedValueSet starter;
            starter.set ("loop", "starter:0");
            EXPECT_TRUE (hostkit::restoreStateWith (*loaded.instance, starter));
            if (auto* fills = parameterNamed (*loaded.instance, "Fill every"))
                fills->setValueNotifyingHost (0.0f);
        }
        return loaded;
    };
    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto still = opened (blockSize), moved = opened (blockSize);
        ASSERT_NE (still.instance, nullptr);
        ASSERT_NE (moved.instance, nullptr);
        auto* chaos = parameterNamed (*moved.instance, "Chaos");
        ASSERT_NE (chaos, nullptr);
        const auto plain = renderSong (*still.instance, song, blockSize, true);
        bool done = false;
        const auto automated = renderSong (*moved.instance, song, blockSize, true, [&] (double beat) {
            if (! done && beat >= automatedAt)
            {
                chaos->setValueNotifyingHost (0.55f);
                done = true;
            }
        });
        const double parted = beatWhereTheyPart (plain.output, automated.output);
        ASSERT_GT (parted, 0.0) << "the automation rolled nothing";
        // The roll comes at the first tick from the automated block on; it is heard from the next
        // eighth-note step.
        EXPECT_GE (parted, automatedAt);
        EXPECT_LT (parted, automatedAt + 0.5 + tickBeats + 2.0 * blockSize * beatsPerSample) << parted;
    }
}
} // namespace

namespace
{
// The reduced edition seeds each fill from the pattern's roll serial: a project saved and opened
// again in a fresh instance plays the same song to the bit, fills included.
TEST_F (HostedPlugin, AReopenedProjectPlaysTheFillsItPlayedBefore)
{
    const auto song = hostkit::makeDrumTrack (rate, bpm, 8);
    auto saved = load (rate, 512);
    ASSERT_NE (saved.instance, nullptr);
    juce::NamedValueSet starter;
    starter.set ("loop", "starter:0");
    ASSERT_TRUE (hostkit::restoreStateWith (*saved.instance, starter));
    const auto before = renderSong (*saved.instance, song, 512, true);
    ASSERT_GT (beatWhereTheyPart (before.output, before.input), -1.0) << "nothing was diced";
    juce::MemoryBlock project;
    saved.instance->getStateInformation (project);

    auto reopened = load (rate, 512);
    ASSERT_NE (reopened.instance, nullptr);
    reopened.instance->setStateInformation (project.getData(), (int) project.getSize());
    const auto after = renderSong (*reopened.instance, song, 512, true);
    EXPECT_TRUE (sameToTheBit (before.output, after.output)) << "they part at beat " << beatWhereTheyPart (before.output, after.output);
}
} // namespace
