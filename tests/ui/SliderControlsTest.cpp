/*
 * Checks how wheel and drag events turn into slider values, by calling the handlers with made-up
 * events and reading the value back. The wheel tests start with the function that counts whole
 * steps, then run the pitch and trim controls through tables of single events. The drag tests
 * press first and then send positions measured from that press, since the controls work from an
 * anchor. Values are set without notification, and ranges have no interval, so the rounding seen
 * is the controls' own.
 */
#include "ui/UiFixtures.h"

#include "ui/SliderControls.h"

namespace
{
juce::MouseWheelDetails wheel (float dy, bool smooth = false, float dx = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = reversed;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

// One wheel event on a control: its value before, the modifiers, the wheel's delta and the value after.
struct WheelCase
{
    double from;
    juce::ModifierKeys mods;
    float delta;
    double to;
};

// Each case gets a new control: a wheel movement too small for a step may be kept for the next
// event and would spill over into the next case.
template <typename Control>
void checkWheel (const WheelCase& c, double lowest, double highest, juce::Slider::SliderStyle style)
{
    SCOPED_TRACE (c.from);
    Control control;
    control.setSliderStyle (style);
    control.setRange (lowest, highest, 0.0);
    control.setBounds (0, 0, 43, 43);
    control.setValue (c.from, juce::dontSendNotification);
    control.mouseWheelMove (edtest::mouseAt (control, { 20.0f, 20.0f }, c.mods), wheel (c.delta));
    EXPECT_NEAR (control.getValue(), c.to, 1.0e-9);
}

TEST (WheelSteps, AddsUpToWholeStepsKeepingTheRest)
{
    struct Case
    {
        const char* what;
        std::vector<juce::MouseWheelDetails> events;
        std::vector<int> steps;
        float remainder;
    };
    // A notched wheel makes a step from 0.05: 0.12 gives two and leaves 0.02, which with 0.03
    // makes the next one. A smooth wheel needs 0.12, so 0.12 and then 0.2 give one step each and
    // leave 0.08. A horizontal movement counts with its sign turned round. Sums of floats such as
    // 0.02 + 0.02 + 0.01 may miss 0.05 by a hair and must still count as a step.
    const Case cases[] = {
        { "notched 0.12 then 0.03", { wheel (0.12f), wheel (0.03f) }, { 2, 1 }, 0.0f },
        { "notched small moves", { wheel (0.02f), wheel (0.02f), wheel (0.01f) }, { 0, 0, 1 }, 0.0f },
        { "smooth wheel", { wheel (0.12f, true), wheel (0.2f, true) }, { 1, 1 }, 0.08f },
        { "downwards", { wheel (-0.11f) }, { -2 }, -0.01f },
        { "reversed", { wheel (0.1f, false, 0.0f, true) }, { -2 }, 0.0f },
        { "horizontal wins when larger", { wheel (0.01f, false, 0.1f) }, { -2 }, 0.0f },
        { "ties go vertical", { wheel (0.05f, false, -0.05f) }, { 1 }, 0.0f },
        { "back and forth", { wheel (0.04f), wheel (-0.04f), wheel (0.05f) }, { 0, 0, 1 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Carried from event to event within a case, as a control would do, and reset for the
        // next.
        float remainder = 0.0f;
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ (wheelSteps (remainder, c.events[i]), c.steps[i]) << "event " << i;
        EXPECT_NEAR (remainder, c.remainder, 1.0e-6f);
    }
    // The table looks at the remainder only after the last event; this checks it right after the
    // first.
    float r = 0.0f;
    wheelSteps (r, wheel (0.12f));
    EXPECT_NEAR (r, 0.02f, 1.0e-6f);
}

TEST (TransposeText, ParsesTypedSemitones)
{
    struct Case
    {
        juce::String text;
        std::optional<float> value;
    };
    // The first literal is split because a hex escape takes in any hex digits after it and would
    // swallow the 3. Results are rounded to hundredths and limited to 12 either way. Text without
    // a number, or with a second point, gives no value.
    const Case cases[] = {
        { juce::String::fromUTF8 ("\xe2\x88\x92" "3,5"), -3.5f },
        { "-3.5", -3.5f },
        { "+7 st", 7.0f },
        { "2.345", 2.35f },
        { "1.004", 1.0f },
        { "30", 12.0f },
        { "-99", -12.0f },
        { "", std::nullopt },
        { "st", std::nullopt },
        { "1.2.3", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = parseTransposeText (c.text);
        // Ends the test on a mismatch, so that neither optional is read while empty below.
        ASSERT_EQ (v.has_value(), c.value.has_value());
        if (v)
            EXPECT_NEAR (*v, *c.value, 1.0e-5f);
    }
}

struct KnobFixture : ::testing::Test
{
    PitchKnob knob;
    void SetUp() override
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setRange (-12.0, 12.0, 0.0);
        knob.setBounds (0, 0, 43, 43);
    }
};

TEST_F (KnobFixture, WheelMovesWholeSemitonesOrCentsWithShift)
{
    // Without shift the value first goes to the nearest semitone and then moves: 3.6 becomes 4,
    // and two steps make 6. Going down, 3.4 becomes 3 and then 2. Shift adds 0.01 per step without
    // rounding. A movement below one step leaves the value alone, and the ends of the range hold.
    const WheelCase cases[] = {
        { 3.4, {}, 0.05f, 4.0 },
        { 3.4, juce::ModifierKeys::shiftModifier, 0.05f, 3.41 },
        { 3.4, {}, -0.05f, 2.0 },
        { 3.6, {}, 0.10f, 6.0 },
        { 11.6, {}, 0.10f, 12.0 },
        { -12.0, juce::ModifierKeys::shiftModifier, -0.05f, -12.0 },
        { 2.0, {}, 0.01f, 2.0 },
    };
    for (const auto& c : cases)
        checkWheel<PitchKnob> (c, -12.0, 12.0, juce::Slider::RotaryVerticalDrag);
}

TEST_F (KnobFixture, DragsSnapToSemitonesUnlessShiftIsHeld)
{
    knob.setValue (0.0, juce::dontSendNotification);
    knob.mouseDown (edtest::mouseAt (knob, { 20.0f, 30.0f }));
    knob.mouseDrag (edtest::mouseAt (knob, { 20.0f, 10.0f }, {}, 1, { 20.0f, 30.0f }));
    // 20 pixels of 160 for the whole range of 24 semitones is 3 semitones.
    EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);
    // 24 pixels would be 3.6 semitones, so this position shows whether the value is rounded.
    knob.mouseDrag (edtest::mouseAt (knob, { 20.0f, 6.0f }, {}, 1, { 20.0f, 30.0f }));
    EXPECT_DOUBLE_EQ (knob.getValue(), std::round (knob.getValue()));
    knob.mouseUp (edtest::mouseAt (knob, { 20.0f, 6.0f }, {}, 1, { 20.0f, 30.0f }));

    knob.setValue (0.0, juce::dontSendNotification);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    knob.mouseDown (edtest::mouseAt (knob, { 20.0f, 30.0f }, shift));
    knob.mouseDrag (edtest::mouseAt (knob, { 20.0f, 10.0f }, shift, 1, { 20.0f, 30.0f }));
    // Fine: 20 pixels of 4000, unsnapped.
    EXPECT_NEAR (knob.getValue(), 24.0 * 20.0 / 4000.0, 1.0e-6);
    knob.mouseUp (edtest::mouseAt (knob, { 20.0f, 10.0f }, shift, 1, { 20.0f, 30.0f }));

    // Only drags snap. Values that arrive in other ways keep their cents.
    EXPECT_DOUBLE_EQ (knob.snapValue (2.37, juce::Slider::notDragging), 2.37);
}

struct TrimFixture : ::testing::Test
{
    TrimSlider trim;
    void SetUp() override
    {
        trim.setSliderStyle (juce::Slider::LinearVertical);
        trim.setRange (-24.5, 12.0, 0.0);
        trim.setBounds (0, 0, 24, 64);
        trim.setValue (0.0, juce::dontSendNotification);
    }
    void press (float y, juce::ModifierKeys mods = {}) { trim.mouseDown (edtest::mouseAt (trim, { 12.0f, y }, mods)); }
    void drag (float y, juce::ModifierKeys mods = {})
    {
        // Each drag reports the press at y = 32, so a test has to press there for the distances to
        // be right.
        trim.mouseDrag (edtest::mouseAt (trim, { 12.0f, y }, mods, 1, { 12.0f, 32.0f }));
    }
};

TEST_F (TrimFixture, DragCoversTheRangeIn220PixelsOrFinerWithShift)
{
    press (32.0f);
    trim.setValue (0.0, juce::dontSendNotification); // whatever the press did, the drag counts from the anchor
    drag (22.0f);
    // 10 px x 36.5 dB / 220 = 1.659 dB, in 0.5 dB steps.
    EXPECT_DOUBLE_EQ (trim.getValue(), 1.5);
    // 432 pixels would be about 72 dB, so the value stops at the top of the range.
    drag (-400.0f);
    EXPECT_DOUBLE_EQ (trim.getValue(), 12.0);
    // Measured from the anchor and not from the stop above: 8 pixels down are 1.33 dB, rounded to
    // -1.5.
    drag (40.0f);
    EXPECT_DOUBLE_EQ (trim.getValue(), -1.5);

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    trim.setValue (0.0, juce::dontSendNotification);
    press (32.0f, shift);
    trim.setValue (0.0, juce::dontSendNotification);
    drag (22.0f, shift);
    EXPECT_DOUBLE_EQ (trim.getValue(), 0.2); // 10 x 36.5 / 2200 = 0.166, in 0.1 dB steps
}

TEST_F (TrimFixture, PressingShiftMidDragDoesNotJump)
{
    press (32.0f);
    trim.setValue (0.0, juce::dontSendNotification);
    drag (12.0f);
    const double before = trim.getValue();
    EXPECT_DOUBLE_EQ (before, 3.5); // 20 x 36.5 / 220 = 3.318
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Same position, only the modifier changes. The control takes a new anchor here; going on from
    // the old one at the fine rate would drop the value to about 0.3.
    drag (12.0f, shift);
    EXPECT_DOUBLE_EQ (trim.getValue(), before);
    drag (2.0f, shift); // ten more pixels, fine, from the new anchor
    // The new anchor holds the rounded 3.5: 3.5 + 0.166 = 3.666, which gives 3.7 in steps of 0.1.
    EXPECT_DOUBLE_EQ (trim.getValue(), 3.7);
    drag (2.0f); // and back to coarse without a jump
    // No distance has been covered since the change, but the coarse step of 0.5 applies again and
    // takes 3.7 to 3.5.
    EXPECT_DOUBLE_EQ (trim.getValue(), 3.5);
}

TEST_F (TrimFixture, DisabledControlIgnoresDrags)
{
    press (32.0f);
    trim.setValue (2.0, juce::dontSendNotification);
    // Disabled only after the press, so a drag already under way has to stop as well.
    trim.setEnabled (false);
    drag (-100.0f);
    EXPECT_DOUBLE_EQ (trim.getValue(), 2.0);
}

TEST_F (TrimFixture, WheelMovesHalfOrTenthDecibels)
{
    // The same rule as for the pitch knob with steps of 0.5 dB, or 0.1 dB with shift: 0.3 goes to
    // 0.5 and then to 1.0, while with shift it becomes 0.4.
    const WheelCase cases[] = {
        { 0.0, {}, 0.05f, 0.5 },
        { 0.3, {}, 0.05f, 1.0 },   // from the nearest step
        { 0.3, juce::ModifierKeys::shiftModifier, 0.05f, 0.4 },
        { -24.3, {}, -0.10f, -24.5 },
        { 11.8, {}, 0.05f, 12.0 },
        { 1.0, {}, 0.02f, 1.0 },
    };
    for (const auto& c : cases)
        checkWheel<TrimSlider> (c, -24.5, 12.0, juce::Slider::LinearVertical);
}
} // namespace
