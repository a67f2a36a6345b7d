/*
 * Cuts small loops with known clicks, tones or hand-set hits into slices and checks the resulting
 * map against positions worked out by hand. A loop either goes through finishLoop, which finds its
 * hits, or gets them from loopWithHits; buildSliceMap then takes the loop, a cut mode, a
 * generation number and a sensitivity. Modes of 0 and below cut at the hits, while 1, 2 and 3 cut
 * on grids of a quarter, half and whole beat. A sensitivity of 50 keeps the stored hits and other
 * values detect them again, so tests with hand-set hits depend on 50. Most maps also go through
 * expectSound, which checks the rules that hold whatever the input.
 */
#include <gtest/gtest.h>

#include "engine/HitAnalysis.h"
#include "engine/SliceMap.h"
#include "LoopFixtures.h"

#include <cmath>
#include <limits>

namespace
{
using Ints = std::vector<std::int32_t>;
using Classes = std::vector<HitClass>;
using loopfix::silentLoop;

// A finished silent loop whose stored hits are set by hand (the neutral sensitivity uses them as they are).
std::shared_ptr<LoopData> loopWithHits (int samples, int beats, Ints hits, Classes classes = {})
{
    auto loop = silentLoop (samples);
    loop->beats = loop->loadedBeats = beats;
    // Must come before the hits are moved away, since it reads their count. A list that is given
    // but too short is left as it is, which the malformed-loop test relies on.
    if (classes.empty())
        classes.assign (hits.size(), HitClasses::other);
    loop->hits = std::move (hits);
    loop->hitClasses = std::move (classes);
    return loop;
}

// The structural rules of a map. A failed ASSERT here leaves only this helper, so the calling test
// carries on after it.
void expectSound (const SliceMap& map, int audioLength)
{
    const auto n = (size_t) map.sliceCount();
    // The later checks read entry 0 and index by slice, so the count has to be settled first.
    ASSERT_GE (n, 1u);
    ASSERT_LE (n, 256u);
    EXPECT_EQ (map.sliceStart.size(), n);
    EXPECT_EQ (map.sliceLength.size(), n);
    EXPECT_EQ (map.sliceClass.size(), n);
    EXPECT_EQ (map.sliceEnergy.size(), n);
    EXPECT_EQ (map.sliceLowShare.size(), n);
    EXPECT_EQ (map.sliceHighShare.size(), n);
    // One more entry than slices: the hits of slice i run from firstHit[i] up to, but not
    // including, firstHit[i + 1], and the extra entry closes the last slice.
    ASSERT_EQ (map.firstHit.size(), n + 1);
    EXPECT_EQ (map.firstHit.back(), (int) map.hitSample.size());
    EXPECT_EQ (map.hitBeat.size(), map.hitSample.size());
    EXPECT_EQ (map.sliceStartBeat[0], 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        EXPECT_GE (map.sliceLength[i], 1);
        EXPECT_GE (map.sliceStart[i], 0);
        // A loop without samples still gets one slice of length 1, which would reach past its end,
        // so an audio length of 0 skips this check.
        if (audioLength > 0)
            EXPECT_LE (map.sliceStart[i] + map.sliceLength[i], audioLength) << i;
        EXPECT_TRUE (std::isfinite (map.sliceEnergy[i])) << i;
        // The first hit of each slice is its own start, even on a grid line where the loop has no
        // hit.
        EXPECT_EQ (map.hitSample[(size_t) map.firstHit[i]], map.sliceStart[i]) << i;
    }
}

TEST (SliceMap, SliceAtAndSliceEnd)
{
    SliceMap map;
    map.sliceStartBeat = { 0.0, 1.0, 2.0, 3.0 };
    map.loopBeats = 4.0;
    // A start belongs to the slice it opens, so 1.0 is already slice 1. Beats before the loop give
    // slice 0 and beats past it give the last slice.
    for (const auto& [beat, slice] : { std::pair<double, int> { -0.5, 0 }, { 0.0, 0 }, { 0.999, 0 }, { 1.0, 1 },
                                       { 3.7, 3 }, { 99.0, 3 }, { -std::numeric_limits<double>::infinity(), 0 } })
        EXPECT_EQ (map.sliceAt (beat), slice) << beat;
    // A slice ends where the next one starts, and the last one ends at loopBeats.
    EXPECT_EQ (map.sliceEnd (0), 1.0);
    EXPECT_EQ (map.sliceEnd (2), 3.0);
    EXPECT_EQ (map.sliceEnd (3), 4.0);
    // Indices outside the map are held to its ends.
    EXPECT_EQ (map.sliceEnd (-4), 1.0);
    EXPECT_EQ (map.sliceEnd (300), 4.0);

    // A map without slices must still answer with usable values instead of reading its empty
    // arrays.
    const SliceMap empty;
    EXPECT_EQ (empty.sliceAt (2.0), 0);
    EXPECT_EQ (empty.sliceEnd (0), 4.0);
    EXPECT_EQ (empty.sliceCount(), 0);
}

TEST (SliceMap, CutAtTheHitsOfAClickTrain)
{
    auto loop = silentLoop (48000);
    for (int k : { 12000, 24000, 36000 })
        loopfix::addClick (*loop, k);
    loopfix::finishLoop (*loop, 4);
    // Each hit lies 48 samples, 1 ms at 48 kHz, ahead of its click, and the loop's start counts as
    // a hit too.
    ASSERT_EQ (loop->hits, (Ints { 0, 11952, 23952, 35952 }));

    const auto map = buildSliceMap (*loop, 0, 17, 50.0f);
    expectSound (*map, 48000);
    EXPECT_EQ (map->generation, 17);
    EXPECT_EQ (map->loopBeats, 4.0);
    EXPECT_EQ (map->sliceStart, (Ints { 0, 11952, 23952, 35952 }));
    // Lengths are the gaps between starts. The last slice runs to the end of the audio: 48000 -
    // 35952 = 12048.
    EXPECT_EQ (map->sliceLength, (Ints { 11952, 12000, 12000, 12048 }));
    // 48000 samples over 4 beats are 12000 per beat, so the second slice starts at beat 0.996, not
    // on the beat.
    const std::vector<double> beats { 0.0, 11952 / 12000.0, 23952 / 12000.0, 35952 / 12000.0 };
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_DOUBLE_EQ (map->sliceStartBeat[i], beats[i]) << i;
    EXPECT_EQ (map->sliceClass, loop->hitClasses);
    EXPECT_EQ (map->hitSample, map->sliceStart);
    // With one hit in each slice the offsets simply count up.
    EXPECT_EQ (map->firstHit, (Ints { 0, 1, 2, 3, 4 }));
    EXPECT_DOUBLE_EQ (map->sliceEnd (3), 4.0);
}

// One grid cut and the count and spacing it should give once the limit of 256 slices has been
// applied.
struct GridCase
{
    int cut, beats, samples;
    int expectedCount;
    double expectedStep;   // beats between slice starts
};

TEST (SliceMap, GridCuts)
{
    // The step doubles until at most 256 slices are left. Mode 1 over 129 beats goes from 516 to
    // 258 to 129 slices, ending at a step of 1 beat; mode 3 over 1000 beats goes from 1000 to 500
    // to 250. Mode 7 is held to mode 3.
    for (const auto& c : { GridCase { 1, 4, 48000, 16, 0.25 }, GridCase { 2, 4, 48000, 8, 0.5 },
                           GridCase { 3, 4, 48000, 4, 1.0 }, GridCase { 1, 128, 12800, 256, 0.5 },
                           GridCase { 1, 129, 12900, 129, 1.0 }, GridCase { 2, 200, 20000, 200, 1.0 },
                           GridCase { 3, 1000, 100000, 250, 4.0 }, GridCase { 7, 4, 48000, 4, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "cut " << c.cut << ", " << c.beats << " beats");
        const auto loop = loopWithHits (c.samples, c.beats, { 0 });
        const auto map = buildSliceMap (*loop, c.cut, 0, 50.0f);
        expectSound (*map, c.samples);
        ASSERT_EQ (map->sliceCount(), c.expectedCount);
        const double spb = (double) c.samples / c.beats;
        for (int i = 0; i < c.expectedCount; ++i)
        {
            EXPECT_DOUBLE_EQ (map->sliceStartBeat[(size_t) i], i * c.expectedStep) << i;
            // Each start is rounded from its own exact position, so rounding errors do not add up
            // along the loop.
            EXPECT_EQ (map->sliceStart[(size_t) i], (int) std::lround (i * c.expectedStep * spb)) << i;
        }
        // The grid leaves no audio over at the end.
        EXPECT_EQ (map->sliceStart.back() + map->sliceLength.back(), c.samples);
    }

    // A negative mode cuts at the hits.
    const auto loop = loopWithHits (48000, 4, { 0, 5000 });
    EXPECT_EQ (buildSliceMap (*loop, -3, 0, 50.0f)->sliceStart, (Ints { 0, 5000 }));
}

TEST (SliceMap, GridStartsRoundHalvesUp)
{
    // 2.5 samples per beat: quarter starts 0, 2.5, 5, 7.5 fall on 0, 3, 5, 8.
    const auto quarters = buildSliceMap (*loopWithHits (10, 4, { 0 }), 3, 0, 50.0f);
    EXPECT_EQ (quarters->sliceStart, (Ints { 0, 3, 5, 8 }));
    EXPECT_EQ (quarters->sliceLength, (Ints { 3, 2, 3, 2 }));
    // The beat follows the rounded sample, not the grid line: 3 / 2.5 = 1.2.
    EXPECT_DOUBLE_EQ (quarters->sliceStartBeat[1], 1.2);

    // 301 beats on a doubled two-beat grid: 150.5 steps make 151 slices, the last one beat long.
    const auto wide = buildSliceMap (*loopWithHits (3010, 301, { 0 }), 3, 0, 50.0f);
    // The last start is 150 steps * 2 beats * 10 samples = 3000, which leaves one beat of 10
    // samples.
    ASSERT_EQ (wide->sliceCount(), 151);
    EXPECT_EQ (wide->sliceStart.back(), 3000);
    EXPECT_EQ (wide->sliceLength.back(), 10);

    // Starts that round onto each other make no empty slices.
    const auto crowded = buildSliceMap (*loopWithHits (10, 4, { 0 }), 1, 0, 50.0f);
    expectSound (*crowded, 10);
    // Sixteen steps of 0.625 samples share ten samples: 0.625 and 1.25 both round to 1, for
    // example, and make one slice. Ten distinct starts remain.
    EXPECT_EQ (crowded->sliceStart, (Ints { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST (SliceMap, AtMost256SlicesAtTheHits)
{
    Ints hits;
    for (int i = 0; i < 300; ++i)
        hits.push_back (i * 100);
    const auto map = buildSliceMap (*loopWithHits (40000, 4, hits), 0, 0, 50.0f);
    expectSound (*map, 40000);
    // The 256 kept starts run from 0 to 255 * 100 = 25500, and the next hit, at 25600, closes the
    // last slice.
    ASSERT_EQ (map->sliceCount(), 256);
    // The last slice ends where the 257th hit starts; the rest of the audio is in no slice.
    EXPECT_EQ (map->sliceStart.back(), 25500);
    EXPECT_EQ (map->sliceLength.back(), 100);
}

// Hits to place in a loop of 4 beats and the classes expected for its first three slices.
struct ClassCase
{
    const char* what;
    int cut, samples;
    Ints hits;
    Classes expectedFirstSlices;
};

TEST (SliceMap, SliceClassComesFromAHitNearItsStart)
{
    // Over 4 beats, 1/16 slices of 48000 samples are 3000 samples (62.5 ms) long and the window after
    // a start is a third of that; 1/4 slices are long enough for the full 30 ms; 1/16 slices of 8000
    // samples are only 500 (10.4 ms).
    const Classes labels { HitClasses::kick, HitClasses::snare, HitClasses::hat, HitClasses::other };
    // The window opens 144 samples (3 ms) before a start and closes 1440 samples (30 ms) or a
    // third of the slice after it, whichever is less, with both ends included. For slices of 500
    // samples the third is 166, so a hit 192 samples in is too late. A slice with no hit in its
    // window gets class 0.
    for (const auto& c : { ClassCase { "3 ms before", 1, 48000, { 0, 3000 - 144 }, { 1, 2, 0 } },
                           ClassCase { "just over 3 ms before", 1, 48000, { 0, 3000 - 145 }, { 1, 0, 0 } },
                           ClassCase { "4 ms after", 1, 48000, { 0, 3000 + 192 }, { 1, 2, 0 } },
                           ClassCase { "a third into the slice", 1, 48000, { 0, 3000 + 1000 }, { 1, 2, 0 } },
                           ClassCase { "past a third", 1, 48000, { 0, 3000 + 1001 }, { 1, 0, 0 } },
                           ClassCase { "30 ms into a long slice", 3, 48000, { 0, 12000 + 1440 }, { 1, 2, 0 } },
                           ClassCase { "past 30 ms", 3, 48000, { 0, 12000 + 1441 }, { 1, 0, 0 } },
                           ClassCase { "first hit wins", 1, 48000, { 0, 2900, 3100 }, { 1, 2, 0 } },
                           ClassCase { "no hit near the start", 1, 48000, { 1100, 6000 }, { 0, 0, 2 } },
                           ClassCase { "4 ms after a short slice", 1, 8000, { 0, 500 + 192 }, { 1, 0, 0 } },
                           ClassCase { "a third into a short slice", 1, 8000, { 0, 500 + 166 }, { 1, 2, 0 } } })
    {
        // Takes as many labels as there are hits, so the first hit is a kick, the second a snare
        // and the third a hat.
        Classes classes (labels.begin(), labels.begin() + (long) c.hits.size());
        const auto map = buildSliceMap (*loopWithHits (c.samples, 4, c.hits, classes), c.cut, 0, 50.0f);
        // Guards the copy of three classes below, which would read past the end of a shorter map.
        ASSERT_GE (map->sliceCount(), 3) << c.what;
        const Classes firstSlices (map->sliceClass.begin(), map->sliceClass.begin() + 3);
        EXPECT_EQ (firstSlices, c.expectedFirstSlices) << c.what;
    }
}

TEST (SliceMap, HitsInsideEachSlice)
{
    // Quarter slices of 12000 samples; margins are 5 ms (240 samples).
    const auto map = buildSliceMap (*loopWithHits (48000, 4, { 0, 3000, 11900, 12100, 13000, 30000 }), 3, 0, 50.0f);
    expectSound (*map, 48000);
    // 11900 is too near the end of the first slice and 12100 too near the start of the second, so
    // both go. 12000, 24000 and 36000 are there because they are slice starts.
    EXPECT_EQ (map->hitSample, (Ints { 0, 3000, 12000, 13000, 24000, 30000, 36000 }));
    // The first three slices hold their start and one hit more; the last holds only its start.
    EXPECT_EQ (map->firstHit, (Ints { 0, 2, 4, 6, 7 }));
    const std::vector<double> beats { 0.0, 0.25, 1.0, 1.0 + 1000.0 / 12000.0, 2.0, 2.5, 3.0 };
    ASSERT_EQ (map->hitBeat.size(), beats.size());
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_DOUBLE_EQ (map->hitBeat[i], beats[i]) << i;

    // Hits closer than the margin to an edge or to the hit before are left out.
    const auto one = buildSliceMap (*loopWithHits (10000, 1, { 0, 240, 241, 400, 482, 9759, 9760 }), 3, 0, 50.0f);
    // The distance must be more than 240 samples: 240 goes and 241 stays. 400 is only 159 after
    // 241, while 482 is 241 after it. At the end 9759 leaves 241 samples and stays, but 9760
    // leaves 240 and goes.
    EXPECT_EQ (one->hitSample, (Ints { 0, 241, 482, 9759 }));
    EXPECT_EQ (one->firstHit, (Ints { 0, 4 }));
    EXPECT_DOUBLE_EQ (one->hitBeat[3], 0.9759);
}

TEST (SliceMap, NeutralSensitivityUsesTheStoredHits)
{
    // Silence: detection would only find the start, the stored list says otherwise.
    const auto loop = loopWithHits (48000, 4, { 0, 5000 });
    // A difference of 0.005 from 50 still counts as neutral, while 0.02 triggers a new detection,
    // which loses the stored hit at 5000 because the audio there is silent.
    EXPECT_EQ (buildSliceMap (*loop, 0, 0, 50.005f)->sliceStart, (Ints { 0, 5000 }));
    EXPECT_EQ (buildSliceMap (*loop, 0, 0, 49.995f)->sliceStart, (Ints { 0, 5000 }));
    EXPECT_EQ (buildSliceMap (*loop, 0, 0, 50.02f)->sliceStart, Ints { 0 });
    EXPECT_EQ (buildSliceMap (*loop, 0, 0, 49.98f)->sliceStart, Ints { 0 });
}

TEST (SliceMap, OtherSensitivitiesDetectAgain)
{
    // A click at -45 dB is a hit only at high sensitivity.
    auto loop = silentLoop (48000);
    loopfix::addClick (*loop, 9600, 0.9f);
    // 10^(-45 / 20) is about 0.0056, so this click has a level of about 0.005 against 0.9 for the
    // first.
    loopfix::addClick (*loop, 28800, 0.9f * std::pow (10.0f, -45.0f / 20.0f));
    loopfix::finishLoop (*loop, 4);
    // Two slices are the loop's start and the loud click; the quiet one is not detected.
    EXPECT_EQ (buildSliceMap (*loop, 0, 0, 50.0f)->sliceCount(), 2);
    const auto sensitive = buildSliceMap (*loop, 0, 0, 100.0f);
    EXPECT_EQ (sensitive->sliceStart, (Ints { 0, 9552, 28752 }));
    EXPECT_EQ (sensitive->sliceClass.size(), 3u);
    // Values out of range and NaN must still give a well-formed map, so only its structure is
    // checked.
    for (float sens : { -1000.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN() })
        expectSound (*buildSliceMap (*loop, 0, 0, sens), 48000);
}

TEST (SliceMap, EnergyAndBandSharesOfTheFirst80Ms)
{
    // Quarter slices of 250 ms: a 60 Hz tone, an 8 kHz tone, silence, a 1 kHz tone that stops after 40 ms.
    auto loop = silentLoop (48000);
    loopfix::addTone (*loop, 0, 60.0, 0.25, 0.5f);
    loopfix::addTone (*loop, 12000, 8000.0, 0.25, 0.5f);
    loopfix::addTone (*loop, 36000, 1000.0, 0.04, 0.5f);
    loopfix::finishLoop (*loop, 4);
    const auto map = buildSliceMap (*loop, 3, 0, 50.0f);
    ASSERT_EQ (map->sliceCount(), 4);

    // The RMS of a sine is its amplitude over the root of 2, here about 0.354.
    EXPECT_NEAR (map->sliceEnergy[0], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_GT (map->sliceLowShare[0], 0.6f);
    EXPECT_LT (map->sliceHighShare[0], 0.05f);

    EXPECT_NEAR (map->sliceEnergy[1], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_GT (map->sliceHighShare[1], 0.7f);
    EXPECT_LT (map->sliceLowShare[1], 0.01f);

    // Exactly zero: in silence the shares would be 0 / 0, and they must come out as 0, not NaN.
    EXPECT_EQ (map->sliceEnergy[2], 0.0f);
    EXPECT_EQ (map->sliceLowShare[2], 0.0f);
    EXPECT_EQ (map->sliceHighShare[2], 0.0f);

    // Half of the 80 ms hold the tone.
    EXPECT_NEAR (map->sliceEnergy[3], 0.5f / std::sqrt (2.0f) * std::sqrt (0.5f), 0.01f);
    EXPECT_LT (map->sliceLowShare[3], 0.05f);
    // A 1 kHz tone lies between the bands, so it is held between two limits instead of being
    // clearly high.
    EXPECT_GT (map->sliceHighShare[3], 0.1f);
    EXPECT_LT (map->sliceHighShare[3], 0.6f);

    // A slice shorter than 80 ms is measured over its own length only.
    auto shortSlices = loopWithHits (48000, 4, { 0, 1200 });
    loopfix::addTone (*shortSlices, 0, 1000.0, 0.025, 0.5f);
    loopfix::addTone (*shortSlices, 1200, 1000.0, 0.5, 0.1f);
    const auto shortMap = buildSliceMap (*shortSlices, 0, 0, 50.0f);
    // The first slice is 1200 samples, 25 ms. A full 80 ms window would take in the quiet tone
    // after it and read about 0.21 instead of 0.354.
    EXPECT_NEAR (shortMap->sliceEnergy[0], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_NEAR (shortMap->sliceEnergy[1], 0.1f / std::sqrt (2.0f), 0.002f);
}

TEST (SliceMap, MonoAndStereoLoopsGiveTheSameMap)
{
    const auto stereo = loopfix::drumLoop (1);
    auto mono = makeSharedLoopCopy (*stereo);
    // The last argument keeps the samples while the buffer shrinks to one channel. Only the copy
    // is changed, so the stereo loop stays whole for the comparison.
    mono->audio.setSize (1, stereo->audio.getNumSamples(), true);
    for (int cut : { 0, 1, 2, 3 })
    {
        const auto a = buildSliceMap (*stereo, cut, 0, 50.0f), b = buildSliceMap (*mono, cut, 0, 50.0f);
        EXPECT_EQ (a->sliceStart, b->sliceStart) << cut;
        EXPECT_EQ (a->sliceClass, b->sliceClass) << cut;
        // Exact equality: the measured energy must not depend on the number of channels, not even
        // by a rounding error.
        EXPECT_EQ (a->sliceEnergy, b->sliceEnergy) << cut;
        EXPECT_EQ (a->hitSample, b->hitSample) << cut;
    }
    // At the hits the drum loop's slices are kick, hat, snare, hat.
    const auto hitsMap = buildSliceMap (*stereo, 0, 0, 50.0f);
    EXPECT_EQ (hitsMap->sliceClass, (Classes { 1, 3, 2, 3, 1, 3, 2, 3 }));
    // On this loop the half-beat grid gives the same classes as the hits do.
    const auto eighths = buildSliceMap (*stereo, 2, 0, 50.0f);
    EXPECT_EQ (eighths->sliceClass, (Classes { 1, 3, 2, 3, 1, 3, 2, 3 }));
}

TEST (SliceMap, EmptyShortAndMalformedLoops)
{
    // No samples: one slice of length 1.
    for (int cut : { 0, 1, 2, 3 })
    {
        // Even without audio the generation is passed on and the loop counts as 4 beats long, so
        // whoever reads the map needs no special case.
        const auto map = buildSliceMap (*makeLoopData(), cut, 5, 50.0f);
        expectSound (*map, 0);
        EXPECT_EQ (map->sliceStart, Ints { 0 });
        EXPECT_EQ (map->sliceLength, Ints { 1 });
        EXPECT_EQ (map->sliceStartBeat, std::vector<double> { 0.0 });
        EXPECT_EQ (map->sliceEnergy[0], 0.0f);
        EXPECT_EQ (map->generation, 5);
        EXPECT_EQ (map->loopBeats, 4.0);
    }

    // One sample.
    auto single = silentLoop (1);
    single->audio.setSample (0, 0, 0.5f);
    loopfix::finishLoop (*single, 1);
    // Each cut must fold into a single slice of one sample, since the finer grid starts have no
    // samples of their own.
    for (int cut : { 0, 1, 3 })
    {
        const auto map = buildSliceMap (*single, cut, 0, 50.0f);
        expectSound (*map, 1);
        EXPECT_EQ (map->sliceLength, Ints { 1 }) << cut;
        EXPECT_EQ (map->sliceClass, single->hitClasses) << cut;
    }

    // A loop with zero or negative beats still has a grid.
    expectSound (*buildSliceMap (*loopWithHits (4800, 0, { 0 }), 1, 0, 50.0f), 4800);
    expectSound (*buildSliceMap (*loopWithHits (4800, -3, { 0 }), 2, 0, 50.0f), 4800);

    // The first slice starts at beat 0 even when the first hit does not.
    const auto late = buildSliceMap (*loopWithHits (48000, 4, { 100, 24000 }), 0, 0, 50.0f);
    EXPECT_EQ (late->sliceStart, (Ints { 100, 24000 }));
    // The audio starts at sample 100, yet the slice covers the loop from beat 0, so no beat falls
    // before the first slice.
    EXPECT_EQ (late->sliceStartBeat[0], 0.0);

    // Stored hits out of order or outside the audio, with too few classes: every slice stays inside.
    const auto bad = buildSliceMap (*loopWithHits (48000, 4, { 0, 30000, 20000, -5, 90000 }, { 1, 2 }), 0, 0, 50.0f);
    expectSound (*bad, 48000);

    // Non-finite samples read as silence.
    auto spoiled = silentLoop (48000);
    // One bad sample in each channel, both within the first 80 ms of a quarter slice (13000 is
    // 1000 into the second), so they fall inside the energy measurement.
    spoiled->audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    spoiled->audio.setSample (1, 13000, std::numeric_limits<float>::infinity());
    loopfix::finishLoop (*spoiled, 4);
    for (int cut : { 0, 1, 2, 3 })
    {
        const auto map = buildSliceMap (*spoiled, cut, 0, 50.0f);
        expectSound (*map, 48000);
        for (size_t i = 0; i < (size_t) map->sliceCount(); ++i)
        {
            // A single NaN or infinity let through would spoil the whole sum, so exact zero shows
            // that both were taken as silence.
            EXPECT_EQ (map->sliceEnergy[i], 0.0f);
            EXPECT_EQ (map->sliceHighShare[i], 0.0f);
        }
    }
}
}
