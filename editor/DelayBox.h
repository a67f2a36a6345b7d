#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class KestovarEditor;

// The DELAY box of the loop view's top row: how many milliseconds the track's sound reaches the
// plug-in late ("trackdelay"). Dragged up and down (Shift = fine), a double-click gives 0. A drag is
// one change gesture for the host, from the press to the release.
class DelayBox : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit DelayBox (KestovarEditor& editor);
    ~DelayBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The value now in milliseconds (0 when the parameter is missing).
    float delayMs() const;
    // Held to -100..500 ms and snapped by the parameter's range; the host is told.
    void setDelayMs (float milliseconds);
    // Repaints when the value moved by more than 0.05 ms since it was last shown.
    void refreshIfChanged();
    bool isGestureOpen() const noexcept { return gestureOpen; }
    // The value as shown: whole milliseconds (halves to even), upper case ("12 MS").
    juce::String valueText() const;

    KestovarEditor* editor;
    float dragStartMs = 0.0f;
    float shownMs = -1000.0f;

private:
    juce::RangedAudioParameter* parameter() const;
    void endGesture();

    juce::RangedAudioParameter* const trackDelay; // the processor's, so it outlives the editor's map
    bool gestureOpen = false;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayBox)
};
