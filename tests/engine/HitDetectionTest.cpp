#include <gtest/gtest.h>

#include "engine/HitAnalysis.h"
#include "LoopFixtures.h"

#include <cmath>
#include <limits>

namespace
{
using Hits = std::vector<std::int32_t>;
using loopfix::silentLoop;

constexpr int hop = 192;        // 4 ms at 48 kHz
constexpr int lead = 48;        // hits sit 1 ms before their onset

Hits clickTrainHits (const std::vector<int>& clicks, int samples = 96000, int channels = 2, float sens = 50.0f,
                     const std::vector<float>& amplitudes = {})
{
    auto loop = silentLoop (samples, channels);
    for (size_t i = 0; i < clicks.size(); ++i)
        loopfix::addClick (*loop, clicks[i], i < amplitudes.size() ? amplitudes[i] : 0.9f);
    return detectHits (*loop, sens);
}

void expectWellFormed (const Hits& hits)
{
    ASSERT_FALSE (hits.empty());
    EXPECT_EQ (hits.front(), 0);
    EXPECT_LE (hits.size(), 256u);
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_GT (hits[i], hits[i - 1]) << i;
}

struct ClickCase
{
    const char* what;
    std::vector<int> clicks;
    Hits expected;
};

TEST (HitDetection, ClickTrainsAtTheNeutralSensitivity)
{
    const int h20 = 20 * hop + 50;
    for (const auto& c : {
             ClickCase { "plain train", { 4800, 9600, 14400 }, { 0, 4800 - lead, 9600 - lead, 14400 - lead } },
             ClickCase { "30 ms start, just inside", { 1488, 9600 }, { 0, 1440, 9600 - lead } },
             ClickCase { "30 ms start, just outside", { 1487, 9600 }, { 0, 9600 - lead } },
             ClickCase { "12 hops apart is inside the gap", { h20, h20 + 12 * hop }, { 0, h20 - lead } },
             ClickCase { "13 hops apart is outside it", { h20, h20 + 13 * hop }, { 0, h20 - lead, h20 + 13 * hop - lead } },
             // The click in hop 5 is a candidate but too early; it must not hold off the one 4 hops later.
             ClickCase { "a refused hit keeps no gap", { 1000, 1000 + 4 * hop }, { 0, 1000 + 4 * hop - lead } },
             ClickCase { "a click at the very start", { 0, 9600 }, { 0, 9600 - lead } },
             ClickCase { "a click in the last hop", { 96000 - 1 }, { 0, 96000 - 1 - lead } },
         })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (clickTrainHits (c.clicks), c.expected);
        EXPECT_EQ (clickTrainHits (c.clicks, 96000, 1), c.expected);
    }
}

TEST (HitDetection, OnsetIsWhereTheSoundFirstReachesAFifthOfItsPeak)
{
    // A quieter sound 100 samples before the click is part of the onset when it reaches 0.2 of the peak.
    for (const auto& [pre, expectedHit] : { std::pair<float, int> { 0.3f, 9600 - 100 - lead },
                                           std::pair<float, int> { 0.15f, 9600 - lead } })
    {
        auto loop = silentLoop (48000);
        loopfix::addClick (*loop, 9600 - 100, pre);
        loopfix::addClick (*loop, 9600, 0.9f);
        EXPECT_EQ (detectHits (*loop, 50.0f), (Hits { 0, expectedHit })) << pre;
    }
}

TEST (HitDetection, ARiseOverSeveralHopsIsPlacedAtItsSteepestHop)
{
    // A 1 kHz tone (four periods a hop) doubles at hop 100 and quadruples again at hop 102. Both rises
    // pass the threshold, but only the larger one, two hops later, is the local peak; its onset search
    // starts in hop 101, where the tone first reaches a fifth of the peak 8 samples in.
    auto loop = silentLoop (160 * hop);
    for (int k = 0; k < 160 * hop; ++k)
    {
        const float level = k < 100 * hop ? 0.05f : k < 102 * hop ? 0.1f : 0.4f;
        loopfix::addSample (*loop, k, level * (float) std::sin (loopfix::twoPi * 1000.0 * k / loopfix::rate));
    }
    EXPECT_EQ (detectHits (*loop, 50.0f), (Hits { 0, 101 * hop + 8 - lead }));
}

