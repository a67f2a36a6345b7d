/*
 * Checks what the processor shows a host in both editions: which parameters exist and in which
 * tree, their ranges, texts and start values, the values derived from them, and the bus layouts
 * and program. Each test builds its own KestovarProcessor, so no setting carries over; no argument
 * gives the reduced edition and false the full one. Values mostly go in through setParameterByName
 * in plain units and come back through findParameterValue or an accessor. Tests that use a juce
 * parameter directly convert to and from its 0..1 range themselves.
 */
#include <gtest/gtest.h>

#include "processor/KestovarProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
// Keeps the order in which the processor lists its parameters. StringArray equality compares item
// by item, so the tests built on this pin the order as well as the set of IDs.
juce::StringArray idsOf (const juce::AudioProcessor& p)
{
    juce::StringArray ids;
    for (auto* base : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (base))
            ids.add (r->paramID);
    return ids;
}

struct NotificationCounter : juce::AudioProcessorListener
{
    // Only the start of a gesture is counted, so these numbers say nothing about its end.
    int changes = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

TEST (Parameters, ReducedEditionSplitsTheTwoTrees)
{
    KestovarProcessor p;
    // The host's tree holds 3 parameters and the hidden one 19, together the 22 that the full
    // edition puts in one list.
    EXPECT_EQ (idsOf (p), juce::StringArray ({ "cut", "mix", "bypass" }));
    ASSERT_NE (p.hiddenSettings, nullptr);
    EXPECT_EQ (p.hiddenSettings->getName(), "hidden");
    EXPECT_EQ (idsOf (*p.hiddenSettings),
               juce::StringArray ({ "chaos", "keep", "fillevery", "filllength", "groove", "rev", "pitch", "pan", "filter",
                                    "stutter", "volume", "reverb", "delay", "drive", "trim", "trackdelay", "transpose",
                                    "sens", "swing" }));
}

TEST (Parameters, FullEditionShowsAllToTheHostAndEveryAccessorWorks)
{
    KestovarProcessor p (false);
    EXPECT_EQ (p.hiddenSettings, nullptr);
    EXPECT_EQ (idsOf (p), params::allIds());
    for (const auto& id : params::allIds())
    {
        const auto v = p.findParameterValue (id);
        ASSERT_TRUE (v.has_value()) << id;
        EXPECT_FLOAT_EQ (*v, params::defaultValue (id)) << id;
    }
    // The parameter counts in percent and the accessor gives a fraction: the default of 25 reads
    // as 0.25.
    EXPECT_FLOAT_EQ (p.getChaos(), 0.25f);
    EXPECT_EQ (p.getCutIndex(), 2);
    EXPECT_FALSE (p.isRecordArmed());
    p.setParameterByName ("sens", 70.0f);
    EXPECT_FLOAT_EQ (p.getSens(), 70.0f);
}

TEST (Parameters, ReducedEditionStartValues)
{
    KestovarProcessor p;
    // The reduced edition starts from values of its own, not from the parameter defaults: chaos at
    // 30 instead of 25, mix at 40 instead of 100.
    EXPECT_FLOAT_EQ (*p.findParameterValue ("chaos"), 30.0f);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 40.0f);
    EXPECT_EQ (p.getCutIndex(), 2);
    EXPECT_EQ (p.captureBars, 2);
    EXPECT_TRUE (p.mixWithTrack.load());
    EXPECT_TRUE (p.mixWithPinned.load());
    EXPECT_TRUE (p.isRecordArmed());
    EXPECT_FALSE (p.findParameterValue ("nonsense").has_value());
}

