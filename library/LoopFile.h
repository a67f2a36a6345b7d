#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

struct LoopData;

// Turns one audio file into a fresh loop record: at most two channels and 60 s from the start,
// named after the file, analysed, with its beat count guessed from its length and a tempo written
// in its name. On failure the result is empty and error holds the one-line message for the user;
// on success error is left as it was. Message thread only.
std::shared_ptr<LoopData> readLoopFile (const juce::File& file, juce::String& error);

// The tempo written in a file name ("Funk 120bpm" gives 120), or 0 when it carries none.
double bpmFromFileName (const juce::String& name);

// Beats in a loop of that length: whole bars at the named tempo when they fit, else the count
// whose tempo lies nearest 115 BPM. A bpm of 0 means none was found. At least 1.
int guessBeatCount (double seconds, double bpm);

// The loop's name for a file: its name without the extension (a name that only has an
// extension, like ".wav", is kept whole).
juce::String loopNameForFile (const juce::File& file);

// WAV, AIFF, FLAC, Ogg Vorbis and the platform's own, then the extra formats.
void registerLoopFileFormats (juce::AudioFormatManager& manager);

namespace loopfile
{
constexpr double maxSeconds = 60.0;
constexpr double minSeconds = 0.1;
constexpr float silenceThreshold = 1.0e-6f;
// Readers claiming rates or channel counts outside these are not trusted with an allocation.
constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 384000.0;
constexpr unsigned int mostChannels = 256;
}
