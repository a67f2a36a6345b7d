#include "library/KeptSamples.h"

#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "library/SafeFiles.h"
#include "platform/DiskFlush.h"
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

// The key of the rest of the stream, written on to copy as it is read (when there is one); empty
// when reading or writing failed. Whole chunks are a multiple of 8 bytes, so every word starts at
// the same place in the file however the reads are cut.
juce::String keyOfStream (juce::FileInputStream& in, juce::OutputStream* copy)
{
    juce::HeapBlock<char> buffer (chunkBytes);
    juce::uint64 h = 0, total = 0;
    for (;;)
    {
        const int n = readFully (in, buffer, chunkBytes);
        if (n < 0 || (copy != nullptr && n > 0 && ! copy->write (buffer, (size_t) n)))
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

// Writes sample's bytes into the fresh file to; true only when all of them went in and what went
// in gives key (the sample may have changed since its key was taken).
bool copyWithKey (const juce::File& sample, const juce::File& to, const juce::String& key)
{
    juce::FileInputStream in (sample);
    if (! in.openedOk())
        return false;
    juce::String written;
    {
        juce::FileOutputStream out (to, chunkBytes);
        if (! out.openedOk())
            return false;
        written = keyOfStream (in, &out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return written == key;
}

// What lies where a copy with these bytes belongs (in the folder named by their key).
enum class Place
{
    free,    // nothing
    whole,   // the very same bytes: the copy is kept already
    damaged, // a file whose bytes no longer give its folder's key (cut short by a power cut, say)
    taken    // a folder, an unreadable file, or other bytes that give the key all the same: never replaced
};

Place placeFor (const juce::File& kept, const juce::File& bytes)
{
    if (! kept.exists())
        return Place::free;
    if (! platform::fileExists (kept))
        return Place::taken;
    if (sameBytes (kept, bytes))
        return Place::whole;
    // Only bytes read and found wrong make a copy damaged; one that cannot be read stays.
    return keptSampleIsDamaged (kept) ? Place::damaged : Place::taken;
}
} // namespace

juce::String sampleContentKey (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? keyOfStream (in, nullptr) : juce::String();
}

bool keptSampleIsDamaged (const juce::File& kept)
{
    const auto found = sampleContentKey (kept);
    return found.isNotEmpty() && found != kept.getParentDirectory().getFileName();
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

    switch (placeFor (kept, sample))
    {
        case Place::whole: return kept;
        case Place::taken: return {};
        case Place::free:
            if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
                return {};
            break;
        case Place::damaged: break;
    }

    // A short hidden name whatever the sample is called, so a name near the length limit is kept too.
    juce::TemporaryFile copy (kept, hiddenTemporarySibling (kept));
    if (! copyWithKey (sample, copy.getFile(), key) || ! platform::flushFileToDisk (copy.getFile()))
        return {};
    // Another instance may have kept the same sample meanwhile: a whole copy there is used as it
    // is, and what gives the key but holds other bytes is never replaced.
    switch (placeFor (kept, copy.getFile()))
    {
        case Place::whole: return kept;
        case Place::taken: return {};
        case Place::free:
        case Place::damaged: break;
    }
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
