// DRAG WAV: the rendered file, its name and length, how it loops, and that it is what plays.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/LibraryFolders.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (const juce::File& f)
{
    auto r = openWav (f);
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    return b;
}

struct RenderRig
{
    RenderRig()
    {
        rendersFolder().deleteRecursively();
        p.recordArmed = false;
        p.setPlayConfigDetails (2, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        p.installLoop (makeStarterLoop (0), {});
        p.timerTick(); // the first pattern enters the pile
    }
    KestovarProcessor p;
};

TEST (Render, NameLengthAndHeader)
{
    RenderRig rig;
    rig.p.setParameterByName ("fillevery", 0.0f);
    const auto loop = rig.p.copyLoopPointers().first;
    const auto steps = rig.p.currentSteps();
    const auto path = rig.p.renderPlibToWav (steps, 12);
    ASSERT_TRUE (path.isNotEmpty());
    const juce::File file (path);
    EXPECT_EQ (file.getParentDirectory(), rendersFolder());
    const double tempo = rig.p.tempoInUse.load();
    EXPECT_EQ (file.getFileName(), loop->name + " " + juce::String (juce::roundToInt (tempo)) + " BPM roll 12.wav");

    auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    const auto loopBeats = rig.p.copyLoopPointers().second->loopBeats;
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround (loopBeats / (tempo / 60.0 / 48000.0)));

    // a second render of the same roll gets a numbered name, never overwriting the first
    const auto again = rig.p.renderPlibToWav (steps, 12);
    EXPECT_NE (again, path);
    EXPECT_TRUE (juce::File (again).existsAsFile());

#if JUCE_LINUX
    // libsndfile reads it as the 24-bit WAV it claims to be
    juce::ChildProcess info;
    ASSERT_TRUE (info.start (juce::StringArray { "sndfile-info", path }));
    {
        const auto text = info.readAllProcessOutput();
        EXPECT_TRUE (text.contains ("Signed 24 bit data") || text.contains ("PCM_24") || text.contains ("Bit Width     : 24")) << text;
        EXPECT_TRUE (text.contains ("48000")) << text;
    }
#endif
}

TEST (Render, ALoopNamedLikeAPathRendersIntoTheRendersFolder)
{
    zolttest::FreshWorkingFolder working;
    RenderRig rig;
    rig.p.setParameterByName ("fillevery", 0.0f);
    rendersFolder().createDirectory();
    const auto homeBefore = zolttest::entriesOf (zolttest::tempHome());
    int roll = 0;
    for (const juce::String name : { "~", "~x", "~/x", "..", "a/b", "a\\b" })
    {
        ++roll; // "~x" and "~/x" would share their file names otherwise
        auto loop = makeStarterLoop (0);
        loop->name = name;
        rig.p.installLoop (loop, {});
        rig.p.timerTick();
        const auto steps = rig.p.currentSteps();
        const auto stem = juce::File::createLegalFileName (name + " " + juce::String (juce::roundToInt (rig.p.tempoInUse.load())) + " BPM roll " + juce::String (roll));
        for (const juce::String expected : { stem + ".wav", stem + "_2.wav" })
        {
            const juce::File file (rig.p.renderPlibToWav (steps, roll));
            EXPECT_EQ (file.getParentDirectory(), rendersFolder()) << name;
            EXPECT_EQ (file.getFileName(), expected) << name;
            EXPECT_TRUE (file.existsAsFile()) << name;
        }
    }
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
    EXPECT_EQ (zolttest::entriesOf (zolttest::tempHome()), homeBefore);
}

TEST (Render, ALongLoopNameIsShortenedSoTheFileCanBeMade)
{
    // A file name holds 255 bytes of UTF-8 (255 UTF-16 units on Windows, never more than the
    // bytes), and the WAV is first written as "." + its name + ".part": the loop's part is cut
    // after a whole character, leaving room for the tempo, the roll, " with fills", ".wav", a
    // numbered variant and that sibling. "あ" is 3 bytes, "🥁" 4.
    const auto repeated = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), n); };
    struct Case
    {
        const char* what;
        juce::String loopName;
        bool fills;
        int roll;
        juce::String keptName;
    };
    const Case cases[] = {
        { "75 × あ with fills", repeated ("あ", 75), true, 3, repeated ("あ", 71) },
        { "75 × あ without fills, which fits", repeated ("あ", 75), false, 3, repeated ("あ", 75) },
        { "a cut that falls inside a character", "xx" + repeated ("あ", 100), true, 3, "xx" + repeated ("あ", 70) },
        { "drums of 4 bytes", repeated ("🥁", 70), true, 12, repeated ("🥁", 53) },
        { "long ASCII keeps the tempo and the roll", juce::String::repeatedString ("x", 300), false, 12,
          juce::String::repeatedString ("x", 128) }, // the legal name's own length
    };
    RenderRig rig;
    ASSERT_EQ (juce::String (juce::roundToInt (rig.p.tempoInUse.load())).length(), 3); // as the table counts
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.p.setParameterByName ("fillevery", c.fills ? 2.0f : 0.0f);
        auto loop = makeStarterLoop (0);
        loop->name = c.loopName;
        rig.p.installLoop (loop, {});
        rig.p.timerTick();
        const auto steps = rig.p.currentSteps();
        auto stem = c.keptName + " " + juce::String (juce::roundToInt (rig.p.tempoInUse.load())) + " BPM roll " + juce::String (c.roll);
        if (c.fills)
            stem << " with fills";
        const juce::String numbered = c.fills ? "2" : "_2"; // JUCE numbers after a digit with "_"
        for (const auto& expected : { stem + ".wav", stem + numbered + ".wav" })
        {
            const juce::File file (rig.p.renderPlibToWav (steps, c.roll));
            EXPECT_EQ (file.getParentDirectory(), rendersFolder());
            EXPECT_EQ (file.getFileName(), expected);
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), (size_t) 255);
        }
    }
}

