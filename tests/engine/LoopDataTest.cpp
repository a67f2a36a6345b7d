/*
 * Checks what a loop derives from its samples: the normalised overview, the kept source audio,
 * shared copies, and regions cut out of a source. Several tests start from a ramp whose sample
 * values give away their position, so a range copied from the wrong place shows up at once. A
 * source normally goes through loopfix::finishLoop before makeRegionLoop or makeSharedLoopCopy
 * reads it, because that step builds the overview and hits and keeps the file audio. Regions are
 * half-open ranges in source samples, and the tests pin their bounds, tempo, beats and hits,
 * including reversed ranges and a source with no samples.
 */
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "LoopFixtures.h"

#include <cmath>
#include <limits>

namespace
{
using loopfix::silentLoop;

// A source loop whose sample k holds k / length on the left and -k / length on the right, so any
// copied range can be checked sample by sample.
std::shared_ptr<LoopData> rampLoop (int samples, int loadedBeats)
{
    auto loop = silentLoop (samples, 2);
    for (int k = 0; k < samples; ++k)
    {
        // Dividing by the length keeps every value below 1 and makes the last sample the loudest:
        // with 1000 samples it holds 0.999. Sample 0 is exactly 0 on both channels.
        loop->audio.setSample (0, k, (float) k / (float) samples);
        loop->audio.setSample (1, k, -(float) k / (float) samples);
    }
    loop->name = "Ramp";
    loop->kind = "Your loop";
    loop->filePath = "ramp.wav";
    loop->starterIndex = 3;
    // Runs after the samples are written, since the overview, the hits and the kept file audio are
    // all taken from them.
    loopfix::finishLoop (*loop, loadedBeats);
    return loop;
}

TEST (LoopData, DefaultsDescribeAnEmptyLoop)
{
    // A new loop has no file audio and a bpm of 0, which the region tests below rely on as "tempo
    // not known".
    const auto loop = makeLoopData();
    EXPECT_EQ (loop->sampleRate, 48000.0);
    EXPECT_EQ (loop->beats, 4);
    EXPECT_EQ (loop->loadedBeats, 4);
    EXPECT_EQ (loop->starterIndex, -1);
    EXPECT_EQ (loop->bpm, 0.0);
    EXPECT_EQ (loop->audio.getNumChannels(), 0);
    EXPECT_EQ (loop->audio.getNumSamples(), 0);
    EXPECT_TRUE (loop->overview.empty());
    EXPECT_TRUE (loop->fileOverview.empty());
    EXPECT_TRUE (loop->hits.empty());
    EXPECT_TRUE (loop->hitClasses.empty());
    EXPECT_EQ (loop->fileAudio, nullptr);
    EXPECT_EQ (loop->regionStart, 0);
    EXPECT_EQ (loop->regionEnd, 0);
}

TEST (LoopData, OverviewHoldsNormalisedPeaksOverAllChannels)
{
    // Eight samples in four points give two samples a point. The largest magnitudes over both
    // channels are 0.5, 0.25, 0.05 and 0.4; divided by the overall peak 0.5 they become 1, 0.5,
    // 0.1 and 0.8. The last one comes from the right channel, so reading only the left would fail.
    auto loop = silentLoop (8, 2);
    const float left[] = { 0.1f, -0.5f, 0.2f, 0.25f, 0.0f, 0.05f, -0.1f, 0.0f };
    const float right[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f };
    for (int k = 0; k < 8; ++k)
    {
        loop->audio.setSample (0, k, left[k]);
        loop->audio.setSample (1, k, right[k]);
    }
    loop->buildOverview (4);
    ASSERT_EQ (loop->overview.size(), 4u);
    EXPECT_FLOAT_EQ (loop->overview[0], 1.0f);
    EXPECT_FLOAT_EQ (loop->overview[1], 0.5f);
    EXPECT_FLOAT_EQ (loop->overview[2], 0.1f);
    EXPECT_FLOAT_EQ (loop->overview[3], 0.8f);

    // More points than samples: every point still covers at least one sample.
    auto tiny = silentLoop (3, 1);
    tiny->audio.setSample (0, 0, 0.2f);
    tiny->audio.setSample (0, 1, -0.4f);
    tiny->audio.setSample (0, 2, 0.1f);
    tiny->buildOverview (6);
    // Two points fall on each of the three samples: 0.2, 0.4 and 0.1 over the peak 0.4 give 0.5, 1
    // and 0.25, each twice.
    const std::vector<float> expected { 0.5f, 0.5f, 1.0f, 1.0f, 0.25f, 0.25f };
    ASSERT_EQ (tiny->overview.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (tiny->overview[i], expected[i]) << i;
}

TEST (LoopData, OverviewOfSilenceIsZeroAndNonFiniteSamplesCountAsSilence)
{
    // With a peak of 0 there is nothing to normalise by, and the points must come out as 0 rather
    // than as the NaN of 0 / 0.
    auto silent = silentLoop (48000);
    silent->buildOverview (LoopData::overviewPoints);
    ASSERT_EQ (silent->overview.size(), (size_t) LoopData::overviewPoints);
    for (float p : silent->overview)
        ASSERT_EQ (p, 0.0f);

    auto spoiled = silentLoop (16, 1);
    spoiled->audio.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    spoiled->audio.setSample (0, 5, std::numeric_limits<float>::infinity());
    // The only finite sound sits in samples 8 to 11, the third point. It is therefore the peak and
    // reads as 1; if the infinity in the second point counted, it would become the peak and push
    // this one to 0.
    spoiled->audio.setSample (0, 9, -0.25f);
    spoiled->buildOverview (4);
    const std::vector<float> expected { 0.0f, 0.0f, 1.0f, 0.0f };
    EXPECT_EQ (spoiled->overview, expected);

    // Without samples the overview only takes its size.
    auto empty = makeLoopData();
    empty->buildOverview (10);
    EXPECT_EQ (empty->overview, std::vector<float> (10, 0.0f));
}

TEST (LoopData, KeepSourceAudioMakesTheWholeFileTheRegion)
{
    const auto loop = rampLoop (30000, 4);
    ASSERT_NE (loop->fileAudio, nullptr);
    EXPECT_EQ (loop->fileAudio->getNumSamples(), 30000);
    EXPECT_EQ (loop->fileAudio->getNumChannels(), 2);
    // Comparing the very last sample catches a copy that stops short.
    EXPECT_EQ (loop->fileAudio->getSample (0, 29999), loop->audio.getSample (0, 29999));
    EXPECT_EQ (loop->regionStart, 0);
    EXPECT_EQ (loop->regionEnd, 30000);
    EXPECT_EQ (loop->fileOverview.size(), (size_t) LoopData::fileOverviewPoints);
    EXPECT_EQ (loop->overview.size(), (size_t) LoopData::overviewPoints);
    // The ramp is loudest at its end, so the last point of the file overview holds the peak and
    // normalises to 1.
    EXPECT_FLOAT_EQ (loop->fileOverview.back(), 1.0f);
    // Hits and classes are parallel lists, one class for each hit.
    EXPECT_EQ (loop->hits.size(), loop->hitClasses.size());
}

TEST (LoopData, SharedCopyCopiesEverythingButTheFileAudio)
{
    const auto source = rampLoop (4800, 8);
    auto copy = makeSharedLoopCopy (*source);
    // This compares pointers: the copy refers to the same file buffer instead of duplicating it.
    EXPECT_EQ (copy->fileAudio, source->fileAudio);
    EXPECT_EQ (copy->name, "Ramp");
    EXPECT_EQ (copy->starterIndex, 3);
    EXPECT_EQ (copy->hits, source->hits);
    EXPECT_EQ (copy->overview, source->overview);

    // Changes to the copy's own fields must not reach the source, which keeps 8 beats, its hits
    // and the 0 that starts the ramp.
    copy->beats = 2;
    copy->hits.push_back (100);
    copy->audio.setSample (0, 0, 0.75f);
    EXPECT_EQ (source->beats, 8);
    EXPECT_NE (source->hits.size(), copy->hits.size());
    EXPECT_EQ (source->audio.getSample (0, 0), 0.0f);
}

TEST (LoopData, RegionCopiesItsSamplesAndSharesTheFile)
{
    const auto source = rampLoop (48000, 4);
    // The end is exclusive, so 1000 to 1600 gives 600 samples; the offsets checked below include
    // the first, 0, and the last, 599.
    const auto region = makeRegionLoop (*source, 1000, 1600);
    EXPECT_EQ (region->fileAudio, source->fileAudio);
    EXPECT_EQ (region->fileOverview, source->fileOverview);
    EXPECT_EQ (region->regionStart, 1000);
    EXPECT_EQ (region->regionEnd, 1600);
    EXPECT_EQ (region->name, "Ramp");
    EXPECT_EQ (region->kind, "Your loop");
    EXPECT_EQ (region->filePath, "ramp.wav");
    EXPECT_EQ (region->starterIndex, 3);
    ASSERT_EQ (region->audio.getNumChannels(), 2);
    ASSERT_EQ (region->audio.getNumSamples(), 600);
    for (int k : { 0, 1, 299, 599 })
    {
        EXPECT_EQ (region->audio.getSample (0, k), source->audio.getSample (0, 1000 + k)) << k;
        EXPECT_EQ (region->audio.getSample (1, k), source->audio.getSample (1, 1000 + k)) << k;
    }
    EXPECT_EQ (region->overview.size(), (size_t) LoopData::overviewPoints);
    EXPECT_EQ (region->hits.front(), 0);
    EXPECT_EQ (region->hits.size(), region->hitClasses.size());
}

TEST (LoopData, RegionFindsHitsInItsOwnTime)
{
    auto source = silentLoop (96000);
    loopfix::addClick (*source, 30000);
    loopfix::addClick (*source, 60000);
    // Finished before the cut, so the source already has hits in its own time; the region must not
    // simply take those over.
    loopfix::finishLoop (*source, 4);
    const auto region = makeRegionLoop (*source, 24000, 72000);
    // Positions count from the region's start, less the 48 samples (1 ms) a hit sits ahead of its
    // onset: 5952 and 35952. The leading 0 is the start of the region itself.
    EXPECT_EQ (region->hits, (std::vector<std::int32_t> { 0, 30000 - 24000 - 48, 60000 - 24000 - 48 }));
}

struct RegionCase
{
    // Bounds asked for, then the bounds the region must report after they are held inside the
    // source.
    std::int32_t start, end;
    std::int32_t expectedStart, expectedEnd;
};

TEST (LoopData, RegionBoundsAreHeldInsideTheAudio)
{
    // With 1000 samples the start is held to 0..999 and the end to start + 1..1000, so a region of
    // a source with samples has at least one. The last case spans the whole 32-bit range, where
    // end - start would overflow if it were taken before the bounds are held.
    const auto source = rampLoop (1000, 4);
    for (const auto& c : { RegionCase { 5000, 6000, 999, 1000 },   // beyond the end: the last sample
                           RegionCase { 300, 300, 300, 301 },      // empty: one sample at the start
                           RegionCase { 300, 100, 300, 301 },
                           RegionCase { -50, 20, 0, 20 },
                           RegionCase { 10, 5000, 10, 1000 },
                           RegionCase { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0, 1000 } })
    {
        const auto region = makeRegionLoop (*source, c.start, c.end);
        EXPECT_EQ (region->regionStart, c.expectedStart) << c.start << " " << c.end;
        EXPECT_EQ (region->regionEnd, c.expectedEnd) << c.start << " " << c.end;
        ASSERT_EQ (region->audio.getNumSamples(), c.expectedEnd - c.expectedStart);
        EXPECT_EQ (region->audio.getSample (0, 0), source->audio.getSample (0, c.expectedStart));
    }
}

struct TempoCase
{
    // A source tempo of 0 means unknown: the tempo then follows from the loaded beats over the
    // length of the source.
    double sourceBpm;
    int loadedBeats;
    std::int32_t start, end;
    double expectedBpm;
    int expectedBeats;
};

TEST (LoopData, RegionTempoAndBeats)
{
    // 4 s at 48 kHz.
    for (const auto& c : { TempoCase { 0.0, 8, 0, 48000, 120.0, 2 },        // 8 beats over 4 s
                           TempoCase { 0.0, 8, 0, 192000, 120.0, 8 },
                           TempoCase { 0.0, 8, 0, 9600, 120.0, 1 },         // under half a beat still has 1
                           TempoCase { 0.0, 8, 0, 60000, 120.0, 3 },        // 2.5 beats: halves go up
                           TempoCase { 0.0, 8, 0, 36000, 120.0, 2 },        // 1.5 beats
                           TempoCase { 0.0, 0, 0, 48000, 15.0, 1 },         // at least one loaded beat
                           TempoCase { 100.0, 8, 0, 57600, 100.0, 2 } })    // a known tempo wins
    {
        auto source = rampLoop (192000, c.loadedBeats);
        // Set on the finished source, so this is the tempo makeRegionLoop reads. With 0, 8 beats
        // in 4 s give 120 BPM, and a region of 60000 samples (1.25 s) holds 2.5 beats, rounded to
        // 3. With 0 loaded beats, one is assumed: 60 / 4 = 15 BPM.
        source->bpm = c.sourceBpm;
        const auto region = makeRegionLoop (*source, c.start, c.end);
        EXPECT_DOUBLE_EQ (region->bpm, c.expectedBpm) << c.end;
        EXPECT_EQ (region->beats, c.expectedBeats) << c.end;
        // The region's own beat count becomes its loaded count too; it does not inherit the
        // source's.
        EXPECT_EQ (region->loadedBeats, c.expectedBeats) << c.end;
    }
}

TEST (LoopData, RegionOfASourceWithoutFileAudioOrSamples)
{
    // Not yet finished: the region is cut from the loop's own audio.
    auto unfinished = silentLoop (4800, 1);
    unfinished->audio.setSample (0, 100, 0.5f);
    const auto region = makeRegionLoop (*unfinished, 100, 200);
    // There is no file audio to share, so the pointer stays null, while the samples still come
    // across: source sample 100 becomes sample 0.
    EXPECT_EQ (region->fileAudio, nullptr);
    ASSERT_EQ (region->audio.getNumChannels(), 1);
    EXPECT_EQ (region->audio.getSample (0, 0), 0.5f);

    // No samples at all gives an empty region with the neutral analysis.
    const auto empty = makeRegionLoop (*makeLoopData(), 10, 20);
    EXPECT_EQ (empty->audio.getNumSamples(), 0);
    EXPECT_EQ (empty->bpm, 120.0);
    EXPECT_EQ (empty->beats, 1);
    EXPECT_EQ (empty->hits, std::vector<std::int32_t> { 0 });
    EXPECT_EQ (empty->hitClasses, std::vector<HitClass> { HitClasses::other });
}
}
