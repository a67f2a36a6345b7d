/*
 * Checks how a loop's tempo and beat count are worked out, and how a sound file on disk becomes
 * loaded loop data or an error text. Two tables feed bpmFromFileName and guessBeatCount directly;
 * the other tests write a real file into a folder, pass it to readLoopFile and compare the outcome
 * with what was written. Damaged files start as valid WAV or AIFF files whose header bytes are
 * then changed or whose end is cut off. A refusal shows up twice, as a null pointer and as a
 * message in the caller's string, and the tests look at both.
 */
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "library/LibraryFixtures.h"
#include "library/LoopFile.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
// Accepted tempos run from 50 to 220 inclusive: 49.9 and 220.5 give 0. A number marked with bpm
// beats an earlier plain one, so "drums 90 - 174 bpm" gives 174, while without a mark the first
// number in range wins, as in "90 then 100". Letters touching the digits spoil "kick120" but not
// "loop120.5bpm" or "x120 loop". A result of 0 means that no tempo was found.
TEST (LoopFile, TempoFromTheName)
{
    struct Case { const char* name; double bpm; };
    const Case cases[] = {
        { "Funk 120bpm", 120 },        { "bpm 95 groove", 95 },          { "Loop 2 100", 100 },
        { "kick120", 0 },              { "x120 loop", 120 },             { "Break_128_BPM_Am", 128 },
        { "drums 90 - 174 bpm", 174 }, { "Amen 136.5", 136.5 },          { "take 7 loop 300", 0 },
        { "Groove 1.2.3", 0 },         { "90 then 100", 90 },            { "BPM140", 140 },
        { "Loop 50", 50 },             { "Loop 220", 220 },              { "Loop 49.9", 0 },
        { "Loop 220.5", 0 },           { "no numbers", 0 },              { "", 0 },
        { "loop120.5bpm", 120.5 },     { "a100 b", 0 },                  { "Tape 85 ", 85 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (bpmFromFileName (c.name), c.bpm) << c.name;
}

// With a tempo the count is seconds * bpm / 60, rounded and at least 1: 10 s at 175 is 29.17, so
// 29, and 0.3 s at 120 is 0.6, so 1. A bpm of 0 means unknown, and the expected counts are then
// powers of two: 1.4 s gives 4 beats (about 171 bpm) rather than 2 (about 86), and 60 s gives 64.
// A length of zero or less falls back to 4.
TEST (LoopFile, BeatCountGuess)
{
    struct Case { double seconds, bpm; int beats; };
    const Case cases[] = {
        { 4.0, 120, 8 },  { 2.0, 0, 4 },  { 0.5, 0, 1 },  { 1.2, 0, 2 },   { 1.4, 0, 4 },   { 8.0, 0, 16 },
        { 6.0, 0, 16 },   { 3.3, 0, 8 },  { 2.0, 90, 3 }, { 2.1, 120, 4 }, { 10.0, 175, 29 }, { 0.3, 120, 1 },
        { 0.0, 120, 4 },  { -1.0, 0, 4 }, { 60.0, 0, 64 }, { 0.1, 0, 1 },  { 15.0, 128, 32 }, { 16.0, 128, 34 }, { 1.0, 50, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (guessBeatCount (c.seconds, c.bpm), c.beats) << c.seconds << " s at " << c.bpm;
}

// One row of the format table: how to produce the file and how closely the loaded sound must match
// its source.
struct FormatCase
{
    const char* extension;
    const char* ffmpegArgs; // nullptr: written with JUCE
    // Sample depth for files written with JUCE. Rows converted by ffmpeg start from a 24-bit WAV
    // whatever this says, and there it only sets the tolerance of the lossless comparison.
    int bits;
    bool lossless;
    int paddedTo = 1; // a lossless coder that fills its last block with silence
};

class LoopFileFormats : public ::testing::TestWithParam<FormatCase> {};

// Writes the same click loop in the row's format, loads it and checks the fields first, then the
// sound: sample by sample for lossless formats, by loudness around the beats for lossy ones.
TEST_P (LoopFileFormats, OpensWithItsLengthNameAndSound)
{
    const auto& c = GetParam();
    const auto folder = libtest::freshFolder ("formats");
    const double rate = 48000.0;
    // 4 s at 48 kHz is 192000 frames holding 8 beats, so a beat falls every 24000 frames. The
    // lossy check further down relies on that spacing.
    const auto source = libtest::clickLoop (4.0, rate, 2);
    auto file = folder.getChildFile (juce::String ("Funk 120bpm.") + c.extension);
    if (c.ffmpegArgs == nullptr)
        ASSERT_TRUE (libtest::writeAudio (file, source, rate, c.bits));
    else
    {
        // The ffmpeg program is needed here to make the test file, which is separate from the
        // ZOLT_WITH_FFMPEG switch that decides what the reader is expected to open. GTEST_SKIP
        // returns from the test, so nothing below runs without the program.
        if (! libtest::haveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        const auto wav = folder.getChildFile ("source.wav");
        ASSERT_TRUE (libtest::writeAudio (wav, source, rate, 24));
        ASSERT_TRUE (libtest::convertWithFfmpeg (wav, file, juce::StringArray::fromTokens (c.ffmpegArgs, false)));
    }
#if ! ZOLT_WITH_FFMPEG
    // When the switch is 0 or undefined, these three extensions must be refused even though the
    // file itself is sound. The return keeps the success checks from running on a null loop.
    if (juce::String ("m4a caf aac").contains (c.extension))
    {
        juce::String error;
        EXPECT_EQ (readLoopFile (file, error), nullptr);
        EXPECT_EQ (error, "Can't open " + file.getFileName());
        return;
    }
#endif

    // A marker value: a successful load must leave the caller's error string alone rather than
    // clear it.
    juce::String error ("untouched");
    auto loop = readLoopFile (file, error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (error, "untouched");
    EXPECT_EQ (loop->name, "Funk 120bpm");
    EXPECT_EQ (loop->kind, "Your loop");
    EXPECT_EQ (loop->filePath, file.getFullPathName());
    EXPECT_EQ (loop->starterIndex, -1);
    // The name says 120bpm, yet the loaded loop keeps a bpm of 0. The tempo agrees with the beat
    // count instead: 4 s at 120 is 8 beats.
    EXPECT_EQ (loop->bpm, 0.0);
    EXPECT_EQ (loop->sampleRate, rate);
    EXPECT_EQ (loop->audio.getNumChannels(), 2);
    EXPECT_EQ (loop->beats, 8);
    EXPECT_EQ (loop->loadedBeats, 8);
    EXPECT_EQ ((int) loop->overview.size(), LoopData::overviewPoints);
    // The file's own audio is kept beside the playing audio. Straight after loading both have the
    // same length and the region spans all of it, with regionEnd one past the last frame.
    ASSERT_NE (loop->fileAudio, nullptr);
    EXPECT_EQ (loop->fileAudio->getNumSamples(), loop->audio.getNumSamples());
    EXPECT_EQ (loop->regionStart, 0);
    EXPECT_EQ (loop->regionEnd, loop->audio.getNumSamples());
    ASSERT_FALSE (loop->hits.empty());
    EXPECT_EQ (loop->hits.size(), loop->hitClasses.size());

    const int frames = loop->audio.getNumSamples();
    if (c.lossless)
    {
        // Rounds the length up to a whole number of coder blocks. With paddedTo 4096, 192000
        // frames become 47 * 4096 = 192512; with the default of 1 the length is unchanged.
        const int padded = (source.getNumSamples() + c.paddedTo - 1) / c.paddedTo * c.paddedTo;
        // Has to stop the test on a mismatch, because the loop below indexes the loaded audio by
        // the source's length.
        ASSERT_EQ (frames, padded);
        // One quantisation step of the stored depth, for example 1/32768 at 16 bits. The 32-bit
        // case is handled apart: its samples are stored as floats, and shifting an int 1 by 31
        // places would reach the sign bit.
        const float step = c.bits >= 32 ? 1.0e-7f : 1.0f / (float) (1 << (c.bits - 1));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); i += 7)
                ASSERT_NEAR (loop->audio.getSample (ch, i), source.getSample (ch, i), step) << ch << " " << i;
    }
    else
    {
        // Lossy coders pad the ends and smear the clicks, but the beats stay where they were.
        EXPECT_NEAR (frames, source.getNumSamples(), 4096);
        // Starts at beat 1 because the quiet window lies 9000 frames before the beat and would
        // begin at a negative position for beat 0. The last loud window ends at 7 * 24000 + 3000 =
        // 171000, below the shortest length accepted above, 187904.
        for (int beat = 1; beat < 8; ++beat)
        {
            const int at = beat * 24000;
            const float after = loop->audio.getMagnitude (0, at, 3000);
            // This window ends 6000 frames ahead of the beat, which leaves room for the coder's
            // delay and smear, and starts 15000 frames after the previous beat, when that click
            // should have died away.
            const float before = loop->audio.getMagnitude (0, at - 9000, 3000);
            EXPECT_GT (after, 0.2f) << beat;
            EXPECT_LT (before, after * 0.2f) << beat;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryExtension, LoopFileFormats,
                          ::testing::Values (FormatCase { "wav", nullptr, 16, true }, FormatCase { "wav", nullptr, 24, true },
                                             FormatCase { "wav", nullptr, 32, true }, FormatCase { "aiff", nullptr, 24, true },
                                             FormatCase { "aif", nullptr, 16, true }, FormatCase { "flac", nullptr, 24, true },
                                             FormatCase { "ogg", nullptr, 16, false },
                                             FormatCase { "mp3", "-c:a libmp3lame -b:a 192k", 16, false },
                                             FormatCase { "m4a", "-c:a aac -b:a 192k", 16, false },
                                             FormatCase { "aac", "-c:a aac -b:a 192k -f adts", 16, false },
                                             FormatCase { "caf", "-c:a pcm_s24le", 24, true },
                                             FormatCase { "caf", "-c:a alac", 24, true, 4096 }),
                          [] (const auto& info) {
                              // Extensions repeat in the table and gtest needs unique test names,
                              // so the row's index is appended: the two caf rows become caf10 and
                              // caf11.
                              return juce::String (info.param.extension).toStdString() + std::to_string (info.index);
                          });

// Writes a 32-bit float WAV from raw channel data.
juce::File floatWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate = 48000.0)
{
    // The first channel sets the buffer's length, so the list must hold at least one channel and
    // no later channel may be longer than the first.
    juce::AudioBuffer<float> audio ((int) channels.size(), (int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        audio.copyFrom ((int) ch, 0, channels[ch].data(), (int) channels[ch].size());
    libtest::writeAudio (file, audio, rate, 32);
    return file;
}

// A valid 16-bit stereo WAV of 0.5 s whose header is then patched.
juce::File patchedWav (const juce::File& file, const std::function<void (juce::MemoryBlock&)>& patch)
{
    libtest::writeAudio (file, libtest::clickLoop (0.5, 48000.0, 2), 48000.0, 16);
    auto bytes = libtest::bytesOf (file);
    patch (bytes);
    libtest::writeBytes (file, bytes);
    return file;
}

// Overwrites one little-endian field of the fmt chunk. fieldOffset counts from the chunk's body,
// which starts 4 bytes after the size field that riffChunkOffset points at; 2 is the channel count
// and 4 the sample rate. The channel count needs sixteenBits, since a 32-bit write there would run
// on into the rate.
void setFmtField (juce::MemoryBlock& b, int fieldOffset, juce::uint32 value, bool sixteenBits = false)
{
    const auto fmt = (size_t) libtest::riffChunkOffset (b, "fmt ") + 4;
    if (sixteenBits)
        libtest::putLittleEndian16 (b, fmt + (size_t) fieldOffset, (juce::uint16) value);
    else
        libtest::putLittleEndian32 (b, fmt + (size_t) fieldOffset, value);
}

// A valid 16-bit stereo AIFF of 0.5 s with big-endian fields patched: (chunk, offset from the
// chunk's start, bytes).
struct AiffPatch
{
    const char* chunk;
    // Counted from the first letter of the chunk's id, so the id and the size field take up the
    // first 8 bytes. SSND with offset 4 is therefore that chunk's size.
    int offset;
    std::vector<juce::uint8> bytes;
};

// Finds each chunk by searching for its four letters from byte 12, just past the FORM header,
// instead of walking from chunk to chunk. The first match is patched and the search ends there. An
// id that is not found leaves the file as it was without any report, and a patch must end inside
// the file.
juce::File patchedAiff (const juce::File& file, const std::vector<AiffPatch>& patches)
{
    libtest::writeAudio (file, libtest::clickLoop (0.5, 48000.0, 2), 48000.0, 16);
    auto block = libtest::bytesOf (file);
    auto* data = static_cast<juce::uint8*> (block.getData());
    for (const auto& patch : patches)
        for (size_t at = 12; at + 8 < block.getSize(); ++at)
            if (std::memcmp (data + at, patch.chunk, 4) == 0)
            {
                std::copy (patch.bytes.begin(), patch.bytes.end(), data + at + (size_t) patch.offset);
                break;
            }
    libtest::writeBytes (file, block);
    return file;
}

// Each row makes one unusable file, and the reader has to return null with the exact message.
// Impossible header values and sizes larger than the file's container count as "Can't open"; a
// readable file with too little in it gets its own wording. A genuine WAV renamed to .txt is
// refused too, so the extension matters as well as the content.
TEST (LoopFile, BadFilesGiveTheirMessages)
{
    struct Case
    {
        // Used both as the name of the file on disk and as the name expected in the message.
        const char* name;
        // Receives the path to use and returns the file to load. The "missing.wav" row creates
        // nothing at all.
        std::function<juce::File (const juce::File&)> make;
        const char* message; // after the file name, or before it when it starts with "Can't"
    };
    // Limits worth knowing here: 0.0999 s is just below the 0.1 s minimum, a peak of 9.0e-7 still
    // counts as silence, and so does a channel made up of NaN samples.
    const std::vector<Case> cases = {
        { "missing.wav", [] (const juce::File& f) { return f; }, "Can't open" },
        { "noise.wav", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("not audio ", 500)); return f; }, "Can't open" },
        { "text.mp3", [] (const juce::File& f) { f.replaceWithText ("ID3 but nothing else"); return f; }, "Can't open" },
        { "bad.m4a", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("ftyp junk", 300)); return f; }, "Can't open" },
        { "bad.flac", [] (const juce::File& f) { f.replaceWithText ("fLaC and then nothing of use"); return f; }, "Can't open" },
        { "zero bytes.wav", [] (const juce::File& f) { f.create(); return f; }, "Can't open" },
        { "wav inside.txt", [] (const juce::File& f) { libtest::writeClickWav (f.withFileExtension ("wav"), 1.0).moveFileTo (f); return f; }, "Can't open" },
        { "empty.wav", [] (const juce::File& f) { libtest::writeAudio (f, juce::AudioBuffer<float> (2, 0), 48000.0); return f; }, " is empty" },
        { "short.wav", [] (const juce::File& f) { return libtest::writeClickWav (f, 0.0999); }, " is too short" },
        { "silent.wav", [] (const juce::File& f) { return floatWav (f, { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 9.0e-7f) }); }, " is silent" },
        { "not a number.wav", [] (const juce::File& f) { return floatWav (f, { std::vector<float> (48000, std::numeric_limits<float>::quiet_NaN()) }); }, " is silent" },
        { "rate zero.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { setFmtField (b, 4, 0); }); }, "Can't open" },
        { "rate negative.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { setFmtField (b, 4, 0xFFFFFF00u); }); }, "Can't open" },
        { "rate 10 MHz.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { setFmtField (b, 4, 10000000); }); }, "Can't open" },
        { "no channels.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { setFmtField (b, 2, 0, true); }); }, "Can't open" },
        { "3000 channels.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { setFmtField (b, 2, 3000, true); }); }, "Can't open" },
        { "no data.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { libtest::putLittleEndian32 (b, (size_t) libtest::riffChunkOffset (b, "data"), 0); }); }, " is empty" },
        { "claims 2 GB.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { libtest::putLittleEndian32 (b, (size_t) libtest::riffChunkOffset (b, "data"), 0x7FFFFFF0u); }); }, "Can't open" },
        { "claims 4 GB.wav", [] (const juce::File& f) { return patchedWav (f, [] (auto& b) { libtest::putLittleEndian32 (b, (size_t) libtest::riffChunkOffset (b, "data"), 0xFFFFFFFFu); }); }, "Can't open" },
        { "claims 2 GB.aiff", [] (const juce::File& f) { return patchedAiff (f, { { "COMM", 10, { 0x7F, 0xFF, 0xFF, 0xFF } }, { "SSND", 4, { 0x7F, 0xFF, 0xFF, 0xF0 } } }); }, "Can't open" },
        { "rate infinite.aiff", [] (const juce::File& f) { return patchedAiff (f, { { "COMM", 16, { 0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 } } }); }, "Can't open" },
        { "rate 10 MHz.aiff", [] (const juce::File& f) { return patchedAiff (f, { { "COMM", 16, { 0x40, 0x16, 0x98, 0x96, 0x80, 0, 0, 0, 0, 0 } } }); }, "Can't open" },
        { "claims 2 GB cut short.wav", [] (const juce::File& f) { auto w = patchedWav (f, [] (auto& b) { libtest::putLittleEndian32 (b, (size_t) libtest::riffChunkOffset (b, "data"), 0x7FFFFFF0u); }); auto b = libtest::bytesOf (w); b.setSize (b.getSize() / 2); libtest::writeBytes (w, b); return w; }, "Can't open" },
    };

    for (const auto& c : cases)
    {
        const auto folder = libtest::freshFolder ("bad");
        const auto file = c.make (folder.getChildFile (c.name));
        juce::String error;
        EXPECT_EQ (readLoopFile (file, error), nullptr) << c.name;
        const juce::String message (c.message);
        // The two wordings put the name in different places: "Can't open missing.wav", but
        // "empty.wav is empty".
        const auto expected = message.startsWith ("Can't") ? message + " " + c.name : c.name + message;
        EXPECT_EQ (error, expected) << c.name;
    }
}

// A copy that was interrupted: the header still claims the whole sound, the file holds less.
// What it holds is the loop; a header whose claim does not even fit its own container stays refused.
TEST (LoopFile, AFileCutShortLoadsWhatItHolds)
{
    struct Case
    {
        const char* name;
        int bits, channels;
        double keep;        // share of the sound's bytes left in the file
        int oddBytes;       // bytes past that share (a frame cut in the middle)
        const char* error;  // empty: loads
    };
    const Case cases[] = {
        { "half.wav", 16, 2, 0.5, 0, "" },
        { "mid-frame.wav", 24, 2, 0.7, 5, "" },
        { "mono.wav", 24, 1, 0.3, 1, "" },
        { "half.aiff", 16, 2, 0.5, 0, "" },
        { "mid-frame.aiff", 24, 1, 0.6, 2, "" },
        { "a blink.wav", 16, 2, 0.05, 0, " is too short" }, // 0.05 s of a 1 s file
        { "header only.wav", 16, 2, 0.0, 0, " is empty" },
        { "header only.aiff", 16, 2, 0.0, 1, " is empty" },
    };
    for (const auto& c : cases)
    {
        const auto file = libtest::freshFolder ("cut").getChildFile (c.name);
        const auto original = libtest::clickLoop (1.0, 48000.0, c.channels);
        ASSERT_TRUE (libtest::writeAudio (file, original, 48000.0, c.bits)) << c.name;
        auto bytes = libtest::bytesOf (file);
        // Points into the block's own memory, so it is valid only until setSize below, which may
        // move the data.
        const auto* data = static_cast<const char*> (bytes.getData());
        // The first sample's position. In a WAV it follows the data chunk's 4-byte size. In an
        // AIFF the SSND chunk has 16 bytes of id, size, offset and block size, and the offset
        // stored at byte 8 is added on top. Zero means not found yet, which also ends the search
        // at the first match.
        size_t soundStart = 0;
        if (file.hasFileExtension ("wav"))
            soundStart = (size_t) libtest::riffChunkOffset (bytes, "data") + 4;
        else
            for (size_t at = 12; at + 16 <= bytes.getSize() && soundStart == 0; ++at)
                if (std::memcmp (data + at, "SSND", 4) == 0)
                    soundStart = at + 16 + juce::ByteOrder::bigEndianInt (data + at + 8);
        ASSERT_GT (soundStart, 0u) << c.name;
        const size_t frameBytes = (size_t) (c.bits / 8 * c.channels);
        const size_t soundBytes = (size_t) original.getNumSamples() * frameBytes;
        // Rounds the kept share down to whole frames before adding the odd bytes. For half.wav,
        // 48000 frames of 4 bytes are 192000 bytes, so 96000 remain, or 24000 frames.
        const size_t kept = (size_t) (soundBytes * c.keep) / frameBytes * frameBytes + (size_t) c.oddBytes;
        bytes.setSize (soundStart + kept);
        libtest::writeBytes (file, bytes);

        juce::String error;
        const auto loop = readLoopFile (file, error);
        if (juce::String (c.error).isNotEmpty())
        {
            EXPECT_EQ (loop, nullptr) << c.name;
            EXPECT_EQ (error, c.name + juce::String (c.error)) << c.name;
            continue;
        }
        ASSERT_NE (loop, nullptr) << c.name << ": " << error;
        // The odd bytes are fewer than one frame in each row, so this division drops them: a frame
        // cut in the middle must not be loaded.
        const int frames = (int) (kept / frameBytes);
        ASSERT_EQ (loop->audio.getNumSamples(), frames) << c.name;
        ASSERT_EQ (loop->audio.getNumChannels(), c.channels) << c.name;
        const float step = c.bits == 16 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; i += 37)
                ASSERT_NEAR (loop->audio.getSample (ch, i), original.getSample (ch, i), step) << c.name << " " << i;
        // The last frame held is the file's; nothing after it is made up.
        EXPECT_NEAR (loop->audio.getSample (0, frames - 1), original.getSample (0, frames - 1), step) << c.name;
    }
}

TEST (LoopFile, LengthAndChannelBounds)
{
    const auto folder = libtest::freshFolder ("bounds");
    {
        // Exactly 0.1 s is long enough.
        juce::String error;
        auto loop = readLoopFile (libtest::writeClickWav (folder.getChildFile ("tenth.wav"), 0.1), error);
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (loop->audio.getNumSamples(), 4800);
        // 0.1 s gives one beat, the smallest count that guessBeatCount returns in its table.
        EXPECT_EQ (loop->beats, 1);
    }
    {
        // 90 s: the first 60 s are the loop.
        const auto file = libtest::writeClickWav (folder.getChildFile ("long.wav"), 90.0, 22050.0, 1);
        juce::String error;
        auto loop = readLoopFile (file, error);
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (loop->audio.getNumChannels(), 1);
        EXPECT_EQ (loop->audio.getNumSamples(), 22050 * 60);
        EXPECT_EQ (loop->beats, 64);
        // The reference is read back from the same file, so both sides hold the same decoded
        // values and can be compared for exact equality.
        const auto whole = libtest::readBack (file);
        for (int i = 0; i < loop->audio.getNumSamples(); i += 997)
            ASSERT_EQ (loop->audio.getSample (0, i), whole.getSample (0, i)) << i;
    }
    {
        // Six channels: the first two are read, each into its own channel.
        juce::AudioBuffer<float> six (6, 24000);
        six.clear();
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < 24000; ++i)
                six.setSample (ch, i, 0.1f * (float) (ch + 1) * std::sin ((float) i * 0.01f * (float) (ch + 1)));
        // Every channel has its own level and frequency, so a swapped pair or a mixdown would fail
        // the comparison. The loudest peak is 0.6, well below full scale.
        const auto file = folder.getChildFile ("surround.wav");
        ASSERT_TRUE (libtest::writeAudio (file, six, 48000.0, 32));
        juce::String error;
        auto loop = readLoopFile (file, error);
        ASSERT_NE (loop, nullptr) << error;
        ASSERT_EQ (loop->audio.getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 24000; i += 101)
                ASSERT_FLOAT_EQ (loop->audio.getSample (ch, i), six.getSample (ch, i));
    }
}

TEST (LoopFile, NonFiniteSamplesBecomeSilence)
{
    // 9600 frames are 0.2 s at the default 48 kHz, long enough to load, and the steady 0.25 keeps
    // the file from counting as silent once the bad samples are zeroed.
    std::vector<float> left (9600, 0.25f), right (9600, -0.25f);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    left[20] = std::numeric_limits<float>::infinity();
    right[30] = -std::numeric_limits<float>::infinity();
    juce::String error;
    auto loop = readLoopFile (floatWav (libtest::freshFolder ("nan").getChildFile ("holes.wav"), { left, right }), error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->audio.getSample (0, 10), 0.0f);
    EXPECT_EQ (loop->audio.getSample (0, 20), 0.0f);
    EXPECT_EQ (loop->audio.getSample (1, 30), 0.0f);
    // The neighbour of a bad sample keeps its value: the replacement covers single samples, not a
    // stretch around them.
    EXPECT_EQ (loop->audio.getSample (0, 11), 0.25f);
    for (auto v : loop->overview)
        ASSERT_TRUE (std::isfinite (v));
}

// The kind depends on the parent folder's name, matched exactly: the same words in lower case give
// "Your loop". The name drops just the last extension, so "two.dots.aiff" becomes "two.dots",
// while a file called ".wav" keeps its whole name instead of ending up with none.
TEST (LoopFile, NamesAndKinds)
{
    struct Case { const char* folder; const char* file; const char* name; const char* kind; };
    const Case cases[] = {
        { "KESTOVAR Captures", "Capture 1.wav", "Capture 1", "Captured" },
        { "kestovar captures", "Capture 1.wav", "Capture 1", "Your loop" },
        { "Captures", "Capture 1.wav", "Capture 1", "Your loop" },
        { "Loops", ".wav", ".wav", "Your loop" },
        { "Loops", "two.dots.aiff", "two.dots", "Your loop" },
        { "Loops", "\xc3\x89t\xc3\xa9 \xe2\x99\xab.wav", "\xc3\x89t\xc3\xa9 \xe2\x99\xab", "Your loop" },
    };
    for (const auto& c : cases)
    {
        const auto folder = libtest::freshFolder ("kinds").getChildFile (juce::String::fromUTF8 (c.folder));
        folder.createDirectory();
        const auto file = libtest::writeClickWav (folder.getChildFile (juce::String::fromUTF8 (c.file)), 1.0);
        juce::String error;
        auto loop = readLoopFile (file, error);
        ASSERT_NE (loop, nullptr) << c.file << ": " << error;
        EXPECT_EQ (loop->name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (loop->kind, c.kind) << c.folder;
    }

    // A name of 255 bytes.
    const auto longName = juce::String::repeatedString ("n", 251);
    juce::String error;
    auto loop = readLoopFile (libtest::writeClickWav (libtest::freshFolder ("long").getChildFile (longName + ".wav"), 1.0), error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->name, longName);
}
} // namespace
