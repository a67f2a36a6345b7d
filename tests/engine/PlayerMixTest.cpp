// What the player's steps do to level, balance and colour, what it publishes, straight mode, mono
// buffers and loops, and the send buses with their tail.
#include "PlayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playerfix;

namespace
{
constexpr int b1 = beatSamples;

double meanOf (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += b.getSample (channel, k);
    return sum / (to - from);
}

// Plays the loop with step 1 carrying the word and returns what step 1 sounded like.
juce::AudioBuffer<float> stepOne (std::shared_ptr<LoopData> loop, StepFlags word, int sliceDb = 0, int channels = 2)
{
    Rig rig (loop, 4);
    rig.player.stepFlags[1].store ((std::int32_t) word);
    rig.player.sliceDb[1].store (sliceDb);
    return rig.play (2 * b1, ownTempo, 512, 0.0, channels);
}
}

// --- Balance and level ---------------------------------------------------------------------------------

struct LevelCase
{
    const char* name;
    StepFlags word;
    int sliceDb;
    double left, right;   // gains expected on each side
};

class PlayerLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P (PlayerLevelTest, StepWordSetsEachSidesGain)
{
    const auto& param = GetParam();
    auto loop = constantLoop (0.5f, 0.25f);
    auto out = stepOne (loop, param.word, param.sliceDb);
    // The middle of step 1, well clear of its fades.
    EXPECT_NEAR (meanOf (out, 0, b1 + 1000, 2 * b1 - 1000), 0.5 * param.left, 1e-4);
    EXPECT_NEAR (meanOf (out, 1, b1 + 1000, 2 * b1 - 1000), 0.25 * param.right, 1e-4);
    // Step 0 is untouched.
    EXPECT_NEAR (meanOf (out, 0, 1000, b1 - 1000), 0.5, 1e-4);
}

namespace
{
StepFlags panWord (int pan) { return packStepFlags (false, 0, pan, 0, 0, 0, 0, false, false); }
StepFlags volumeWord (int step) { return packStepFlags (false, 0, 0, 0, 0, 0, step, false, false); }
const double farSide7 = std::cos (0.875 * juce::MathConstants<double>::halfPi);
const double farSide4 = std::cos (0.5 * juce::MathConstants<double>::halfPi);
}

