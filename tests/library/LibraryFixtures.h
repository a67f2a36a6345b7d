#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

// Audio files and folders the library tests make for themselves.
namespace libtest
{
// A fresh empty folder below the test HOME.
juce::File freshFolder (const juce::String& name);

// A loop with a click on every beat of 120 BPM (decaying noise bursts), so it has sound and hits.
juce::AudioBuffer<float> clickLoop (double seconds, double sampleRate, int channels);

// Writes the buffer with one of JUCE's writers ("wav", "aiff", "flac", "ogg"); false when it failed.
bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 24);

// Converts a file with the ffmpeg program (Debian's); extra arguments come before the output.
bool convertWithFfmpeg (const juce::File& source, const juce::File& target, const juce::StringArray& extra = {});
bool haveFfmpeg();

// A click-loop WAV of the given length.
juce::File writeClickWav (const juce::File& file, double seconds, double sampleRate = 48000.0, int channels = 2);

// Reads a whole file back through JUCE (for comparing what the loader made).
juce::AudioBuffer<float> readBack (const juce::File& file, double* sampleRate = nullptr);

// The file's bytes, to patch headers.
juce::MemoryBlock bytesOf (const juce::File& file);
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);
void putLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value);
void putLittleEndian16 (juce::MemoryBlock& bytes, size_t offset, juce::uint16 value);
// Offset of a RIFF chunk's size field ("fmt ", "data"), or -1.
int riffChunkOffset (const juce::MemoryBlock& bytes, const char* id);
}