TEST (Render, WithFillsItCoversWholeFillPeriodsAndSaysSo)
{
    RenderRig rig;
    rig.p.setParameterByName ("fillevery", 2.0f); // a fill every 2 bars
    const auto steps = rig.p.currentSteps();
    ASSERT_FALSE (rig.p.pile.entries.empty());
    auto& entry = rig.p.pile.entries.back();
    entry.fills = { { 0.8f, 0.0f, 11u }, { 0.9f, 2.0f, 22u }, { 0.7f, -3.0f, 33u } };
    const auto path = rig.p.renderPlibToWav (steps, entry.number);
    ASSERT_TRUE (path.isNotEmpty());
    EXPECT_TRUE (juce::File (path).getFileName().endsWith (" with fills.wav")) << path;
    const double tempo = rig.p.tempoInUse.load();
    const auto loopBeats = rig.p.copyLoopPointers().second->loopBeats; // one bar
    ASSERT_DOUBLE_EQ (loopBeats, 4.0);
    // three stored fills, one every two bars: 24 beats
    auto reader = openWav (juce::File (path));
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround (24.0 / (tempo / 60.0 / 48000.0)));
}

TEST (Render, LoopsSeamlesslyAndMatchesThePlayer)
{
    RenderRig rig;
    rig.p.setParameterByName ("fillevery", 0.0f);
    rig.p.setParameterByName ("drive", 0.0f);
    const auto steps = rig.p.currentSteps();
    const auto b = readAll (juce::File (rig.p.renderPlibToWav (steps, 1)));
    ASSERT_GT (b.getNumSamples(), 1000);
    EXPECT_GT (b.getRMSLevel (0, 0, b.getNumSamples()), 0.01f);
    // the last sample runs into the first: the jump across the seam is no bigger than the
    // largest step inside the file
    float largestStep = 0.0f;
    for (int i = 1; i < b.getNumSamples(); ++i)
        largestStep = std::max (largestStep, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
    EXPECT_LE (std::abs (b.getSample (0, 0) - b.getSample (0, b.getNumSamples() - 1)), largestStep + 1e-6f);

    // The second pass of a fresh player over the same steps is what the file holds.
    const auto [loop, map] = rig.p.copyLoopPointers();
    SlicePlayer player;
    player.prepare (48000.0);
    player.resetPattern (map->sliceCount());
    for (size_t i = 0; i < steps.size(); ++i)
    {
        player.order[i] = (int) (steps[i] & 0x1FF);
        player.stepFlags[i] = (int) (steps[i] >> 9);
    }
    player.setSwing (0.5, 0.5);
    player.setSendSettings (0.0f, true);
    const int n = b.getNumSamples();
    juce::AudioBuffer<float> live (2, 2 * n);
    live.clear();
    player.render (live, 0, 2 * n, 0.0, rig.p.tempoInUse.load() / 60.0 / 48000.0, *loop, *map);
    double diff = 0.0;
    for (int i = 0; i < n; ++i)
        diff = std::max (diff, (double) std::abs (live.getSample (0, n + i) - b.getSample (0, i)));
    EXPECT_LT (diff, 1.0e-4); // 24-bit quantisation
}

TEST (Render, DriveOffsetAndBadRequests)
{
    RenderRig rig;
    rig.p.setParameterByName ("fillevery", 0.0f);
    rig.p.setParameterByName ("chaos", 100.0f); // DRIVE at its top
    const auto steps = rig.p.currentSteps();
    const auto driven = readAll (juce::File (rig.p.renderPlibToWav (steps, 2)));
    rig.p.setParameterByName ("drive", 0.0f);
    const auto clean = readAll (juce::File (rig.p.renderPlibToWav (steps, 3)));
    ASSERT_EQ (driven.getNumSamples(), clean.getNumSamples()); // the latency never changes the length
    EXPECT_GT (driven.getRMSLevel (0, 0, driven.getNumSamples()), 0.01f);
    // driven audio is aligned with the clean one: their envelopes correlate best at lag 0
    auto envelopeCorrelation = [&] (int lag) {
        double s = 0.0;
        for (int i = 1000; i < clean.getNumSamples() - 1000; i += 7)
            s += std::abs (clean.getSample (0, i)) * std::abs (driven.getSample (0, i + lag));
        return s;
    };
    const double atZero = envelopeCorrelation (0);
    EXPECT_GT (atZero, envelopeCorrelation (49));
    EXPECT_GT (atZero, envelopeCorrelation (-49));

    // steps made for another cut, and no loop at all, give no file
    auto wrong = steps;
    wrong.push_back (0);
    EXPECT_TRUE (rig.p.renderPlibToWav (wrong, 4).isEmpty());
    rig.p.clearLoop();
    EXPECT_TRUE (rig.p.renderPlibToWav (steps, 5).isEmpty());
}
} // namespace
