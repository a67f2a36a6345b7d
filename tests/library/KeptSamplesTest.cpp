// The samples that loops from presets play from: kept by content under the name they came with,
// reused rather than rewritten, and never put in place of anything already there.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/KeptSamples.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "platform/SpecialFolders.h"

#include <iterator>

namespace
{
juce::MemoryBlock bytes (const juce::String& text, int zeros = 0)
{
    juce::MemoryBlock b (text.toRawUTF8(), text.getNumBytesAsUTF8());
    b.setSize (b.getSize() + (size_t) zeros, true);
    return b;
}

juce::File fileWith (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& content)
{
    const auto f = folder.getChildFile (name);
    folder.createDirectory();
    libtest::writeBytes (f, content);
    return f;
}

// What lies in a folder, hidden names included, in name order ("a|b").
juce::String contents (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString ("|");
}

TEST (KeptSamples, ContentKeysTellEveryByteAndTheLength)
{
    const auto folder = libtest::freshFolder ("keys");
    // Lengths around the 8-byte words and the 64 KiB reads, and contents that differ only in
    // trailing zeros or in one byte at either end.
    juce::MemoryBlock chunk (65536, true), chunkAndOne (65537, true), lastFlipped (65536, true), firstFlipped (65536, true);
    lastFlipped[65535] = 1;
    firstFlipped[0] = 1;
    const juce::MemoryBlock samples[] = { bytes ("", 1), bytes ("", 8), bytes ("", 9), bytes ("RIFF"),
                                          bytes ("RIFG"), bytes ("RIFF", 1), bytes ("RIFFWAVE"), bytes ("RIFFWAVe"),
                                          chunk, chunkAndOne, lastFlipped, firstFlipped };
    juce::StringArray keys;
    for (size_t i = 0; i < std::size (samples); ++i)
    {
        const auto key = sampleContentKey (fileWith (folder, "s" + juce::String ((int) i), samples[i]));
        EXPECT_EQ (key.length(), 16) << i;
        EXPECT_TRUE (key.containsOnly ("0123456789abcdef")) << key;
        EXPECT_FALSE (keys.contains (key)) << "sample " << i << " shares its key";
        keys.add (key);
        // The same bytes in another file give the same key.
        EXPECT_EQ (sampleContentKey (fileWith (folder, "again", samples[i])), key) << i;
    }
    EXPECT_EQ (sampleContentKey (folder.getChildFile ("none.wav")), "");
}

TEST (KeptSamples, OneContentAndNameIsKeptOnceAndReused)
{
    const auto from = libtest::freshFolder ("Night");
    const auto sample = libtest::writeClickWav (from.getChildFile ("Break 96.wav"), 1.0);
    const auto kept = keepSampleCopy (sample);
    ASSERT_NE (kept, juce::File());
    EXPECT_EQ (kept.getFileName(), "Break 96.wav");
    EXPECT_EQ (kept.getParentDirectory().getFileName(), sampleContentKey (sample));
    EXPECT_EQ (kept.getParentDirectory().getParentDirectory(), keptSamplesFolder());
    EXPECT_TRUE (kept.hasIdenticalContentTo (sample));
    EXPECT_TRUE (isKeptSample (kept));
    EXPECT_FALSE (isKeptSample (sample));
    EXPECT_EQ (contents (kept.getParentDirectory()), "Break 96.wav"); // no temporary left beside it

    // Kept again, from anywhere: the same file, not written again.
    const juce::Time written (2001, 0, 1, 12, 0);
    ASSERT_TRUE (kept.setLastModificationTime (written));
    const auto elsewhere = libtest::freshFolder ("Day").getChildFile ("Break 96.wav");
    ASSERT_TRUE (sample.copyFileTo (elsewhere));
    EXPECT_EQ (keepSampleCopy (sample), kept);
    EXPECT_EQ (keepSampleCopy (elsewhere), kept);
    EXPECT_EQ (kept.getLastModificationTime(), written);

    // Other audio of the same name is kept apart; the same audio under another name keeps that name.
    const auto other = libtest::writeClickWav (libtest::freshFolder ("Dusk").getChildFile ("Break 96.wav"), 2.0);
    const auto keptOther = keepSampleCopy (other);
    ASSERT_NE (keptOther, juce::File());
    EXPECT_NE (keptOther.getParentDirectory(), kept.getParentDirectory());
    EXPECT_TRUE (keptOther.hasIdenticalContentTo (other));
    EXPECT_TRUE (kept.hasIdenticalContentTo (sample));
    const auto renamed = from.getChildFile ("Break renamed.wav");
    ASSERT_TRUE (sample.copyFileTo (renamed));
    EXPECT_EQ (keepSampleCopy (renamed), kept.getParentDirectory().getChildFile ("Break renamed.wav"));
}

TEST (KeptSamples, WhatIsAlreadyThereIsNeverReplaced)
{
    const auto from = libtest::freshFolder ("Night");
    const auto sample = libtest::writeClickWav (from.getChildFile ("a.wav"), 1.5);
    const auto place = keptSamplesFolder().getChildFile (sampleContentKey (sample));
    // Other bytes, or a folder, where the copy belongs (a damaged disk, a hand-made file). The
    // other file is as long as the sample and differs only in its last byte.
    auto other = libtest::bytesOf (sample);
    other[other.getSize() - 1] ^= 1;
    const auto theirs = fileWith (place, "a.wav", other);
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    EXPECT_EQ (libtest::bytesOf (theirs), other);
    EXPECT_EQ (contents (place), "a.wav");
    theirs.deleteFile();
    place.getChildFile ("a.wav").createDirectory();
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    EXPECT_TRUE (place.getChildFile ("a.wav").isDirectory());

    // Nothing to keep, and nowhere to keep it.
    EXPECT_EQ (keepSampleCopy (from.getChildFile ("gone.wav")), juce::File());
    platform::setRoamingAppDataFolderForTesting (juce::File());
    EXPECT_EQ (keptSamplesFolder(), juce::File());
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    platform::setRoamingAppDataFolderForTesting (std::nullopt);
}

TEST (KeptSamples, APresetsOwnCopyLiesBesideItsPresetFile)
{
    const auto preset = libtest::freshFolder ("Night");
    getPresetFile (preset).replaceWithText ("<KESTOVAR/>");
    const auto noPreset = libtest::freshFolder ("Loops");
    struct Case { juce::File file; bool copy; };
    const Case cases[] = {
        { preset.getChildFile ("a.wav"), true },
        { noPreset.getChildFile ("a.wav"), false },
        { preset.getChildFile ("Kit").getChildFile ("a.wav"), false }, // deeper in: no preset's own
        { juce::File(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPresetSampleCopy (c.file), c.copy) << c.file.getFullPathName();
}
} // namespace
