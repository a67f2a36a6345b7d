// zolt-host: plays a synthesised drum track at 120 BPM in 4/4 through the installed plug-in, the
// way a DAW would, and writes what came out to a 32-bit float WAV file.
// - The reduced edition ("KESTOVAR ZOLT.vst3", the default) starts armed: the host loops two bars,
//   THRU records them while the track passes through, the capture becomes the loop, and the diced
//   loop is mixed over the track.
// - The full edition ("KESTOVAR.vst3") neither records by itself nor has a loop of its own (unless
//   its saved default preset holds one): the host opens it as a project saved with starter loop 0
//   is reopened, by restoring the instance's own state with that loop, and the diced loop plays.
#include "HostKit.h"

#include <cmath>
#include <iostream>

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;

    juce::File bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".vst3").getChildFile ("KESTOVAR ZOLT.vst3");
    juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile ("zolt-host-output.wav");
    int bars = 16;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--plugin" && i + 1 < argc)
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--bars" && i + 1 < argc)
            bars = juce::jlimit (1, 256, juce::String (argv[++i]).getIntValue());
        else
        {
            std::cerr << "usage: zolt-host [--plugin BUNDLE.vst3] [--out FILE.wav] [--bars N]\n";
            return 2;
        }
    }

    // The log keeps earlier runs too: only what this run adds is shown.
    const auto logs = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quillmore/Logs");
    const auto logSizeAtStart = [&logs] (const juce::String& name) { return logs.getChildFile (name + ".log").getSize(); };
    const juce::int64 startSizes[] = { logSizeAtStart ("KESTOVAR ZOLT"), logSizeAtStart ("KESTOVAR") };

    const double sampleRate = 48000.0;
    const int blockSize = 512;
    auto loaded = hostkit::loadPlugin (bundle, sampleRate, blockSize);
    if (loaded.instance == nullptr)
    {
        std::cerr << "zolt-host: could not load " << bundle.getFullPathName() << ": " << loaded.error << "\n";
        return 1;
    }
    auto& plugin = *loaded.instance;
    std::cout << "Loaded " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << " (" << loaded.description.category << ")\n";

    // Only the reduced edition records the track by itself; the full one needs a loop to play.
    const bool recordsTheTrack = loaded.description.name == "KESTOVAR ZOLT";
    auto state = hostkit::pluginState (plugin);
    if (! recordsTheTrack && (state == nullptr || ! state->hasAttribute ("loop")))
    {
        juce::NamedValueSet starter;
        starter.set ("loop", "starter:0");
        if (! hostkit::restoreStateWith (plugin, starter))
        {
            std::cerr << "zolt-host: could not restore a state into " << loaded.description.name << "\n";
            return 1;
        }
        state = hostkit::pluginState (plugin);
        if (state == nullptr || ! state->hasAttribute ("loop"))
        {
            std::cerr << "zolt-host: " << loaded.description.name << " took no loop from the restored state\n";
            return 1;
        }
        std::cout << "Restored a project state holding starter loop 0\n";
    }
    if (recordsTheTrack)
        std::cout << "Playing: the track, recorded by THRU; then the diced capture mixed over the track\n";
    else
        std::cout << "Playing: the diced loop \"" << state->getStringAttribute ("loopName") << "\" ("
                  << state->getStringAttribute ("loop") << ")\n";

    plugin.enableAllBuses();
    plugin.prepareToPlay (sampleRate, blockSize);

    hostkit::Transport transport;
    transport.sampleRate = sampleRate;
    transport.bpm = 120.0;
    const auto cycle = hostkit::makeDrumTrack (sampleRate, transport.bpm, 2);
    const auto run = hostkit::runCycle (plugin, transport, cycle, (juce::int64) (bars * 2.0 * sampleRate), blockSize);
    const auto& out = run.output;
    plugin.releaseResources();

    // Each edition writes the log named after it.
    const auto log = logs.getChildFile (loaded.description.name + ".log");
    auto text = log.loadFileAsString();
    const auto startSize = startSizes[loaded.description.name == "KESTOVAR ZOLT" ? 0 : 1];
    if (startSize > 0 && startSize <= (juce::int64) text.getNumBytesAsUTF8()) // else it was trimmed meanwhile
        text = juce::String::fromUTF8 (text.toRawUTF8() + startSize);
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
        if (line.contains ("THRU") || line.contains ("CAPTURE done") || line.contains ("Dice") || line.contains ("preset"))
            std::cout << "  log: " << line.substring (21) << "\n";

    if (! hostkit::writeWav (outFile, out, sampleRate))
    {
        std::cerr << "zolt-host: could not write " << outFile.getFullPathName() << "\n";
        return 1;
    }
    const float peak = out.getMagnitude (0, out.getNumSamples());
    std::cout << "Played " << bars << " bars at 120 BPM (a two-bar loop in the host); output written to "
              << outFile.getFullPathName() << "\n"
              << "Output peak: " << juce::String (peak, 4) << " ("
              << (peak > 0.0f ? juce::String (20.0 * std::log10 ((double) peak), 1) + " dBFS" : juce::String ("silence"))
              << "; the track peaks at " << juce::String (hostkit::drumTrackPeak, 2) << ")\n";
    return 0;
}
