/*
 * Makes the material that library tests work on: unique folders, synthetic click loops, encoded
 * audio files, ffmpeg conversions and patched header bytes. writeClickWav feeds clickLoop into
 * writeAudio, which picks the JUCE format from the file's extension, and readBack goes the other
 * way. convertWithFfmpeg runs the program or, on Windows with a conversion folder named, takes a
 * result prepared there; haveFfmpeg tells whether one of these ways is open. To patch a file,
 * bytesOf loads it, riffChunkOffset finds the place, the putLittleEndian functions change it and
 * writeBytes stores it.
 */
#include "library/LibraryFixtures.h"
#include "common/TestSupport.h"

#include <cstdio>
#include <cstring>

namespace libtest
{
// The name is the last part of the path, below the unique folder, so two calls with the same name
// give separate folders that both carry it.
juce::File freshFolder (const juce::String& name)
{
    // A unique name, so test processes that run side by side never share a folder.
    auto f = zolttest::tempHome().getChildFile ("fixtures").getChildFile (juce::Uuid().toString()).getChildFile (name);
    f.createDirectory();
    return f;
}

// At 48000 Hz a beat is 24000 frames and a burst 1440 (30 ms), so one second holds bursts at
// frames 0 and 24000. The rate must be at least 2 Hz: a beat of 0 frames would keep the outer loop
// from advancing.
juce::AudioBuffer<float> clickLoop (double seconds, double sampleRate, int channels)
{
    const int frames = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, frames);
    audio.clear();
    const int beat = (int) (sampleRate * 0.5);
    const int burst = juce::jmax (1, (int) (sampleRate * 0.03));
    // The fixed seed repeats the same noise on each call, so equal arguments give equal audio.
    juce::Random random (1234);
    for (int start = 0; start < frames; start += beat)
        for (int i = 0; i < burst && start + i < frames; ++i)
        {
            // Noise within 0.8 of full scale that fades by a factor of e about every quarter
            // burst. One value serves all channels, with those after the first at half level, so
            // swapped or merged channels can be told apart.
            const float v = (random.nextFloat() * 2.0f - 1.0f) * 0.8f * std::exp (-(float) i / (float) (burst / 4 + 1));
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, start + i, v * (ch == 0 ? 1.0f : 0.5f));
        }
    return audio;
}

// An extension that is not known here returns false before anything on the disk is touched.
bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aiff" || ext == ".aif")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    // FileOutputStream writes at the end of a file that exists, so an old one must go first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    // Ogg takes quality index 5 and a depth of 16 whatever bits says; the other formats use the
    // caller's depth.
    const int quality = ext == ".ogg" ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), ext == ".ogg" ? 16 : bits, {},
                                 quality));
    if (writer == nullptr)
        return false; // the stream is still ours and goes with its unique_ptr
    // The writer now owns the stream and deletes it; without the release both would.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

