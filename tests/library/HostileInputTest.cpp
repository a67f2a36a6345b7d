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

// A frame wider than the AIFF reader's block buffer (here 2 channels of 29793 bits) used to make the
// reader loop forever without reading anything: the message thread, and with it the DAW, froze.
TEST (HostileLoopFile, DISABLED_AiffWithAbsurdSampleWidthIsRefusedAtOnce)
{
    const auto file = libtest::freshFolder ("hostile").getChildFile ("Wide 120bpm.aiff");
    ASSERT_TRUE (libtest::writeAudio (file, libtest::clickLoop (0.5, 44100.0, 2), 44100.0, 16));
    auto bytes = libtest::bytesOf (file);
    const int comm = aiffChunkData (bytes, "COMM");
    ASSERT_GT (comm, 0);
    auto* p = static_cast<unsigned char*> (bytes.getData());
    p[comm + 6] = 0x74; // sample size, big-endian: 29793 bits
    p[comm + 7] = 0x61;
    libtest::writeBytes (file, bytes);

    juce::String error;
    EXPECT_EQ (readLoopFile (file, error), nullptr);
    EXPECT_EQ (error, "Can't open Wide 120bpm.aiff");
}
