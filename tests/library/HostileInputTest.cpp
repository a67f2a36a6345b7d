// Loop files are outside input: whatever a file in the user's folder claims in its header, opening
// it ends quickly with a loop or a message. Cases the fuzzing of the loop reader turned up
// (scripts/test-hardening.sh runs them under the sanitizers as well).
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "library/LibraryFixtures.h"
#include "library/LoopFile.h"

#include <cstring>

namespace
{
// Offset of the data of an AIFF chunk ("COMM", "SSND"), or -1.
int aiffChunkData (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* p = static_cast<const unsigned char*> (bytes.getData());
    size_t pos = 12;
    while (pos + 8 <= bytes.getSize())
    {
        const auto size = (size_t) juce::ByteOrder::bigEndianInt (p + pos + 4);
        if (std::memcmp (p + pos, id, 4) == 0)
            return (int) pos + 8;
        pos += 8 + size + (size & 1);
    }
    return -1;
}
} // namespace

// Sample widths the AIFF reader cannot hold in its block buffer: a frame wider than the buffer
// (2 channels of 29793 bits) made it loop forever without reading anything, freezing the message
// thread and with it the DAW; a frame narrower than a byte (1 channel of 4 bits) made it divide by
// zero, which ends the host's process. Either file must be refused at once.
TEST (HostileLoopFile, AiffWithAnUnreadableSampleWidthIsRefusedAtOnce)
{
    struct Case { int channels; juce::uint16 bits; };
    for (const auto c : { Case { 2, 29793 }, Case { 1, 4 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels of " + juce::String (c.bits) + " bits");
        const auto file = libtest::freshFolder ("hostile").getChildFile ("Odd 120bpm.aiff");
        ASSERT_TRUE (libtest::writeAudio (file, libtest::clickLoop (0.5, 44100.0, c.channels), 44100.0, 16));
        auto bytes = libtest::bytesOf (file);
        const int comm = aiffChunkData (bytes, "COMM");
        ASSERT_GT (comm, 0);
        auto* p = static_cast<unsigned char*> (bytes.getData());
        p[comm + 6] = (unsigned char) (c.bits >> 8); // sample size, big-endian
        p[comm + 7] = (unsigned char) (c.bits & 0xff);
        libtest::writeBytes (file, bytes);

        juce::String error;
        EXPECT_EQ (readLoopFile (file, error), nullptr);
        EXPECT_EQ (error, "Can't open Odd 120bpm.aiff");
    }
}

// A metadata chunk that claims far more bytes than the file holds (a 4 GB "bext" in a file of a few
// kilobytes): JUCE's readers ask for a block of the claimed size before reading it, which fails or
// swaps the host. The file is refused; a chunk of another kind cut short at the end still plays.
// (The hardening run limits single allocations, so the old behaviour also fails there outright.)
TEST (HostileLoopFile, MetadataChunkClaimingMoreThanTheFileIsRefused)
{
    struct Case { const char* name; const char* id; bool bigEndian; bool refused; };
    for (const auto c : { Case { "Claim 120bpm.wav", "bext", false, true },
                          Case { "Claim 120bpm.wav", "smpl", false, true },
                          Case { "Claim 120bpm.wav", "cue ", false, true },
                          Case { "Claim 120bpm.aiff", "INST", true, true },
                          Case { "Claim 120bpm.wav", "junk", false, false },
                          Case { "Claim 120bpm.aiff", "ANNO", true, false } })
    {
        SCOPED_TRACE (juce::String (c.name) + " with " + c.id);
        const auto file = libtest::freshFolder ("hostile").getChildFile (c.name);
        ASSERT_TRUE (libtest::writeAudio (file, libtest::clickLoop (0.5, 44100.0, 2), 44100.0, 16));
        auto bytes = libtest::bytesOf (file);
        // appended after the audio, as a tagging tool would add it
        unsigned char chunk[16] = {};
        std::memcpy (chunk, c.id, 4);
        const juce::uint32 claim = 0xfffffff0u;
        for (int i = 0; i < 4; ++i)
            chunk[4 + i] = (unsigned char) (c.bigEndian ? claim >> (24 - 8 * i) : claim >> (8 * i));
        bytes.append (chunk, sizeof (chunk));
        // the container's length covers the new chunk, so the reader walks into it
        auto* p = static_cast<unsigned char*> (bytes.getData());
        const auto length = (juce::uint32) bytes.getSize() - 8;
        for (int i = 0; i < 4; ++i)
            p[4 + i] = (unsigned char) (c.bigEndian ? length >> (24 - 8 * i) : length >> (8 * i));
        libtest::writeBytes (file, bytes);

        juce::String error;
        auto loop = readLoopFile (file, error);
        if (c.refused)
        {
            EXPECT_EQ (loop, nullptr);
            EXPECT_EQ (error, "Can't open " + juce::String (c.name));
        }
        else
        {
            ASSERT_NE (loop, nullptr) << error;
            EXPECT_EQ (loop->audio.getNumSamples(), 22050);
        }
    }
}
