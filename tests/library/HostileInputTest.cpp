// Loop files are outside input: whatever a file in the user's folder claims in its header, opening
// it ends quickly with a loop or a message. Cases the fuzzing of the loop reader turned up
// (scripts/test-hardening.sh runs them under the sanitizers as well).
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "library/LibraryFixtures.h"
#include "library/LoopFile.h"

#include <cstring>
#include <vector>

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

// Chunks whose headers JUCE's readers trust before reading them, appended after the audio as a
// tagging tool would add them: a "bext" claiming 4 GB in a file of a few kilobytes made the reader
// ask for 4 GB; a LIST of cue labels ("adtl") reaching past the end was walked forever; an AIFF
// COMT claiming 63 000 notes in a few bytes took seconds. Each is refused; sound chunks of the same
// kinds, and chunks of other kinds cut short at the end, still play.
// (The hardening run limits single allocations, so the 4 GB ask also fails there outright.)
TEST (HostileLoopFile, ChunksThatWouldStallTheReaderAreRefused)
{
    constexpr juce::uint32 huge = 0xfffffff0u;
    struct Case
    {
        const char* label;
        bool aiff;
        const char* id;
        juce::uint32 length;              // as declared
        std::vector<unsigned char> body;  // what follows the header
        bool refused;
    };
    const Case cases[] = {
        { "bext claiming 4 GB", false, "bext", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "smpl claiming 4 GB", false, "smpl", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "cue claiming 4 GB", false, "cue ", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "INST claiming 4 GB", true, "INST", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "cue labels past the end", false, "LIST", 5000, { 'a', 'd', 't', 'l' }, true },
        { "COMT with 63 072 notes in 4 bytes", true, "COMT", 4, { 0xf6, 0x60, 0, 0 }, true },
        { "MARK past the end", true, "MARK", huge, { 0, 1, 0, 0 }, true },
        { "one sound marker", true, "MARK", 10, { 0, 1, 0, 1, 0, 0, 0, 0, 1, 'a' }, false },
        { "cue labels that fit", false, "LIST", 4, { 'a', 'd', 't', 'l' }, false },
        { "junk claiming 4 GB", false, "junk", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, false },
        { "ANNO claiming 4 GB", true, "ANNO", huge, { 0, 0, 0, 0, 0, 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const juce::String name = c.aiff ? "Claim 120bpm.aiff" : "Claim 120bpm.wav";
        const auto file = libtest::freshFolder ("hostile").getChildFile (name);
        ASSERT_TRUE (libtest::writeAudio (file, libtest::clickLoop (0.5, 44100.0, 2), 44100.0, 16));
        auto bytes = libtest::bytesOf (file);
        const auto put32 = [&] (size_t at, juce::uint32 v) {
            auto* p = static_cast<unsigned char*> (bytes.getData());
            for (int i = 0; i < 4; ++i)
                p[at + (size_t) i] = (unsigned char) (c.aiff ? v >> (24 - 8 * i) : v >> (8 * i));
        };
        const auto at = bytes.getSize();
        bytes.setSize (at + 8, true);
        std::memcpy (static_cast<char*> (bytes.getData()) + at, c.id, 4);
        put32 (at + 4, c.length);
        bytes.append (c.body.data(), c.body.size());
        // the container's length covers the new chunk, so the reader walks into it
        put32 (4, (juce::uint32) bytes.getSize() - 8);
        libtest::writeBytes (file, bytes);

        juce::String error;
        auto loop = readLoopFile (file, error);
        if (c.refused)
        {
            EXPECT_EQ (loop, nullptr);
            EXPECT_EQ (error, "Can't open " + name);
        }
        else
        {
            ASSERT_NE (loop, nullptr) << error;
            EXPECT_EQ (loop->audio.getNumSamples(), 22050);
        }
    }
}
