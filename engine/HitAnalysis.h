#pragma once
#include "engine/LoopData.h"

#include <cstdint>
#include <vector>

// What the classifier measures around one hit (energies are sums of squares).
struct SliceFeatures
{
    double lowExcess = 0, midExcess = 0, highExcess = 0;
    double lowAfter = 0, midAfter = 0, highAfter = 0;
    double lowBefore = 0, midBefore = 0, highBefore = 0;
    double attack = 0, tail = 0;
};

struct LoopKindAnalysis
{
    float periodicity = 0.0f;
    float levelSpread = 0.0f;
    std::int32_t hitCount = 0;
    std::int32_t kicks = 0, snares = 0, hats = 0;
    std::int32_t kind = 0;   // 0 drums, 1 percussion

    static constexpr std::int32_t drums = 0, percussion = 1;
};

// Hit positions in samples of the loop's audio: increasing, first always 0, at most 256.
// sens 0..100 (50 neutral); higher finds more hits.
std::vector<std::int32_t> detectHits (const LoopData& loop, float sens);

LoopKindAnalysis analyseLoopKind (const LoopData& loop);

// 10 log10 (x + 1e-12)
double energyDb (double x);

// The mean of the channels, sample by sample; non-finite samples read as silence.
void mixToMono (const juce::AudioBuffer<float>& buffer, std::vector<float>& out);

// The same steps over a mono mix made once by the caller (rate as given by analysisRate).
namespace hitanalysis
{
// The loop's rate, or 48000 when the record carries none that can be used.
double analysisRate (const LoopData& loop);
std::vector<std::int32_t> detectHitsInMono (const std::vector<float>& mono, double rate, float sens);
std::vector<HitClass> classifyHitsInMono (const std::vector<float>& mono, double rate,
                                          const std::vector<std::int32_t>& hits);
}
