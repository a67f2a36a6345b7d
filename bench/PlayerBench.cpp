// Cost of the slice player per second of 48 kHz stereo audio, of its sends and DRIVE, of a send reset and
// of the sends' quiet stretch after an early stop.
#include "engine/DriveStage.h"
#include "engine/SlicePlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct Scene
{
    std::shared_ptr<LoopData> loop = makeLoopData();
    std::shared_ptr<SliceMap> map = std::make_shared<SliceMap>();
    std::unique_ptr<SlicePlayer> player = std::make_unique<SlicePlayer>();
    juce::AudioBuffer<float> out { 2, block };
    double beatsPerSample = 0.0;
    double beat = 0.0;

    // slices equal slices over a 4-beat loop of noise; a step lasts stepSamples output samples.
    Scene (int slices, double stepSamples, bool effects)
    {
        const int samples = 96000;
        loop->audio.setSize (2, samples);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < samples; ++k)
                loop->audio.setSample (c, k, (float) (random.nextDouble() - 0.5));

        map->loopBeats = 4.0;
        const int length = samples / slices;
        for (int i = 0; i < slices; ++i)
        {
            map->sliceStart.push_back (i * length);
            map->sliceLength.push_back (length);
            map->sliceStartBeat.push_back (4.0 * i / slices);
            map->sliceClass.push_back (1);
            map->firstHit.push_back (i);
            map->hitSample.push_back (i * length);
            map->hitBeat.push_back (4.0 * i / slices);
        }
        map->firstHit.push_back (slices);
        beatsPerSample = 4.0 / slices / stepSamples;

        player->prepare (rate);
        player->sliceCount.store (slices);
        for (int i = 0; i < slices; ++i)
        {
            player->order[(size_t) i].store ((i * 5 + 3) % slices);
            // A pitched word, both filter kinds, pan and both sends on every step.
            const StepFlags word = effects ? packStepFlags (false, 12, (i % 5) - 2, 1 + i % 2, 2, 0, i % 2, true, true) : 0u;
            player->stepFlags[(size_t) i].store ((std::int32_t) word);
        }
        // 12 + 11.9 semitones: a speed just under 4, the widest kernel, with a position that never
        // falls on whole samples.
        player->transpose.store (effects ? 11.9f : 0.0f);
        player->setSendSettings (0.8f, true);
        player->setSwing (0.6, 0.25);
    }

    void renderBlock()
    {
        out.clear();
        player->render (out, 0, block, std::fmod (beat, 4.0), beatsPerSample, *loop, *map);
        beat += block * beatsPerSample;
    }

    int activeVoices() const
    {
        int n = 0;
        for (int i = 0; i < SlicePlayer::voiceCount; ++i)
            n += player->getVoice (i).active ? 1 : 0;
        return n;
    }
};

constexpr int blocksPerSecond = (int) (rate / block) + 1;

