// The audio callback's cost, block by block, as a host sees it: 48 kHz stereo, a drum track coming in,
// the reduced edition playing its first starter loop after a state restore. Three cases: the defaults
// (MIX with the track), CHAOS 95 with the clean loop under MIX, and every step forced to send to both
// effects with DRIVE near full. Each runs 100 000 blocks; the counters give the median block as a share
// of one core and the worst block as a share of its time budget.
#include <benchmark/benchmark.h>

#include "engine/LoopData.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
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

enum class Scene
{
    defaults,      // as a fresh instance plays its first starter loop, MIX with the track
    chaos95,       // CHAOS 95 rolled, the clean loop under MIX
    everyEffect    // CHAOS 95, the clean loop under MIX, every step sending to both effects
};

// A reduced-edition instance as a host restores it from a project saved with starter loop 0 playing.
std::unique_ptr<KestovarProcessor> restoredInstance (Scene scene, double rate, int block)
{
    KestovarProcessor saved;
    saved.installLoop (makeStarterLoop (0), {});
    if (scene != Scene::defaults)
    {
        saved.setParameterByName ("chaos", 95.0f);
        saved.setMixWithTrack (false);
        saved.rollPattern (saved.copyLoopPointers().second);
    }
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto p = std::make_unique<KestovarProcessor>();
    p->setPlayConfigDetails (2, 2, rate, block);
    p->setStateInformation (state.getData(), (int) state.getSize());
    p->prepareToPlay (rate, block);
    if (scene == Scene::everyEffect)
        for (int i = 0; i < 256; ++i)
            p->mainPlayer.stepFlags[(size_t) i] = (1 << 18) | (1 << 19) | (i % 2 == 0 ? (3 << 1) : 0);
    return p;
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void processBlockCost (benchmark::State& state, Scene scene)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int block = (int) state.range (0);
    const double rate = 48000.0;
    auto p = restoredInstance (scene, rate, block);
    Playhead head;
    p->setPlayHead (&head);

    // The track: another starter loop, over and over.
    const auto track = makeStarterLoop (1);
    const int trackLength = track->audio.getNumSamples();
    const int trackChannels = track->audio.getNumChannels();
    int trackAt = 0;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> wall, cpu;
    wall.reserve (1 << 20);
    cpu.reserve (1 << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < block; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * track->audio.getSample (std::min (ch, trackChannels - 1), trackAt));
            trackAt = (trackAt + 1) % trackLength;
        }
        state.ResumeTiming();
        const double c0 = threadSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        p->processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadSeconds();
        wall.push_back (std::chrono::duration<double> (t1 - t0).count());
        cpu.push_back (c1 - c0);
        head.beat += block * 2.0 / rate;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    p->setPlayHead (nullptr);

    const double budget = block / rate;
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    state.counters["median_pct_of_core"] = 100.0 * wall[wall.size() / 2] / budget;
    state.counters["p999_pct_of_budget"] = 100.0 * wall[(size_t) ((double) wall.size() * 0.999)] / budget;
    state.counters["worst_block_pct_of_budget"] = 100.0 * wall.back() / budget;
    // The worst block by the thread's own CPU time: the same, without the time the machine gave to others.
    state.counters["worst_cpu_pct_of_budget"] = 100.0 * cpu.back() / budget;
}
BENCHMARK_CAPTURE (processBlockCost, defaults, Scene::defaults)->Arg (64)->Iterations (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockCost, chaos95, Scene::chaos95)->Arg (64)->Iterations (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockCost, everyEffect, Scene::everyEffect)->Arg (64)->Arg (512)->Iterations (100000)->Unit (benchmark::kMicrosecond);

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
