/*
 * Checks the starter loops from the sound of a single drum up to the list the menu shows. With no
 * files in the starter folder, makeStarterLoop renders one of six built-in bars; with files there,
 * it loads the file at that index and falls back to a built-in bar if that fails. Indices wrap in
 * both cases. The folder in use is a global setting, so tests that depend on it keep a
 * StarterFolder alive for as long as they ask for loops, while the drum and noise tests call the
 * renderer directly.
 */
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/StarterLoops.h"
#include "platform/SpecialFolders.h"

#include <cmath>

namespace
{
// Points the starter folder at a fresh folder for the life of the object.
struct StarterFolder
{
    explicit StarterFolder (const juce::String& name) : folder (libtest::freshFolder (name))
    {
        setStarterLoopsFolderForTesting (folder);
    }
    // An empty File lifts the override. SharedFolderPath expects the real location, so a test that
    // left its own folder behind would make it fail.
    ~StarterFolder() { setStarterLoopsFolderForTesting ({}); }
    juce::File folder;
};

TEST (StarterLoops, SharedFolderPath)
{
    const auto shared = platform::commonAppDataFolder();
    ASSERT_NE (shared, juce::File());
    EXPECT_EQ (starterLoopsFolder().getFullPathName(),
               shared.getChildFile ("Quillmore").getChildFile ("KESTOVAR").getChildFile ("Starter Loops").getFullPathName());
}

// One bar is four beats, so its length in frames is 4 * 60 / BPM * 48000, rounded: 120000 at 96
// BPM and 90000 at 128.
TEST (StarterLoops, BuiltInLoopsAreOneBarAtTheirTempo)
{
    struct Case { const char* name; const char* genre; int frames; juce::uint32 noiseSeed; };
    const Case cases[] = {
        { "Dusty Funk Break", "Breaks", 120000, 2654435761u }, { "Boom Bap Kit", "Hip-hop", 128000, 1013904226u },
        { "Techno Rumble", "Techno", 90000, 3668339987u },     { "Jungle Roller", "DnB", 66977, 2027808452u },
        { "Trap Hat Run", "Trap", 82286, 387276917u },         { "Garage Shuffle", "UKG", 87273, 3041712678u },
    };
    const StarterFolder none ("no starters");
    EXPECT_EQ (starterLoopCount(), 6);
    // tanh (1.2) is about 0.8337, so the peak is about 0.6252. It is the same for each loop,
    // however many hits overlap in it.
    const double expectedPeak = 0.75 * std::tanh (1.2);
    for (int b = 0; b < 6; ++b)
    {
        const auto& c = cases[b];
        auto loop = makeStarterLoop (b);
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->name, c.name);
        EXPECT_EQ (loop->kind, c.genre);
        EXPECT_EQ (loop->starterIndex, b);
        EXPECT_TRUE (loop->filePath.isEmpty());
        EXPECT_EQ (loop->sampleRate, 48000.0);
        EXPECT_EQ (loop->beats, 4);
        EXPECT_EQ (loop->loadedBeats, 4);
        ASSERT_EQ (loop->audio.getNumChannels(), 2);
        EXPECT_EQ (loop->audio.getNumSamples(), c.frames) << c.name;
        // The louder of the two channels counts, since panned hits can leave the other one below
        // the expected peak.
        const float peak = juce::jmax (loop->audio.getMagnitude (0, 0, c.frames), loop->audio.getMagnitude (1, 0, c.frames));
        EXPECT_NEAR (peak, expectedPeak, 1.0e-5) << c.name;
        EXPECT_EQ ((int) loop->overview.size(), LoopData::overviewPoints);
        ASSERT_NE (loop->fileAudio, nullptr);
        EXPECT_EQ (loop->regionEnd, c.frames);
        EXPECT_FALSE (loop->hits.empty());
        // The two lists run in parallel, one class for each hit, so they must stay the same
        // length.
        EXPECT_EQ (loop->hits.size(), loop->hitClasses.size());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_TRUE (std::isfinite (loop->audio.getSample (ch, i)));

        // The noise is seeded by the index alone, so a second loop is the same sound.
        auto again = makeStarterLoop (b + 6);
        // b + 6 wraps round to b but is rendered anew. Every third frame is compared, which keeps
        // the loop short and would still catch different noise.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; i += 3)
                ASSERT_EQ (again->audio.getSample (ch, i), loop->audio.getSample (ch, i)) << c.name << " " << i;

        EXPECT_EQ (starterMenuText (b), juce::String (c.name) + "  (" + c.genre + ")");
        EXPECT_TRUE (starterFileName (b).isEmpty());
    }
}

// In C++ the remainder of a negative number is negative: -7 % 6 is -1, which is no index. Wrapping
// has to give 5, the last loop, and -12 has to give 0.
TEST (StarterLoops, IndicesWrapBothWays)
{
    const StarterFolder none ("no starters");
    struct Case { int n; const char* name; };
    for (const auto& c : { Case { -1, "Garage Shuffle" }, Case { 6, "Dusty Funk Break" }, Case { 13, "Boom Bap Kit" },
                           Case { -7, "Garage Shuffle" }, Case { -12, "Dusty Funk Break" } })
    {
        auto loop = makeStarterLoop (c.n);
        EXPECT_EQ (loop->name, c.name) << c.n;
        EXPECT_EQ (loop->starterIndex, wrapIndex (c.n, 6));
    }
}