TEST (Parameters, RangesDefaultsAndChoices)
{
    KestovarProcessor p (false);
    struct Range { const char* id; float lo, hi; };
    for (const auto& r : { Range { "chaos", 0, 100 }, { "trim", -24.5f, 12 }, { "trackdelay", -100, 500 },
                           { "transpose", -12, 12 }, { "sens", 0, 100 }, { "mix", 0, 100 }, { "swing", 50, 75 } })
    {
        auto* prm = p.findParameter (r.id);
        ASSERT_NE (prm, nullptr) << r.id;
        EXPECT_FLOAT_EQ (prm->getNormalisableRange().start, r.lo) << r.id;
        EXPECT_FLOAT_EQ (prm->getNormalisableRange().end, r.hi) << r.id;
        // JUCE uses the version hint when it orders Audio Unit parameters, so a changed hint can
        // disturb the order hosts have stored.
        EXPECT_EQ (prm->getVersionHint(), 1) << r.id;
    }
    auto* cut = dynamic_cast<juce::AudioParameterChoice*> (p.findParameter ("cut"));
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->choices, juce::StringArray ({ "Hits", "1/16", "1/8", "1/4" }));
    auto* every = dynamic_cast<juce::AudioParameterChoice*> (p.findParameter ("fillevery"));
    ASSERT_NE (every, nullptr);
    EXPECT_EQ (every->choices, juce::StringArray ({ "Off", "1 bar", "2 bars", "4 bars", "8 bars" }));
    EXPECT_EQ (p.findParameter ("transpose")->getName (100), "Loop pitch");
    EXPECT_EQ (p.findParameter ("trackdelay")->getName (100), "Track delay");
}

TEST (Parameters, CutFromHostNormalisedValue)
{
    KestovarProcessor p;
    auto* cut = p.findParameter ("cut");
    for (int i = 0; i < 4; ++i)
    {
        // Takes the host's road, with a normalised value. Four choices span 0 to 3, so index 2
        // goes in as about 0.667 and has to come back as exactly 2.
        cut->setValueNotifyingHost (cut->convertTo0to1 ((float) i));
        EXPECT_EQ (p.getCutIndex(), i);
    }
}

TEST (Parameters, TrimGain)
{
    KestovarProcessor p;
    struct Case { float trim, gain, tol; };
    // The bottom of the range, -24.5, is silence and not a level, hence the tolerance of 0. Just
    // above it the decibel formula holds: -24.2 dB is 10^(-24.2/20), about 0.0617, and +12 dB is
    // about 3.981.
    for (const auto& c : { Case { -24.5f, 0.0f, 0.0f }, { -24.2f, 0.0617f, 0.0005f }, { 0.0f, 1.0f, 1e-6f },
                           { 12.0f, 3.981f, 0.002f } })
    {
        p.setParameterByName ("trim", c.trim);
        EXPECT_NEAR (p.getTrimGain(), c.gain, c.tol) << c.trim;
    }
}

TEST (Parameters, DriveAmountFollowsChaos)
{
    KestovarProcessor p;
    struct Case { float chaos, amount; };
    // The amount stays 0 up to chaos 70 and then climbs in proportion to 1.1 at 100: for 85 that
    // is (85 - 70) / 30 * 1.1 = 0.55.
    for (const auto& c : { Case { 30, 0.0f }, { 70, 0.0f }, { 85, 0.55f }, { 100, 1.1f } })
    {
        p.setParameterByName ("chaos", c.chaos);
        EXPECT_NEAR (p.getDriveAmount(), c.amount, 1e-4f) << c.chaos;
    }
    // Chaos is still at 100 from the last case, so only the drive switch can bring the amount down
    // to 0.
    p.setParameterByName ("drive", 0.0f);
    EXPECT_EQ (p.getDriveAmount(), 0.0f);
}

TEST (Parameters, EffectMaskFromSwitches)
{
    KestovarProcessor p;
    // Bit 4 is clear from the start. Switching pitch and delay off takes away bits 2 and 256 and
    // must leave the other six as they were.
    EXPECT_EQ (p.getEffectMask(), 1 | 2 | 8 | 16 | 32 | 64 | 128 | 256);
    p.setParameterByName ("pitch", 0.0f);
    p.setParameterByName ("delay", 0.0f);
    EXPECT_EQ (p.getEffectMask(), 1 | 8 | 16 | 32 | 64 | 128);
}

