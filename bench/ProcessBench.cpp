// The audio callback's cost: processBlock at 48 kHz stereo with a loop playing, DRIVE and both
// sends on and the clean-loop player running under MIX WITH LOOP.
#include <benchmark/benchmark.h>

#include "engine/LoopData.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
struct Playhead : juce::AudioPlayHead
{
    double beat = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (beat);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

void processBlockCost (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int block = (int) state.range (0);
    const double rate = 48000.0;
    KestovarProcessor p;
    p.recordArmed = false;
    p.setMixWithTrack (false);             // the clean loop plays under the diced one
    p.setParameterByName ("mix", 60.0f);
    p.setParameterByName ("chaos", 95.0f); // DRIVE near full, big sends
    p.setPlayConfigDetails (2, 2, rate, block);
    p.prepareToPlay (rate, block);
    p.installLoop (makeStarterLoop (0), {});
    // every step sends to both effects
    for (int i = 0; i < 256; ++i)
        p.mainPlayer.stepFlags[(size_t) i] = (1 << 18) | (1 << 19) | (i % 2 == 0 ? (3 << 1) : 0);
    Playhead head;
    p.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> times;
    times.reserve (1 << 20);
    for (auto _ : state)
    {
        buffer.clear();
        const auto t0 = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double> (t1 - t0).count());
        head.beat += block * 2.0 / rate;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    p.setPlayHead (nullptr);

    const double budget = block / rate;
    std::sort (times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_pct_of_realtime"] = 100.0 * median / budget;
    state.counters["worst_block_pct_of_budget"] = 100.0 * times.back() / budget;
    state.counters["p999_pct_of_budget"] = 100.0 * times[(size_t) ((double) times.size() * 0.999)] / budget;
}
BENCHMARK (processBlockCost)->Arg (64)->Arg (512)->MinTime (3.0)->Unit (benchmark::kMicrosecond);

// DRAG WAV: a two-bar pattern at 120 BPM, fills, DRIVE and sends on, including writing the file.
void dragWavRender (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KestovarProcessor p;
    p.recordArmed = false;
    p.setParameterByName ("chaos", 95.0f);
    p.setParameterByName ("fillevery", 1.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    auto twoBars = makeStarterLoop (0);
    p.installLoop (makeRegionLoop (*twoBars, 0, twoBars->audio.getNumSamples()), {});
    auto loop = p.copyLoopPointers().first;
    auto longer = makeSharedLoopCopy (*loop);
    longer->beats = 8; // the same bar heard as two bars at 120 BPM
    p.installLoop (longer, {});
    p.tempoInUse = 120.0;
    const auto steps = p.currentSteps();
    for (auto _ : state)
    {
        const auto path = p.renderPlibToWav (steps, 1);
        state.PauseTiming();
        juce::File (path).deleteFile();
        state.ResumeTiming();
    }
}
BENCHMARK (dragWavRender)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace

BENCHMARK_MAIN();
