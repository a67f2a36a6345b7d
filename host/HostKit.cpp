/*
 * Loads a VST3 bundle, feeds it audio in blocks under a hand-moved transport, and reads or edits
 * the state it saves. loadPlugin gives the instance that the other calls work on; the caller
 * prepares it for playback before runThrough or runCycle, since neither does so. Both runs lend
 * the plug-in a Transport as its play head, process in place, advance the transport after each
 * block, and take the play head away at the end. The state functions share readHostState, which
 * unpacks the host's XML container down to the plug-in's own bytes.
 */
#include "HostKit.h"

#include <cmath>
#include <cstring>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace hostkit
{
juce::File bundleOfModule (const juce::File& moduleFile)
{
    // <bundle>.vst3/Contents/<arch>/<name>.so
    auto f = moduleFile;
    // Four steps are just enough from a Linux module: the .so, its architecture folder, Contents,
    // then the bundle. A path that does not exist ends the walk at once and comes back unchanged.
    for (int i = 0; i < 4 && f.exists(); ++i)
    {
        // The folder test matters because on Windows the module file inside the bundle ends in
        // .vst3 too.
        if (f.getFileExtension().equalsIgnoreCase (".vst3") && f.isDirectory())
            return f;
        f = f.getParentDirectory();
    }
    return moduleFile;
}

#if JUCE_LINUX
namespace
{
// A DAW keeps a plug-in's module loaded for the session, while JUCE's hosting unloads it with its
// last instance. An unloaded module's thread-local storage stays recorded for the threads that used
// it (the VST3 wrapper keeps one), and LeakSanitizer's exit scan then reads what was freed. Loading
// the module once more, never to be unloaded, keeps it as a DAW does.
void keepModuleLoaded (const juce::File& bundle)
{
    // The module carries the bundle's name: "Foo.vst3" leads to "Foo.so". When it is not there
    // nothing is loaded, and loadPlugin carries on regardless.
    const auto module = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    if (module.existsAsFile())
        dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
} // namespace
#endif

LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
#if JUCE_LINUX
    // Comes before the scan, which may itself open and close the module.
    keepModuleLoaded (bundle);
#endif
    LoadedPlugin result;
    // The manager travels with the instance in the result. It is declared ahead of it there, so it
    // is destroyed after it.
    result.formats = std::make_unique<juce::AudioPluginFormatManager>();
    result.formats->addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    auto* format = result.formats->getFormat (0);
#if JUCE_WINDOWS
    // JUCE's Windows hosting opens the module file inside the bundle, not the bundle folder.
    const auto module = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
    format->findAllTypesForFile (found, (bundle.isDirectory() ? module : bundle).getFullPathName());
#else
    format->findAllTypesForFile (found, bundle.getFullPathName());
#endif
    if (found.isEmpty())
    {
        result.error = "no plug-in found in " + bundle.getFullPathName();
        return result;
    }
    // A bundle may hold several classes; the first one found is used. On failure the instance
    // stays null and error says why, so callers test the instance.
    result.description = *found[0];
    result.instance = result.formats->createPluginInstance (result.description, sampleRate, blockSize, result.error);
    return result;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    // Each flag withholds one field, so a plug-in can be tried with a host that does not report
    // it. The beat is still worked out from bpm when the tempo itself is withheld.
    if (giveTempo)
        info.setBpm (bpm);
    if (giveSignature)
        info.setTimeSignature (TimeSignature { numerator, denominator });
    if (giveBeat)
        info.setPpqPosition (ppqAt (samplePos));
    if (giveTime)
    {
        info.setTimeInSamples (samplePos);
        info.setTimeInSeconds ((double) samplePos / sampleRate);
    }
    return info;
}

juce::AudioBuffer<float> makeDrumTrack (double sampleRate, double bpm, int bars, int beatsPerBar)
{
    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    // Rounded up so that a fractional last beat still fits. At 48000 Hz and 120 BPM a beat is
    // 24000 samples, and two bars of four make 192000.
    const int total = (int) std::ceil (samplesPerBeat * beatsPerBar * bars);
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    // A fixed seed makes the same arguments give the same track. Snares and hats draw from this
    // one sequence, so adding or reordering hits changes the noise of those after them.
    juce::Random rng (1234);

    auto addHit = [&] (double startSample, int kind) {
        const int start = (int) std::llround (startSample);
        const int len = (int) (sampleRate * (kind == 0 ? 0.25 : kind == 1 ? 0.18 : 0.05));
        double phase = 0.0;
        // A hit that would ring past the end is cut there, not wrapped round to the start.
        for (int i = 0; i < len && start + i < total; ++i)
        {
            const double t = i / sampleRate;
            float v = 0.0f;
            if (kind == 0) // kick: falling pitch
            {
                // The pitch falls from 170 Hz towards 50 Hz. The phase is summed sample by sample
                // because the frequency changes all the while.
                const double f = 50.0 + 120.0 * std::exp (-t * 30.0);
                phase += 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
                v = (float) (0.9 * std::sin (phase) * std::exp (-t * 12.0));
            }
            else if (kind == 1) // snare: tone and noise
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 190.0 / sampleRate;
                v = (float) ((0.35 * std::sin (phase) + 0.45 * (rng.nextFloat() * 2.0 - 1.0)) * std::exp (-t * 20.0));
            }
            else // hat: bright noise
                v = (float) (0.25 * (rng.nextFloat() * 2.0 - 1.0) * std::exp (-t * 90.0));
            out.addSample (0, start + i, v);
            out.addSample (1, start + i, v);
        }
    };

    for (int bar = 0; bar < bars; ++bar)
        for (int eighth = 0; eighth < beatsPerBar * 2; ++eighth)
        {
            // Computed afresh from the bar and eighth, so rounding to whole samples never builds
            // up over a long track.
            const double pos = ((double) bar * beatsPerBar + eighth * 0.5) * samplesPerBeat;
            addHit (pos, 2);
            if (eighth % 2 == 0)
            {
                // Even eighths fall on beats: eighth 6 is beat 3, counted from 0, and gets a
                // snare. The count restarts with each bar, so a bar of three goes kick, snare,
                // kick.
                const int beat = eighth / 2;
                addHit (pos, (beat % 2 == 0) ? 0 : 1);
            }
        }
    // Where a kick or snare meets a hat the sum goes past full scale: bring the whole track down.
    if (const auto peak = out.getMagnitude (0, total); peak > 0.0f)
        out.applyGain (drumTrackPeak / peak);
    return out;
}

