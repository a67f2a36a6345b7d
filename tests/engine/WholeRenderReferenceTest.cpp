// Whole fixed renders with the sends in them, made as the audio callback makes them (a starter loop in
// host blocks of 64 samples, cut at each loop pass and every fourth beat, fills planned per sub-block,
// TRIM and DRIVE after the player) and as DRAG WAV makes them (from the loop's start, twice, the second
// pass kept), against the same renders through the straightforward path kept in reference/: the sends
// worked out sample by sample and running their whole five seconds after every send, with no early stop,
// and the reference DRIVE. The voices' reads are the engine's in both (VoiceReadReferenceTest and
// VoiceReadCacheTest hold them to the reads they replaced, sample for sample).
#include "engine/DriveStage.h"
#include "engine/Fills.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"
#include "library/StarterLoops.h"
#include "reference/ReferenceDriveStage.h"
#include "reference/ReferencePlayer.h"
#include "reference/RenderCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

enum class Shape
{
    callback,   // the audio callback, from song beat 0
    dragWav     // DRAG WAV of roll 1: rendered twice from the loop's start, the second pass kept
};

struct FixedCase
{
    const char* name;
    float chaos;          // 0..1, as the roll and the settings see it
    bool everyEffect;     // every step forced to carry effects and both sends
    bool fills;           // a one-beat fill every two bars, as the defaults have it
    Shape shape;
    double bpm;
    int seconds;          // of the callback's render
    std::uint32_t seed;   // of the roll
    int cut;              // 1: 1/16, 2: 1/8
    int reverbStep;       // from 0: no roll but the loop in its own order, this step alone sending to the reverb
};

void PrintTo (const FixedCase& c, std::ostream* os)
{
    *os << c.name;
}

// The amount DRIVE gets at a CHAOS, with the DRIVE switch on.
float driveAmountAt (float chaos)
{
    return juce::jlimit (0.0f, 1.1f, (chaos - 0.7f) / 0.3f * 1.1f);
}

// The position in the loop of beat b, and the length of the sub-block from there, cut as the audio
// callback and DRAG WAV cut them: at each loop pass and every fourth beat.
int subBlock (double b, double g, double loopBeats, int left, double& pos)
{
    pos = std::max (0.0, b - std::floor (b / loopBeats + 1.0e-9) * loopBeats);
    const int toPassEnd = (int) std::ceil ((loopBeats - pos) / g);
    const int toFour = std::max (1, (int) std::ceil (((std::floor (b * 0.25 + 1.0e-9) + 1.0) * 4.0 - b) / g - 1.0e-9));
    return std::min (std::max (1, std::min (toFour, toPassEnd)), left);
}