// Energy of the left channel over [from, from + length).
double energy (const LoopData& loop, int from, int length)
{
    double sum = 0.0;
    // The range is clipped to the loop, so a window wholly before the start, such as [-480, 0),
    // has no energy instead of reading outside the buffer.
    for (int i = juce::jmax (0, from); i < juce::jmin (loop.audio.getNumSamples(), from + length); ++i)
        sum += (double) loop.audio.getSample (0, i) * loop.audio.getSample (0, i);
    return sum;
}

TEST (StarterLoops, HitsLandOnTheirSteps)
{
    const StarterFolder none ("no starters");
    // Techno Rumble: kicks on the four quarters at 128 BPM.
    auto techno = makeStarterLoop (2);
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // A quarter at 128 BPM is 60 / 128 * 48000 = 22500 frames.
        const int at = quarter * 22500;
        // Compares the 10 ms after the beat with the 10 ms before it. On the first quarter there
        // is nothing before, so any sound at all is enough.
        EXPECT_GT (energy (*techno, at, 480), 8.0 * energy (*techno, at - 480, 480)) << quarter;
    }
    // Dusty Funk Break: the kick on step 3 comes late by the swing (0.12 of a sixteenth).
    auto funk = makeStarterLoop (0);
    const double sixteenth = 60.0 / 96.0 / 4.0;
    // A sixteenth at 96 BPM is 7500 frames, so the late kick starts at 7500 * 3.12 = 23400 instead
    // of 22500.
    const int swungKick = (int) std::round (sixteenth * 3.12 * 48000.0);
    // The quiet window covers 23100 to 23340, after the straight position, so a kick played
    // without swing would already sound in it and fail the test.
    EXPECT_GT (energy (*funk, swungKick, 240), 10.0 * energy (*funk, swungKick - 300, 240));
}

TEST (StarterLoops, DrumVoicesStartAndEndWhereTheySay)
{
    struct Case { int voice; int length; };
    const Case cases[] = { { 0, 28800 }, { 1, 14400 }, { 2, 5760 }, { 3, 5760 }, { 4, 16800 }, { 5, 14400 }, { 6, 5760 } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> audio (2, 40000);
        audio.clear();
        std::uint32_t noise = 12345;
        // The start is given in seconds and falls between two frames. The hit must begin on frame
        // 1000, with silence up to it.
        starterdrums::renderStarterDrum (audio, c.voice, 1000.4 / 48000.0, 1.0, -1.0, noise);
        EXPECT_EQ (audio.getMagnitude (0, 0, 1000), 0.0f) << c.voice;
        EXPECT_GT (audio.getMagnitude (0, 1000, c.length), 0.0f) << c.voice;
        // From the stated length on, the voice must be exactly silent, not just faint: the
        // longest, 28800 frames, leaves 10200 to check.
        EXPECT_EQ (audio.getMagnitude (0, 1000 + c.length, 40000 - 1000 - c.length), 0.0f) << c.voice;
        // Pan fully left leaves the right channel silent.
        EXPECT_EQ (audio.getMagnitude (1, 0, 40000), 0.0f) << c.voice;
        // One noise step per frame, whatever the voice.
        std::uint32_t expected = 12345;
        for (int i = 0; i < c.length; ++i)
            starterdrums::nextNoiseSample (expected);
        // The generator's state is the count: it matches only if the voice drew exactly c.length
        // values. The hits of a loop can share one generator, so a voice that drew more or fewer
        // would change the noise of those after it.
        EXPECT_EQ (noise, expected) << c.voice;
    }

    // A hit near the end of the bar is cut there: the open hat of step 14 in a bar of 96 BPM.
    juce::AudioBuffer<float> bar (2, 120000);
    bar.clear();
    std::uint32_t noise = 1;
    // Step 14 starts at 14 * 7500 = 105000, which leaves 15000 frames of the bar for a voice of
    // 16800.
    starterdrums::renderStarterDrum (bar, 4, 14 * 60.0 / 96.0 / 4.0, 0.6, 0.3, noise);
    EXPECT_GT (bar.getMagnitude (0, 105000, 15000), 0.0f);
    std::uint32_t count = 1;
    for (int i = 0; i < 15000; ++i)
        starterdrums::nextNoiseSample (count);
    EXPECT_EQ (noise, count); // only the frames inside the bar were made
}