#if JUCE_WINDOWS
namespace
{
// Windows tests that run under Wine cannot start Linux's ffmpeg. There scripts/test-windows.sh
// names a folder in ZOLT_TEST_CONVERSIONS and converts on the Linux side: a first run of the tests
// leaves each conversion it wants there (the source and its arguments, named by a hash of both),
// the script makes the results, and the tests then take them from the folder.
juce::File conversionFolder()
{
    // An unset or relative value gives an invalid File, which callers take as no folder named.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ZOLT_TEST_CONVERSIONS", {});
    return juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
}

// The key depends on the source's bytes, not its path, so the random folders of freshFolder do not
// change it from one run to the next, while any change of content or arguments asks for a new
// conversion.
juce::String conversionKey (const juce::File& source, const juce::String& arguments, const juce::String& extension)
{
    juce::uint64 hash = 14695981039346656037ull; // 64-bit FNV-1a
    const auto add = [&hash] (const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= static_cast<const juce::uint8*> (data)[i];
            hash *= 1099511628211ull;
        }
    };
    const auto bytes = bytesOf (source);
    add (bytes.getData(), bytes.getSize());
    const auto rest = arguments + "\n" + extension;
    add (rest.toRawUTF8(), rest.getNumBytesAsUTF8());
    // The padding keeps leading zeros, so a hash of 0x1f still gives 16 digits.
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

bool takePreparedConversion (const juce::File& folder, const juce::File& source, const juce::File& target,
                             const juce::StringArray& extra)
{
    // The extension comes with its dot, which is cut here because the file names below add their
    // own.
    const auto extension = target.getFileExtension().substring (1);
    const auto arguments = extra.joinIntoString (" ");
    const auto key = conversionKey (source, arguments, extension);
    const auto prepared = folder.getChildFile (key + "." + extension);
    if (prepared.existsAsFile())
        return prepared.copyFileTo (target);
    // Asked for: the script converts the source with these arguments before the tests run again.
    folder.createDirectory();
    source.copyFileTo (folder.getChildFile (key + ".source.wav"));
    // First line the extension, second the arguments, with plain \n endings as the reader is a
    // script on Linux.
    folder.getChildFile (key + ".args").replaceWithText (extension + "\n" + arguments + "\n", false, false, "\n");
    std::fprintf (stderr, "no prepared conversion %s in %s (scripts/test-windows.sh makes them)\n", key.toRawUTF8(),
                  folder.getFullPathName().toRawUTF8());
    return false;
}

bool ffmpegStarts()
{
    juce::ChildProcess process;
    if (! process.start ("ffmpeg -version", juce::ChildProcess::wantStdOut))
        return false;
    // Reading to the end empties the pipe, which a child with much to say could otherwise block
    // on.
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}
} // namespace
#endif

// Found out once per process. On Windows a named conversion folder is enough, so a true here does
// not promise that each conversion is already prepared.
bool haveFfmpeg()
{
#if JUCE_WINDOWS
    static const bool found = conversionFolder() != juce::File() || ffmpegStarts();
#else
    static const bool found = juce::File ("/usr/bin/ffmpeg").existsAsFile();
#endif
    return found;
}

bool convertWithFfmpeg (const juce::File& source, const juce::File& target, const juce::StringArray& extra)
{
    // With the old target gone, the existence check at the end can only be met by a file from this
    // call.
    target.deleteFile();
#if JUCE_WINDOWS
    if (const auto folder = conversionFolder(); folder != juce::File())
        return takePreparedConversion (folder, source, target, extra);
#endif
    juce::StringArray args { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.getFullPathName() };
    args.addArray (extra);
    args.add (target.getFullPathName());
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (30000) && process.getExitCode() == 0 && target.existsAsFile();
}

// The file is returned whether or not writing succeeded; a test that depends on it checks that it
// exists.
juce::File writeClickWav (const juce::File& file, double seconds, double sampleRate, int channels)
{
    writeAudio (file, clickLoop (seconds, sampleRate, channels), sampleRate, 24);
    return file;
}

// A file no basic format can read gives an empty buffer and leaves sampleRate untouched.
juce::AudioBuffer<float> readBack (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

// The block must already reach offset + 4; nothing is grown or checked. 0x11223344 is stored as 44
// 33 22 11.
void putLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
{
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (value >> (8 * i));
}

void putLittleEndian16 (juce::MemoryBlock& bytes, size_t offset, juce::uint16 value)
{
    auto* p = static_cast<juce::uint8*> (bytes.getData()) + offset;
    p[0] = (juce::uint8) value;
    p[1] = (juce::uint8) (value >> 8);
}

int riffChunkOffset (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* p = static_cast<const char*> (bytes.getData());
    // The first chunk follows the 12 bytes of RIFF, size and form type. A "fmt " chunk lying there
    // has its size field at 16, which is what is returned.
    size_t pos = 12;
    while (pos + 8 <= bytes.getSize())
    {
        const auto size = juce::ByteOrder::littleEndianInt (p + pos + 4);
        if (std::memcmp (p + pos, id, 4) == 0)
            return (int) pos + 4;
        // Chunks are padded to even length: one of size 5 takes 8 + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1);
    }
    return -1;
}
}
