/*
 * Draws the loop's name and status lines and the small clickable pills for loop kind, mix source
 * and fills. The shown values are not cached here: each paint reads them from the processor, its
 * parameters or the editor's snapshot, and a click writes the new value to the processor and asks
 * for a repaint. The pill tags also set their tooltips while painting, so the tooltip matches the
 * state last drawn. FillTag's paint also stores the two pill rectangles that its mouseUp tests, so
 * layout and hit-testing depend on that order.
 */
#include "editor/StatusTags.h"

#include "editor/KestovarEditor.h"
#include "editor/LoopMenu.h"
#include "ui/UiText.h"
#include "engine/LoopData.h"
#include "processor/KestovarProcessor.h"

namespace
{
constexpr float pillSpacing = 1.14f;

// Measuring and drawing share this one font, so a pill's width fits the text drawn in it.
const juce::Font& pillFont()
{
    static const auto font = uiFont (9.5f);
    return font;
}

// A pill of the tag's height, centred across it.
juce::Rectangle<float> centredPill (const juce::Component& tag, const juce::String& text)
{
    // The half pixel inset on top and the height reduced by one keep the one pixel outline inside
    // the component.
    const float w = tagPillWidth (text);
    return { ((float) tag.getWidth() - w) / 2.0f, 0.5f, w, (float) tag.getHeight() - 1.0f };
}

bool hoveredAt (const juce::Component& tag, juce::Rectangle<float> pill)
{
    // Evaluated during paint, so the highlight is only as fresh as the tag's last repaint.
    return tag.isMouseOver() && pill.contains (tag.getMouseXYRelative().toFloat());
}

// The loop's tempo from its own length: beats x 60 x rate / samples, 120 for an empty one.
int loopTempo (const LoopData& loop)
{
    const int samples = loop.audio.getNumSamples();
    // Guards the division below. For a filled loop, 8 beats at 48000 Hz over 132414 samples give 8
    // x 60 x 48000 / 132414, which rounds to 174.
    if (samples <= 0)
        return 120;
    return juce::roundToInt ((double) loop.beats * 60.0 * loop.sampleRate / (double) samples);
}

juce::String secondLineFor (const juce::String& status, const LoopData* loop)
{
    // A status message hides the loop's kind and tempo for as long as it is not empty; the starter
    // hint appears only when there is neither status nor loop.
    if (status.isNotEmpty())
        return status.toUpperCase();
    if (loop != nullptr)
        return (loop->kind + utf8 (" \xc2\xb7 ") + juce::String (loopTempo (*loop)) + " BPM").toUpperCase();
    return "STARTER LOOPS";
}
} // namespace

float tagPillWidth (const juce::String& text)
{
    // One extra letter spacing plus 16 pixels of padding: a tracked width of 50 gives 67.14.
    // drawTagPill starts the text 8 pixels in, half of that padding, so the two values belong
    // together.
    return trackedTextWidth (pillFont(), text, pillSpacing) + pillSpacing + 16.0f;
}

void drawTagPill (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<float> pill, const juce::String& text,
                  bool accent, bool hovered)
{
    const float corner = pill.getHeight() / 2.0f;
    if (hovered)
    {
        g.setColour (palette[1]);
        g.fillRoundedRectangle (pill, corner);
    }
    g.setColour (accent ? palette[6] : palette[5]);
    g.drawRoundedRectangle (pill, corner, 1.0f);
    drawTrackedText (g, pillFont(), text, pill.getX() + 8.0f, centredBaseline (pillFont(), pill.getY(), pill.getHeight()),
                     pillSpacing);
}

//==============================================================================
juce::String LoopName::firstLineText() const
{
    // The pointer is held in a local so that the null test and the name come from the same loop,
    // even if another one is loaded in between.
    const auto loop = editor.processor.loopSnapshot();
    return loop != nullptr ? loop->name : juce::String ("No loop yet");
}

juce::String LoopName::secondLineText() const
{
    const auto loop = editor.processor.loopSnapshot();
    return secondLineFor (editor.snapshot().statusText, loop.get());
}

bool LoopName::showsStatus() const { return editor.snapshot().statusText.isNotEmpty(); }

void LoopName::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LoopName::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LoopName::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        buildLoopMenu (editor);
}

