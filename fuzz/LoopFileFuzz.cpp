// Any file in a user's folder can be opened as a loop: a damaged or hostile one must give an
// error message or a loop the rest of the plug-in can rely on, never a crash or a runaway read.
// Built once per container; ZOLT_FUZZ_EXTENSION picks the format by name, as for a user's file.
#include "fuzz/FuzzSupport.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/LoopFile.h"

#include <cmath>

#ifndef ZOLT_FUZZ_EXTENSION
 #error "define ZOLT_FUZZ_EXTENSION (\".wav\", \".mp3\", ...)"
#endif

namespace
{
void checkLoop (const LoopData& loop)
{
    const int channels = loop.audio.getNumChannels();
    const int frames = loop.audio.getNumSamples();
    ZOLT_FUZZ_CHECK (channels == 1 || channels == 2);
    ZOLT_FUZZ_CHECK (loop.sampleRate >= loopfile::lowestSampleRate && loop.sampleRate <= loopfile::highestSampleRate);
    ZOLT_FUZZ_CHECK (frames > 0 && frames <= (int) (loop.sampleRate * loopfile::maxSeconds) + 1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            ZOLT_FUZZ_CHECK (std::isfinite (loop.audio.getSample (ch, i)));
    ZOLT_FUZZ_CHECK (loop.beats >= 1);

    ZOLT_FUZZ_CHECK (! loop.hits.empty() && loop.hits.front() == 0 && loop.hits.size() <= 256);
    for (size_t i = 1; i < loop.hits.size(); ++i)
        ZOLT_FUZZ_CHECK (loop.hits[i] > loop.hits[i - 1] && loop.hits[i] < frames);
    ZOLT_FUZZ_CHECK (loop.hitClasses.size() == loop.hits.size());
    for (auto v : loop.overview)
        ZOLT_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
}

void checkMap (const SliceMap& map, const LoopData& loop)
{
    const int n = map.sliceCount();
    const int frames = loop.audio.getNumSamples();
    ZOLT_FUZZ_CHECK (n >= 1 && n <= SliceMap::maxSlices);
    ZOLT_FUZZ_CHECK (map.sliceStartBeat.front() == 0.0);
    ZOLT_FUZZ_CHECK ((int) map.sliceStart.size() == n && (int) map.sliceLength.size() == n);
    ZOLT_FUZZ_CHECK ((int) map.firstHit.size() == n + 1);
    ZOLT_FUZZ_CHECK (std::isfinite (map.loopBeats) && map.loopBeats > 0.0);
    for (int i = 0; i < n; ++i)
    {
        const auto s = (size_t) i;
        ZOLT_FUZZ_CHECK (std::isfinite (map.sliceStartBeat[s]) && map.sliceStartBeat[s] < map.loopBeats);
        if (i > 0)
            ZOLT_FUZZ_CHECK (map.sliceStartBeat[s] > map.sliceStartBeat[s - 1]);
        ZOLT_FUZZ_CHECK (map.sliceStart[s] >= 0 && map.sliceStart[s] < frames);
        ZOLT_FUZZ_CHECK (map.sliceLength[s] >= 1);
        ZOLT_FUZZ_CHECK (map.firstHit[s] <= map.firstHit[s + 1]);
    }
    ZOLT_FUZZ_CHECK (map.firstHit.front() == 0 && map.firstHit.back() == (int) map.hitBeat.size());
    ZOLT_FUZZ_CHECK (map.hitSample.size() == map.hitBeat.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zoltfuzz::startProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // A tempo in the name, so the beat guess from the name runs too.
    static const auto file = zoltfuzz::scratchFolder().getChildFile (juce::String ("Fuzz 120bpm") + ZOLT_FUZZ_EXTENSION);
    ZOLT_FUZZ_CHECK (file.replaceWithData (data, size));

    const juce::String untouched ("untouched");
    juce::String error = untouched;
    auto loop = readLoopFile (file, error);
    if (loop == nullptr)
    {
        ZOLT_FUZZ_CHECK (error.isNotEmpty() && error != untouched);
        return 0;
    }
    ZOLT_FUZZ_CHECK (error == untouched);
    checkLoop (*loop);

    // What installing the loop does next: cut it at its hits and on the grid.
    for (int cut : { 0, 2 })
    {
        auto map = buildSliceMap (*loop, cut, 1, 50.0f);
        ZOLT_FUZZ_CHECK (map != nullptr);
        checkMap (*map, *loop);
    }
    return 0;
}
