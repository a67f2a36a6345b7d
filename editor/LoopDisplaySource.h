#pragma once
// What one paint or hit test of the loop view works on: snapshots of the loop and its cut, the view's
// zoom and width, and the mapping between screen x and the loop that follows from them. Every length
// a division takes is held to at least one sample, so no infinity or NaN reaches an integer.
#include "editor/LoopDisplay.h"
#include "ui/PanelDrawing.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"
#include "engine/StepFlags.h"

#include <cmath>

namespace loopview
{
using namespace panel;

// One beat of the loop in samples (the region's length over its beats; a loop without audio or
// beats counts as 120 BPM at its rate), at least one sample.
inline double beatLengthInSamples (const LoopData& loop)
{
    const int length = loop.audio.getNumSamples();
    double unit = length > 0 && loop.beats > 0 ? (double) length / (double) loop.beats : loop.sampleRate * 0.5;
    if (! std::isfinite (unit) || unit < 1.0)
        unit = 1.0;
    return juce::jmin (unit, 1.0e9);
}

// A table entry, or nothing (0, false) outside the tables.
template <typename T>
T tableAt (const SlicePlayer::Table<T>& table, int i)
{
    return i >= 0 && i < SlicePlayer::tableSize ? table[(size_t) i].load (std::memory_order_relaxed) : T {};
}
} // namespace loopview

struct LoopDisplay::Source
{
    std::shared_ptr<LoopData> loop;
    std::shared_ptr<SliceMap> map;
    float width = 0.0f;
    double offset = 0.0, zoom = 1.0;
    double L = 0.0;          // the source's length in samples
    double R = 1.0;          // the region's length, at least 1
    double B = 0.0;          // the cut's length in beats
    double regionStart = 0.0, regionEnd = 0.0;
    double beatUnit = 1.0;   // one beat in samples

    float span() const { return juce::jmax (1.0f, width - 48.0f); }

    float xForSample (double s) const
    {
        return (float) (((s / juce::jmax (L, 1.0)) - offset) / zoom * span() + 24.0);
    }

    double sampleAtX (float x) const { return (((double) x - 24.0) / span() * zoom + offset) * L; }

    float xForSliceTime (double t) const
    {
        if (loop == nullptr || map == nullptr || ! (B > 0.0))
            return 0.0f;
        return xForSample (R * t / B + regionStart);
    }

    int sliceAtX (float x) const
    {
        if (loop == nullptr || map == nullptr || map->sliceCount() == 0 || x < 24.0f || x >= width - 24.0f)
            return -1;
        const double t = (sampleAtX (x) - regionStart) / R * B;
        if (! (t >= 0.0) || t >= B)
            return -1;
        return map->sliceAt (t);
    }

    bool coversWholeSource() const { return loop != nullptr && regionStart <= 0.0 && regionEnd >= L; }

    juce::Rectangle<float> sliceBoxBounds (int i, bool advanced) const
    {
        if (! advanced || map == nullptr || i < 0 || i >= map->sliceCount())
            return {};
        const float x1 = xForSliceTime (map->sliceStartBeat[(size_t) i]);
        const float x2 = xForSliceTime (map->sliceEnd (i));
        const float w = x2 - x1;
        if (! (w >= 22.0f))
            return {};
        const float e = w >= 62.0f ? 56.0f : (w >= 52.0f ? 46.0f : juce::jmin (28.0f, w - 4.0f));
        const float x = x2 - e - 3.0f;
        if (x < 24.0f || x + e > width - 24.0f)
            return {};
        return { x, 156.0f, e, 16.0f };
    }

    double unitFor (bool fine) const { return juce::jmax (1.0, beatUnit * (fine ? 0.25 : 1.0)); }

    int snapUnit (bool fine) const { return juce::jmax (1, roundHalfAway (unitFor (fine))); }

    int snappedSampleAtX (float x, bool fine) const
    {
        if (loop == nullptr)
            return 0;
        const double unit = unitFor (fine);
        const double snapped = std::round (sampleAtX (x) / unit) * unit;
        return juce::jlimit (0, roundHalfAway (L), roundHalfAway (snapped));
    }

    int freeSampleAtX (float x) const { return juce::jlimit (0, roundHalfAway (L), roundHalfAway (sampleAtX (x))); }
};