void LoopName::paint (juce::Graphics& g)
{
    const auto& pal = editor.palette();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (hovered)
    {
        g.setColour (pal[1]);
        g.fillRoundedRectangle (0.0f, 3.0f, w, h - 6.0f, 6.0f);
    }

    // The lock is held only for the copy, inside the snapshot.
    const auto loop = editor.processor.loopSnapshot();
    // Centres the two lines, 15.4 and 12.1 pixels high, as one block: a height of 40 gives t =
    // 6.25. The name's box below is 4 pixels larger at top and bottom, which leaves its centre
    // where it was.
    const float t = (h - 15.4f - 12.1f) / 2.0f;
    g.setColour (loop != nullptr ? pal[4] : pal[5]);
    g.setFont (uiFont (14.0f));
    g.drawText (loop != nullptr ? loop->name : juce::String ("No loop yet"),
                juce::Rectangle<float> (4.0f, t - 4.0f, w - 8.0f, 23.4f), juce::Justification::centred, true);

    const auto font = uiFont (11.0f);
    const auto line = secondLineFor (editor.snapshot().statusText, loop.get());
    const float lineWidth = trackedTextWidth (font, line, 1.54f) + 1.54f;
    // The first terms come to w / 2; the extra 5 pixels to the left make room for the chevron.
    // With w = 200 and a line of 90, the text starts at 50 and the chevron runs from 143 to 149,
    // so the pair stays about centred.
    const float x = (w - 8.0f) / 2.0f + 4.0f - lineWidth / 2.0f - 5.0f;
    const float baseline = centredBaseline (font, t + 15.4f, 12.1f);
    g.setColour (showsStatus() ? pal[6] : pal[5]);
    drawTrackedText (g, font, line, x, baseline, 1.54f);

    juce::Path chevron;
    chevron.startNewSubPath (x + lineWidth + 3.0f, baseline - 5.0f);
    chevron.lineTo (x + lineWidth + 6.0f, baseline - 2.0f);
    chevron.lineTo (x + lineWidth + 9.0f, baseline - 5.0f);
    g.setColour (pal[5]);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void KindTag::mouseUp (const juce::MouseEvent& e)
{
    // Without a loop paint draws nothing, so a click on the empty tag must do nothing either.
    if (! releasedInside (*this, e) || editor.processor.loopSnapshot() == nullptr)
        return;
    // Switches between 0 and 1. The whole editor is repainted afterwards, not just this tag.
    editor.act ([this] { editor.processor.setLoopKind ((editor.processor.loopKind.load() + 1) % 2); });
    editor.repaint();
}

void KindTag::paint (juce::Graphics& g)
{
    if (editor.processor.loopSnapshot() == nullptr)
        return;
    // Only 1 reads as percussion; any other value is shown as DRUMS.
    const bool percussion = editor.processor.loopKind.load() == 1;
    const juce::String text (percussion ? "PERC" : "DRUMS");
    const auto pill = centredPill (*this, text);
    drawTagPill (g, editor.palette(), pill, text, true, hoveredAt (*this, pill));
    setTooltip (percussion ? "KESTOVAR heard percussion (no kick and snare): cuts at every hit, GROOVE off. Click if "
                             "it's wrong (Drums / Perc)"
                           : "KESTOVAR heard drums: cuts at every hit, GROOVE keeps kicks and snares in place. Click "
                             "if it's wrong (Drums / Perc)");
}

//==============================================================================
juce::String MixWithTag::text() const { return editor.processor.mixWithTrack.load() ? "WITH TRACK" : "WITH LOOP"; }

void MixWithTag::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;
    // The flag is read inside the callback, so the toggle starts from its value when the callback
    // runs, not from what was last painted.
    editor.act ([this] { editor.processor.setMixWithTrack (! editor.processor.mixWithTrack.load()); });
    repaint();
}

void MixWithTag::paint (juce::Graphics& g)
{
    const auto shown = text();
    const auto pill = centredPill (*this, shown);
    drawTagPill (g, editor.palette(), pill, shown, true, hoveredAt (*this, pill));
    setTooltip (editor.processor.mixWithTrack.load()
                    ? "MIX blends the shuffled loop with what comes in on the track (set when audio first came in). "
                      "Click: blend with the clean loop instead"
                    : "MIX blends the shuffled loop with the clean loop (nothing comes in on this track). Audio "
                      "coming in switches it to the track. Click: blend with the track instead");
}

