#include <gtest/gtest.h>

#include "engine/HitAnalysis.h"
#include "LoopFixtures.h"

#include <limits>

namespace
{
using Classes = std::vector<HitClass>;
using Hits = std::vector<std::int32_t>;
using loopfix::silentLoop;

constexpr int eighth = 12000;   // 250 ms at 48 kHz

TEST (HitClasses, DrumLoopHitsAreKickHatSnareHat)
{
    const auto loop = loopfix::drumLoop (2);
    ASSERT_EQ (loop->hits.size(), 16u);
    ASSERT_EQ (loop->hitClasses.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
    {
        const HitClass expected = i % 4 == 0 ? HitClasses::kick : i % 4 == 2 ? HitClasses::snare : HitClasses::hat;
        EXPECT_EQ (loop->hitClasses[i], expected) << i;
        // Each hit lies just before its sound starts.
        if (i > 0)
        {
            EXPECT_LE (loop->hits[i], (int) i * eighth) << i;
            EXPECT_GE (loop->hits[i], (int) i * eighth - 60) << i;
        }
    }
}

TEST (HitClasses, KickSnareAndHatInAnyOrder)
{
    // Bands are measured against the loudest hit of the loop, so each order of the three sounds
    // must give the same class to each.
    enum Sound { kick, snare, hat };
    const std::vector<std::vector<Sound>> orders { { kick, snare, hat }, { hat, snare, kick }, { snare, hat, kick } };
    for (const auto& order : orders)
    {
        for (int channels : { 1, 2 })
        {
            auto loop = silentLoop (60000, channels);
            Hits at { 0 };
            Classes expected { HitClasses::other };
            for (size_t i = 0; i < order.size(); ++i)
            {
                const int start = 9600 + (int) i * 14400;
                switch (order[i])
                {
                    case kick: loopfix::addKick (*loop, start); expected.push_back (HitClasses::kick); break;
                    case snare: loopfix::addSnare (*loop, start); expected.push_back (HitClasses::snare); break;
                    case hat: loopfix::addHat (*loop, start); expected.push_back (HitClasses::hat); break;
                }
                at.push_back (start - 48);
            }
            EXPECT_EQ (loop->classifyHits (at), expected) << "order " << order[0] << order[1] << order[2]
                                                           << ", " << channels << " channels";
            // Detection finds the same places.
            EXPECT_EQ (detectHits (*loop, 50.0f).size(), 4u);
        }
    }
}

TEST (HitClasses, SustainedSoundsAreNeverKicksOrSnares)
{
    // The same low start, once dying away and once held for 400 ms.
    auto kick = silentLoop (48000);
    loopfix::addKick (*kick, 9600);
    auto held = silentLoop (48000);
    loopfix::addTone (*held, 9600, 60.0, 0.4, 0.9f);
    EXPECT_EQ (kick->classifyHits ({ 9552 }), Classes { HitClasses::kick });
    EXPECT_EQ (held->classifyHits ({ 9552 }), Classes { HitClasses::other });

    // A held noise: bright, but not a snare.
    auto noise = silentLoop (48000);
    juce::Random random (5);
    for (int k = 9600; k < 9600 + 19200; ++k)
        loopfix::addSample (*noise, k, 0.5f * (float) (random.nextDouble() * 2.0 - 1.0));
    const auto classes = noise->classifyHits ({ 9552 });
    EXPECT_NE (classes[0], HitClasses::snare);
    EXPECT_NE (classes[0], HitClasses::kick);
}

TEST (HitClasses, NeutralResultsWithoutSound)
{
    // Silence: only the start, of no particular kind.
    auto silent = silentLoop (96000);
    loopfix::finishLoop (*silent, 4);
    EXPECT_EQ (silent->hits, Hits { 0 });
    EXPECT_EQ (silent->hitClasses, Classes { HitClasses::other });

    // No samples: every position is "other", wherever it is.
    EXPECT_EQ (makeLoopData()->classifyHits ({ 0, 50, 100000 }), Classes (3, HitClasses::other));
    EXPECT_TRUE (makeLoopData()->classifyHits ({}).empty());

    // Positions outside the audio are read as silence.
    auto loop = silentLoop (4800);
    loopfix::addKick (*loop, 100);
    EXPECT_EQ (loop->classifyHits ({ -100000, 52, 4799, 1000000, std::numeric_limits<std::int32_t>::max() }),
               (Classes { HitClasses::other, HitClasses::kick, HitClasses::other, HitClasses::other, HitClasses::other }));
}

TEST (HitClasses, NonFiniteSamplesDoNotChangeTheClasses)
{
    const auto clean = loopfix::drumLoop (1);
    auto spoiled = makeSharedLoopCopy (*clean);
    spoiled->audio.setSample (0, 20000, std::numeric_limits<float>::quiet_NaN());
    spoiled->audio.setSample (1, 40000, std::numeric_limits<float>::infinity());
    // A sample in the middle of a hit's window reads as silence too.
    spoiled->audio.setSample (0, 24100, std::numeric_limits<float>::quiet_NaN());
    spoiled->updateHits();
    spoiled->updateHitClasses();
    EXPECT_EQ (spoiled->hits, clean->hits);
    EXPECT_EQ (spoiled->hitClasses, clean->hitClasses);
    const auto kind = analyseLoopKind (*spoiled);
    EXPECT_TRUE (std::isfinite (kind.periodicity));
    EXPECT_TRUE (std::isfinite (kind.levelSpread));
    EXPECT_EQ (kind.kind, LoopKindAnalysis::drums);
}

//==============================================================================
void addNoiseBed (LoopData& loop, float amplitude)
{
    juce::Random random (3);
    for (int k = 0; k < loop.audio.getNumSamples(); ++k)
        loopfix::addSample (loop, k, amplitude * (float) (random.nextDouble() * 2.0 - 1.0));
}

TEST (LoopKind, DrumsAndPercussion)
{
    struct KindCase { const char* what; std::shared_ptr<LoopData> loop; int expectedKind; };

    auto noisyTwoBars = loopfix::drumLoop (2);
    addNoiseBed (*noisyTwoBars, 0.35f);
    auto noisyOneBar = loopfix::drumLoop (1);
    addNoiseBed (*noisyOneBar, 0.35f);
    auto overPad = loopfix::drumLoop (2);
    loopfix::addTone (*overPad, 0, 220.0, 4.0, 0.3f);

    for (const auto& c : {
             KindCase { "drum loop", loopfix::drumLoop (2), LoopKindAnalysis::drums },
             KindCase { "tonal percussion", loopfix::tonalPercussionLoop (2), LoopKindAnalysis::percussion },
             // A dense bed raises the level spread; four kicks and little pitch keep it drums ...
             KindCase { "drums over noise", noisyTwoBars, LoopKindAnalysis::drums },
             // ... two kicks do not.
             KindCase { "one bar over noise", noisyOneBar, LoopKindAnalysis::percussion },
             // A held tone under the drums makes the loop periodic.
             KindCase { "drums over a pad", overPad, LoopKindAnalysis::percussion } })
    {
        SCOPED_TRACE (c.what);
        c.loop->updateHits();
        c.loop->updateHitClasses();
        const auto a = analyseLoopKind (*c.loop);
        EXPECT_EQ (a.kind, c.expectedKind);
        EXPECT_EQ (a.hitCount, (int) c.loop->hits.size());
        int kicks = 0, snares = 0, hats = 0;
        for (auto cls : c.loop->hitClasses)
        {
            kicks += cls == HitClasses::kick;
            snares += cls == HitClasses::snare;
            hats += cls == HitClasses::hat;
        }
        EXPECT_EQ (a.kicks, kicks);
        EXPECT_EQ (a.snares, snares);
        EXPECT_EQ (a.hats, hats);
        EXPECT_GE (a.periodicity, 0.0f);
        EXPECT_LE (a.periodicity, 1.0f + 1e-4f);
        EXPECT_GE (a.levelSpread, 0.0f);
        EXPECT_LE (a.levelSpread, 1.0f);
    }

    // The cases above test the rule only if their measures lie where intended.
    const auto noisy = analyseLoopKind (*noisyTwoBars);
    EXPECT_GE (noisy.levelSpread, 0.35f);
    EXPECT_GE (noisy.kicks, 4);
    EXPECT_LT (noisy.periodicity, 0.75f);
    const auto padded = analyseLoopKind (*overPad);
    EXPECT_GE (padded.levelSpread, 0.35f);
    EXPECT_GE (padded.kicks, 4);
    EXPECT_GE (padded.periodicity, 0.75f);
    const auto plain = analyseLoopKind (*loopfix::drumLoop (2));
    EXPECT_LT (plain.levelSpread, 0.35f);
    EXPECT_LT (plain.periodicity, 0.75f);
    EXPECT_GT (analyseLoopKind (*loopfix::tonalPercussionLoop (2)).periodicity, 0.9f);
}

TEST (LoopKind, MonoAndStereoAgree)
{
    const auto stereo = loopfix::drumLoop (2);
    auto mono = makeSharedLoopCopy (*stereo);
    mono->audio.setSize (1, stereo->audio.getNumSamples(), true);
    const auto a = analyseLoopKind (*stereo), b = analyseLoopKind (*mono);
    EXPECT_EQ (a.kind, b.kind);
    EXPECT_EQ (a.kicks, b.kicks);
    EXPECT_FLOAT_EQ (a.periodicity, b.periodicity);
    EXPECT_FLOAT_EQ (a.levelSpread, b.levelSpread);
}

TEST (LoopKind, ShortOrSilentLoops)
{
    struct ShortCase { int samples; int channels; int expectedKind; };
    // Silence has no kicks, so it is percussion once it is long enough to be measured: 2048 samples
    // and 8 blocks of 10 ms at the 12 kHz analysis rate (3840 samples at 48 kHz).
    for (const auto& c : { ShortCase { 0, 2, LoopKindAnalysis::drums }, ShortCase { 1, 2, LoopKindAnalysis::drums },
                           ShortCase { 2047, 2, LoopKindAnalysis::drums }, ShortCase { 3000, 2, LoopKindAnalysis::drums },
                           ShortCase { 3839, 1, LoopKindAnalysis::drums }, ShortCase { 3840, 1, LoopKindAnalysis::percussion },
                           ShortCase { 96000, 2, LoopKindAnalysis::percussion }, ShortCase { 96000, 0, LoopKindAnalysis::drums } })
    {
        auto loop = silentLoop (c.samples, c.channels);
        const auto a = analyseLoopKind (*loop);
        EXPECT_EQ (a.kind, c.expectedKind) << c.samples << " samples";
        EXPECT_EQ (a.kicks, 0);
        EXPECT_EQ (a.periodicity, 0.0f);
        EXPECT_EQ (a.levelSpread, 0.0f);
        if (c.expectedKind == LoopKindAnalysis::percussion)
            EXPECT_EQ (a.hitCount, 1) << c.samples;
    }
}
}
