/*
 * Turns wheel and drag input into stepped values for two sliders and reads typed transpose values.
 * Each slider keeps its own wheel remainder, which wheelSteps() updates, and wheel moves end in
 * setClamped(). PitchKnob leaves dragging to juce::Slider and only steers its sensitivity and
 * snapping, while TrimSlider computes its drags itself from an anchor.
 */
#include "ui/SliderControls.h"
#include "processor/ValueTexts.h"

#include <cmath>

int wheelSteps (float& remainder, const juce::MouseWheelDetails& wheel)
{
    // The stronger axis wins, with the sideways one negated.
    float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;

    // Counted in ten-thousandths, so that repeated small moves add up exactly to whole steps.
    constexpr float units = 10000.0f;
    long long left = std::llround ((double) remainder * units) + std::llround ((double) delta * units);
    // Three smooth moves of 0.05 add up to 1500: one step, with 0.03 kept. A move the other way
    // first uses up the remainder.
    const long long step = wheel.isSmooth ? 1200 : 500;
    int count = 0;
    while (left >= step)
    {
        left -= step;
        ++count;
    }
    while (left <= -step)
    {
        left += step;
        --count;
    }
    remainder = (float) left / units;
    return count;
}

std::optional<float> parseTransposeText (const juce::String& text)
{
    const auto plain = text.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-");
    const auto v = parseNumber (plain, -12.0, 12.0);
    if (! v)
        return std::nullopt;
    return (float) (std::round (*v * 100.0) / 100.0);
}

namespace
{
void setClamped (juce::Slider& s, double v)
{
    // Listeners are told later, not from inside the mouse handler.
    s.setValue (juce::jlimit (s.getMinimum(), s.getMaximum(), v), juce::sendNotificationAsync);
}
} // namespace

//==============================================================================
void PitchKnob::mouseDown (const juce::MouseEvent& e)
{
    // Set before the base class runs, because snapValue() gets no event and has to read the flag.
    shiftHeld = e.mods.isShiftDown();
    setMouseDragSensitivity (shiftHeld ? 4000 : 160);
    juce::Slider::mouseDown (e);
}

void PitchKnob::mouseDrag (const juce::MouseEvent& e)
{
    shiftHeld = e.mods.isShiftDown();
    setMouseDragSensitivity (shiftHeld ? 4000 : 160);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

double PitchKnob::snapValue (double attemptedValue, DragMode dragMode)
{
    if (dragMode != notDragging && ! shiftHeld)
        return std::round (attemptedValue);
    return attemptedValue;
}

void PitchKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int n = wheelSteps (wheelRemainder, wheel);
    if (n == 0)
        return;
    // Without Shift, 3.47 is rounded first, so one step up gives 4 and one down gives 2.
    const double v = e.mods.isShiftDown() ? getValue() + 0.01 * n : std::round (getValue()) + n;
    setClamped (*this, v);
}

//==============================================================================
void TrimSlider::mouseDown (const juce::MouseEvent& e)
{
    anchorValue = getValue();
    anchorY = e.y;
    anchorShift = e.mods.isShiftDown();
    juce::Slider::mouseDown (e);
}

void TrimSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const bool shift = e.mods.isShiftDown();
    // A new anchor at each Shift change avoids a jump, since the same distance counts ten times
    // less with Shift.
    if (shift != anchorShift)
    {
        anchorValue = getValue();
        anchorY = e.y;
        anchorShift = shift;
    }
    // With a range of 24, 55 pixels up give 1320: 6 dB above the anchor, or 0.6 dB with Shift.
    // Working from the anchor keeps rounding from adding up.
    const double d = (double) (anchorY - e.y) * (getMaximum() - getMinimum());
    const double v = shift ? std::round ((d / 2200.0 + anchorValue) * 10.0) / 10.0
                           : std::round ((d / 220.0 + anchorValue) * 2.0) * 0.5;
    setClamped (*this, v);
}

void TrimSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int n = wheelSteps (wheelRemainder, wheel);
    if (n == 0)
        return;
    const double step = e.mods.isShiftDown() ? 0.1 : 0.5;
    // Rounds to the grid before stepping: 1.3 goes to 1.5 and then 2.0, or to 1.4 with Shift.
    setClamped (*this, std::round (getValue() / step) * step + n * step);
}