TEST (Parameters, SetByNameSkipsUnchangedValuesAndUsesAGesture)
{
    KestovarProcessor p;
    NotificationCounter counter;
    p.addListener (&counter);
    // The reduced edition starts with mix at 40, so this sets the value it already has and the
    // host must hear nothing.
    p.setParameterByName ("mix", 40.0f);
    EXPECT_EQ (counter.changes, 0);
    p.setParameterByName ("mix", 55.0f);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.gestures, 1);
    // An unknown name and a NaN are both ignored: mix is still 55 after the two calls.
    p.setParameterByName ("unknown", 1.0f);
    p.setParameterByName ("mix", std::nanf (""));
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 55.0f);
    // A value past the range is clamped to its end, not refused.
    p.setParameterByName ("mix", 1000.0f);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 100.0f);
    // The counter is declared after the processor and so destroyed before it; it has to be off the
    // listener list by then.
    p.removeListener (&counter);
}

TEST (Parameters, TypedTextFallsBackToDefaults)
{
    KestovarProcessor p;
    struct Case { const char* id; const char* text; float value; };
    // Text that is no number gives the parameter's own default, so chaos falls back to 25 and not
    // to the edition's start value of 30. A decimal comma is read, a number below the range is
    // clamped (swing 10 becomes 50), and "off" is the bottom of trim.
    for (const auto& c : { Case { "chaos", "xyz", 25 }, { "trim", "xyz", 0 }, { "mix", "55,5", 55.5f },
                           { "swing", "10", 50 }, { "sens", "abc", 50 }, { "trim", "off", -24.5f },
                           { "swing", "junk", 50 }, { "mix", "", 100 } })
    {
        auto* prm = p.findParameter (c.id);
        // getValueForText answers in 0..1, so the result is converted back before it is compared
        // in plain units.
        EXPECT_NEAR (prm->convertFrom0to1 (prm->getValueForText (c.text)), c.value, 1e-3f) << c.id << " " << c.text;
    }
}

TEST (Parameters, ValueTextsShownForEachKind)
{
    KestovarProcessor p;
    struct Case { const char* id; float value; const char* text; };
    for (const auto& c : { Case { "chaos", 30, "30%" }, { "trim", -24.5f, "OFF" }, { "trim", -6, "-6 dB" },
                           { "trackdelay", 120, "120 ms" }, { "transpose", 1.5f, "+1.50 st" }, { "swing", 62.5f, "62%" } })
    {
        auto* prm = p.findParameter (c.id);
        EXPECT_EQ (prm->getText (prm->convertTo0to1 (c.value), 100), c.text) << c.id;
    }
}

TEST (Parameters, BusLayoutRule)
{
    KestovarProcessor p;
    using CS = juce::AudioChannelSet;
    auto layout = [] (CS in, CS out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // The rule these cases pin down: the output is mono or stereo, and the input either has the
    // same layout or is disabled. A 5.1 pair is refused although both sides match.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::stereo(), CS::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::mono(), CS::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::disabled(), CS::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::disabled(), CS::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::mono(), CS::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::stereo(), CS::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::create5point1(), CS::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::stereo(), CS::create5point1())));
}

TEST (Parameters, IdentityAndBypass)
{
    KestovarProcessor p;
    EXPECT_EQ (p.getName(), "KESTOVAR ZOLT");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // One program, named in both editions: hosts list it, and VST3 conformance wants a name.
    for (bool reduced : { true, false })
    {
        KestovarProcessor edition (reduced);
        EXPECT_EQ (edition.getNumPrograms(), 1);
        EXPECT_EQ (edition.getCurrentProgram(), 0);
        EXPECT_EQ (edition.getProgramName (0), "Default") << reduced;
    }
    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (p.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->paramID, "bypass");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}
} // namespace
