// Opening a minute-long loop file end to end: decode, checks, overview, hits, beat guess, slice
// map and the hand-over to the processor.
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "library/KeptSamples.h"
#include "library/LibraryFolders.h"
#include "processor/KestovarProcessor.h"

#include <cstdlib>

namespace
{
// Returns a reference to one function-local static, so main can assign the folder once and
// writeMinute can read it later. Until that assignment it is an empty File.
juce::File& benchFolder()
{
    static juce::File f;
    return f;
}

juce::File writeMinute (const juce::String& extension)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, (int) rate * 60);
    juce::Random random (7);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const int inBeat = i % 24000;
        const float env = inBeat < 2400 ? std::exp (-(float) inBeat / 400.0f) : 0.0f;
        const float v = env * (random.nextFloat() * 1.6f - 0.8f) + 0.05f * std::sin ((float) i * 0.02f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v * 0.7f);
    }
    auto file = benchFolder().getChildFile ("Minute 120 BPM" + extension);
    file.deleteFile(); // a file output stream appends: each run writes the same minute afresh
    std::unique_ptr<juce::AudioFormat> format;
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::FlacAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return file;
}

void loadMinute (benchmark::State& state, const juce::String& extension)
{
    // Encoding and the processor's construction happen before the timed loop, so neither counts.
    // All passes load into the same processor.
    const auto file = writeMinute (extension);
    KestovarProcessor processor;
    for (auto _ : state)
    {
        if (! processor.loadLoopFile (file))
            state.SkipWithError (processor.statusText.toRawUTF8());
        // Runs inside the timed loop, so its cost is part of each measured load.
        processor.freeRetiredLoops();
    }
}

void BM_LoadLoopFileWav (benchmark::State& state) { loadMinute (state, ".wav"); }
void BM_LoadLoopFileFlac (benchmark::State& state) { loadMinute (state, ".flac"); }

// Keeping a preset's minute-long sample apart: the first time the copy is made; after that the
// copy already kept is found by its content and compared, never written again.
void keepMinute (benchmark::State& state, bool firstTime)
{
    const auto file = writeMinute (".wav");
    for (auto _ : state)
    {
        if (firstTime)
        {
            state.PauseTiming();
            keptSamplesFolder().deleteRecursively();
            state.ResumeTiming();
        }
        if (keepSampleCopy (file) == juce::File())
            state.SkipWithError ("no copy kept");
    }
}

void BM_KeepSampleFirstTime (benchmark::State& state) { keepMinute (state, true); }
void BM_KeepSampleAgain (benchmark::State& state) { keepMinute (state, false); }

// A click on a preset of a minute-long WAV in the menu, its sample already kept.
void BM_LoadPresetWav (benchmark::State& state)
{
    const auto file = writeMinute (".wav");
    KestovarProcessor processor { false };
    if (! processor.loadLoopFile (file) || processor.savePresetAs ("Minute").isNotEmpty())
        state.SkipWithError ("no preset");
    const auto folder = presetsFolder().getChildFile ("Minute");
    for (auto _ : state)
    {
        if (! processor.loadPreset (folder))
            state.SkipWithError (processor.statusText.toRawUTF8());
        processor.freeRetiredLoops();
    }
}

// A project reopened whose loop is a minute-long WAV: a plain file of the user's, or the kept copy
// of a preset's sample, which is checked against its content key before it is read.
void reopenProject (benchmark::State& state, bool fromPreset)
{
    const auto file = writeMinute (".wav");
    juce::MemoryBlock project;
    {
        KestovarProcessor made { false };
        if (! made.loadLoopFile (file))
            state.SkipWithError ("no loop");
        if (fromPreset && (made.savePresetAs ("Minute").isNotEmpty() || ! made.loadPreset (presetsFolder().getChildFile ("Minute"))))
            state.SkipWithError ("no preset");
        made.getStateInformation (project);
    }
    KestovarProcessor processor { false };
    for (auto _ : state)
    {
        processor.setStateInformation (project.getData(), (int) project.getSize());
        if (processor.loopSnapshot() == nullptr || processor.statusText.isNotEmpty())
            state.SkipWithError ("the loop did not play");
        processor.freeRetiredLoops();
    }
}

void BM_ReopenProjectWithPlainFile (benchmark::State& state) { reopenProject (state, false); }
void BM_ReopenProjectWithKeptCopy (benchmark::State& state) { reopenProject (state, true); }
} // namespace

BENCHMARK (BM_LoadLoopFileWav)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_LoadLoopFileFlac)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_KeepSampleFirstTime)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_KeepSampleAgain)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_LoadPresetWav)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_ReopenProjectWithPlainFile)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_ReopenProjectWithKeptCopy)->Unit (benchmark::kMillisecond)->MinTime (2.0);

int main (int argc, char** argv)
{
    // A temporary HOME keeps the benchmark away from the user's settings and log.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zolt-bench-home", "", false);
    home.createDirectory();
#if defined(_WIN32)
    _putenv_s ("APPDATA", home.getFullPathName().toRawUTF8());
#else
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif
    // Must be set before the benchmarks run, because writeMinute puts its files here.
    benchFolder() = home.getChildFile ("loops");
    benchFolder().createDirectory();

    benchmark::Initialize (&argc, argv);
    {
        // The inner scope ends JUCE's GUI set-up only after the last benchmark has destroyed its
        // processor, and before the folder is deleted.
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
