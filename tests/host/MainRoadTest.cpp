// The main road as a DAW drives it: a fresh instance on a drum track, THRU records the loop the
// host cycles, the capture becomes the loop, a roll follows, and the diced loop plays in time,
// mixed over the track; the host saves the project and a second instance restores it.
#include "HostFixture.h"
#include "common/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::File capturesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quillmore/KESTOVAR ZOLT/Captures");
}

TEST_F (HostedPlugin, ThruRecordsTheLoopAndTheDicedLoopPlaysInTime)
{
    auto loaded = load (rate, block);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, block);

    hostkit::Transport transport;
    transport.sampleRate = rate;
    transport.bpm = 120.0;
    const auto cycle = hostkit::makeDrumTrack (rate, 120.0, 2); // the host loops two bars

    // Armed from the start: the track passes untouched while THRU records.
    auto first = hostkit::runCycle (plugin, transport, cycle, (juce::int64) (rate * 9.0), block);
    // The capture is saved and loaded by the plug-in's timer: on a slow machine (a sanitizer build)
    // give it more of the song and of the event loop before looking.
    for (int more = 0; more < 10 && ! getLogFileText().contains ("CAPTURE done:"); ++more)
    {
        hostkit::runCycle (plugin, transport, cycle, (juce::int64) rate, block);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    const auto captures = capturesFolder().findChildFiles (juce::File::findFiles, false, "Capture *.wav");
    ASSERT_EQ (captures.size(), 1) << "no capture in " << capturesFolder().getFullPathName();
    EXPECT_TRUE (captures[0].getFileName().endsWith (" 120 BPM.wav")) << captures[0].getFileName();
    EXPECT_TRUE (juce::String (captures[0].getFileName()).matchesWildcard ("Capture 20??-??-?? ??.??.?? 120 BPM.wav", false));
    for (int i = 0; i < (int) (rate * 2.0); ++i)
        ASSERT_EQ (first.output.getSample (0, i), first.input.getSample (0, i)) << i;

    const auto log = getLogFileText();
    EXPECT_TRUE (log.contains ("Move: THRU: the loop came round - taking 2 bars")) << log;
    EXPECT_TRUE (log.contains ("Move: THRU off: 2 bars recorded, a new pattern")) << log;
    const auto pattern = stateProperty (plugin, "pattern");
    EXPECT_TRUE (pattern.startsWith ("16|")) << pattern << " / " << stateProperty (plugin, "loop"); // two bars cut at 1/8
    EXPECT_TRUE (stateProperty (plugin, "loop").endsWith (captures[0].getFileName()));

    // From now on the diced loop is mixed over the track at "mix" 40: the track keeps its
    // (cos 36 degrees)^1.5 share and what is added starts on the song's eighth notes.
    auto second = hostkit::runCycle (plugin, transport, cycle, (juce::int64) (rate * 4.0), block);
    const float dryGain = std::pow (std::cos (0.4f * juce::MathConstants<float>::halfPi), 1.5f);
    juce::AudioBuffer<float> wet (1, second.output.getNumSamples());
    for (int i = 0; i < wet.getNumSamples(); ++i)
        wet.setSample (0, i, second.output.getSample (0, i) - dryGain * second.input.getSample (0, i));
    EXPECT_GT (wet.getRMSLevel (0, 0, wet.getNumSamples()), 0.01f);

    // Onsets of the bright part (the first difference): every step starts with a hat's attack.
    // A roll's stutters and reversed steps add onsets off the eighths, so the test asks where the
    // sixteenth-note grid fits the onsets best: on the song's own grid, not shifted from it.
    std::vector<double> onsetBeats;
    int last = -100000;
    for (int i = 4801; i < wet.getNumSamples(); ++i)
    {
        const float d = std::abs (wet.getSample (0, i) - wet.getSample (0, i - 1));
        if (d > 0.08f && i - last > 2400)
        {
            last = i;
            onsetBeats.push_back (second.songBeat[(size_t) i]);
        }
    }
    ASSERT_GE (onsetBeats.size(), 8u);
    const double msInBeats = 0.001 * 120.0 / 60.0;
    auto onGridWithShift = [&] (double shiftBeats) {
        int count = 0;
        for (auto beat : onsetBeats)
        {
            const double x = (beat - shiftBeats) * 4.0;
            count += std::abs (x - std::round (x)) < 1.5 * msInBeats * 4.0 ? 1 : 0;
        }
        return count;
    };
    double bestShift = 0.0;
    int best = -1;
    for (double shiftMs = -60.0; shiftMs <= 60.0; shiftMs += 0.25)
    {
        const int count = onGridWithShift (shiftMs * msInBeats);
        if (count > best || (count == best && std::abs (shiftMs) < std::abs (bestShift / msInBeats)))
        {
            best = count;
            bestShift = shiftMs * msInBeats;
        }
    }
    EXPECT_LE (std::abs (bestShift / msInBeats), 1.5) << "the onsets fit a grid shifted by " << bestShift / msInBeats << " ms";
    EXPECT_GE (onGridWithShift (0.0), (int) onsetBeats.size() / 2) << onGridWithShift (0.0) << " of " << onsetBeats.size();

    // The project is saved and opened again in a second instance: the same loop and pattern.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    auto other = load (rate, block);
    ASSERT_NE (other.instance, nullptr);
    other.instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (stateProperty (*other.instance, "pattern"), pattern);
    EXPECT_EQ (stateProperty (*other.instance, "loop"), stateProperty (plugin, "loop"));
    plugin.releaseResources();
}

