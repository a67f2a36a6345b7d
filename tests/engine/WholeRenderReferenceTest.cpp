// Whole fixed renders, as the audio callback makes them (a starter loop at 120 BPM in host blocks of 64
// samples, cut at the loop's end, TRIM and DRIVE after the player), against the same render through the
// reference DRIVE kept in reference/. The player's sends and reads give the samples they gave before
// (SendsReferenceTest, VoiceReadCacheTest), so DRIVE's approximation is all that can differ.
#include "engine/DriveStage.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"
#include "library/StarterLoops.h"
#include "reference/ReferenceDriveStage.h"
#include "reference/RenderCompare.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

struct FixedCase
{
    const char* name;
    float chaos;          // 0..1, as the roll and the settings see it
    bool everyEffect;     // every step forced to carry effects and both sends
};

// The amount DRIVE gets at a CHAOS, with the DRIVE switch on.
float driveAmountAt (float chaos)
{
    return juce::jlimit (0.0f, 1.1f, (chaos - 0.7f) / 0.3f * 1.1f);
}

template <typename Drive>
juce::AudioBuffer<float> renderCase (const FixedCase& c, int seconds)
{
    const auto loop = synthesiseBuiltInLoop (0);
    const auto map = buildSliceMap (*loop, 2, 1, 50.0f);
    SlicePlayer player;
    player.prepare (rate);
    player.resetPattern (map->sliceCount());
    player.roll (c.chaos, 20221u, map.get(), true, EffectSet::fromMask (EffectKind::all));
    if (c.everyEffect)
        for (int i = 0; i < map->sliceCount(); ++i)
            player.stepFlags[(size_t) i].store ((std::int32_t) (packStepFlags (i % 3 == 0, i % 2 == 0 ? 7 : 0, (i % 5) - 2, 1 + i % 3,
                                                                               1 + i % 3, i % 4, i % 4, true, true)));
    player.setSendSettings (juce::jlimit (0.0f, 1.0f, (c.chaos - 0.3f) / 0.7f), true);
    player.setSwing (0.5, 0.5);
    Drive drive;
    drive.prepare (rate, block);
    const float amount = c.everyEffect ? 1.1f : driveAmountAt (c.chaos);

    const double g = 120.0 / 60.0 / rate;
    const double loopBeats = map->loopBeats;
    juce::AudioBuffer<float> out (2, seconds * (int) rate);
    out.clear();
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, block);
        for (int done = 0; done < block;)
        {
            const double b = (start + done) * g;
            const double pos = b - std::floor (b / loopBeats + 1.0e-9) * loopBeats;
            const int toPassEnd = std::max (1, (int) std::ceil ((loopBeats - pos) / g));
            const int length = std::min (toPassEnd, block - done);
            player.render (piece, done, length, std::max (0.0, pos), g, *loop, *map);
            done += length;
        }
        drive.process (piece, block, amount);
    }
    return out;
}

class WholeRender : public testing::TestWithParam<FixedCase> {};

TEST_P (WholeRender, WithinMinus90dBOfTheReference)
{
    const auto fast = renderCase<DriveStage> (GetParam(), 8);
    const auto reference = renderCase<ReferenceDriveStage> (GetParam(), 8);
    ASSERT_TRUE (std::isfinite (rendercompare::energyOf (fast)));
    // a loop that plays, not silence
    EXPECT_GT (rendercompare::energyOf (reference) / (2.0 * reference.getNumSamples()), 1.0e-4);
    EXPECT_LT (rendercompare::differenceDb (reference, fast), -90.0);
}

INSTANTIATE_TEST_SUITE_P (Cases, WholeRender,
                          testing::Values (FixedCase { "defaults", 0.3f, false }, FixedCase { "chaos95", 0.95f, false },
                                           FixedCase { "everyEffect", 0.95f, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
