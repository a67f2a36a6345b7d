/*
 * Cuts a loop's audio into slices, either at detected hits or on a regular beat grid, and looks up
 * slices by beat position. buildSliceMap picks the hits, turns slice starts into sample ranges,
 * then fills per-slice lists of inner hits, classes and energies, all indexed by the same slice
 * number. Hits are used in the grid modes too, for the inner hits and the classes. The lookups
 * rely on start beats in ascending order, and the energy pass needs its output vectors sized
 * beforehand.
 */
#include "engine/SliceMap.h"

#include "engine/HitAnalysis.h"
#include "engine/StepFlags.h"

#include <algorithm>
#include <cmath>

int SliceMap::sliceAt (double beat) const noexcept
{
    // upper_bound finds the first start after the beat, so the slice is the one before it. With
    // starts 0, 1, 2, beat 1.0 gives index 2 and so slice 1: a beat exactly on a start belongs to
    // the slice beginning there.
    const auto it = std::upper_bound (sliceStartBeat.begin(), sliceStartBeat.end(), beat);
    return juce::jmax (0, (int) (it - sliceStartBeat.begin()) - 1);
}

double SliceMap::sliceEnd (int slice) const noexcept
{
    const int count = sliceCount();
    if (count == 0)
        return loopBeats;
    const int i = juce::jlimit (0, count - 1, slice);
    return i + 1 < count ? sliceStartBeat[(size_t) i + 1] : loopBeats;
}

namespace
{
constexpr double gridSteps[] = { 0.0, 0.25, 0.5, 1.0 };

std::vector<std::int32_t> sliceStarts (int mode, const std::vector<std::int32_t>& hits, int beats, double samplesPerBeat)
{
    // Leaving here for mode 0 also keeps the zero in gridSteps from being used as a divisor below.
    if (mode == 0)
        return hits.empty() ? std::vector<std::int32_t> { 0 } : hits;

    // The grid coarsens by doubling until it fits the cap: 128 beats at 0.25 would be 512 slices,
    // so the step becomes 0.5 and gives 256.
    double step = gridSteps[mode];
    while (beats / step > SliceMap::maxSlices)
        step *= 2.0;
    const int count = juce::jmax (1, roundHalfAway (beats / step));
    std::vector<std::int32_t> starts ((size_t) count);
    // Each start is rounded from its own index rather than added up, so rounding errors don't
    // accumulate along the loop.
    for (int i = 0; i < count; ++i)
        starts[(size_t) i] = roundHalfAway (step * i * samplesPerBeat);
    return starts;
}

// Level and band shares of each slice's first 80 ms; only those samples are mixed down.
void measureEnergies (SliceMap& map, const juce::AudioBuffer<float>& audio, double rate)
{
    const double a150 = std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
    const double a1500 = std::exp (-2.0 * juce::MathConstants<double>::pi * 1500.0 / rate);
    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    const bool silent = channels == 0 || audio.hasBeenCleared();
    const int window = floorToInt (0.08 * rate);

    for (size_t j = 0; j < map.sliceStart.size(); ++j)
    {
        const int start = juce::jlimit (0, length, (int) map.sliceStart[j]);
        const int end = (int) juce::jmin ((juce::int64) start + juce::jmin (map.sliceLength[j], window), (juce::int64) length);
        // The filter states restart at zero for each slice, so its figures don't depend on the
        // audio before it.
        double p1 = 0, p2 = 0, q = 0, all = 0, highs = 0, lows = 0;
        for (int k = start; k < end && ! silent; ++k)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += audio.getReadPointer (c)[k];
            const float mean = sum / (float) channels;
            const double x = std::isfinite (mean) ? mean : 0.0;
            // Two one-pole low-passes in series give the lows; the highs are what remains after
            // subtracting a single one-pole low-pass. The bands overlap loosely, so the two shares
            // need not sum to 1.
            p1 += (x - p1) * (1.0 - a150);
            p2 += (p1 - p2) * (1.0 - a150);
            q += (x - q) * (1.0 - a1500);
            all += x * x;
            highs += (x - q) * (x - q);
            lows += p2 * p2;
        }
        const int n = juce::jmax (0, end - start);
        map.sliceEnergy[j] = (float) std::sqrt (all / juce::jmax (1, n));
        // The floor on the divisor makes a silent slice's shares 0 instead of NaN.
        map.sliceLowShare[j] = (float) (lows / juce::jmax (all, 1e-12));
        map.sliceHighShare[j] = (float) (highs / juce::jmax (all, 1e-12));
    }
}
}