// The project's own host as the README runs it, on each bundle: a file of 32-bit float samples
// that sounds all along and never reaches full scale.
class DemoRoad : public HostedEdition
{
};

TEST_P (DemoRoad, TheHostPlaysEachEditionAudiblyBelowFullScale)
{
    const auto out = zolttest::tempHome().getChildFile ("demo output.wav");
    juce::ChildProcess host;
    const juce::File program (juce::String (ZOLT_HOST_PROGRAM)); // in the platform's own spelling
    ASSERT_TRUE (host.start (juce::StringArray { program.getFullPathName(), "--plugin", bundleOf (GetParam()).getFullPathName(),
                                                 "--out", out.getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto printed = host.readAllProcessOutput();
    ASSERT_TRUE (host.waitForProcessToFinish (120000));
    ASSERT_EQ (host.getExitCode(), 0u) << printed;
    EXPECT_TRUE (printed.contains ("Output peak: ")) << printed;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr) << printed;
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->numChannels, 2u);
    const auto length = (int) (16 * 2.0 * rate); // 16 bars at 120 BPM
    ASSERT_EQ (reader->lengthInSamples, length);
    juce::AudioBuffer<float> sound (2, length);
    ASSERT_TRUE (reader->read (&sound, 0, length, 0, true, true));

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float x = sound.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (x)) << ch << ":" << i;
            peak = std::max (peak, std::abs (x));
        }
    EXPECT_LT (peak, 1.0f) << printed;

    // Every two seconds carry sound, from the first block to the last.
    const int window = (int) (2.0 * rate);
    for (int start = 0; start < length; start += window)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_GT (sound.getRMSLevel (ch, start, window), 0.01f) << "channel " << ch << " at " << start / rate << " s\n" << printed;

    // What the full edition plays is its diced loop (at its MIX 100), not the track it sits on.
    if (! GetParam().reduced)
    {
        const auto cycle = hostkit::makeDrumTrack (rate, 120.0, 2);
        double difference = 0.0, energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double x = sound.getSample (0, i);
            const double track = cycle.getSample (0, i % cycle.getNumSamples());
            difference += (x - track) * (x - track);
            energy += x * x;
        }
        EXPECT_GT (difference, 0.5 * energy) << "the output follows the track";
    }
}
ZOLT_FOR_BOTH_EDITIONS (DemoRoad);
} // namespace
