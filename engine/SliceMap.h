#pragma once
#include "engine/LoopData.h"

#include <cstdint>
#include <memory>
#include <vector>

// One cut of one loop into 1..256 slices. Read-only once shared; the audio thread indexes it directly.
struct SliceMap
{
    std::vector<double> sliceStartBeat;     // first is always 0
    std::vector<std::int32_t> sliceStart;   // samples of the loop's audio
    std::vector<std::int32_t> sliceLength;  // at least 1
    std::vector<HitClass> sliceClass;       // class of the hit at the slice start, 0 when none
    std::vector<float> sliceEnergy;         // RMS of the first 80 ms
    std::vector<float> sliceLowShare;       // share of that energy below ~150 Hz
    std::vector<float> sliceHighShare;      // share above ~1500 Hz
    std::vector<double> hitBeat;            // hits inside the slices, slice after slice (each list starts with the slice start)
    std::vector<std::int32_t> hitSample;
    std::vector<std::int32_t> firstHit;     // per slice the first index into hitBeat/hitSample, plus a closing entry
    double loopBeats = 4.0;
    std::int32_t generation = 0;

    static constexpr int maxSlices = 256;

    int sliceCount() const noexcept { return (int) sliceStartBeat.size(); }
    // The slice containing a beat position; 0 before the first slice or for an empty map.
    int sliceAt (double beat) const noexcept;
    // End of a slice in beats: the next slice's start, or loopBeats for the last.
    double sliceEnd (int slice) const noexcept;
};

// CUT modes: 0 at the hits, 1 every 1/16, 2 every 1/8, 3 every 1/4 (others clamped into 0..3).
std::shared_ptr<SliceMap> buildSliceMap (const LoopData& loop, int cutMode, int generation, float sens);
