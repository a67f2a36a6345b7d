// How long the message thread spends analysing a freshly loaded loop of the longest kind (60 s,
// stereo, 48 kHz): hits, their classes, the loop kind and the slice map for every CUT.
#include <benchmark/benchmark.h>

#include "engine/HitAnalysis.h"
#include "engine/SliceMap.h"

#include <cmath>

namespace
{
std::shared_ptr<LoopData> makeLongDrumLoop()
{
    constexpr double rate = 48000.0;
    constexpr int seconds = 60;
    auto loop = makeLoopData();
    loop->sampleRate = rate;
    loop->audio.setSize (2, seconds * (int) rate);
    loop->audio.clear();

    // Kick, hat, snare, hat on eighths at 120 BPM with a little noise bed; the hits cap at 256.
    juce::Random random (1);
    const int eighth = (int) (0.25 * rate);
    auto* left = loop->audio.getWritePointer (0);
    auto* right = loop->audio.getWritePointer (1);
    for (int start = 0, i = 0; start < loop->audio.getNumSamples(); start += eighth, ++i)
    {
        const int length = std::min (eighth, loop->audio.getNumSamples() - start);
        double phase = 0.0;
        for (int k = 0; k < length; ++k)
        {
            const double t = k / rate;
            double v = 0.0;
            switch (i % 4)
            {
                case 0: phase += 2.0 * 3.14159265358979 * (50.0 + 100.0 * std::exp (-t / 0.03)) / rate;
                        v = 0.9 * std::exp (-t / 0.035) * std::sin (phase); break;
                case 2: v = 0.7 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.03); break;
                default: v = 0.4 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.01); break;
            }
            const float bed = 0.01f * (float) (random.nextDouble() * 2.0 - 1.0);
            left[start + k] = (float) v + bed;
            right[start + k] = (float) v - bed;
        }
    }
    loop->beats = loop->loadedBeats = 120;
    return loop;
}

void BM_WholeLoopAnalysis (benchmark::State& state)
{
    const auto loop = makeLongDrumLoop();
    for (auto _ : state)
    {
        loop->updateHits();
        loop->updateHitClasses();
        const auto kind = analyseLoopKind (*loop);
        benchmark::DoNotOptimize (kind);
        for (int cut = 0; cut < 4; ++cut)
        {
            auto map = buildSliceMap (*loop, cut, cut, 50.0f);
            benchmark::DoNotOptimize (map);
        }
    }
}
BENCHMARK (BM_WholeLoopAnalysis)->Unit (benchmark::kMillisecond)->MinTime (2.0);

// The parts on their own, to see where the time goes.
void BM_DetectHits (benchmark::State& state)
{
    const auto loop = makeLongDrumLoop();
    for (auto _ : state)
        benchmark::DoNotOptimize (detectHits (*loop, (float) state.range (0)));
}
BENCHMARK (BM_DetectHits)->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);

void BM_LoopKind (benchmark::State& state)
{
    const auto loop = makeLongDrumLoop();
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseLoopKind (*loop));
}
BENCHMARK (BM_LoopKind)->Unit (benchmark::kMillisecond);

void BM_SliceMapAtOtherSens (benchmark::State& state)
{
    auto loop = makeLongDrumLoop();
    loop->updateHits();
    loop->updateHitClasses();
    for (auto _ : state)
        benchmark::DoNotOptimize (buildSliceMap (*loop, 0, 0, 70.0f));
}
BENCHMARK (BM_SliceMapAtOtherSens)->Unit (benchmark::kMillisecond);
}

BENCHMARK_MAIN();
