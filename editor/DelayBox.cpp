/*
 * Shows one host parameter as a label and a value, and edits it by dragging. The parameter itself
 * holds the value: a press notes where it stood and opens a host gesture, each drag sets it anew
 * from that start, and release or destruction closes the gesture. shownMs only decides when a
 * change is worth a repaint.
 */
#include "editor/DelayBox.h"

#include "editor/KestovarEditor.h"
#include "ui/PanelDrawing.h"
#include "ui/UiText.h"
#include "engine/StepFlags.h"
#include "processor/KestovarProcessor.h"

namespace
{
constexpr float spacing = captionSpacing;
}

DelayBox::DelayBox (KestovarEditor& e) : editor (&e), trackDelay (e.processor.findParameter ("trackdelay"))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The press repaints through this, which brings up the underline; mouseDown asks for no
    // repaint itself.
    setRepaintsOnMouseActivity (true);
    setComponentID ("trackdelay");
    setTooltip ("Track delay: how late this track's sound reaches KESTOVAR (a plugin before it that adds delay). "
                "CAPTURE learns it; capture and playback both follow it. Drag up / down (Shift = fine), "
                "double-click for 0");
}

DelayBox::~DelayBox()
{
    // A window closed in the middle of a drag must not leave the host's gesture open.
    endGesture();
}

juce::RangedAudioParameter* DelayBox::parameter() const { return trackDelay; }

float DelayBox::delayMs() const
{
    if (auto* p = parameter())
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

void DelayBox::setDelayMs (float milliseconds)
{
    auto* p = parameter();
    if (p == nullptr || ! std::isfinite (milliseconds))
        return;
    // The parameter's range holds the value to -100..500 ms.
    p->setValueNotifyingHost (p->convertTo0to1 (milliseconds));
    refreshIfChanged();
}

void DelayBox::refreshIfChanged()
{
    // shownMs moves only with a repaint, so small changes add up until they pass the threshold:
    // 10.00 to 10.04 is skipped, a further step to 10.08 repaints.
    const float now = delayMs();
    if (std::abs (now - shownMs) > 0.05f)
    {
        shownMs = now;
        repaint();
    }
}

void DelayBox::endGesture()
{
    if (! gestureOpen)
        return;
    // Cleared before the host is told, so a nested call cannot end the gesture twice.
    gestureOpen = false;
    if (auto* p = parameter())
        p->endChangeGesture();
}

void DelayBox::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    dragStartMs = delayMs();
    endGesture();
    if (auto* p = parameter())
    {
        p->beginChangeGesture();
        gestureOpen = true;
    }
}

void DelayBox::mouseDrag (const juce::MouseEvent& e)
{
    // Counted from the press, not the last event, so rounding never builds up: from 12.3 ms, 20
    // pixels up gives 22.3, or 14.3 with Shift. Pressing Shift midway rescales the whole distance.
    const int d = roundHalfAway (e.position.y - e.mouseDownPosition.y);
    const float v = dragStartMs - (float) d * (e.mods.isShiftDown() ? 0.1f : 0.5f);
    setDelayMs ((float) roundHalfAway (v * 10.0f) / 10.0f);
}

void DelayBox::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    endGesture();
    repaint();
}

void DelayBox::mouseDoubleClick (const juce::MouseEvent&)
{
    setDelayMs (0.0f);
}

juce::String DelayBox::valueText() const
{
    return (juce::String (juce::roundToInt (delayMs())) + " ms").toUpperCase();
}

void DelayBox::paint (juce::Graphics& g)
{
    const auto& pal = editor->palette();
    const auto font = uiFont (11.0f);
    const float baseline = centredBaseline (font, 0.0f, (float) getHeight());

    g.setColour (pal[5]);
    drawTrackedText (g, font, "DELAY", 0.0f, baseline, spacing);

    // Rounded as in valueText, so 0.4 ms reads 0 MS and keeps the label's colour.
    const int n = juce::roundToInt (delayMs());
    const auto text = valueText();
    const float x = trackedTextWidth (font, "DELAY", spacing) + 7.0f;
    g.setColour (n != 0 ? pal[6] : pal[5]);
    drawTrackedText (g, font, text, x, baseline, spacing);

    if (pressed)
    {
        g.setColour (pal[2]);
        g.fillRect (x, baseline + 4.0f, trackedTextWidth (font, text, spacing), 1.0f);
    }
}