INSTANTIATE_TEST_SUITE_P (
    Words, PlayerLevelTest,
    testing::Values (LevelCase { "centre", 0, 0, 1.0, 1.0 },
                     // Only the far side is lowered.
                     LevelCase { "panLeft7", panWord (-7), 0, 1.0, farSide7 },
                     LevelCase { "panLeft4", panWord (-4), 0, 1.0, farSide4 },
                     LevelCase { "panRight7", panWord (7), 0, farSide7, 1.0 },
                     LevelCase { "volume3dB", volumeWord (1), 0, 0.708, 0.708 },
                     LevelCase { "volume6dB", volumeWord (2), 0, 0.5, 0.5 },
                     LevelCase { "volume9dB", volumeWord (3), 0, 0.355, 0.355 },
                     LevelCase { "sliceMinus6dB", 0, -6, 0.50119, 0.50119 },
                     LevelCase { "slicePlus12dB", 0, 12, 3.98107, 3.98107 },
                     LevelCase { "sliceAndVolume", volumeWord (2), -24, 0.5 * 0.063096, 0.5 * 0.063096 },
                     LevelCase { "dropped", StepBits::dropped, 0, 0.0, 0.0 },
                     // A low-pass passes a constant, a high-pass removes it.
                     LevelCase { "lowPassKeepsDc", packStepFlags (false, 0, 0, 1, 3, 0, 0, false, false), 0, 1.0, 1.0 },
                     LevelCase { "highPassRemovesDc", packStepFlags (false, 0, 0, 2, 1, 0, 0, false, false), 0, 0.0, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- Filters -------------------------------------------------------------------------------------------

struct FilterCase
{
    const char* name;
    int kind, strength;
    double passHz, stopHz;
};

class PlayerFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P (PlayerFilterTest, PassesOneSideOfTheCutoffAndStopsTheOther)
{
    const auto& param = GetParam();
    const StepFlags word = packStepFlags (false, 0, 0, param.kind, param.strength, 0, 0, false, false);
    const auto level = [&] (double hz)
    {
        auto out = stepOne (sineLoop (hz), word);
        return rms (out, 0, b1 + 2000, 2 * b1 - 1000) / (0.5 / std::sqrt (2.0));
    };
    EXPECT_GT (level (param.passHz), 0.85) << param.passHz << " Hz";
    EXPECT_LT (level (param.stopHz), 0.1) << param.stopHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Kinds, PlayerFilterTest,
                          testing::Values (FilterCase { "lowPass2800", 1, 1, 700.0, 12000.0 },
                                           FilterCase { "lowPass450", 1, 3, 110.0, 2500.0 },
                                           FilterCase { "highPass350", 2, 1, 1500.0, 80.0 },
                                           FilterCase { "highPass2200", 3, 3, 9000.0, 500.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// --- Mono ----------------------------------------------------------------------------------------------

TEST (PlayerMonoTest, MonoOutputTakesTheLeftSum)
{
    auto loop = constantLoop (0.5f, 0.25f);
    auto out = stepOne (loop, panWord (7), 0, 1);
    EXPECT_NEAR (meanOf (out, 0, b1 + 1000, 2 * b1 - 1000), 0.5 * farSide7, 1e-4);
}

TEST (PlayerMonoTest, MonoLoopFeedsBothSides)
{
    auto loop = loopOf (loopSamples, 1);
    juce::FloatVectorOperations::fill (loop->audio.getWritePointer (0), 0.4f, loopSamples);
    auto out = stepOne (loop, panWord (-4));
    EXPECT_NEAR (meanOf (out, 0, b1 + 1000, 2 * b1 - 1000), 0.4, 1e-4);
    EXPECT_NEAR (meanOf (out, 1, b1 + 1000, 2 * b1 - 1000), 0.4 * farSide4, 1e-4);
}

// --- Edits while a step plays ----------------------------------------------------------------------------

// The editors and the dice write the tables while the audio thread renders. A change made between two
// renders in the middle of a step is heard from the first samples of the next render, not only from the
// next step: slice i of the loop is a constant 0.1 x (i + 1), and step 0's slice has a second hit half
// a beat in, which the changed slice's position has passed already.
struct EditCase
{
    const char* name;
    std::function<void (SlicePlayer&)> edit;
    double left, right;   // the levels heard after the change
};

class PlayerEditTest : public testing::TestWithParam<EditCase> {};

TEST_P (PlayerEditTest, AChangeBetweenRendersIsHeardMidStep)
{
    auto loop = loopOf();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            juce::FloatVectorOperations::fill (loop->audio.getWritePointer (ch, i * b1), markerLevel (i), b1);
    Rig rig (loop, 4, { { b1 / 2 } });
    const int changeAt = b1 / 4;
    auto before = rig.play (changeAt);
    EXPECT_NEAR (meanOf (before, 0, 1000, changeAt), markerLevel (0), 1e-4);

    GetParam().edit (rig.player);
    auto after = rig.play (3000, ownTempo, 512, changeAt * ownTempo);
    const int faded = rig.player.getLongFade() + 2;
    EXPECT_NEAR (meanOf (after, 0, faded, 3000), GetParam().left, 1e-4);
    EXPECT_NEAR (meanOf (after, 1, faded, 3000), GetParam().right, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (
    Edits, PlayerEditTest,
    testing::Values (EditCase { "rollPutsAnotherSliceOnTheStep", [] (SlicePlayer& p) { p.order[0].store (2); }, 0.3, 0.3 },
                     EditCase { "rollWithAPan",
                                [] (SlicePlayer& p) {
                                    p.order[0].store (2);
                                    p.stepFlags[0].store ((std::int32_t) panWord (-7));
                                },
                                0.3, 0.3 * farSide7 },
                     EditCase { "playingSliceSkipped", [] (SlicePlayer& p) { p.skippedSlices[0].store (true); }, 0.2, 0.2 },
                     EditCase { "fillTakesTheStepOver",
                                [] (SlicePlayer& p) {
                                    p.fillOrder[0].store (3);
                                    p.fillFlags[0].store (0);
                                    p.fillStep[0].store (true);
                                },
                                0.4, 0.4 }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- Published values ----------------------------------------------------------------------------------

TEST (PlayerPublishTest, ShowsTheStepThePatternsSliceAndTheReadPosition)
{
    Rig rig (noiseLoop(), 4);
    auto& player = rig.player;
    const auto& loop = rig.loop;
    const auto& map = rig.map;
    for (int i = 0; i < 4; ++i)
        player.order[(size_t) i].store (3 - i);
    EXPECT_EQ (player.shownStep.load(), -1);

    juce::AudioBuffer<float> out (2, 8192);
    out.clear();
    // One block ending at beat 2.5 - one sample.
    player.render (out, 0, 8192, 2.5 - 8192 * ownTempo, ownTempo, *loop, *map);
    EXPECT_EQ (player.shownStep.load(), 2);
    EXPECT_EQ (player.shownSlice.load(), 1);
    EXPECT_NEAR (player.shownPosition.load(), 1.5 - ownTempo, 1e-9);

    // A fill on the step shows the pattern's slice, not the fill's.
    player.fillStep[2].store (true);
    player.fillOrder[2].store (0);
    player.render (out, 0, 16, 2.5, ownTempo, *loop, *map);
    EXPECT_EQ (player.shownSlice.load(), 1);

    // Every slice skipped: nothing is shown.
    for (int i = 0; i < 4; ++i)
        player.skippedSlices[(size_t) i].store (true);
    player.render (out, 0, 16, 2.6, ownTempo, *loop, *map);
    EXPECT_EQ (player.shownSlice.load(), -1);
    EXPECT_EQ (player.shownPosition.load(), -1.0);

    player.reset();
    EXPECT_EQ (player.shownStep.load(), -1);
    EXPECT_EQ (player.shownSlice.load(), -1);
    EXPECT_EQ (player.shownPosition.load(), -1.0);
}

TEST (PlayerPublishTest, EverySliceSkippedFadesTheSoundingVoiceAndStartsNone)
{
    Rig rig (constantLoop (0.5f, 0.5f), 4);
    auto first = rig.play (b1 / 2);
    EXPECT_NEAR (first.getSample (0, b1 / 2 - 1), 0.5f, 1e-4f);

    for (int i = 0; i < 4; ++i)
        rig.player.skippedSlices[(size_t) i].store (true);
    auto rest = rig.play (3 * b1, ownTempo, 512, 0.5);
    // Step 0's voice rings to its slice's end; steps 1.. start nothing.
    EXPECT_GT (maxAbs (rest, 0, 0, b1 / 2 - 200), 0.49f);
    EXPECT_EQ (maxAbs (rest, 0, b1 / 2 + rig.player.getLongFade() + 2, 3 * b1), 0.0f);
}

// --- Straight mode -------------------------------------------------------------------------------------

TEST (PlayerStraightTest, PlaysTheLoopInItsOwnOrderWithoutEffectsOrSwing)
{
    Rig rig (noiseLoop(), 8, { { 3000 }, {}, { 100, 5000 } });
    auto& player = rig.player;
    for (int i = 0; i < 8; ++i)
    {
        player.order[(size_t) i].store ((i * 5) % 8);
        player.stepFlags[(size_t) i].store ((std::int32_t) (i % 2 == 0 ? StepBits::reverse | StepBits::reverb : StepBits::rest));
    }
    player.skippedSlices[2].store (true);
    player.setSwing (0.7, 0.25);
    player.setStraight (true);

    const int total = 2 * loopSamples + 1000;
    auto out = rig.play (total, ownTempo, 480);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = player.getShortFade(); k < total; ++k)
            worst = std::max (worst, std::abs (out.getSample (c, k) - rig.loop->audio.getSample (c, k % loopSamples)));
    EXPECT_LT (worst, 1e-4f);
    EXPECT_EQ (player.getSendTail(), 0);
}

// --- Sends ---------------------------------------------------------------------------------------------

namespace
{
// Step 0 carries the word; the other steps are dropped, so what sounds after step 0 is the sends' tail.
struct SendRun : Rig
{
    explicit SendRun (StepFlags word, float size = 0.0f, bool delayIntoReverb = false,
                      std::shared_ptr<LoopData> source = markerLoop (4, 1000))
        : Rig (std::move (source), 4)
    {
        player.stepFlags[0].store ((std::int32_t) word);
        for (int i = 1; i < 4; ++i)
            player.stepFlags[(size_t) i].store ((std::int32_t) StepBits::dropped);
        player.setSendSettings (size, delayIntoReverb);
    }
};
}

TEST (PlayerSendTest, DrySoundReachesTheOutputAtTheSameSampleThroughTheBuses)
{
    SendRun dry (0), wet (StepBits::reverb | StepBits::delay);
    auto a = dry.play (b1, ownTempo, 333);
    auto b = wet.play (b1, ownTempo, 333);
    EXPECT_GT (wet.player.getSendTail(), 0);
    // Up to the reverb's pre-delay the wet run is the dry run, sample for sample.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 1000 + 300; ++k)
            ASSERT_NEAR (a.getSample (c, k), b.getSample (c, k), 1e-7f) << k;
    EXPECT_NEAR (b.getSample (0, 1000), 0.1f, 1e-4f);
}

TEST (PlayerSendTest, DelayEchoesTheStepOneGridUnitLater)
{
    SendRun run (StepBits::delay);
    auto out = run.play (3 * b1);
    // Four one-beat slices: the grid unit is one beat. Step 0's marker sends 0.1 x 0.5 into the delay;
    // the tape's wow moves the echo by a few samples.
    const auto loudest = [&] (int from, int to)
    {
        int at = from;
        for (int k = from; k < to; ++k)
            if (std::abs (out.getSample (0, k)) > std::abs (out.getSample (0, at)))
                at = k;
        return at;
    };
    const int first = loudest (1000 + b1 - 300, 1000 + b1 + 300);
    const int second = loudest (1000 + 2 * b1 - 300, 1000 + 2 * b1 + 300);
    EXPECT_NEAR (first, 1000 + b1, 10);
    EXPECT_NEAR (second, 1000 + 2 * b1, 20);
    const float ratio = std::abs (out.getSample (0, second)) / std::abs (out.getSample (0, first));
    EXPECT_GT (ratio, 0.05f);
    EXPECT_LT (ratio, 0.13f);
    // Nothing between the marker and its first echo.
    EXPECT_LT (maxAbs (out, 0, 1200, b1 + 900), 1e-6f);
}

TEST (PlayerSendTest, TailRunsFiveSecondsAfterTheLastSendThenStops)
{
    SendRun run (StepBits::reverb, 1.0f, false, noiseLoop());
    run.play (b1 / 2);
    // From now on nothing is sent: the voice of step 0 fades as step 1 starts.
    run.player.stepFlags[0].store ((std::int32_t) StepBits::dropped);
    const int total = (int) (6.0 * rate);
    auto out = run.play (total, ownTempo, 512, 0.5);
    const int lastSend = b1 / 2 + run.player.getLongFade();
    const int fiveSeconds = (int) (5.0 * rate);
    EXPECT_GT (maxAbs (out, 0, fiveSeconds - 4800, fiveSeconds - 1000), 1e-9f);
    EXPECT_EQ (maxAbs (out, 0, lastSend + fiveSeconds + 1, total), 0.0f);
    EXPECT_EQ (run.player.getSendTail(), 0);
}
