// Bad input to the player: nothing it can be handed makes it write NaN or read outside its data.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playerfix;

namespace
{
// Every kind of step word, order and fill, drawn from a fixed seed.
void wildPattern (SlicePlayer& player, int slices, int seed)
{
    // The draws below share one generator, so a seed fixes the whole pattern, and adding or moving
    // a draw changes every value after it.
    juce::Random random (seed);
    player.sliceCount.store (slices);
    // Fills the whole table, so the entries past the slice count hold wild values too.
    for (int i = 0; i < SlicePlayer::tableSize; ++i)
    {
        auto word = (std::int32_t) (random.nextInt (1 << 22));
        // Three words in four lose their dropped and rest bits, so that enough steps sound for the
        // level check in the rate test.
        if (random.nextInt (4) != 0)
            word &= ~(std::int32_t) (StepBits::dropped | StepBits::rest);
        player.stepFlags[(size_t) i].store (word);
        // Runs from -20 to 279, past both ends of the slices in use.
        player.order[(size_t) i].store (random.nextInt (300) - 20);
        // Up to three indices beyond the last slice: with 8 slices this draws 0 to 10.
        player.fillOrder[(size_t) i].store (random.nextInt (slices + 3));
        player.fillFlags[(size_t) i].store ((std::int32_t) random.nextInt (1 << 22));
        player.fillStep[(size_t) i].store (random.nextInt (5) == 0);
        player.slicePitch[(size_t) i].store (random.nextInt (25) - 12);
        player.sliceDb[(size_t) i].store (random.nextInt (37) - 24);
        player.skippedSlices[(size_t) i].store (random.nextInt (6) == 0);
    }
    player.transpose.store (7.0f);
    player.fillTranspose.store (-5.0f);
    player.setSwing (0.66, 0.25);
    player.setSendSettings (0.8f, true);
}

// Compares exactly; a NaN fails as well, since it is unequal to everything.
bool untouched (const juce::AudioBuffer<float>& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
            if (b.getSample (c, k) != value)
                return false;
    return true;
}
}

struct NothingCase
{
    const char* name;
    // Takes references, so a case can swap the loop or map for another object, change it in place,
    // or overwrite the tempo and position.
    std::function<void (std::shared_ptr<LoopData>&, std::shared_ptr<SliceMap>&, double& bps, double& position)> spoil;
};

class PlayerNothingTest : public testing::TestWithParam<NothingCase> {};

TEST_P (PlayerNothingTest, LeavesTheBufferAsItWas)
{
    auto loop = noiseLoop();
    auto map = gridMap (*loop, 8);
    double bps = ownTempo, position = 0.5;
    // The map was built from the intact loop, so the case without samples pairs eight slices with
    // no audio.
    GetParam().spoil (loop, map, bps, position);

    SlicePlayer player;
    player.prepare (rate);
    wildPattern (player, 8, 3);
    juce::AudioBuffer<float> out (2, 2048);
    out.clear();
    // A level other than zero also shows a player that clears the buffer, which silence would
    // hide.
    juce::FloatVectorOperations::fill (out.getWritePointer (0), 0.25f, 2048);
    juce::FloatVectorOperations::fill (out.getWritePointer (1), 0.25f, 2048);
    for (int k = 0; k < 4; ++k)
        player.render (out, k * 512, 512, position, bps, *loop, *map);
    EXPECT_TRUE (untouched (out, 0.25f));
    EXPECT_EQ (player.shownStep.load(), -1);
}

