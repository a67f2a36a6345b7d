// The effect bar's clicks, states and tooltips, and the DELAY box's drags and texts.
#include "LoopViewFixture.h"

#include "engine/StepFlags.h"

namespace
{
using P = juce::Point<float>;

// The tests work on the bar as it stands for slice index 3, which the log calls slice 4. The masks
// are read straight from the player, so a test sees what a click stored.
struct FxBarFixture : loopviewtest::ViewFixture
{
    void SetUp() override
    {
        ViewFixture::SetUp();
        install (loopfix::drumLoop());
        setAdvanced (true);
        view->showFxBarForSlice (3);
        getLogFile().deleteFile();
    }
    LoopDisplay::FxBar& bar() { return *view->fxBar; }
    // The middle of a cell. Cells are 21 units wide from x = 30, so cell 4 spans 114 to 134 and
    // its middle is taken at x = 124.
    static P cell (int c) { return { 30.0f + 21.0f * (float) c + 10.0f, 12.0f }; }
    int never() const { return processor.mainPlayer.neverMask[3].load(); }
    int always() const { return processor.mainPlayer.alwaysMask[3].load(); }
};

TEST_F (FxBarFixture, ThreeClicksGoAutoAlwaysNeverAndBackWithALogLineEach)
{
    using S = LoopDisplay::FxBar::State;
    // The three rows are the full cycle, in order. The stutter bit sits in one mask at most: it
    // enters the always mask, moves to the never mask, then leaves both.
    const struct
    {
        S state;
        int never, always;
        const char* logged;
    } steps[] = {
        { S::always, 0, EffectKind::stutter, "Move: Slice 4 effects: never none, always stutter" },
        { S::never, EffectKind::stutter, 0, "Move: Slice 4 effects: never stutter, always none" },
        { S::automatic, 0, 0, "Move: Slice 4 effects: never none, always none" },
    };
    EXPECT_EQ (bar().stateOf (4), S::automatic);
    for (const auto& s : steps)
    {
        const auto mark = logMark();
        click (bar(), cell (4));
        EXPECT_EQ (bar().stateOf (4), s.state);
        EXPECT_EQ (never(), s.never);
        EXPECT_EQ (always(), s.always);
        const auto log = logSince (mark);
        EXPECT_TRUE (log.contains (s.logged)) << log;
        // The first and the last match being at the same place means there is just one. The check
        // above covers the case of no match, where both would be -1.
        EXPECT_EQ (log.indexOf ("effects:"), log.lastIndexOf ("effects:")); // one line per click
    }

    // Any button clicks; the other cells keep their own choices.
    click (bar(), cell (0), rightButton());
    click (bar(), cell (6));
    EXPECT_EQ (always(), EffectKind::pitch | EffectKind::delay);
    EXPECT_EQ (bar().stateOf (4), S::automatic);
}

TEST_F (FxBarFixture, AnEffectSwitchedOffForTheLoopCannotBeSetPerSlice)
{
    using S = LoopDisplay::FxBar::State;
    // The second argument is the never mask and the third the always mask, so the slice starts
    // with reverb forced on.
    processor.setSliceEffects (3, 0, EffectKind::reverb);
    processor.setParameterByName ("reverb", 0.0f);
    EXPECT_EQ (bar().stateOf (7), S::off);
    const auto mark = logMark();
    click (bar(), cell (7));
    // The click is ignored while the effect is off: the stored choice stays, ready for when the
    // loop's switch comes back on.
    EXPECT_EQ (always(), EffectKind::reverb);
    EXPECT_FALSE (logSince (mark).contains ("effects:"));
    EXPECT_EQ (bar().tooltipAt (cell (7).toInt()), "Reverb: off for the whole loop (the icons left of CHAOS)");

    processor.setParameterByName ("reverb", 1.0f);
    EXPECT_EQ (bar().stateOf (7), S::always); // live again with what it held
}

TEST_F (FxBarFixture, OutsideTheCellsNothingHappens)
{
    const auto mark = logMark();
    const struct
    {
        P at;
        int cell;
    } points[] = { { { 198, 12 }, -1 }, { { 215, 12 }, -1 }, { { 15, 12 }, -1 }, { { 40, 0 }, -1 },
                   { { 40, 24 }, -1 },  { { 40, 23 }, 0 },   { { 197, 1 }, 7 },  { { 30, 12 }, 0 }, { { 29, 12 }, -1 } };
    for (const auto& p : points)
    {
        // The cells cover x from 30 up to but not including 198 (30 + 8 * 21) and y from 1 to 23,
        // so (197, 1) is in cell 7 while (198, 12) and (40, 24) are in none.
        EXPECT_EQ (LoopDisplay::FxBar::cellAt (p.at.toInt()), p.cell) << p.at.toString();
        if (p.cell < 0)
        {
            click (bar(), p.at);
            EXPECT_EQ (bar().tooltipAt (p.at.toInt()),
                       "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never");
        }
    }
    EXPECT_EQ (never() | always(), 0);
    EXPECT_FALSE (logSince (mark).contains ("effects:"));

    // With no slice set the bar does nothing either.
    view->hideFxBar();
    click (bar(), cell (2));
    EXPECT_EQ (never() | always(), 0);
}

TEST_F (FxBarFixture, ThePatternPlayingNowMarksTheEffectsTheSliceUses)
{
    auto& pl = processor.mainPlayer;
    // The bar takes its picture of the pattern in the timer callback, which the test calls by hand
    // after each change.
    bar().timerCallback();
    EXPECT_EQ (bar().lastActiveEffects, 0);
    EXPECT_EQ (bar().tooltipAt (cell (0).toInt()), "Pitch: Auto, CHAOS decides (not on now) - click: Always");

    // Step 9 plays slice 4 (index 3) a fifth up; step 3, its own step, goes to the delay.
    pl.order[9] = 3;
    pl.stepFlags[9] = (std::int32_t) packStepFlags (false, 7, 0, 0, 0, 0, 0, false, false);
    pl.stepFlags[3] = (std::int32_t) StepBits::delay;
    pl.stepFlags[5] = (std::int32_t) StepBits::reverb; // another slice's step
    bar().timerCallback();
    // The bar joins the flags of the steps that play this slice, here steps 9 and 3. Step 5 plays
    // another slice, so its reverb stays out.
    EXPECT_EQ (bar().lastActiveEffects, EffectKind::pitch | EffectKind::musical | EffectKind::delay);
    EXPECT_EQ (bar().tooltipAt (cell (0).toInt()), "Pitch: Auto, CHAOS decides (on in this slice now) - click: Always");
    EXPECT_EQ (bar().tooltipAt (cell (7).toInt()), "Reverb: Auto, CHAOS decides (not on now) - click: Always");

    processor.setSliceEffects (3, EffectKind::pan, EffectKind::volume);
    EXPECT_EQ (bar().tooltipAt (cell (2).toInt()), "Pan: Never in this slice (click: Auto)");
    EXPECT_EQ (bar().tooltipAt (cell (5).toInt()), "Volume: Always in this slice (click: Never)");
}

//==============================================================================
using DelayFixture = loopviewtest::ViewFixture;

TEST_F (DelayFixture, DragsMoveHalfAMillisecondPerUnitOrATenthWithShift)
{
    struct Case
    {
        float start;
        float dy;
        bool shift;
        float result;
    };
    // Dragging up (negative dy) raises the value: 30 units give 15 ms, or 3 ms with Shift. The
    // result is held between -100 and 500, so 2000 units up, worth 1000 ms, stop at 500. A drag of
    // 0.4 units leaves 2.0 as it was instead of giving 2.2.
    const Case cases[] = {
        { 0.0f, -30.0f, false, 15.0f },  { 0.0f, -30.0f, true, 3.0f },    { 0.0f, -2000.0f, false, 500.0f },
        { 0.0f, 500.0f, false, -100.0f }, { 10.0f, 7.0f, true, 9.3f },    { 2.0f, -0.4f, false, 2.0f },
        { 2.0f, -1.0f, false, 2.5f },    { 499.0f, -3.0f, false, 500.0f },
    };
    auto& box = view->delayBox;
    for (const auto& c : cases)
    {
        box.setDelayMs (c.start);
        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        // Goes by way of the halfway point to show that the distance counts from the press: adding
        // up the offsets of both moves would give 22.5 ms instead of 15 in the first case.
        drag (box, { 60, 13 }, { { 60, 13 + c.dy / 2 }, { 60, 13 + c.dy } }, mods);
        EXPECT_NEAR (box.delayMs(), c.result, 1e-4) << c.start << " " << c.dy << " " << c.shift;
    }
}

TEST_F (DelayFixture, TheValueShowsInWholeMillisecondsAndInTheAccentWhenNotZero)
{
    auto& box = view->delayBox;
    struct Case
    {
        float ms;
        const char* text;
    };
    // Halves go to the even neighbour, so 12.5 shows as 12 but 13.5 as 14.
    const Case cases[] = { { 12.5f, "12 MS" }, { 13.5f, "14 MS" }, { -3.0f, "-3 MS" }, { 0.4f, "0 MS" }, { 500.0f, "500 MS" } };
    for (const auto& c : cases)
    {
        box.setDelayMs (c.ms);
        EXPECT_EQ (box.valueText(), c.text) << c.ms;
    }

    const auto accentShown = [&]
    {
        const auto picture = edtest::paint (box);
        const auto accent = editor->palette()[6];
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (edtest::nearColour (picture.getPixelAt (x, y), accent, 8))
                    return true;
        return false;
    };
    box.setDelayMs (12.0f);
    EXPECT_TRUE (accentShown());
    doubleClick (box, { 60, 13 });
    EXPECT_EQ (box.valueText(), "0 MS");
    EXPECT_FALSE (accentShown());
}

TEST_F (DelayFixture, TheShownValueFollowsTheParameterWhenItMoves)
{
    auto& box = view->delayBox;
    box.setDelayMs (10.0f);
    EXPECT_FLOAT_EQ (box.shownMs, 10.0f);
    processor.findParameter ("trackdelay")->setValueNotifyingHost (processor.findParameter ("trackdelay")->convertTo0to1 (10.0f));
    box.refreshIfChanged();
    EXPECT_FLOAT_EQ (box.shownMs, 10.0f);
    processor.setParameterByName ("trackdelay", 10.1f); // the host or CAPTURE moved it
    box.refreshIfChanged();
    // The shown value must follow even a change of 0.1 ms, which leaves the whole-millisecond text
    // at 10.
    EXPECT_NEAR (box.shownMs, 10.1f, 1e-4);
}
} // namespace