std::shared_ptr<SliceMap> buildSliceMap (const LoopData& loop, int cutMode, int generation, float sens)
{
    auto map = std::make_shared<SliceMap>();
    map->generation = generation;
    map->loopBeats = loop.beats;

    const int mode = juce::jlimit (0, 3, cutMode);
    const int length = loop.audio.getNumSamples();
    const double rate = hitanalysis::analysisRate (loop);
    const double samplesPerBeat = (double) length / juce::jmax (1, loop.beats);

    std::vector<std::int32_t> hits;
    std::vector<HitClass> classes;
    // Near a sensitivity of 50 the hits stored with the loop are reused; any other value runs
    // detection and classification on a mono mix.
    if (std::abs (sens - 50.0f) < 0.01f)
    {
        hits = loop.hits;
        classes = loop.hitClasses;
    }
    else
    {
        std::vector<float> mono;
        mixToMono (loop.audio, mono);
        hits = hitanalysis::detectHitsInMono (mono, rate, sens);
        classes = hitanalysis::classifyHitsInMono (mono, rate, hits);
    }
    auto classOf = [&] (size_t hit) { return hit < classes.size() ? classes[hit] : HitClasses::none; };

    // Slices: each start runs to the next start (also past the cap) or to the end of the audio.
    const auto starts = sliceStarts (mode, hits, loop.beats, samplesPerBeat);
    const size_t used = juce::jmin (starts.size(), (size_t) SliceMap::maxSlices);
    for (size_t i = 0; i < used; ++i)
    {
        const int start = juce::jlimit (0, length, (int) starts[i]);
        const int end = juce::jlimit (0, length, i + 1 < starts.size() ? (int) starts[i + 1] : length);
        // Drops empty ranges, such as duplicate starts: 100, 100, 300 yields one slice from 100 to
        // 300. This keeps every length at least 1.
        if (start >= end)
            continue;
        map->sliceStart.push_back (start);
        map->sliceLength.push_back (end - start);
        map->sliceStartBeat.push_back (start / samplesPerBeat);
    }
    if (map->sliceStart.empty())
    {
        map->sliceStartBeat = { 0.0 };
        map->sliceStart = { 0 };
        map->sliceLength = { juce::jmax (1, length) };
    }
    // Only the beat is moved to 0; sliceStart[0] keeps its sample position, which may lie later
    // when the first hit does.
    map->sliceStartBeat[0] = 0.0;

    // The hits inside each slice, kept clear of its edges and of each other.
    const int margin = floorToInt (0.005 * rate);
    const size_t sliceCount = map->sliceStart.size();
    for (size_t j = 0; j < sliceCount; ++j)
    {
        const juce::int64 start = map->sliceStart[j];
        const juce::int64 end = start + map->sliceLength[j];
        map->firstHit.push_back ((std::int32_t) map->hitSample.size());
        map->hitSample.push_back ((std::int32_t) start);
        map->hitBeat.push_back (map->sliceStartBeat[j]);
        for (const auto h : hits)
            if (h > start + margin && h < end - margin && h > (juce::int64) map->hitSample.back() + margin)
            {
                map->hitSample.push_back (h);
                // Measured from the slice's own start beat, so hits in the first slice stay
                // consistent with its beat being forced to 0.
                map->hitBeat.push_back ((double) (h - start) / samplesPerBeat + map->sliceStartBeat[j]);
            }
    }
    // The closing entry lets slice j's hits be read as firstHit[j] up to, but excluding,
    // firstHit[j + 1], for the last slice too.
    map->firstHit.push_back ((std::int32_t) map->hitSample.size());

    // A slice takes the class of the first hit within 3 ms before to 30 ms (or a third of it) after its start.
    map->sliceClass.assign (sliceCount, HitClasses::none);
    const juce::int64 before = floorToInt (0.003 * rate);
    const juce::int64 after = floorToInt (0.03 * rate);
    for (size_t j = 0; j < sliceCount; ++j)
    {
        const juce::int64 a = map->sliceStart[j];
        // At 48 kHz the window runs from 144 samples before to 1440 after; a 3000-sample slice
        // shortens the latter to 1000.
        const juce::int64 lo = a - before, hi = a + juce::jmin (after, (juce::int64) (map->sliceLength[j] / 3));
        for (size_t h = 0; h < hits.size(); ++h)
            if (hits[h] >= lo && hits[h] <= hi)
            {
                map->sliceClass[j] = classOf (h);
                break;
            }
    }

    map->sliceEnergy.assign (sliceCount, 0.0f);
    map->sliceLowShare.assign (sliceCount, 0.0f);
    map->sliceHighShare.assign (sliceCount, 0.0f);
    measureEnergies (*map, loop.audio, rate);
    return map;
}