juce::AudioBuffer<float> runThrough (juce::AudioPluginInstance& plugin, Transport& transport,
                                     const juce::AudioBuffer<float>& input, int blockSize)
{
    // processBlock reads and writes the same buffer, so it needs room for whichever side has more
    // channels.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    plugin.setPlayHead (&transport);
    for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - pos);
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488. The final
        // argument keeps the memory already allocated.
        block.setSize (channels, n, false, false, true);
        // Without this, channels the input does not fill would feed the previous block's output
        // back in.
        block.clear();
        for (int ch = 0; ch < juce::jmin (channels, input.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, input, ch, pos, n);
        plugin.processBlock (block, midi);
        // Events the plug-in emitted would otherwise arrive as its input in the next block.
        midi.clear();
        for (int ch = 0; ch < juce::jmin (channels, out.getNumChannels()); ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);
        transport.advance (n);
    }
    // The plug-in holds a bare pointer, which must not outlive the caller's transport.
    plugin.setPlayHead (nullptr);
    return out;
}

// The cycle must not be empty and pumpEveryBlocks must not be 0, as both are divided by. The
// transport should start at a position inside the cycle, and totalSamples must fit an int, the
// size type of the buffers.
CycleRun runCycle (juce::AudioPluginInstance& plugin, Transport& transport, const juce::AudioBuffer<float>& cycle,
                   juce::int64 totalSamples, int blockSize, int pumpEveryBlocks)
{
    CycleRun run;
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int cycleLength = cycle.getNumSamples();
    run.input.setSize (2, (int) totalSamples);
    run.output.setSize (2, (int) totalSamples);
    run.songBeat.resize ((size_t) totalSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    plugin.setPlayHead (&transport);
    int blocks = 0;
    for (juce::int64 pos = 0; pos < totalSamples;)
    {
        // A block never crosses the end of the cycle: the host jumps back exactly there.
        const auto inCycle = (int) (transport.samplePos % cycleLength);
        // The smallest of three limits wins. With a cycle of 1000 and blocks of 512, the blocks
        // run 512, 488, 512, 488, until totalSamples cuts the last one short.
        const int n = (int) std::min<juce::int64> ({ (juce::int64) blockSize, totalSamples - pos, (juce::int64) (cycleLength - inCycle) });
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < juce::jmin (channels, cycle.getNumChannels()); ++ch)
                block.setSample (ch, i, cycle.getSample (ch, inCycle + i));
            // Beats follow the transport, so they fall back to the cycle's start at each jump
            // instead of rising through the whole run.
            run.songBeat[(size_t) (pos + i)] = transport.ppqAt (transport.samplePos + i);
        }
        // Taken before processBlock overwrites the block. A mono plug-in's single channel is
        // copied to both sides.
        for (int ch = 0; ch < 2; ++ch)
            run.input.copyFrom (ch, (int) pos, block, juce::jmin (ch, channels - 1), 0, n);
        plugin.processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            run.output.copyFrom (ch, (int) pos, block, juce::jmin (ch, channels - 1), 0, n);
        pos += n;
        transport.advance (n);
        if (transport.samplePos >= cycleLength)
            transport.samplePos = 0;
        // Timer callbacks arrive through the message loop, so this must run on the message thread.
        if (++blocks % pumpEveryBlocks == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    plugin.setPlayHead (nullptr);
    return run;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on. Releasing it only after the null check means a
    // failed creation still frees it, and a successful one does not free it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

namespace
{
// The component's part of the state JUCE's VST3 hosting keeps for a plug-in, and its XML element
// inside the host's container.
struct HostState
{
    std::unique_ptr<juce::XmlElement> container;
    // Points into container, so it is valid only as long as container lives, and edits through it
    // change the container.
    juce::XmlElement* componentElement = nullptr;
    juce::MemoryBlock component;
};

HostState readHostState (juce::AudioPluginInstance& plugin)
{
    HostState s;
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    s.container = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (s.container != nullptr)
        s.componentElement = s.container->getChildByName ("IComponent");
    // One failure signal for callers: a missing container, a missing element and undecodable text
    // all leave componentElement null.
    if (s.componentElement == nullptr || ! s.component.fromBase64Encoding (s.componentElement->getAllSubText()))
        s.componentElement = nullptr;
    return s;
}

// The length of the plug-in's own binary XML at the start of a component state ("VC2!", a 32-bit
// length, the text); 0 when it does not start with one.
size_t pluginBlobLength (const juce::MemoryBlock& component)
{
    if (component.getSize() < 8 || std::memcmp (component.getData(), "VC2!", 4) != 0)
        return 0;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    // A stored length of 100 needs at least 108 bytes and returns 108. Subtracting from the size,
    // known to be 8 or more, avoids the overflow that adding to an untested length could cause.
    return length > 0 && length <= component.getSize() - 8 ? 8 + length : 0;
}
} // namespace

std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& plugin)
{
    const auto s = readHostState (plugin);
    if (s.componentElement == nullptr || pluginBlobLength (s.component) == 0)
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (s.component.getData(), (int) s.component.getSize());
}

bool restoreStateWith (juce::AudioPluginInstance& plugin, const juce::NamedValueSet& properties)
{
    auto s = readHostState (plugin);
    const auto blobLength = s.componentElement != nullptr ? pluginBlobLength (s.component) : 0;
    if (blobLength == 0)
        return false;
    auto xml = juce::AudioProcessor::getXmlFromBinary (s.component.getData(), (int) blobLength);
    if (xml == nullptr)
        return false;
    for (const auto& property : properties)
        xml->setAttribute (property.name, property.value.toString());

    // What follows the plug-in's own part is the VST3 wrapper's data: it goes back as it came.
    juce::MemoryBlock component;
    // Written anew with its header, because changed attributes change the length stored there.
    juce::AudioProcessor::copyXmlToBinary (*xml, component);
    component.append (static_cast<const char*> (s.component.getData()) + blobLength, s.component.getSize() - blobLength);
    // The old text must go first: readHostState joins all the element's text, and would read old
    // and new data as one.
    s.componentElement->deleteAllTextElements();
    s.componentElement->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*s.container, state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
}