TEST (HitDetection, UsesTheMeanOfTheChannels)
{
    auto leftOnly = silentLoop (48000);
    leftOnly->audio.setSample (0, 9600, 0.8f);
    EXPECT_EQ (detectHits (*leftOnly, 50.0f), (Hits { 0, 9600 - lead }));

    // Opposite clicks cancel in the mono mix.
    auto cancelling = silentLoop (48000);
    cancelling->audio.setSample (0, 9600, 0.8f);
    cancelling->audio.setSample (1, 9600, -0.8f);
    cancelling->audio.setSample (0, 20000, 0.8f);
    EXPECT_EQ (detectHits (*cancelling, 50.0f), (Hits { 0, 20000 - lead }));
}

TEST (HitDetection, StopsAt256Hits)
{
    std::vector<int> clicks;
    for (int i = 0; i < 300; ++i)
        clicks.push_back ((10 + 14 * i) * hop + 7);
    const auto hits = clickTrainHits (clicks, 320 * 14 * hop);
    ASSERT_EQ (hits.size(), 256u);
    EXPECT_EQ (hits[1], clicks[0] - lead);
    EXPECT_EQ (hits[255], clicks[254] - lead);
}

TEST (HitDetection, FollowsTheSampleRate)
{
    // 44.1 kHz: 176-sample hops, a 13-hop gap (12.53 rounded), hits 44 samples early, nothing before 1323.
    constexpr int h = 176;
    for (const auto& c : { ClickCase { "12 hops", { 1367, 1366 + 20 * h, 1366 + 32 * h }, { 0, 1323, 1366 + 20 * h - 44 } },
                           ClickCase { "13 hops", { 1367, 1366 + 20 * h, 1366 + 33 * h },
                                       { 0, 1323, 1366 + 20 * h - 44, 1366 + 33 * h - 44 } },
                           ClickCase { "30 ms", { 1366, 1366 + 20 * h }, { 0, 1366 + 20 * h - 44 } } })
    {
        auto loop = silentLoop (44100, 2, 44100.0);
        for (int k : c.clicks)
            loopfix::addClick (*loop, k);
        EXPECT_EQ (detectHits (*loop, 50.0f), c.expected) << c.what;
    }
}

TEST (HitDetection, ShortLoopsGiveOnlyTheStart)
{
    // At 1 kHz a hop is the minimum 16 samples, so 64 samples are the first loop long enough to look at.
    auto atLeast = silentLoop (64, 1, 1000.0);
    loopfix::addClick (*atLeast, 40);
    EXPECT_EQ (detectHits (*atLeast, 50.0f), (Hits { 0, 39 }));

    auto tooShort = silentLoop (63, 1, 1000.0);
    loopfix::addClick (*tooShort, 40);
    EXPECT_EQ (detectHits (*tooShort, 50.0f), Hits { 0 });

    EXPECT_EQ (detectHits (*silentLoop (1, 2), 50.0f), Hits { 0 });
    EXPECT_EQ (detectHits (*makeLoopData(), 50.0f), Hits { 0 });
    EXPECT_EQ (detectHits (*silentLoop (96000), 50.0f), Hits { 0 });
}

struct SensCase
{
    float sens;
    float quietDb;      // level of the second click against the first
    bool quietFound;
};

TEST (HitDetection, LevelFloorFallsAsSensitivityRises)
{
    // Floors: SENS 0 -30 dB, 50 -40 dB, 100 -50 dB; outside 0..100 the floor keeps moving.
    for (const auto& c : { SensCase { 50.0f, -35.0f, true }, SensCase { 0.0f, -35.0f, false },
                           SensCase { 0.0f, -25.0f, true }, SensCase { 50.0f, -45.0f, false },
                           SensCase { 100.0f, -45.0f, true }, SensCase { 100.0f, -55.0f, false },
                           SensCase { 150.0f, -55.0f, true }, SensCase { -50.0f, -25.0f, false },
                           SensCase { -50.0f, -15.0f, true } })
    {
        const float quiet = 0.9f * std::pow (10.0f, c.quietDb / 20.0f);
        const auto hits = clickTrainHits ({ 9600, 28800 }, 48000, 2, c.sens, { 0.9f, quiet });
        const Hits expected = c.quietFound ? Hits { 0, 9600 - lead, 28800 - lead } : Hits { 0, 9600 - lead };
        EXPECT_EQ (hits, expected) << "SENS " << c.sens << ", " << c.quietDb << " dB";
    }
}