// The NaN cases stand apart from zero and negative tempo because a NaN makes every ordered
// comparison false, so a check such as bps <= 0 lets it through.
INSTANTIATE_TEST_SUITE_P (
    Inputs, PlayerNothingTest,
    testing::Values (
        NothingCase { "emptyMap", [] (auto&, auto& map, double&, double&) { map = std::make_shared<SliceMap>(); } },
        NothingCase { "loopWithoutSamples", [] (auto& loop, auto&, double&, double&) { loop = loopOf (0); } },
        NothingCase { "tempoZero", [] (auto&, auto&, double& bps, double&) { bps = 0.0; } },
        NothingCase { "tempoNegative", [] (auto&, auto&, double& bps, double&) { bps = -ownTempo; } },
        NothingCase { "tempoNotANumber", [] (auto&, auto&, double& bps, double&) { bps = std::nan (""); } },
        NothingCase { "positionNotANumber", [] (auto&, auto&, double&, double& p) { p = std::nan (""); } },
        NothingCase { "hitListsCut", [] (auto&, auto& map, double&, double&) { map->firstHit.pop_back(); } },
        NothingCase { "loopLengthZero", [] (auto&, auto& map, double&, double&) { map->loopBeats = 0.0; } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct RateCase
{
    double sampleRate;
    int block;
    double bpm;
};

class PlayerRateTest : public testing::TestWithParam<RateCase> {};

TEST_P (PlayerRateTest, WildPatternsStayFiniteAndAudible)
{
    const auto param = GetParam();
    auto loop = noiseLoop();
    auto map = gridMap (*loop, 16, 4.0, { { 300, 5000 }, {}, { 20 } });
    SlicePlayer player;
    player.prepare (param.sampleRate);
    // Rate plus block gives each case below its own pattern, for instance 8512 for 8000 Hz with
    // blocks of 512.
    wildPattern (player, 16, (int) param.sampleRate + param.block);

    // Beats per sample. At 1000 bpm and 8000 Hz a beat is 480 samples, so one block of 512 spans
    // more than a beat.
    const double bps = param.bpm / 60.0 / param.sampleRate;
    // One and a half seconds, capped so that the highest rates stay quick: 8000 Hz gives 12000
    // samples, 384000 Hz gives 200000.
    const int samples = (int) std::min (param.sampleRate * 1.5, 200000.0);
    auto out = play (player, *loop, *map, samples, bps, param.block, 1.3);
    // Stops here on failure, as levels measured over NaN mean nothing.
    ASSERT_TRUE (allFinite (out));
    EXPECT_LT (maxAbs (out, 0, 0, samples), 20.0f);
    // Silence would pass the checks above. Both sides are summed so that a pattern panned to one
    // side still counts.
    EXPECT_GT (rms (out, 0, 0, samples) + rms (out, 1, 0, samples), 1e-3);
    EXPECT_GE (player.shownStep.load(), 0);
    EXPECT_LT (player.shownStep.load(), 16);
}

INSTANTIATE_TEST_SUITE_P (Rates, PlayerRateTest,
                          testing::Values (RateCase { 8000.0, 1, 120.0 }, RateCase { 8000.0, 512, 1000.0 },
                                           RateCase { 22050.0, 37, 90.0 }, RateCase { 44100.0, 1, 1000.0 },
                                           RateCase { 96000.0, 4096, 60.0 }, RateCase { 192000.0, 1, 133.0 },
                                           RateCase { 384000.0, 512, 1000.0 }, RateCase { 384000.0, 1, 20.0 }));

TEST (PlayerRobustnessTest, ZeroLengthSlicesAndOddMapsPlayWithoutNaN)
{
    auto loop = noiseLoop (30000);
    // Each slice is 5000 samples long, so slice 0 gets the same hit twice and one far beyond its
    // end.
    auto map = gridMap (*loop, 6, 4.0, { { 10, 10, 29990 } });
    map->sliceLength[1] = 0;
    map->sliceLength[2] = -50;
    map->sliceStartBeat[4] = map->sliceStartBeat[3];   // a step of no length
    map->sliceStart[5] = 29999;
    map->sliceLength[5] = 100000;                      // beyond the audio
    map->hitSample[1] = -40;
    // Leaves the list shorter than the slice count, so no slice has a class to look up.
    map->sliceClass.clear();

    for (int seed = 0; seed < 6; ++seed)
    {
        SlicePlayer player;
        player.prepare (rate);
        wildPattern (player, 6, seed);
        if (seed == 0)
            player.setStraight (true);
        // 4 beats over 30000 samples is the loop's own tempo, scaled here from 0.5 to 2.0. Even
        // the slowest run covers all four beats once, so every odd slice's place in the loop is
        // passed.
        auto out = play (player, *loop, *map, 60000, 4.0 / 30000.0 * (0.5 + seed * 0.3), seed == 1 ? 1 : 256, seed * 0.7);
        ASSERT_TRUE (allFinite (out)) << seed;
        EXPECT_LT (maxAbs (out, 0, 0, 60000), 20.0f) << seed;
    }
}

TEST (PlayerRobustnessTest, RangesOutsideTheBufferAndOddBuffersAreClipped)
{
    Rig rig (noiseLoop(), 4);
    auto& player = rig.player;
    const LoopData& loop = *rig.loop;
    const SliceMap& map = *rig.map;

    juce::AudioBuffer<float> out (2, 100);
    out.clear();
    player.render (out, 90, 50, 0.0, ownTempo, loop, map);   // runs past the end
    // Starts ten samples before the buffer, so only the second half of the range lies inside it.
    player.render (out, -10, 20, 0.0, ownTempo, loop, map);
    EXPECT_TRUE (allFinite (out));

    juce::AudioBuffer<float> none (0, 64);
    player.render (none, 0, 64, 0.0, ownTempo, loop, map);

    // Only the first two channels may receive sound; the others must stay silent.
    juce::AudioBuffer<float> wide (6, 64);
    wide.clear();
    player.render (wide, 0, 64, 1.0, ownTempo, loop, map);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (maxAbs (wide, c, 0, 64), 0.0f);

    // Positions far outside the loop are taken modulo its length.
    player.reset();
    juce::AudioBuffer<float> far (2, 512);
    far.clear();
    // A million is a multiple of the loop's 4 beats, so this position wraps to beat 1, the start
    // of step 1. The remainder of a negative position is itself negative (-3 here) and needs a
    // loop length added. The block lasts only 1/32 of a beat, so the step shown at its end is
    // still 1.
    player.render (far, 0, 512, -1.0e6 + 1.0, ownTempo, loop, map);
    EXPECT_EQ (player.shownStep.load(), 1);
    EXPECT_TRUE (allFinite (far));
}
