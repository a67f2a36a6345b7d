#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

struct LoopData;

// The starter loops: the audio files of the shared starter folder, or, when it holds none, six
// one-bar drum loops synthesised in memory. Indices wrap at both ends; making one never fails.

struct BuiltInLoop
{
    const char* name;
    const char* genre;
    double bpm;
};

constexpr int builtInLoopCount = 6;
const BuiltInLoop& builtInLoop (int index); // index wrapped into 0..5

int starterLoopCount();
std::shared_ptr<LoopData> makeStarterLoop (int n);
// The wrapped starter file's name with its extension; empty when there are no starter files.
juce::String starterFileName (int n);
// The index of the starter file with exactly this name (case included), or -1.
int starterIndexOf (const juce::String& fileName);
// "Funky Break 120 BPM" shows as "Funky Break".
juce::String starterDisplayName (const juce::String& nameWithoutExtension);
juce::String starterMenuText (int n);
// The same from a starter list read once (listStarterFiles), for a menu of every starter.
juce::String starterMenuText (int n, const juce::Array<juce::File>& starterFiles);

// ((n mod count) + count) mod count, for count above 0.
int wrapIndex (int n, int count);

// The synthesis, exposed for tests: one bar of built-in loop b (wrapped), analysed.
std::shared_ptr<LoopData> synthesiseBuiltInLoop (int b);

namespace starterdrums
{
constexpr double sampleRate = 48000.0;
enum Voice { kick = 0, snare, ghostSnare, closedHat, openHat, clap, rim };

// A 32-bit xorshift step; the value lies in [-1, 1).
float nextNoiseSample (std::uint32_t& state);
// Adds one hit of the voice into both channels, cut at the end of the buffer.
void renderStarterDrum (juce::AudioBuffer<float>& audio, int voice, double time, double gain, double pan,
                        std::uint32_t& noiseState);
}
