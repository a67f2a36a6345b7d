// The samples that loops from presets play from: kept by content under the name they came with,
// reused rather than rewritten, and never put in place of anything already there.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/KeptSamples.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "platform/DiskFlush.h"
#include "platform/SpecialFolders.h"

#include <cstring>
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

// Puts exactly these bytes at the file's name, none included (JUCE's replaceWithData deletes the
// file for none).
void putBytes (const juce::File& file, const juce::MemoryBlock& content)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (content.getSize() > 0) // an empty block has no data to hand over
        out.write (content.getData(), content.getSize());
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

// Other bytes that give the same content key: the first two 8-byte words changed so that the mix
// of the key is the same after them (the key's mix is quick, not forge-proof). Built from the
// mix's own steps, undone for the second word.
juce::MemoryBlock sameKeyOtherBytes (juce::MemoryBlock b)
{
    using u64 = juce::uint64;
    constexpr u64 a = 0x87c37b91114253d5ull, m = 0x4cf5ad432745937full;
    const auto rotl = [] (u64 x, int n) { return (x << n) | (x >> (64 - n)); };
    const auto inverse = [] (u64 odd) { u64 x = odd; for (int i = 0; i < 6; ++i) x *= 2 - odd * x; return x; };
    const auto spread = [&] (u64 w) { return rotl (w * a, 31) * m; };
    const auto mix = [&] (u64 h, u64 w) { return rotl (h ^ spread (w), 27) * 5 + 0x52dce729; };
    auto* words = static_cast<char*> (b.getData());
    const u64 w0 = juce::ByteOrder::littleEndianInt64 (words), w1 = juce::ByteOrder::littleEndianInt64 (words + 8);
    const u64 after = mix (mix (0, w0), w1);
    const u64 w0x = w0 ^ 0x0000ff0000000000ull;
    const u64 spreadWanted = rotl ((after - 0x52dce729) * inverse (5), 64 - 27) ^ mix (0, w0x);
    const u64 w1x = rotl (spreadWanted * inverse (m), 64 - 31) * inverse (a);
    const u64 le[] = { juce::ByteOrder::swapIfBigEndian (w0x), juce::ByteOrder::swapIfBigEndian (w1x) };
    std::memcpy (words, le, sizeof (le));
    return b;
}

TEST (KeptSamples, WhatIsAlreadyThereIsNeverReplaced)
{
    const auto from = libtest::freshFolder ("Night");
    const auto sample = libtest::writeClickWav (from.getChildFile ("a.wav"), 1.5);
    const auto place = keptSamplesFolder().getChildFile (sampleContentKey (sample));
    // Other bytes of the same key and length where the copy belongs: another sample's whole copy,
    // which projects may name.
    const auto other = sameKeyOtherBytes (libtest::bytesOf (sample));
    ASSERT_NE (other, libtest::bytesOf (sample));
    const auto theirs = fileWith (place, "a.wav", other);
    ASSERT_EQ (sampleContentKey (theirs), sampleContentKey (sample));
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    EXPECT_EQ (libtest::bytesOf (theirs), other);
    EXPECT_EQ (contents (place), "a.wav");
    // A folder where the copy belongs, or a file where its content's folder belongs.
    theirs.deleteFile();
    place.getChildFile ("a.wav").createDirectory();
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    EXPECT_TRUE (place.getChildFile ("a.wav").isDirectory());
    place.deleteRecursively();
    libtest::writeBytes (place, other);
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    EXPECT_EQ (libtest::bytesOf (place), other);

    // Nothing to keep, and nowhere to keep it.
    EXPECT_EQ (keepSampleCopy (from.getChildFile ("gone.wav")), juce::File());
    platform::setRoamingAppDataFolderForTesting (juce::File());
    EXPECT_EQ (keptSamplesFolder(), juce::File());
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    platform::setRoamingAppDataFolderForTesting (std::nullopt);
}

// A kept copy whose bytes no longer give its folder's key (cut short at its name by a power cut,
// or changed) is damaged: keeping the whole sample again writes it anew, through a hidden sibling.
TEST (KeptSamples, ADamagedCopyIsWrittenAgainFromAWholeOne)
{
    const auto sample = libtest::writeClickWav (libtest::freshFolder ("Night").getChildFile ("Break.wav"), 2.0);
    const auto whole = libtest::bytesOf (sample);
    struct Case { const char* damage; juce::MemoryBlock bytes; };
    auto flipped = whole;
    flipped[whole.getSize() / 2] ^= 1;
    const Case cases[] = {
        { "cut to a third", juce::MemoryBlock (whole.getData(), whole.getSize() / 3) },
        { "cut to nothing", juce::MemoryBlock() },
        { "one byte changed", flipped },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.damage);
        keptSamplesFolder().deleteRecursively();
        const auto kept = keepSampleCopy (sample);
        ASSERT_NE (kept, juce::File());
        EXPECT_FALSE (keptSampleIsDamaged (kept));
        putBytes (kept, c.bytes);
        EXPECT_TRUE (keptSampleIsDamaged (kept));

        EXPECT_EQ (keepSampleCopy (sample), kept);
        EXPECT_EQ (libtest::bytesOf (kept), whole);
        EXPECT_FALSE (keptSampleIsDamaged (kept));
        EXPECT_EQ (contents (kept.getParentDirectory()), "Break.wav");
    }
    // Of a copy that cannot be read nothing is known.
    EXPECT_FALSE (keptSampleIsDamaged (keptSamplesFolder().getChildFile ("0000000000000000").getChildFile ("gone.wav")));
}

// A copy takes its name only once it is on the disk: when the flush fails, nothing new goes where
// projects look, and a damaged copy stays as it was rather than being replaced by an unflushed one.
TEST (KeptSamples, ACopyThatCannotBeFlushedTakesNoName)
{
    const auto sample = libtest::writeClickWav (libtest::freshFolder ("Night").getChildFile ("a.wav"), 1.0);
    const auto place = keptSamplesFolder().getChildFile (sampleContentKey (sample));
    platform::failDiskFlushesForTesting (1);
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    platform::failDiskFlushesForTesting (0);
    EXPECT_EQ (contents (place), "");

    const auto kept = keepSampleCopy (sample);
    ASSERT_EQ (kept, place.getChildFile ("a.wav"));
    const juce::MemoryBlock cut (libtest::bytesOf (sample).getData(), 1000);
    putBytes (kept, cut);
    platform::failDiskFlushesForTesting (1);
    EXPECT_EQ (keepSampleCopy (sample), juce::File());
    platform::failDiskFlushesForTesting (0);
    EXPECT_EQ (libtest::bytesOf (kept), cut);
    EXPECT_EQ (contents (place), "a.wav");
}

// The hidden sibling a copy is written into is short whatever the sample is called, so a name
// near the system's 255-character limit is kept as well.
TEST (KeptSamples, ANameNearTheLengthLimitIsKept)
{
    const auto name = juce::String::repeatedString ("b", 251) + ".wav";
    const auto sample = libtest::writeClickWav (libtest::freshFolder ("Night").getChildFile (name), 1.0);
    ASSERT_TRUE (sample.existsAsFile());
    const auto kept = keepSampleCopy (sample);
    ASSERT_NE (kept, juce::File());
    EXPECT_EQ (kept.getFileName(), name);
    EXPECT_TRUE (kept.hasIdenticalContentTo (sample));
    EXPECT_EQ (contents (kept.getParentDirectory()), name);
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