TEST (StarterLoops, NoiseGenerator)
{
    std::uint32_t x = 1;
    // The divisor is 2 to the power of 23, so this state gives about -0.968. The fixed first step
    // pins the sequence, and with it the sound of the built-in loops.
    EXPECT_FLOAT_EQ (starterdrums::nextNoiseSample (x), (float) (270369.0 / 8388608.0 - 1.0));
    EXPECT_EQ (x, 270369u);
    // Each starts at the far end of the range, so the first value replaces both.
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = starterdrums::nextNoiseSample (x);
        lo = juce::jmin (lo, v);
        hi = juce::jmax (hi, v);
    }
    // The range includes -1 but not 1. The two checks after these make sure the noise also fills
    // it.
    EXPECT_GE (lo, -1.0f);
    EXPECT_LT (hi, 1.0f);
    EXPECT_LT (lo, -0.99f);
    EXPECT_GT (hi, 0.99f);
}

// A tempo goes only where "bpm" follows the number: "Loop 120" and "BPM 120 Loop" stay whole. One
// separator goes with it, so "Tabla_95bpm_dry" keeps a single underscore. Only one tempo is taken
// out, which leaves "Kit bpm" from "Kit 90 bpm bpm", and a name that is nothing but a tempo ends
// up empty.
TEST (StarterLoops, DisplayNames)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "Funky Break 120 BPM", "Funky Break" }, { "Tabla_95bpm_dry", "Tabla_dry" },  { "Loop 120", "Loop 120" },
        { "BPM 120 Loop", "BPM 120 Loop" },        { "  Shaker 100bpm  ", "Shaker" },    { "Amen-136.5-bpm", "Amen" },
        { "120bpm", "" },                          { "Kit bpm", "Kit" },                 { "Kit 90 bpm bpm", "Kit bpm" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (starterDisplayName (c.in), c.out) << c.in;
}

TEST (StarterLoops, FilesInTheStarterFolder)
{
    const StarterFolder starters ("starters");
    libtest::writeClickWav (starters.folder.getChildFile ("Tabla 100 BPM.wav"), 2.4);
    libtest::writeClickWav (starters.folder.getChildFile ("Amen Break 136 BPM.wav"), 2.0);
    libtest::writeClickWav (starters.folder.getChildFile ("Breakbeat Drums 1.wav"), 2.0);
    // Starter order: Breakbeat Drums 1, Amen Break 136 BPM, Tabla 100 BPM.
    EXPECT_EQ (starterLoopCount(), 3);
    // The order is not alphabetical, or Amen would be first.
    EXPECT_EQ (starterFileName (0), "Breakbeat Drums 1.wav");
    EXPECT_EQ (starterFileName (-1), "Tabla 100 BPM.wav");
    EXPECT_EQ (starterFileName (3), "Breakbeat Drums 1.wav");
    EXPECT_EQ (starterIndexOf ("Amen Break 136 BPM.wav"), 1);
    // Names must match in case as well; -1 means there is no such starter.
    EXPECT_EQ (starterIndexOf ("amen break 136 bpm.wav"), -1);
    EXPECT_EQ (starterMenuText (1), juce::String::fromUTF8 ("Amen Break \xc2\xb7 136 BPM"));
    // Without a tempo in the file name the menu shows the bare name and no dot.
    EXPECT_EQ (starterMenuText (0), "Breakbeat Drums 1");

    auto last = makeStarterLoop (-1);
    EXPECT_EQ (last->name, "Tabla");
    // The loop carries the wrapped index, not the -1 asked for, so a reference made from it points
    // straight at the file.
    EXPECT_EQ (last->starterIndex, 2);
    EXPECT_EQ (last->filePath, starters.folder.getChildFile ("Tabla 100 BPM.wav").getFullPathName());
    EXPECT_TRUE (last->kind == "Drums" || last->kind == "Percussion") << last->kind;
    EXPECT_EQ (last->beats, 4); // 2.4 s at the 100 BPM of its name

    auto first = makeStarterLoop (3);
    EXPECT_EQ (first->name, "Breakbeat Drums 1");
    EXPECT_EQ (first->starterIndex, 0);
}

TEST (StarterLoops, AFileThatFailsIsReplacedByABuiltInLoopInItsPlace)
{
    const StarterFolder starters ("failing starters");
    // With the broken one below this makes eight files, more than the six built-in loops, so the
    // place in the file list and the built-in index cannot be the same number.
    for (int i = 0; i < 7; ++i)
        libtest::writeClickWav (starters.folder.getChildFile ("Loop " + juce::String (i) + ".wav"), 1.0);
    starters.folder.getChildFile ("Loop 7.wav").replaceWithText ("broken");
    // The broken file is still listed: it fails only when it is loaded.
    ASSERT_EQ (starterFileName (7), "Loop 7.wav");

    auto loop = makeStarterLoop (7);
    // The built-in loop is picked by wrapping the file's index over six: 7 gives 1, the second
    // loop.
    EXPECT_EQ (loop->name, "Boom Bap Kit");
    EXPECT_TRUE (loop->filePath.isEmpty());
    // It stands where the file stands in the list, so the next step and a saved reference go on from there.
    EXPECT_EQ (loop->starterIndex, 7);
    // The full bar at 90 BPM, so the audio is that of the built-in loop and not just its name.
    EXPECT_EQ (loop->audio.getNumSamples(), 128000);
}
} // namespace
