#pragma once
// The project's own VST3 host: loads the built bundle through JUCE's VST3 hosting and drives it
// like a DAW does (transport, blocks, state).
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace hostkit
{
// The bundle folder ("... .vst3") that holds a module file inside Contents/<arch>/.
juce::File bundleOfModule (const juce::File& moduleFile);

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormatManager> formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

// Loads the first plug-in class of a bundle (absolute path) at the given rate and block size.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize);

// A host transport the tests and the host program move by hand.
class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool playing = true;
    bool giveTempo = true, giveBeat = true, giveSignature = true, giveTime = true;
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double sampleRate = 48000.0;
    juce::int64 samplePos = 0;
    double beatOffset = 0.0; // ppq at sample 0

    double ppqAt (juce::int64 sample) const { return beatOffset + (double) sample / sampleRate * bpm / 60.0; }
    void advance (int numSamples) { if (playing) samplePos += numSamples; }
};

// A synthesised drum track: kick on 1 and 3, snare on 2 and 4, hats on eighths, peaking at
// drumTrackPeak (-6 dBFS), so that what a plug-in adds to it has room below full scale.
constexpr float drumTrackPeak = 0.5f;
juce::AudioBuffer<float> makeDrumTrack (double sampleRate, double bpm, int bars, int beatsPerBar = 4);

// Runs input through the plug-in block by block with the transport, returning the output.
juce::AudioBuffer<float> runThrough (juce::AudioPluginInstance& plugin, Transport& transport,
                                     const juce::AudioBuffer<float>& input, int blockSize);

// A host playing `cycle` in a loop (its cycle brought round by the transport, as a DAW's loop
// brace does) for `totalSamples`; the plug-in's own timer is given the event loop between blocks.
struct CycleRun
{
    juce::AudioBuffer<float> input, output;
    std::vector<double> songBeat; // per output sample
};
CycleRun runCycle (juce::AudioPluginInstance& plugin, Transport& transport, const juce::AudioBuffer<float>& cycle,
                   juce::int64 totalSamples, int blockSize, int pumpEveryBlocks = 4);

// Writes 32-bit float WAV, so that a sample beyond full scale keeps its value instead of clipping.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

// The plug-in's own state: the XML it writes, as the host's VST3 state container carries it (the
// component's part). Empty when the container holds none.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& plugin);

// Restores the plug-in's own current state with the given properties set (each one written over,
// nothing else changed), the way a host reopening a project saved with them would. False when
// the state could not be read or did not restore with them.
bool restoreStateWith (juce::AudioPluginInstance& plugin, const juce::NamedValueSet& properties);
}