template <typename Drive>
juce::AudioBuffer<float> renderCase (const FixedCase& c, bool measure)
{
    const auto loop = synthesiseBuiltInLoop (0);
    const auto map = buildSliceMap (*loop, c.cut, 1, 50.0f);
    const auto effects = EffectSet::fromMask (EffectKind::all);
    SlicePlayer player;
    player.prepare (rate);
    if (measure)
        SlicePlayerReference::makeMeasure (player);
    player.resetPattern (map->sliceCount());
    if (c.reverbStep >= 0)
        player.stepFlags[(size_t) c.reverbStep].store ((std::int32_t) StepBits::reverb);
    else
        player.roll (c.chaos, c.seed, map.get(), true, effects);
    if (c.everyEffect)
        for (int i = 0; i < map->sliceCount(); ++i)
            player.stepFlags[(size_t) i].store ((std::int32_t) (packStepFlags (i % 3 == 0, i % 2 == 0 ? 7 : 0, (i % 5) - 2, 1 + i % 3,
                                                                               1 + i % 3, i % 4, i % 4, true, true)));
    player.setSendSettings (juce::jlimit (0.0f, 1.0f, (c.chaos - 0.3f) / 0.7f), true);
    player.setSwing (0.5, 0.5);
    const float amount = c.everyEffect ? 1.1f : driveAmountAt (c.chaos);

    FillSettings fills;
    fills.everyBars = c.fills ? fillEveryBarsForChoice (2) : 0;
    fills.lengthBeats = fillLengthBeatsForChoice (0);
    fills.chaos = c.chaos;
    fills.pitchSwitch = true;
    fills.effects = effects;

    const double g = c.bpm / 60.0 / rate;
    const double loopBeats = map->loopBeats;

    if (c.shape == Shape::callback)
    {
        Drive drive;
        drive.prepare (rate, block);
        FillScheduler scheduler;
        juce::AudioBuffer<float> out (2, c.seconds * (int) rate);
        out.clear();
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, block);
            for (int done = 0; done < block;)
            {
                const double b = (start + done) * g;
                scheduler.updateForBar (b, loopBeats, player, map.get(), fills, true);
                double pos = 0.0;
                const int length = subBlock (b, g, loopBeats, block - done, pos);
                player.render (piece, done, length, pos, g, *loop, *map);
                done += length;
            }
            drive.process (piece, block, amount);
        }
        return out;
    }

    // DRAG WAV: long enough for whole fill periods, DRIVE's latency in front, DRIVE in chunks of 512.
    double length = loopBeats;
    if (fills.everyBars > 0)
        for (int k = 1; k <= 64; ++k)
            if (std::fmod (k * loopBeats, fills.everyBars * 4.0) < 1.0e-6)
            {
                length = k * loopBeats;
                break;
            }
    const int n = (int) std::llround (length / g);
    constexpr int driveChunk = 512;
    Drive drive;
    drive.prepare (rate, driveChunk);
    const int e = amount > 0.0f ? drive.getLatencySamples() : 0;
    juce::AudioBuffer<float> buffer (2, e + 2 * n);
    buffer.clear();
    juce::Random fillRandom (1 * 7919 + 17);
    juce::int64 previousBar = std::numeric_limits<juce::int64>::min();
    for (int done = 0; done < buffer.getNumSamples();)
    {
        const double b = done * g;
        const auto bar = (juce::int64) std::floor (b / 4.0 + 1.0e-9);
        if (fills.everyBars > 0 && bar != previousBar)
        {
            previousBar = bar;
            const auto plan = planFillForBar (bar, loopBeats, fills, fillRandom);
            if (plan.valid)
                player.writeFill (plan.start, plan.end, plan.barStart, plan.chaos, plan.seed, map.get(), effects, plan.transpose);
            else
                player.clearFillSteps();
        }
        double pos = 0.0;
        const int len = subBlock (b, g, loopBeats, buffer.getNumSamples() - done, pos);
        player.render (buffer, done, len, pos, g, *loop, *map);
        done += len;
    }
    if (amount > 0.0f)
        for (int done = 0; done < buffer.getNumSamples(); done += driveChunk)
        {
            const int count = std::min (driveChunk, buffer.getNumSamples() - done);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), 2, done, count);
            drive.process (chunk, count, amount);
        }
    juce::AudioBuffer<float> out (2, n);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, 0, buffer, ch, e + n, n);
    return out;
}

class WholeRender : public testing::TestWithParam<FixedCase> {};

TEST_P (WholeRender, WithinMinus90dBOfTheReference)
{
    const auto fast = renderCase<DriveStage> (GetParam(), false);
    const auto reference = renderCase<ReferenceDriveStage> (GetParam(), true);
    ASSERT_TRUE (std::isfinite (rendercompare::energyOf (fast)));
    // a loop that plays, not silence
    EXPECT_GT (rendercompare::energyOf (reference) / (2.0 * reference.getNumSamples()), 1.0e-4);
    EXPECT_LT (rendercompare::differenceDb (reference, fast), -90.0);
}

// At CHAOS 25 the sends stop early between sends, and the next send can come before five seconds have
// passed: where only the fills send (roll 4 at CHAOS 25 sends nothing of its own), in DRAG WAV's render of
// it, and with one step of sixteenths sending once a pass at 60 BPM. At CHAOS 95 the plate is long enough
// to ring the whole five seconds.
INSTANTIATE_TEST_SUITE_P (
    Cases, WholeRender,
    testing::Values (FixedCase { "defaults", 0.3f, false, false, Shape::callback, 120.0, 8, 20221u, 2, -1 },
                     FixedCase { "chaos95", 0.95f, false, false, Shape::callback, 120.0, 8, 20221u, 2, -1 },
                     FixedCase { "everyEffect", 0.95f, true, false, Shape::callback, 120.0, 8, 20221u, 2, -1 },
                     FixedCase { "sendsOnlyInFills", 0.25f, false, true, Shape::callback, 120.0, 16, 4u, 2, -1 },
                     FixedCase { "chaos95WithFills", 0.95f, false, true, Shape::callback, 120.0, 8, 20221u, 2, -1 },
                     FixedCase { "dragWavSendsOnlyInFills", 0.25f, false, true, Shape::dragWav, 120.0, 0, 4u, 2, -1 },
                     FixedCase { "dragWavChaos95", 0.95f, false, true, Shape::dragWav, 120.0, 0, 20221u, 2, -1 },
                     FixedCase { "reverbOnOneStepAt60Bpm", 0.25f, false, false, Shape::callback, 60.0, 16, 0u, 1, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
