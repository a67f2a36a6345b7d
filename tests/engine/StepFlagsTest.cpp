/*
 * Checks a step's packed effect word, kept as bit fields in one unsigned value, and the functions
 * that pack, read, clear, summarise and randomly extend it. Most tests run a table of rows through
 * one call and compare with a written-out result, so a new rule usually means a new row. The pack
 * test fixes the bit layout with literal shifts, and later tables lean on that by building their
 * words with packStepFlags. Effect kinds travel separately as a mask of nine bits, which the
 * clear, summary, name, set and mutate tests share. The mutate test replaces randomness with a
 * fixed list of draws, so both the result and the number and order of draws are part of what it
 * checks.
 */
#include <gtest/gtest.h>

#include "engine/StepFlags.h"

#include <limits>

namespace
{
// One row of the pack table: the arguments, the exact word they must give, and what the readers
// must return from that word. Input and read-back values are separate because packing may clamp or
// mask: a pitch of 15 goes in and 12 comes out.
struct PackCase
{
    const char* what;
    bool reverse; int pitch, pan, filterKind, filterStrength, stutter, volume; bool reverb, delay;
    // Written as shifts rather than through StepBits, so the row fixes the bit positions
    // themselves. Reverse is bit 0, pitch starts at bit 1, pan at 6, filter kind at 10, filter
    // strength at 12, stutter at 14, volume at 16, reverb is bit 18 and delay bit 19.
    StepFlags word;
    // What the readers give back.
    int readPitch, readPan, readKind, readStrength, readStutter, readVolume;
};

TEST (StepFlags, PackClampsAndReadsBackEveryField)
{
    // Signed fields are stored in two's complement: pitch has five bits, so -12 is 32 - 12 = 20,
    // and pan has four, so -7 is 16 - 7 = 9. Out-of-range input is treated in two ways. Pitch, pan
    // and strength are clamped, while filter kind, stutter and volume keep their low two bits, so
    // kind 5 becomes 1 and kind 4 becomes 0. Strength depends on the masked kind: it is 0 without
    // a filter and 1 to 3 with one.
    for (const auto& c : {
             PackCase { "empty", false, 0, 0, 0, 0, 0, 0, false, false, 0u, 0, 0, 0, 0, 0, 0 },
             PackCase { "reverse", true, 0, 0, 0, 0, 0, 0, false, false, 1u, 0, 0, 0, 0, 0, 0 },
             PackCase { "pitch +5", false, 5, 0, 0, 0, 0, 0, false, false, 5u << 1, 5, 0, 0, 0, 0, 0 },
             PackCase { "pitch -20 holds at -12", false, -20, 0, 0, 0, 0, 0, false, false, 20u << 1, -12, 0, 0, 0, 0, 0 },
             PackCase { "pitch 15 holds at 12", false, 15, 0, 0, 0, 0, 0, false, false, 12u << 1, 12, 0, 0, 0, 0, 0 },
             PackCase { "pitch -1", false, -1, 0, 0, 0, 0, 0, false, false, 31u << 1, -1, 0, 0, 0, 0, 0 },
             PackCase { "pan -9 holds at -7", false, 0, -9, 0, 0, 0, 0, false, false, 9u << 6, 0, -7, 0, 0, 0, 0 },
             PackCase { "pan 9 holds at 7", false, 0, 9, 0, 0, 0, 0, false, false, 7u << 6, 0, 7, 0, 0, 0, 0 },
             PackCase { "no filter keeps no strength", false, 0, 0, 0, 3, 0, 0, false, false, 0u, 0, 0, 0, 0, 0, 0 },
             PackCase { "low-pass of strength 0 has 1", false, 0, 0, 1, 0, 0, 0, false, false, (1u << 10) | (1u << 12), 0, 0, 1, 1, 0, 0 },
             PackCase { "high-pass of strength 7 has 3", false, 0, 0, 2, 7, 0, 0, false, false, (2u << 10) | (3u << 12), 0, 0, 2, 3, 0, 0 },
             PackCase { "kind 3", false, 0, 0, 3, 2, 0, 0, false, false, (3u << 10) | (2u << 12), 0, 0, 3, 2, 0, 0 },
             PackCase { "kind 5 keeps its two bits", false, 0, 0, 5, 2, 0, 0, false, false, (1u << 10) | (2u << 12), 0, 0, 1, 2, 0, 0 },
             PackCase { "kind 4 is no filter", false, 0, 0, 4, 2, 0, 0, false, false, 0u, 0, 0, 0, 0, 0, 0 },
             PackCase { "negative strength has 1", false, 0, 0, 1, -5, 0, 0, false, false, (1u << 10) | (1u << 12), 0, 0, 1, 1, 0, 0 },
             PackCase { "stutter 3", false, 0, 0, 0, 0, 3, 0, false, false, 3u << 14, 0, 0, 0, 0, 3, 0 },
             PackCase { "stutter 5 keeps its two bits", false, 0, 0, 0, 0, 5, 0, false, false, 1u << 14, 0, 0, 0, 0, 1, 0 },
             PackCase { "volume 3", false, 0, 0, 0, 0, 0, 3, false, false, 3u << 16, 0, 0, 0, 0, 0, 3 },
             PackCase { "volume 6 keeps its two bits", false, 0, 0, 0, 0, 0, 6, false, false, 2u << 16, 0, 0, 0, 0, 0, 2 },
             PackCase { "negative stutter and volume", false, 0, 0, 0, 0, -1, -2, false, false, (3u << 14) | (2u << 16), 0, 0, 0, 0, 3, 2 },
             PackCase { "reverb", false, 0, 0, 0, 0, 0, 0, true, false, 1u << 18, 0, 0, 0, 0, 0, 0 },
             PackCase { "delay", false, 0, 0, 0, 0, 0, 0, false, true, 1u << 19, 0, 0, 0, 0, 0, 0 },
             PackCase { "everything", true, -12, -7, 2, 3, 2, 3, true, true,
                        1u | (20u << 1) | (9u << 6) | (2u << 10) | (3u << 12) | (2u << 14) | (3u << 16) | (1u << 18) | (1u << 19),
                        -12, -7, 2, 3, 2, 3 },
             PackCase { "extreme values", true, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1,
                        std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1, false, false,
                        1u | (20u << 1) | (7u << 6) | (3u << 10) | (3u << 12) | (3u << 16), -12, 7, 3, 3, 0, 3 },
         })
    {
        // Many expectations share this loop body, so the row's label is attached to each failure
        // message.
        SCOPED_TRACE (c.what);
        const auto w = packStepFlags (c.reverse, c.pitch, c.pan, c.filterKind, c.filterStrength, c.stutter, c.volume,
                                      c.reverb, c.delay);
        EXPECT_EQ (w, c.word);
        // Packing must not spill outside the word even for the extreme inputs, where an unmasked
        // negative value would set the high bits.
        EXPECT_EQ (w & ~StepBits::wordMask, 0u);
        // packStepFlags takes no argument for the dropped and rest marks, so a packed word must
        // carry neither. Tests that need them OR the bits in afterwards.
        EXPECT_FALSE (stepDropped (w));
        EXPECT_FALSE (stepRest (w));
        EXPECT_EQ (stepReverse (w), c.reverse);
        EXPECT_EQ (stepPitch (w), c.readPitch);
        EXPECT_EQ (stepPan (w), c.readPan);
        EXPECT_EQ (stepFilterKind (w), c.readKind);
        EXPECT_EQ (stepFilterStrength (w), c.readStrength);
        EXPECT_EQ (stepStutter (w), c.readStutter);
        EXPECT_EQ (stepVolumeStep (w), c.readVolume);
        // The two sends are plain switches that cannot be clamped, so they are compared with the
        // input itself, as reverse is.
        EXPECT_EQ (stepReverb (w), c.reverb);
        EXPECT_EQ (stepDelay (w), c.delay);
    }
}

TEST (StepFlags, ReadersSignExtendRawFields)
{
    // Words from outside are only masked to 22 bits, so the full field ranges must read sensibly.
    const StepFlags all = StepBits::wordMask;
    // A signed field with all its bits set is -1: 31 - 32 for pitch and 15 - 16 for pan. The
    // two-bit fields below are unsigned and read 3.
    EXPECT_EQ (stepPitch (all), -1);
    EXPECT_EQ (stepPan (all), -1);
    EXPECT_EQ (stepFilterKind (all), 3);
    EXPECT_EQ (stepFilterStrength (all), 3);
    EXPECT_EQ (stepStutter (all), 3);
    EXPECT_EQ (stepVolumeStep (all), 3);
    EXPECT_TRUE (stepDropped (all));
    EXPECT_TRUE (stepRest (all));
    // The readers do not clamp. Raw pitch 16 reads 16 - 32 = -16 and raw 15 reads 15, both outside
    // the -12 to 12 that packing allows, so code using a word from outside cannot count on the
    // packed range.
    EXPECT_EQ (stepPitch (16u << 1), -16);
    EXPECT_EQ (stepPitch (15u << 1), 15);
    EXPECT_EQ (stepPan (8u << 6), -8);
    // Bits above the word must not leak into a field; the reader has to isolate its own five bits
    // before extending the sign.
    EXPECT_EQ (stepPitch (0xFFFFFFFFu), -1);
}

// One row of the clear table: the starting word, the mask of effect kinds to remove, and the word
// that must be left.
struct ClearCase
{
    const char* what;
    StepFlags word;
    int mask;
    StepFlags expected;
};

TEST (StepFlags, ClearTakesAwayTheFieldsOfEachKind)
{
    // Each packed field is nonzero here, so clearing one field too many or too few changes the
    // result. The rest mark is added to show that it is not an effect and survives even a mask of
    // all kinds.
    const StepFlags full = packStepFlags (true, -12, -7, 2, 3, 2, 3, true, true) | StepBits::rest;
    const StepFlags dropped = StepBits::dropped;
    // Musical is a property of the pitch rather than a field, so that bit alone removes nothing. A
    // dropped step counts as a volume effect: a mask with volume lifts the mark, and in the row
    // that also has the rest bit, that bit goes with it. Without volume in the mask a dropped word
    // stays as it is, so its reverse bit remains even when reverse is asked for.
    for (const auto& c : {
             ClearCase { "nothing to clear", 0u, EffectKind::all, 0u },
             ClearCase { "empty mask", full, 0, full },
             ClearCase { "reverse", full, EffectKind::reverse, full & ~StepBits::reverse },
             ClearCase { "pitch", full, EffectKind::pitch, full & ~StepBits::pitchMask },
             ClearCase { "musical alone clears nothing", full, EffectKind::musical, full },
             ClearCase { "pan", full, EffectKind::pan, full & ~StepBits::panMask },
             ClearCase { "filter kind and strength", full, EffectKind::filter,
                         full & ~(StepBits::filterKindMask | StepBits::filterStrengthMask) },
             ClearCase { "stutter", full, EffectKind::stutter, full & ~StepBits::stutterMask },
             ClearCase { "volume", full, EffectKind::volume, full & ~StepBits::volumeMask },
             ClearCase { "reverb", full, EffectKind::reverb, full & ~StepBits::reverb },
             ClearCase { "delay", full, EffectKind::delay, full & ~StepBits::delay },
             ClearCase { "all kinds leave the rest bit", full, EffectKind::all, StepBits::rest },
             ClearCase { "dropped with volume", dropped, EffectKind::volume, 0u },
             ClearCase { "dropped with all", dropped | StepBits::rest, EffectKind::all, 0u },
             ClearCase { "dropped with other kinds", dropped, EffectKind::all & ~EffectKind::volume, dropped },
             ClearCase { "dropped with reverse", dropped | StepBits::reverse, EffectKind::reverse, dropped | StepBits::reverse },
         })
        EXPECT_EQ (clearStepFlags (c.word, c.mask), c.expected) << c.what;
}

// One row of the summary table: a word and the mask of effect kinds it must report.
struct SummaryCase
{
    const char* what;
    StepFlags word;
    int expected;
};

TEST (StepFlags, SummaryNamesTheKindsAWordUses)
{
    // Expected masks are mostly plain numbers, which pins the value of each kind's bit: 1 reverse,
    // 2 pitch, 4 musical, 8 pan, 16 filter, 32 stutter, 64 volume, 128 reverb, 256 delay. Pitches
    // of -12, +7 and -5 report 2 + 4 = 6, while +3 and the raw values -16 and 13 report 2. Dropped
    // reports as volume, a rest reports nothing, and a filter strength without a kind does not
    // count as a filter.
    for (const auto& c : {
             SummaryCase { "empty", 0u, 0 },
             SummaryCase { "rest only", StepBits::rest, 0 },
             SummaryCase { "pitch -12 is musical too", packStepFlags (false, -12, 0, 0, 0, 0, 0, false, false), 2 + 4 },
             SummaryCase { "pitch +7", packStepFlags (false, 7, 0, 0, 0, 0, 0, false, false), 2 + 4 },
             SummaryCase { "pitch -5", packStepFlags (false, -5, 0, 0, 0, 0, 0, false, false), 2 + 4 },
             SummaryCase { "pitch +3", packStepFlags (false, 3, 0, 0, 0, 0, 0, false, false), 2 },
             SummaryCase { "raw pitch -16", 16u << 1, 2 },
             SummaryCase { "raw pitch 13", 13u << 1, 2 },
             SummaryCase { "dropped", StepBits::dropped, 64 },
             SummaryCase { "volume step", packStepFlags (false, 0, 0, 0, 0, 0, 1, false, false), 64 },
             SummaryCase { "pan -1", packStepFlags (false, 0, -1, 0, 0, 0, 0, false, false), 8 },
             SummaryCase { "filter kind 3", 3u << 10, 16 },
             SummaryCase { "strength without kind", StepBits::filterStrengthMask, 0 },
             SummaryCase { "stutter", packStepFlags (false, 0, 0, 0, 0, 2, 0, false, false), 32 },
             SummaryCase { "sends", StepBits::reverb | StepBits::delay, 128 + 256 },
             SummaryCase { "reverse", StepBits::reverse, 1 },
             SummaryCase { "everything", packStepFlags (true, 12, 3, 1, 1, 1, 1, true, true), EffectKind::all },
         })
        EXPECT_EQ (effectSummary (c.word), c.expected) << c.what;
}

TEST (StepFlags, EffectNames)
{
    EXPECT_EQ (effectNames (0), "none");
    // Names come out in ascending bit order, joined by plus signs. Musical is named even when the
    // pitch bit is absent.
    EXPECT_EQ (effectNames (1 + 4 + 256), "reverse+musical+delay");
    EXPECT_EQ (effectNames (2), "pitch");
    EXPECT_EQ (effectNames (EffectKind::all), "reverse+pitch+musical+pan+filter+stutter+volume+reverb+delay");
    // 512 lies just above the highest kind, so it names nothing. In the next check -1 has every
    // bit set, and the ones beyond the nine kinds are likewise ignored.
    EXPECT_EQ (effectNames (512), "none");
    EXPECT_EQ (effectNames (-1), effectNames (EffectKind::all));
}

TEST (StepFlags, EffectSetAndMasks)
{
    const EffectSet none;
    EXPECT_EQ (none.mask(), 0);
    // The extra 512 must be lost on the way in, so that mask() gives back known kinds and nothing
    // else.
    const auto all = EffectSet::fromMask (EffectKind::all | 512);
    EXPECT_EQ (all.mask(), EffectKind::all);
    EXPECT_TRUE (all.reverse && all.pitch && all.musical && all.pan && all.filter && all.stutter && all.volume
                 && all.reverb && all.delay);

    const auto some = EffectSet::fromMask (EffectKind::pitch | EffectKind::pan | EffectKind::delay);
    EXPECT_TRUE (some.pitch);
    EXPECT_TRUE (some.pan);
    EXPECT_TRUE (some.delay);
    EXPECT_FALSE (some.reverse || some.musical || some.filter || some.stutter || some.volume || some.reverb);

    // without() returns a reduced set and leaves its source alone; the later comparisons against
    // some depend on that.
    EXPECT_EQ (all.without (EffectKind::pitch | EffectKind::musical).mask(),
               EffectKind::all & ~(EffectKind::pitch | EffectKind::musical));
    EXPECT_EQ (some.without (EffectKind::all).mask(), 0);
    EXPECT_EQ (some.without (0), some);
    EXPECT_NE (some.without (EffectKind::delay), some);
    // Visits the nine kinds one bit at a time, 1, 2, 4 up to 256. Each must survive the round trip
    // alone, so musical (4) must not bring pitch (2) with it.
    for (int kind = 1; kind <= 256; kind <<= 1)
        EXPECT_EQ (EffectSet::fromMask (kind).mask(), kind);
}

//==============================================================================
// A random source that hands out a fixed list of draws and records how many were taken.
struct ScriptedDraws
{
    std::vector<double> draws;
    size_t taken = 0;

