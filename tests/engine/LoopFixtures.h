#pragma once
// Small synthetic loops the engine tests build for themselves: clicks at exact samples, short drum
// sounds, tones. Everything is deterministic (fixed noise seeds).
#include "engine/LoopData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>

namespace loopfix
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

inline std::shared_ptr<LoopData> silentLoop (int samples, int channels = 2, double sampleRate = rate)
{
    auto loop = makeLoopData();
    loop->sampleRate = sampleRate;
    loop->audio.setSize (channels, samples);
    loop->audio.clear();
    return loop;
}

// Adds v to every channel at sample k (ignored outside the buffer).
inline void addSample (LoopData& loop, int k, float v)
{
    if (k < 0 || k >= loop.audio.getNumSamples())
        return;
    for (int c = 0; c < loop.audio.getNumChannels(); ++c)
        loop.audio.addSample (c, k, v);
}

inline void addClick (LoopData& loop, int position, float amplitude = 0.9f)
{
    addSample (loop, position, amplitude);
}

// A short kick: a sine falling from 150 to 50 Hz that dies within about 120 ms.
inline void addKick (LoopData& loop, int position, float amplitude = 0.9f)
{
    const int length = (int) (0.12 * loop.sampleRate);
    double phase = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double t = k / loop.sampleRate;
        const double f = 50.0 + 100.0 * std::exp (-t / 0.03);
        phase += twoPi * f / loop.sampleRate;
        const double env = std::exp (-t / 0.035) * std::min (1.0, k / 24.0);
        addSample (loop, position + k, (float) (amplitude * env * std::sin (phase)));
    }
}

// A snare: a noise burst over a short 190 Hz body.
inline void addSnare (LoopData& loop, int position, float amplitude = 0.7f, int seed = 7)
{
    juce::Random random (seed);
    const int length = (int) (0.14 * loop.sampleRate);
    for (int k = 0; k < length; ++k)
    {
        const double t = k / loop.sampleRate;
        const double noise = (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.03);
        const double body = 0.5 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.02);
        addSample (loop, position + k, (float) (amplitude * (noise + body)));
    }
}

// A closed hat: noise through a steep high-pass, gone after about 40 ms.
inline void addHat (LoopData& loop, int position, float amplitude = 0.5f, int seed = 11)
{
    juce::Random random (seed);
    const int length = (int) (0.05 * loop.sampleRate);
    juce::IIRFilter stages[4];
    for (auto& s : stages)
        s.setCoefficients (juce::IIRCoefficients::makeHighPass (loop.sampleRate, 9000.0, 0.7));
    for (int k = 0; k < length; ++k)
    {
        const double t = k / loop.sampleRate;
        float x = (float) (random.nextDouble() * 2.0 - 1.0);
        for (auto& s : stages)
            x = s.processSingleSampleRaw (x);
        addSample (loop, position + k, (float) (amplitude * 2.0 * x * std::exp (-t / 0.01)));
    }
}

// A sine tone with an exponential decay (decay 0 holds the level).
inline void addTone (LoopData& loop, int position, double frequency, double seconds, float amplitude,
                     double decaySeconds = 0.0)
{
    const int length = (int) (seconds * loop.sampleRate);
    for (int k = 0; k < length; ++k)
    {
        const double t = k / loop.sampleRate;
        const double env = (decaySeconds > 0.0 ? std::exp (-t / decaySeconds) : 1.0) * std::min (1.0, k / 48.0);
        addSample (loop, position + k, (float) (amplitude * env * std::sin (twoPi * frequency * t)));
    }
}

// What every producer does before a loop is handed on.
inline void finishLoop (LoopData& loop, int beats)
{
    loop.buildOverview (LoopData::overviewPoints);
    loop.updateHits();
    loop.updateHitClasses();
    loop.beats = loop.loadedBeats = beats;
    loop.keepSourceAudio();
}

// Kick, hat, snare, hat on eighth notes at 120 BPM, for the given number of bars.
inline std::shared_ptr<LoopData> drumLoop (int bars = 2)
{
    const int eighth = (int) (0.25 * rate);
    auto loop = silentLoop (bars * 8 * eighth);
    for (int i = 0; i < bars * 8; ++i)
    {
        const int at = i * eighth;
        switch (i % 4)
        {
            case 0: addKick (*loop, at); break;
            case 2: addSnare (*loop, at, 0.7f, 100 + i); break;
            default: addHat (*loop, at, 0.5f, 200 + i); break;
        }
    }
    finishLoop (*loop, bars * 4);
    return loop;
}

// A tonal hand-percussion line: ringing pitched notes that overlap.
inline std::shared_ptr<LoopData> tonalPercussionLoop (int bars = 2)
{
    const int eighth = (int) (0.25 * rate);
    static const double notes[] = { 220.0, 330.0, 294.0, 392.0, 262.0, 440.0, 349.0, 294.0 };
    auto loop = silentLoop (bars * 8 * eighth);
    for (int i = 0; i < bars * 8; ++i)
        addTone (*loop, i * eighth, notes[i % 8], 0.5, 0.3f, 0.25);
    finishLoop (*loop, bars * 4);
    return loop;
}
}