struct GapCase
{
    float sens;
    int hopsApart;
    bool secondFound;
};

TEST (HitDetection, MinimumGapShrinksAsSensitivityRises)
{
    // Gaps: SENS 0 25 hops, 50 13 hops, 100 9 hops (8.74 rounded); held there outside 0..100.
    for (const auto& c : { GapCase { 0.0f, 24, false }, GapCase { 0.0f, 25, true }, GapCase { 50.0f, 12, false },
                           GapCase { 50.0f, 13, true }, GapCase { 100.0f, 8, false }, GapCase { 100.0f, 9, true },
                           GapCase { 200.0f, 8, false }, GapCase { 200.0f, 9, true }, GapCase { -100.0f, 24, false },
                           GapCase { -100.0f, 25, true } })
    {
        const int first = 30 * hop + 20;
        const int second = first + c.hopsApart * hop;
        const auto hits = clickTrainHits ({ first, second }, 48000, 2, c.sens);
        const Hits expected = c.secondFound ? Hits { 0, first - lead, second - lead } : Hits { 0, first - lead };
        EXPECT_EQ (hits, expected) << "SENS " << c.sens << ", " << c.hopsApart << " hops";
    }
}

struct RiseCase
{
    float sens;
    float stepDb;
    bool found;
};

TEST (HitDetection, RiseThresholdFallsAsSensitivityRises)
{
    // A steady 1 kHz tone that steps up in level on a hop boundary. Its energy and its difference
    // signal both rise by the step, so the onset strength is 1.5 times the step; thresholds are
    // 12 dB at SENS 0, 6 dB at 50 and 4 dB at 100.
    for (const auto& c : { RiseCase { 50.0f, 5.0f, true }, RiseCase { 50.0f, 3.5f, false },
                           RiseCase { 0.0f, 7.0f, false }, RiseCase { 0.0f, 9.0f, true },
                           RiseCase { 100.0f, 3.5f, true }, RiseCase { 100.0f, 2.0f, false } })
    {
        constexpr int stepHop = 100;
        auto loop = silentLoop (160 * hop);
        const float quiet = 0.2f, loud = quiet * std::pow (10.0f, c.stepDb / 20.0f);
        for (int k = 0; k < 160 * hop; ++k)
            loopfix::addSample (*loop, k, (k < stepHop * hop ? quiet : loud)
                                              * (float) std::sin (loopfix::twoPi * 1000.0 * k / loopfix::rate));
        const auto hits = detectHits (*loop, c.sens);
        expectWellFormed (hits);
        // The quiet tone already reaches a fifth of the peak, so the onset lies in the hop before.
        const bool found = hits.size() == 2 && hits[1] >= (stepHop - 1) * hop - lead && hits[1] < stepHop * hop;
        EXPECT_EQ (found, c.found) << "SENS " << c.sens << ", step " << c.stepDb << " dB, hits " << hits.size();
    }
}

TEST (HitDetection, NonFiniteSamplesAndSensitivityAreHarmless)
{
    const std::vector<int> clicks { 9600, 24000, 40000 };
    const auto clean = clickTrainHits (clicks);

    auto spoiled = silentLoop (96000);
    for (int k : clicks)
        loopfix::addClick (*spoiled, k);
    spoiled->audio.setSample (0, 16000, std::numeric_limits<float>::quiet_NaN());
    spoiled->audio.setSample (1, 60000, std::numeric_limits<float>::infinity());
    spoiled->audio.setSample (0, 70000, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (detectHits (*spoiled, 50.0f), clean);

    // A sensitivity that is not a number acts as the neutral one.
    auto loop = silentLoop (96000);
    for (int k : clicks)
        loopfix::addClick (*loop, k);
    EXPECT_EQ (detectHits (*loop, std::numeric_limits<float>::quiet_NaN()), clean);
    for (float s : { -1.0e30f, 1.0e30f, std::numeric_limits<float>::infinity() })
        expectWellFormed (detectHits (*loop, s));

    // A loop whose rate is nonsense is still read.
    loop->sampleRate = 0.0;
    expectWellFormed (detectHits (*loop, 50.0f));
}
}