//==============================================================================
namespace
{
int fillEveryChoice (const KestovarEditor& editor)
{
    // The clamp keeps the result within the five choices that everyText handles; its default case
    // is therefore choice 4.
    return juce::jlimit (0, 4, (int) editorParameterValue (editor, "fillevery"));
}
} // namespace

juce::String FillTag::everyText() const
{
    switch (fillEveryChoice (editor))
    {
        case 0: return "FILL OFF";
        case 1: return "FILL EVERY BAR";
        case 2: return "FILL EVERY 2 BARS";
        case 3: return "FILL EVERY 4 BARS";
        default: return "FILL EVERY 8 BARS";
    }
}

juce::String FillTag::lengthText() const
{
    // The empty text is also a signal: paint takes it to mean that fills are off and leaves out
    // the second pill.
    if (fillEveryChoice (editor) == 0)
        return {};
    const int length = juce::jlimit (0, 2, (int) editorParameterValue (editor, "filllength"));
    return length == 0 ? "1 BEAT" : length == 1 ? "2 BEATS" : "1 BAR";
}

void FillTag::cycleChoice (const juce::String& parameterId, int choices)
{
    // An unknown parameter is ignored, and a count of zero or less is turned away before it could
    // reach the modulo below.
    auto* p = editor.parameter (parameterId);
    if (p == nullptr || choices <= 0)
        return;
    const auto& range = p->getNormalisableRange();
    // getValue is normalised, so it is converted back to a choice index first. With five choices
    // on a range of 0 to 4, 0.75 becomes 3 and moves on to 4, while 1.0 becomes 4 and wraps to 0.
    // The new value is passed on as a plain index, not normalised.
    const int index = juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue()))));
    editor.processor.setParameterByName (parameterId, (float) ((index + 1) % choices));
}

void FillTag::mouseMove (const juce::MouseEvent& e)
{
    // The position is kept, not just a hovered flag, because paint has to tell which of the two
    // pills lies under it.
    pointer = e.position;
    repaint();
}

void FillTag::mouseExit (const juce::MouseEvent&)
{
    pointer.reset();
    repaint();
}

void FillTag::mouseUp (const juce::MouseEvent& e)
{
    // The rectangles are those of the last paint, and the release point alone picks the pill. The
    // counts must match the number of choices in everyText and lengthText.
    if (everyArea.contains (e.position))
        cycleChoice ("fillevery", 5);
    else if (lengthArea.contains (e.position))
        cycleChoice ("filllength", 3);
    repaint();
}

void FillTag::paint (juce::Graphics& g)
{
    const auto& pal = editor.palette();
    const auto every = everyText(), length = lengthText();
    const float h = (float) getHeight() - 1.0f;
    const float first = tagPillWidth (every);
    if (length.isNotEmpty())
    {
        const float second = tagPillWidth (length);
        // Centres both pills and their 4 pixel gap as a group: widths of 100 and 50 in a 200 pixel
        // tag start at 23, and the second pill at 127.
        const float x = ((float) getWidth() - (first + 4.0f + second)) / 2.0f;
        everyArea = { x, 0.5f, first, h };
        lengthArea = { x + first + 4.0f, 0.5f, second, h };
    }
    else
    {
        everyArea = { ((float) getWidth() - first) / 2.0f, 0.5f, first, h };
        // An empty rectangle contains no point, so a click where the length pill used to be cannot
        // change the hidden length.
        lengthArea = {};
    }

    const auto over = [this] (juce::Rectangle<float> area) { return pointer.has_value() && area.contains (*pointer); };
    // The first pill is accented only while fills are on; the length text stands in for that test.
    drawTagPill (g, pal, everyArea, every, length.isNotEmpty(), over (everyArea));
    if (length.isNotEmpty())
        drawTagPill (g, pal, lengthArea, length, true, over (lengthArea));

    setTooltip ("FILL: every bar or every 2, 4 or 8 bars the last beat, 2 beats or bar plays a fill at a CHAOS of its "
                "own (from halfway between CHAOS and 100 %, at least 60 %, up to 100 %), busier towards the end and "
                "landing on a clean 1, with PITCH set at random for it (back to yours after). The CHAOS ring and "
                "PITCH light while it plays. Click a pill to change it");
}
