// A host that renders offline (VST3 kOffline), as fast as the machine goes, hears what real-time
// play gives: the same bars recorded, the diced sound from the same bar, re-rolls after automation
// where the automation is, at any block size; and two such renders of the reduced edition are the
// same to the bit.
#include "SongRender.h"

#include <iostream>

namespace
{
using namespace songrender;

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
