/*
 * Draws a row of numbered cells and a drag chip, and turns mouse gestures on them into processor
 * calls. Painting, hit-testing and tooltips take the entries from the editor's snapshot, while
 * clicks and drags reach the processor through editor->act. A press records its item; after that,
 * either five pixels of travel render a WAV and start a file drag, or a release on the same cell
 * acts on that roll. The chip's bounds are written separately in itemAt and paint, so they must
 * change together.
 */
#include "editor/PlibPile.h"

#include "editor/KestovarEditor.h"
#include "ui/PanelDrawing.h"
#include "ui/UiText.h"
#include "editor/WavDrag.h"
#include "processor/KestovarProcessor.h"

namespace
{
constexpr float spacing = captionSpacing;
constexpr float chipWidth = 92.0f;

// Cells repeat every 20 pixels from x = 92, so cell 3 starts at 152. Hit-testing and painting both
// use this, which keeps clicks lined up with the cells as drawn.
float cellX (int i) { return 92.0f + 20.0f * (float) i; }

const juce::Path& dragArrow()
{
    static const juce::Path arrow = juce::Drawable::parseSVGPath ("M6 1.5v7M3 5.8 6 8.8l3-3M2 10.5h8");
    return arrow;
}
} // namespace

PlibPile::PlibPile (KestovarEditor& e) : editor (&e)
{
    // The path is returned as soon as act comes back, so this relies on act having run the
    // callback by then.
    renderWav = [this] (const std::vector<std::uint32_t>& steps, int number)
    {
        juce::String path;
        editor->act ([&] { path = processor().renderPlibToWav (steps, number); });
        return path;
    };
    startFileDrag = wavdrag::systemDrag();
}

PlibPile::~PlibPile() = default;

KestovarProcessor& PlibPile::processor() const { return editor->processor; }

int PlibPile::itemAt (juce::Point<float> at) const
{
    const float w = (float) getWidth();
    // The chip is tested before the cells, so it wins wherever a long row reaches under it.
    if (at.x >= w - chipWidth && at.x < w && at.y >= 4.0f && at.y < 28.0f)
        return chipItem;
    if (at.y < 0.0f || at.y >= 32.0f)
        return noItem;
    const int count = (int) editor->snapshot().pile.size();
    // Each cell is hit from 1.5 pixels before its left edge to 18.5 after it, exactly the 20 pixel
    // step, so neighbours meet without gap or overlap: x = 110 is still cell 0, x = 111 is cell 1.
    for (int i = 0; i < count; ++i)
        if (at.x >= cellX (i) - 1.5f && at.x < cellX (i) + 18.5f)
            return i;
    return noItem;
}

void PlibPile::mouseMove (const juce::MouseEvent& e)
{
    const int h = itemAt (e.position);
    // Only a change of item needs a repaint. The cursor and tooltip below are refreshed on every
    // move, because the playing pattern or KEEP may change while the pointer stays on one cell.
    if (h != hoveredItem)
    {
        hoveredItem = h;
        repaint();
    }

    const auto& p = processor();
    const auto& entries = editor->snapshot().pile;
    if (h == chipItem)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setTooltip ("Drag the pattern playing now into your DAW: one pass at the song tempo, as a WAV (saved in "
                    "Music / KESTOVAR Renders)");
    }
    else if (h >= 0 && h < (int) entries.size())
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        const auto& entry = entries[(size_t) h];
        const auto number = juce::String (entry.number);
        if (entry.steps == p.currentSteps() && p.getBoolParameter ("keep"))
            setTooltip ("Roll " + number + ": held (KEEP is on) - click to let new patterns roll again");
        else
            setTooltip ("Roll " + number
                        + juce::String::fromUTF8 (": click to bring it back (KEEP turns on) \xc2\xb7 right-click to "
                                                  "star it (kept with the project) \xc2\xb7 drag it into your DAW"));
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        setTooltip ({});
    }
}

void PlibPile::mouseExit (const juce::MouseEvent&)
{
    hoveredItem = noItem;
    repaint();
}

void PlibPile::mouseDown (const juce::MouseEvent& e)
{
    pressedItem = itemAt (e.mouseDownPosition);
    dragStarted = false;
}

void PlibPile::mouseDrag (const juce::MouseEvent& e)
{
    // Less than five pixels of travel still counts as a click. The right button never starts a
    // drag, so a right press that slides a little can still star its cell.
    if (dragStarted || pressedItem == noItem || e.getDistanceFromDragStart() < 5 || e.mods.isRightButtonDown())
        return;
    // Set before the render, so later moves of the same gesture do not render again and mouseUp
    // does not treat the release as a click.
    dragStarted = true;

    auto& p = processor();
    std::vector<std::uint32_t> steps;
    int number = 0;
    // The pile itself, not the snapshot: the entry is what gets rendered.
    editor->act ([&]
    {
        // The chip's index is -1, which is never valid, so the chip takes the other branch and
        // gets the pattern playing now, as does a cell index past the end of the pile. The number
        // stays 0 when that pattern has no entry in the pile.
        if (p.pile.isValidIndex (pressedItem))
        {
            steps = p.pile.entries[(size_t) pressedItem].steps;
            number = p.pile.entries[(size_t) pressedItem].number;
        }
        else
        {
            steps = p.currentSteps();
            const int playing = p.playingPlibIndex();
            number = playing >= 0 ? p.pile.entries[(size_t) playing].number : 0;
        }
    });

    wavdrag::renderAndDrag (renderWav, startFileDrag, steps, number, this);
}