void runSecond (benchmark::State& state, Scene& scene)
{
    double voices = 0.0;
    long blocks = 0;
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            scene.renderBlock();
            voices += scene.activeVoices();
            ++blocks;
            benchmark::DoNotOptimize (scene.out.getReadPointer (0));
        }
    state.counters["voices"] = voices / (double) std::max (1L, blocks);
    // Share of one core that one second of audio takes.
    state.counters["core%"] = benchmark::Counter (state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

// Steps of 48 samples: every step starts a voice while the two before it fade, so all three voices read
// at the widest kernel all the time.
static void BM_PlayerThreeVoicesWidestKernelWithSends (benchmark::State& state)
{
    Scene scene (256, 48.0, true);
    runSecond (state, scene);
}
BENCHMARK (BM_PlayerThreeVoicesWidestKernelWithSends)->Unit (benchmark::kMillisecond);

// The same voices without sends.
static void BM_PlayerThreeVoicesWidestKernelNoSends (benchmark::State& state)
{
    Scene scene (256, 48.0, true);
    for (int i = 0; i < 256; ++i)
        scene.player->stepFlags[(size_t) i].store (scene.player->stepFlags[(size_t) i].load()
                                                   & ~(std::int32_t) (StepBits::reverb | StepBits::delay));
    runSecond (state, scene);
}
BENCHMARK (BM_PlayerThreeVoicesWidestKernelNoSends)->Unit (benchmark::kMillisecond);

// A usual pattern: sixteen slices at 120 BPM, every step pitched, filtered and sent.
static void BM_PlayerSixteenthsWithSends (benchmark::State& state)
{
    Scene scene (16, 6000.0, true);
    runSecond (state, scene);
}
BENCHMARK (BM_PlayerSixteenthsWithSends)->Unit (benchmark::kMillisecond);

// The loop in its own order, no effects: one voice at the narrow kernel.
static void BM_PlayerPlainLoop (benchmark::State& state)
{
    Scene scene (16, 6000.0, false);
    runSecond (state, scene);
}
BENCHMARK (BM_PlayerPlainLoop)->Unit (benchmark::kMillisecond);

// The sends alone over one second of busy buses.
static void BM_SendEffectsSecond (benchmark::State& state)
{
    SendEffects sends;
    sends.prepare (rate);
    sends.setSize (0.8f);
    std::vector<float> in (block), mixL (block), mixR (block);
    juce::Random random (3);
    for (auto& x : in)
        x = (float) (random.nextDouble() - 0.5);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            sends.process (in.data(), in.data(), in.data(), in.data(), mixL.data(), mixR.data(), block, 12000.0, 12000.0);
            benchmark::DoNotOptimize (mixL.data());
        }
    state.counters["core%"] = benchmark::Counter (state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SendEffectsSecond)->Unit (benchmark::kMillisecond);

// DRIVE alone over one second of loud noise in host-sized blocks: near full, and off (only the split,
// the filters and the loudness match run).
static void BM_DriveStageSecond (benchmark::State& state)
{
    const float amount = (float) state.range (0) / 100.0f;
    DriveStage drive;
    drive.prepare (rate, 64);
    juce::AudioBuffer<float> in (2, 64 * 750), buffer (2, 64);
    juce::Random random (4);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample (ch, i, 0.8f * (float) (random.nextDouble() - 0.5));
    for (auto _ : state)
        for (int b = 0; b < 750; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, in, ch, 64 * b, 64);
            drive.process (buffer, 64, amount);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    state.counters["core%"] = benchmark::Counter (state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_DriveStageSecond)->Arg (110)->Arg (0)->Unit (benchmark::kMillisecond);

// One reset of the sends after they have run (4 s tapes and the plate at 48 kHz).
static void BM_SendEffectsReset (benchmark::State& state)
{
    SendEffects sends;
    sends.prepare (rate);
    std::vector<float> in (block, 0.25f), mixL (block), mixR (block);
    sends.process (in.data(), in.data(), in.data(), in.data(), mixL.data(), mixR.data(), block, 12000.0, 12000.0);
    for (auto _ : state)
    {
        sends.reset();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_SendEffectsReset)->Unit (benchmark::kNanosecond);

// What a second of the stretch between the sends' early stop and the five seconds costs: only the
// modulation moves on, in the player's blocks.
static void BM_SendEffectsQuietSecond (benchmark::State& state)
{
    SendEffects sends;
    sends.prepare (rate);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            sends.advanceModulation (block);
            benchmark::ClobberMemory();
        }
    state.counters["core%"] = benchmark::Counter (state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SendEffectsQuietSecond)->Unit (benchmark::kMicrosecond);

// Per-block work over ten seconds that include a player reset and the send tail running out: the largest
// block against the median.
static void BM_PlayerBlockSpread (benchmark::State& state)
{
    for (auto _ : state)
    {
        Scene scene (16, 6000.0, true);
        std::vector<double> times;
        const int blocks = 10 * blocksPerSecond;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocksPerSecond)
                for (int i = 0; i < 16; ++i)
                    scene.player->stepFlags[(size_t) i].store (0);   // the sends ring out, then clear
            if (b == 8 * blocksPerSecond)
                scene.player->reset();
            const auto t0 = std::chrono::steady_clock::now();
            scene.renderBlock();
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
        }
        std::vector<double> sorted = times;
        std::sort (sorted.begin(), sorted.end());
        state.counters["medianUs"] = sorted[sorted.size() / 2];
        state.counters["maxUs"] = sorted.back();
        state.counters["maxOverMedian"] = sorted.back() / sorted[sorted.size() / 2];
    }
}
BENCHMARK (BM_PlayerBlockSpread)->Iterations (3)->Unit (benchmark::kMillisecond);

// One interpolated stereo read at ratio 1 (32 taps) and at the widest kernel (ratio 4, 144 taps).
static void BM_SincRead (benchmark::State& state)
{
    const double speed = state.range (0) / 100.0;
    std::vector<float> left (96000), right (96000);
    juce::Random random (1);
    for (size_t k = 0; k < left.size(); ++k)
    {
        left[k] = (float) random.nextDouble();
        right[k] = (float) random.nextDouble();
    }
    const float* pairs = sincPairs();
    double x = 1000.37;
    float l = 0.0f, r = 0.0f;
    for (auto _ : state)
    {
        readInterpolated (pairs, left.data(), right.data(), 96000, x, speed, l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        x += speed;
        if (x > 90000.0)
            x = 1000.37;
    }
}
BENCHMARK (BM_SincRead)->Arg (100)->Arg (397)->Unit (benchmark::kNanosecond);

BENCHMARK_MAIN();
