/*
 * Writes small stereo buffers with writeWavFile and checks both the file that results and what is
 * left in the folder around it. Each test works in its own folder, emptied first by freshFolder,
 * so the file counts at the end cover that test alone. Success is judged by reading the file back
 * through JUCE, failure by a false result with the folder's contents unchanged.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "engine/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
juce::File freshFolder (const char* name)
{
    auto f = zolttest::tempHome().getChildFile (name);
    // Leftovers of an earlier run would upset the file counts and make writes to existing names
    // fail.
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

TEST (WavWriter, Writes24BitWavThatReadsBack)
{
    const auto dir = freshFolder ("wav-ok");
    juce::AudioBuffer<float> b (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        b.setSample (0, i, 0.5f * std::sin (i * 0.05f));
        // One NaN and one infinity in the right channel; both must come back as 0 while their
        // neighbours keep -0.25.
        b.setSample (1, i, i == 10 ? std::nanf ("") : (i == 11 ? INFINITY : -0.25f));
    }
    const auto file = dir.getChildFile ("out.wav");
    ASSERT_TRUE (writeWavFile (file, b, 44100.0));

    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has it deleted even when no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    juce::AudioBuffer<float> back (2, 1000);
    reader->read (&back, 0, 1000, 0, true, true);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (back.getSample (0, i), b.getSample (0, i), 1.0e-6f) << i;
    EXPECT_EQ (back.getSample (1, 10), 0.0f);
    EXPECT_EQ (back.getSample (1, 11), 0.0f);
    EXPECT_NEAR (back.getSample (1, 12), -0.25f, 1e-6f);
    // Exactly one file, so no temporary one stays beside it.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (WavWriter, NeverAppendsToOrReplacesAnExistingFile)
{
    const auto dir = freshFolder ("wav-exists");
    const auto file = dir.getChildFile ("taken.wav");
    file.replaceWithText ("keep me");
    juce::AudioBuffer<float> b (2, 10);
    b.clear();
    EXPECT_FALSE (writeWavFile (file, b, 48000.0));
    EXPECT_EQ (file.loadFileAsString(), "keep me");
}

TEST (WavWriter, FailuresLeaveNothingBehind)
{
    const auto dir = freshFolder ("wav-fail");
    juce::AudioBuffer<float> b (2, 10);
    b.clear();
    EXPECT_FALSE (writeWavFile (dir.getChildFile ("missing/sub/x.wav"), b, 48000.0));
    EXPECT_FALSE (writeWavFile (dir.getChildFile ("norate.wav"), b, 0.0));
    juce::AudioBuffer<float> none;
    EXPECT_FALSE (writeWavFile (dir.getChildFile ("nochannels.wav"), none, 48000.0));
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    // Names starting with a dot are counted separately because the check above ignores hidden
    // files.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}
} // namespace
