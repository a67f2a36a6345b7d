#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Turns one mouse-wheel event into whole steps (one per 0.12 of a smooth wheel, per 0.05 of a
// notched one), keeping the rest in the caller's remainder for the next event.
int wheelSteps (float& remainder, const juce::MouseWheelDetails& wheel);

// A typed "transpose" value: the minus sign U+2212 reads as "-", comma or point, -12..12, rounded
// to two decimals; nothing when the text holds no number.
std::optional<float> parseTransposeText (const juce::String& text);

// The "transpose" knob: drags snap to whole semitones unless Shift is held (Shift also drags 25
// times finer); the wheel moves whole semitones, with Shift hundredths.
class PitchKnob : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    double snapValue (double attemptedValue, DragMode) override;

private:
    float wheelRemainder = 0.0f;
    bool shiftHeld = false; // during the drag, from its events
};

// The "trim" control: a vertical drag covers the whole range in 220 pixels in 0.5 dB steps, with
// Shift in 2200 pixels in 0.1 dB steps; pressing or releasing Shift mid-drag continues from where
// the value is. The wheel moves 0.5 dB (0.1 dB with Shift).
class TrimSlider : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    double anchorValue = 0.0;
    int anchorY = 0;
    bool anchorShift = false;
    float wheelRemainder = 0.0f;
};
