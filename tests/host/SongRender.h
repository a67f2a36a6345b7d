#pragma once
// A song rendered through a hosted plug-in as a DAW renders it, offline (as fast as it goes) or in
// real time, and what the tests measure of the result.
#include "HostFixture.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace songrender
{
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double beatsPerSample = bpm / 60.0 / rate;
// One tick of the plug-in's timer, in beats.
constexpr double tickBeats = 0.033 * bpm / 60.0;

struct Render
{
    juce::AudioBuffer<float> input, output;
};

// The song played once from its start, block by block with the host's transport; `beforeBlock`
// may move parameters at a block's start beat. Offline: as fast as it goes, on this thread alone. In
// real time each block is handed over no sooner than the song's clock reaches it, as a sound card
// asks for it.
inline Render renderSong (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& song, int blockSize, bool offline,
                   const std::function<void (double)>& beforeBlock = {})
{
    plugin.setNonRealtime (offline);
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, blockSize);
    hostkit::Transport transport;
    transport.sampleRate = rate;
    transport.bpm = bpm;
    plugin.setPlayHead (&transport);

    Render r;
    const int total = song.getNumSamples();
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    r.input.makeCopyOf (song);
    r.output.setSize (2, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min (blockSize, total - pos);
        if (beforeBlock)
            beforeBlock (pos * beatsPerSample);
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, song, juce::jmin (ch, song.getNumChannels() - 1), pos, n);
        plugin.processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            r.output.copyFrom (ch, pos, block, juce::jmin (ch, channels - 1), 0, n);
        transport.advance (n);
        // The host's own thread runs its event loop meanwhile (on Windows the plug-in's timer is
        // among its messages).
        if (! offline)
            for (const auto due = start + std::chrono::microseconds ((juce::int64) ((pos + n) / rate * 1.0e6));
                 std::chrono::steady_clock::now() < due;)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    plugin.setPlayHead (nullptr);
    plugin.releaseResources();
    return r;
}

// The song beat of the first sample where two signals part (-1 when they never do).
inline double beatWhereTheyPart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > 1.0e-6f)
                return i * beatsPerSample;
    return -1.0;
}

inline int barOf (double beat) { return (int) std::floor (beat / 4.0 + 1.0e-9) + 1; }

inline bool sameToTheBit (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

} // namespace songrender
