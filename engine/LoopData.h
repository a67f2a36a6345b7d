#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

// The kind of sound a hit makes. Slices that start on no hit carry 0.
using HitClass = std::uint8_t;
namespace HitClasses
{
constexpr HitClass none = 0, kick = 1, snare = 2, hat = 3, other = 4;
}

// One loaded loop. Built on the message thread, then shared read-only through std::shared_ptr;
// any change (loop length, region) builds a new record and swaps the pointer.
struct LoopData
{
    juce::String name;
    juce::String kind;                 // category label ("Your loop", "Drums", ...)
    juce::String filePath;             // empty when not read from a file
    std::int32_t starterIndex = -1;    // starter list / built-in index, -1 for any other loop
    juce::AudioBuffer<float> audio;    // the region, one or two channels
    double sampleRate = 48000.0;       // of audio and fileAudio
    std::vector<float> overview;       // peaks of audio, largest point 1
    std::vector<std::int32_t> hits;    // at the neutral sensitivity: increasing, first 0, at most 256
    std::vector<HitClass> hitClasses;  // one per hit
    std::int32_t beats = 4;            // length in beats as used
    std::int32_t loadedBeats = 4;      // length in beats as first found
    double bpm = 0.0;                  // tempo of the whole file a region came from, 0 unknown
    std::shared_ptr<const juce::AudioBuffer<float>> fileAudio; // whole file, shared by its regions
    std::vector<float> fileOverview;   // peaks of fileAudio
    std::int32_t regionStart = 0;      // [regionStart, regionEnd) of fileAudio
    std::int32_t regionEnd = 0;

    static constexpr int overviewPoints = 8192;
    static constexpr int fileOverviewPoints = 16384;

    void buildOverview (int points);
    // Makes the current audio the whole-file audio, with the region covering all of it.
    void keepSourceAudio();

    void updateHits();        // hits at the neutral sensitivity
    void updateHitClasses();  // classes of the stored hits
    // One class per position; 4 for every position when there is no audio.
    std::vector<HitClass> classifyHits (const std::vector<std::int32_t>& hitPositions) const;
};

std::shared_ptr<LoopData> makeLoopData();
// Member-by-member copy sharing fileAudio.
std::shared_ptr<LoopData> makeSharedLoopCopy (const LoopData& source);
// A new loop for [start, end) of the source's whole-file audio, with its tempo, beats, overview and hits.
std::shared_ptr<LoopData> makeRegionLoop (const LoopData& source, std::int32_t start, std::int32_t end);

// Peak overview of a buffer: the largest absolute sample per range, normalised so the largest point is 1.
// Non-finite samples count as silence.
void buildPeakOverview (const juce::AudioBuffer<float>& buffer, int points, std::vector<float>& out);