void PlibPile::mouseUp (const juce::MouseEvent& e)
{
    // A click must end on the item it began on. The negative indices rule out both the chip and
    // empty space, so a plain click on the chip does nothing.
    if (dragStarted || itemAt (e.position) != pressedItem || pressedItem < 0)
        return;
    auto& p = processor();
    const bool right = e.mods.isRightButtonDown();
    editor->act ([&]
    {
        if (right)
            p.togglePlibStar (pressedItem);
        else if (p.isPlibPlaying (pressedItem) && p.getBoolParameter ("keep"))
            p.dropKeepAfterEdit();
        else
            p.bringBackPlib (pressedItem);
    });
    editor->repaint();
}

void PlibPile::paint (juce::Graphics& g)
{
    const auto& pal = editor->palette();
    const auto& p = processor();
    const auto font = uiFont (11.0f);
    const float w = (float) getWidth();
    const float middle = centredBaseline (font, 4.0f, 24.0f);

    g.setColour (pal[5]);
    drawTrackedText (g, font, "PLIB PILE", 0.0f, middle, spacing);

    const auto& entries = editor->snapshot().pile;
    if (entries.empty())
    {
        g.setColour (pal[5].withAlpha ((juce::uint8) 153));
        drawTrackedText (g, font, "EVERY ROLL LANDS HERE", 92.0f, middle, spacing);
    }

    const auto numberFont = uiFont (10.0f);
    g.setFont (numberFont);
    // Read once, so all cells are compared with the same pattern. The match is by steps and not by
    // index, so two entries with equal steps would both be drawn as playing.
    const auto playingSteps = p.currentSteps();
    bool anyPlaying = false;
    for (int t = 0; t < (int) entries.size(); ++t)
    {
        const auto& entry = entries[(size_t) t];
        const float x = cellX (t);
        juce::Colour numberColour;
        if (entry.steps == playingSteps)
        {
            anyPlaying = true;
            g.setColour (pal[7]);
            g.fillRoundedRectangle (x, 4.0f, 17.0f, 24.0f, 4.0f);
            numberColour = pal[8];
        }
        else
        {
            if (t == hoveredItem)
            {
                g.setColour (pal[1]);
                g.fillRoundedRectangle (x, 4.0f, 17.0f, 24.0f, 4.0f);
            }
            g.setColour (pal[2]);
            g.drawRoundedRectangle (x + 0.5f, 4.5f, 16.0f, 23.0f, 4.0f, 1.0f);
            numberColour = pal[5];
        }
        g.setColour (numberColour);
        // The cell has room for two digits, so only the last two are shown: roll 107 reads "7" and
        // roll 100 reads "0". Tooltips give the full number.
        g.drawText (juce::String (entry.number % 100), juce::Rectangle<float> (x, 5.0f, 17.0f, 24.0f),
                    juce::Justification::centred, false);
        if (! entry.fills.empty())
        {
            g.setColour (pal[6]);
            g.fillEllipse (x + 13.0f, 3.0f, 5.0f, 5.0f);
        }
        if (entry.starred)
        {
            g.setColour (pal[6]);
            g.fillRoundedRectangle (x + 2.0f, 30.0f, 13.0f, 2.5f, 1.25f);
        }
    }

    // KEEP alone is not enough: the playing pattern must also be in the pile. The word goes 10
    // pixels after the last cell, whichever cell is playing; with three entries that is 132 + 17 +
    // 10 = 159.
    if (anyPlaying && p.getBoolParameter ("keep"))
    {
        g.setColour (pal[6]);
        drawTrackedText (g, font, "HELD", cellX ((int) entries.size() - 1) + 17.0f + 10.0f, middle, spacing);
    }

    const float v = w - chipWidth;
    const juce::Rectangle<float> chip (v + 0.5f, 4.5f, 91.0f, 23.0f);
    g.setColour (hoveredItem == chipItem ? pal[1] : pal[3]);
    g.fillRoundedRectangle (chip, 6.0f);
    g.setColour (pal[2]);
    g.drawRoundedRectangle (chip, 6.0f, 1.0f);

    const float tw = trackedTextWidth (font, "DRAG WAV", spacing);
    // Centres arrow and text as one group in the 92 pixel chip; the text starts 19 pixels after
    // the arrow's origin. With v = 508 and a text width of 61 the group is 80 wide and starts at
    // 508 + 46 - 40 = 514. Rounding puts the arrow on a whole pixel.
    const float a = (float) juce::roundToInt (v + 46.0f - (tw + 19.0f) / 2.0f);
    g.setColour (pal[5]);
    g.strokePath (dragArrow(),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (a, 10.0f));
    drawTrackedText (g, font, "DRAG WAV", a + 19.0f, centredBaseline (font, 4.0f, 24.0f), spacing);
}
