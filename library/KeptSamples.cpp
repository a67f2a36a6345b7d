#include "library/KeptSamples.h"

#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "platform/SpecialFolders.h"

#include <cstring>

namespace
{
// A quick 64-bit mix of the bytes, one word at a time. It need not resist forgery: a copy found
// under a key is only ever reused after a byte-for-byte comparison.
constexpr juce::uint64 mixA = 0x87c37b91114253d5ull, mixB = 0x4cf5ad432745937full;

juce::uint64 rotateLeft (juce::uint64 x, int bits) { return (x << bits) | (x >> (64 - bits)); }

juce::uint64 avalanche (juce::uint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

juce::uint64 mixWord (juce::uint64 h, juce::uint64 word)
{
    h ^= rotateLeft (word * mixA, 31) * mixB;
    return rotateLeft (h, 27) * 5 + 0x52dce729;
}

// As many bytes as asked for, fewer only at the end of the file; -1 when reading failed.
int readFully (juce::FileInputStream& in, char* buffer, int wanted)
{
    int got = 0;
    while (got < wanted)
    {
        const int n = in.read (buffer + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    return in.getStatus().failed() ? -1 : got;
}

constexpr int chunkBytes = 1 << 16;

// Byte for byte, in large reads (a minute of audio is tens of megabytes, and a click must stay
// quick).
bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;
    juce::FileInputStream inA (a), inB (b);
    if (! inA.openedOk() || ! inB.openedOk())
        return false;
    juce::HeapBlock<char> bufferA (chunkBytes), bufferB (chunkBytes);
    for (;;)
    {
        const int n = readFully (inA, bufferA, chunkBytes);
        if (n < 0 || readFully (inB, bufferB, chunkBytes) != n || std::memcmp (bufferA, bufferB, (size_t) n) != 0)
            return false;
        if (n < chunkBytes)
            return true;
    }
}

// A copy already there stands for this sample only when it holds the very same bytes.
juce::File reusedOrNothing (const juce::File& kept, const juce::File& sample)
{
    return sameBytes (kept, sample) ? kept : juce::File();
}
} // namespace

juce::String sampleContentKey (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    // Whole chunks are a multiple of 8 bytes, so every word starts at the same place in the file
    // however the reads are cut.
    juce::HeapBlock<char> buffer (chunkBytes);
    juce::uint64 h = 0, total = 0;
    for (;;)
    {
        const int n = readFully (in, buffer, chunkBytes);
        if (n < 0)
            return {};
        int i = 0;
        for (; i + 8 <= n; i += 8)
            h = mixWord (h, juce::ByteOrder::littleEndianInt64 (buffer + i));
        if (i < n)
        {
            char tail[8] = {};
            std::memcpy (tail, buffer + i, (size_t) (n - i));
            h = mixWord (h, juce::ByteOrder::littleEndianInt64 (tail));
        }
        total += (juce::uint64) n;
        if (n < chunkBytes)
            break;
    }
    return juce::String::toHexString ((juce::int64) avalanche (h ^ total)).paddedLeft ('0', 16);
}

juce::File keepSampleCopy (const juce::File& sample)
{
    const auto root = keptSamplesFolder();
    const auto name = sample.getFileName();
    if (root == juce::File() || name.isEmpty() || ! platform::fileExists (sample))
        return {};
    const auto key = sampleContentKey (sample);
    if (key.isEmpty())
        return {};
    const auto folder = platform::childNamed (root, key);
    const auto kept = platform::childNamed (folder, name);
    if (kept == juce::File())
        return {};
    if (kept.exists())
        return platform::fileExists (kept) ? reusedOrNothing (kept, sample) : juce::File();

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return {};
    juce::TemporaryFile copy (kept, juce::TemporaryFile::useHiddenFile);
    if (! sample.copyFileTo (copy.getFile()) || copy.getFile().getSize() != sample.getSize())
        return {};
    // Another instance may have kept the same sample meanwhile; what is there is never replaced.
    if (kept.exists())
        return platform::fileExists (kept) ? reusedOrNothing (kept, sample) : juce::File();
    return copy.overwriteTargetFileWithTemporary() ? kept : juce::File();
}

bool isKeptSample (const juce::File& file)
{
    return liesBelow (file, keptSamplesFolder());
}

bool isPresetSampleCopy (const juce::File& file)
{
    return platform::fileExists (getPresetFile (file.getParentDirectory()));
}
