#pragma once
// Small loops and hand-cut slice maps for the player, voice and send tests. The standard loop is 4 beats
// over 65536 samples, so one beat is 16384 samples and a beat position advanced by 2^-14 per sample stays
// exact: every step starts on a known output sample.
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace playerfix
{
constexpr double rate = 48000.0;
constexpr int loopSamples = 65536;
constexpr int beatSamples = 16384;
constexpr double ownTempo = 1.0 / beatSamples;   // beats per output sample at the loop's own tempo

inline std::shared_ptr<LoopData> loopOf (int samples = loopSamples, int channels = 2, double sampleRate = rate)
{
    auto loop = makeLoopData();
    loop->sampleRate = sampleRate;
    loop->audio.setSize (channels, samples);
    loop->audio.clear();
    loop->beats = loop->loadedBeats = 4;
    return loop;
}

// White noise, different on each channel (fixed seed).
inline std::shared_ptr<LoopData> noiseLoop (int samples = loopSamples, int channels = 2)
{
    auto loop = loopOf (samples, channels);
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            loop->audio.setSample (c, k, (float) (random.nextDouble() - 0.5));
    return loop;
}

inline std::shared_ptr<LoopData> constantLoop (float left, float right)
{
    auto loop = loopOf();
    juce::FloatVectorOperations::fill (loop->audio.getWritePointer (0), left, loopSamples);
    juce::FloatVectorOperations::fill (loop->audio.getWritePointer (1), right, loopSamples);
    return loop;
}

inline std::shared_ptr<LoopData> sineLoop (double hz, float amplitude = 0.5f, int channels = 2, double sampleRate = rate)
{
    auto loop = loopOf (loopSamples, channels, sampleRate);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < loopSamples; ++k)
            loop->audio.setSample (c, k, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * k / sampleRate)));
    return loop;
}

inline void addImpulse (LoopData& loop, int at, float value)
{
    for (int c = 0; c < loop.audio.getNumChannels(); ++c)
        loop.audio.setSample (c, at, value);
}

// The marker of slice i: an impulse of 0.1 x (i + 1) at `offset` samples into the slice.
inline float markerLevel (int slice) { return 0.1f * (float) (slice + 1); }

inline std::shared_ptr<LoopData> markerLoop (int slices, int offset, int samples = loopSamples)
{
    auto loop = loopOf (samples);
    const int length = samples / slices;
    for (int i = 0; i < slices; ++i)
        addImpulse (*loop, i * length + offset, markerLevel (i));
    return loop;
}

// Equal slices over the loop. extraHits[i] lists hits inside slice i, in samples from the slice start.
inline std::shared_ptr<SliceMap> gridMap (const LoopData& loop, int slices, double beats = 4.0,
                                          std::vector<std::vector<int>> extraHits = {},
                                          std::vector<HitClass> classes = {})
{
    auto map = std::make_shared<SliceMap>();
    const int samples = loop.audio.getNumSamples();
    const double samplesPerBeat = samples / beats;
    const int length = samples / slices;
    map->loopBeats = beats;
    for (int i = 0; i < slices; ++i)
    {
        const int start = i * length;
        map->sliceStart.push_back (start);
        map->sliceLength.push_back (i + 1 < slices ? length : samples - start);
        map->sliceStartBeat.push_back (start / samplesPerBeat);
        map->sliceClass.push_back (i < (int) classes.size() ? classes[(size_t) i] : HitClasses::kick);
        map->sliceEnergy.push_back (0.0f);
        map->sliceLowShare.push_back (0.0f);
        map->sliceHighShare.push_back (0.0f);
        map->firstHit.push_back ((int) map->hitSample.size());
        map->hitSample.push_back (start);
        map->hitBeat.push_back (start / samplesPerBeat);
        if (i < (int) extraHits.size())
            for (int h : extraHits[(size_t) i])
            {
                map->hitSample.push_back (start + h);
                map->hitBeat.push_back ((start + h) / samplesPerBeat);
            }
    }
    map->firstHit.push_back ((int) map->hitSample.size());
    return map;
}

// The loop's own order, no effects.
inline void identityPattern (SlicePlayer& player, int slices)
{
    player.sliceCount.store (slices);
    for (int i = 0; i < SlicePlayer::tableSize; ++i)
    {
        player.order[(size_t) i].store (i < slices ? i : 0);
        player.stepFlags[(size_t) i].store (0);
        player.skippedSlices[(size_t) i].store (false);
    }
}

// Renders `samples` samples in blocks the way the audio callback does: each block gets its loop position
// afresh from the song position.
inline juce::AudioBuffer<float> play (SlicePlayer& player, const LoopData& loop, const SliceMap& map, int samples,
                                      double beatsPerSample = ownTempo, int block = 512, double startBeat = 0.0,
                                      int channels = 2)
{
    juce::AudioBuffer<float> out (channels, samples);
    out.clear();
    for (int done = 0; done < samples; done += block)
    {
        const int n = std::min (block, samples - done);
        const double beat = startBeat + done * beatsPerSample;
        player.render (out, done, n, beat - std::floor (beat / map.loopBeats) * map.loopBeats, beatsPerSample, loop, map);
    }
    return out;
}

// A loop, its map cut into equal slices and a prepared player on the loop's own order.
struct Rig
{
    std::shared_ptr<LoopData> loop;
    std::shared_ptr<SliceMap> map;
    SlicePlayer player;

    Rig (std::shared_ptr<LoopData> source, int slices, std::vector<std::vector<int>> extraHits = {},
         std::vector<HitClass> classes = {}, double sampleRate = rate)
        : loop (std::move (source)), map (gridMap (*loop, slices, 4.0, std::move (extraHits), std::move (classes)))
    {
        player.prepare (sampleRate);
        identityPattern (player, slices);
    }

    juce::AudioBuffer<float> play (int samples, double beatsPerSample = ownTempo, int block = 512,
                                   double startBeat = 0.0, int channels = 2)
    {
        return playerfix::play (player, *loop, *map, samples, beatsPerSample, block, startBeat, channels);
    }
};

struct Peak
{
    int at;
    float value;
};

// Samples whose size exceeds the threshold and is the largest within +-radius samples.
inline std::vector<Peak> peaks (const juce::AudioBuffer<float>& b, int channel, float threshold, int radius = 8)
{
    std::vector<Peak> found;
    const float* x = b.getReadPointer (channel);
    const int n = b.getNumSamples();
    for (int k = 0; k < n; ++k)
    {
        const float a = std::abs (x[k]);
        if (a <= threshold)
            continue;
        bool largest = true;
        for (int j = std::max (0, k - radius); j <= std::min (n - 1, k + radius) && largest; ++j)
            if (j != k && (std::abs (x[j]) > a || (std::abs (x[j]) == a && j < k)))
                largest = false;
        if (largest)
            found.push_back ({ k, x[k] });
    }
    return found;
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += (double) b.getSample (channel, k) * b.getSample (channel, k);
    return std::sqrt (sum / std::max (1, to - from));
}

inline float maxAbs (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float m = 0.0f;
    for (int k = from; k < to; ++k)
        m = std::max (m, std::abs (b.getSample (channel, k)));
    return m;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
            if (! std::isfinite (b.getSample (c, k)))
                return false;
    return true;
}
}