    double operator()()
    {
        // Running out is reported as a failure but still returns a usable number, so the call
        // under test can finish. The count is not advanced here, so comparing it with the list
        // size would not reveal the overrun; the reported failure does.
        if (taken >= draws.size())
        {
            ADD_FAILURE() << "more draws than scripted";
            return 0.0;
        }
        return draws[taken++];
    }
};

// One row of the mutate table. The strength is the amount passed to mutateStepFlags, not the
// filter strength stored in the word, though it limits how large the latter can get.
struct MutateCase
{
    const char* what;
    StepFlags word;
    int mask;
    double strength;
    bool musical, forceLowPass;
    std::vector<double> draws;   // all of them must be taken, in this order
    StepFlags expected;
};

// These helpers go through packing, so their argument is clamped to the field's range.
StepFlags pitchWord (int p) { return packStepFlags (false, p, 0, 0, 0, 0, 0, false, false); }
StepFlags panWord (int p)   { return packStepFlags (false, 0, p, 0, 0, 0, 0, false, false); }

TEST (StepFlags, MutateAddsMissingKindsWithTheirDraws)
{
    // Used as a strength in the last row, where it must act like strength 0: pan draw 0.99 gives 3
    // and the filter gets strength 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Kinds already present are kept and take no draws, unless musical is asked for and the pitch
    // is not a musical one. For pitch and pan the first draw picks the size and the second the
    // sign, negative for the rows below 0.5. Pitch 0.5 gives 1 + floor(0.5 x 12) = 7, and musical
    // sizes come out as 5, 7 or 12. A nonempty mask removes the rest mark, and a dropped step
    // first loses its other effects. Changing the order or number of draws breaks these rows even
    // if the ranges stay the same.
    for (const auto& c : {
             MutateCase { "empty mask leaves even a dropped rest", StepBits::dropped | StepBits::rest | 5u, 0, 1.0, false, false, {},
                          StepBits::dropped | StepBits::rest | 5u },
             MutateCase { "pitch from nothing", 0u, EffectKind::pitch, 0.5, false, false, { 0.5, 0.7 }, pitchWord (7) },
             MutateCase { "largest pitch, downwards", 0u, EffectKind::pitch, 0.5, false, false, { 0.999, 0.2 }, pitchWord (-12) },
             MutateCase { "smallest pitch", 0u, EffectKind::pitch, 0.5, false, false, { 0.0, 0.5 }, pitchWord (1) },
             MutateCase { "an existing pitch stays", pitchWord (3), EffectKind::pitch, 0.5, false, false, {}, pitchWord (3) },
             MutateCase { "musical replaces +3", pitchWord (3), EffectKind::musical, 0.5, false, false, { 0.4, 0.9 }, pitchWord (7) },
             MutateCase { "musical keeps -7", pitchWord (-7), EffectKind::musical, 0.5, false, false, {}, pitchWord (-7) },
             MutateCase { "musical flag with pitch", pitchWord (3), EffectKind::pitch, 0.5, true, false, { 0.0, 0.1 }, pitchWord (-5) },
             MutateCase { "musical octave", 0u, EffectKind::musical, 0.5, false, false, { 0.99, 0.9 }, pitchWord (12) },
             MutateCase { "pan at strength 0", 0u, EffectKind::pan, 0.0, false, false, { 0.99, 0.3 }, panWord (-3) },
             MutateCase { "pan at strength 0, low draw", 0u, EffectKind::pan, 0.0, false, false, { 0.0, 0.9 }, panWord (2) },
             MutateCase { "pan at strength 1", 0u, EffectKind::pan, 1.0, false, false, { 0.0, 0.6 }, panWord (4) },
             MutateCase { "widest pan", 0u, EffectKind::pan, 1.0, false, false, { 0.99, 0.6 }, panWord (7) },
             // 4 x 0.375 + 3 = 4.5 goes up to 5: pans 3..5.
             MutateCase { "pan width rounds halves up", 0u, EffectKind::pan, 0.375, false, false, { 0.99, 0.6 }, panWord (5) },
             MutateCase { "an existing pan stays", panWord (-2), EffectKind::pan, 1.0, false, false, {}, panWord (-2) },
             MutateCase { "high-pass, strongest", 0u, EffectKind::filter, 1.0, false, false, { 0.7, 0.99 },
                          packStepFlags (false, 0, 0, 2, 3, 0, 0, false, false) },
             MutateCase { "forced low-pass still draws", 0u, EffectKind::filter, 1.0, false, true, { 0.7, 0.99 },
                          packStepFlags (false, 0, 0, 1, 3, 0, 0, false, false) },
             MutateCase { "low-pass at strength 0", 0u, EffectKind::filter, 0.0, false, false, { 0.1, 0.99 },
                          packStepFlags (false, 0, 0, 1, 1, 0, 0, false, false) },
             MutateCase { "an existing filter gets strength 1", 2u << 10, EffectKind::filter, 1.0, false, false, {},
                          packStepFlags (false, 0, 0, 2, 1, 0, 0, false, false) },
             MutateCase { "stutter of 2 pieces", 0u, EffectKind::stutter, 0.5, false, false, { 0.3 },
                          packStepFlags (false, 0, 0, 0, 0, 1, 0, false, false) },
             MutateCase { "stutter of 4 pieces", 0u, EffectKind::stutter, 0.5, false, false, { 0.6 },
                          packStepFlags (false, 0, 0, 0, 0, 2, 0, false, false) },
             MutateCase { "an existing stutter stays", 3u << 14, EffectKind::stutter, 0.5, false, false, {}, 3u << 14 },
             MutateCase { "volume -9 dB", 0u, EffectKind::volume, 0.5, false, false, { 0.99 },
                          packStepFlags (false, 0, 0, 0, 0, 0, 3, false, false) },
             MutateCase { "volume -3 dB", 0u, EffectKind::volume, 0.5, false, false, { 0.0 },
                          packStepFlags (false, 0, 0, 0, 0, 0, 1, false, false) },
             MutateCase { "switches without draws", 0u, EffectKind::reverse | EffectKind::reverb | EffectKind::delay, 0.5,
                          false, false, {}, StepBits::reverse | StepBits::reverb | StepBits::delay },
             MutateCase { "a dropped rest starts empty", StepBits::dropped | StepBits::rest | StepBits::delay,
                          EffectKind::reverse, 0.5, false, false, {}, StepBits::reverse },
             MutateCase { "the rest bit goes", StepBits::rest | pitchWord (3), EffectKind::pan, 0.0, false, false, { 0.0, 0.9 },
                          packStepFlags (false, 3, 2, 0, 0, 0, 0, false, false) },
             MutateCase { "kept fields survive other kinds", packStepFlags (true, -4, 0, 0, 0, 2, 0, true, false),
                          EffectKind::delay, 0.5, false, false, {}, packStepFlags (true, -4, 0, 0, 0, 2, 0, true, true) },
             // Every kind: pitch (musical), pan, filter, stutter and volume draw in that order.
             MutateCase { "all kinds", 0u, EffectKind::all, 0.5, false, false, { 0.5, 0.2, 0.5, 0.7, 0.5, 0.9, 0.9, 0.4 },
                          packStepFlags (true, -7, 4, 1, 2, 2, 2, true, true) },
             MutateCase { "strength that is not a number", 0u, EffectKind::pan | EffectKind::filter, nan, false, false,
                          { 0.99, 0.9, 0.9, 0.9 }, packStepFlags (false, 0, 3, 2, 1, 0, 0, false, false) },
         })
    {
        SCOPED_TRACE (c.what);
        // The script is copied from the row and the counter starts at zero, so rows cannot affect
        // each other.
        ScriptedDraws random { c.draws };
        EXPECT_EQ (mutateStepFlags (c.word, c.mask, c.strength, c.musical, c.forceLowPass, random), c.expected);
        // Catches draws that were skipped, such as a forced low-pass that no longer uses up its
        // kind draw. It works because the function advances this very object rather than a copy.
        EXPECT_EQ (random.taken, c.draws.size());
    }
}

TEST (StepFlags, RoundingHelpers)
{
    // The first row names the tuple type and the bare braces after it take the same type. Halves
    // round away from zero, so 2.5 gives 3 and -2.5 gives -3, while floor takes -0.5 down to -1.
    // Finite values too large for an int stop at its limits, but infinity and not-a-number give 0.
    // Converting such values to int directly would be undefined behaviour.
    for (const auto& [x, rounded, floored] : { std::tuple<double, int, int> { 2.5, 3, 2 }, { -2.5, -3, -3 }, { 12.5, 13, 12 },
                                               { 0.49, 0, 0 }, { -0.5, -1, -1 }, { 1e30, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
                                               { -1e30, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() },
                                               { std::numeric_limits<double>::quiet_NaN(), 0, 0 },
                                               { std::numeric_limits<double>::infinity(), 0, 0 } })
    {
        EXPECT_EQ (roundHalfAway (x), rounded) << x;
        EXPECT_EQ (floorToInt (x), floored) << x;
    }
}
}
