// The full editor's About hotspot and panel, the SHOW TIPS switch and the tooltip window.
#include "editor/KestovarEditor.h"

#include "ui/UiSettings.h"
#include "ui/UiText.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "services/ReportCard.h"
#include "services/ReportEndpoint.h"

//==============================================================================
void KestovarEditor::AboutHotspot::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged off the logo before the release does nothing.
    if (releasedInside (*this, e) && onClick)
        onClick();
}

//==============================================================================
juce::Point<float> KestovarEditor::AboutPanel::cardOrigin() const
{
    // The card is centred in the panel. Painting, hit tests and the tips switch all start from
    // this corner, so they move together.
    return { ((float) getWidth() - cardSize) / 2.0f, ((float) getHeight() - cardSize) / 2.0f };
}

// Rows are 28 high at a pitch of 36, which leaves gaps of 8. Row 2 starts 196 + 72 = 268 below the
// card's top.
juce::Rectangle<float> KestovarEditor::AboutPanel::rowBounds (int row) const
{
    const auto o = cardOrigin();
    return { o.x + 60.0f, o.y + 196.0f + 36.0f * (float) row, 280.0f, 28.0f };
}

// Gives -1 between and beside the rows, which mouseUp() takes as a click that closes the panel.
int KestovarEditor::AboutPanel::rowAt (juce::Point<float> position) const
{
    for (int row = 0; row < rowCount; ++row)
        if (rowBounds (row).contains (position))
            return row;
    return -1;
}

// Any row without a web address gives an empty URL.
juce::URL KestovarEditor::AboutPanel::linkAddress (int row)
{
    switch (row)
    {
        case websiteRow: return juce::URL (makerSite() + "/");
        case manualRow: return juce::URL (makerSite() + "/manuals/KESTOVAR-Manual.pdf");
        default: return {};
    }
}

void KestovarEditor::AboutPanel::mouseMove (const juce::MouseEvent& e)
{
    pointer = e.position;
    repaint();
}

void KestovarEditor::AboutPanel::mouseExit (const juce::MouseEvent&)
{
    pointer.reset();
    repaint();
}

// The two link rows open a page and leave the panel up, the report row opens its card, and a click
// anywhere else closes the panel.
void KestovarEditor::AboutPanel::mouseUp (const juce::MouseEvent& e)
{
    switch (rowAt (e.position))
    {
        case websiteRow:
            appendToLog ("Move: website opened");
            if (editor.openUrl)
                editor.openUrl (linkAddress (websiteRow));
            break;
        case manualRow:
            appendToLog ("Move: manual opened");
            if (editor.openUrl)
                editor.openUrl (linkAddress (manualRow));
            break;
        case reportRow:
            // The card hides the panel itself while it is open.
            openReportCard ("KESTOVAR", juce::AudioProcessor::getWrapperTypeDescription (editor.processor.wrapperType),
                            *this, editor.palette());
            break;
        default:
            // Forgotten before hiding, so the next opening doesn't start with a row lit where the
            // pointer used to be.
            pointer.reset();
            setVisible (false);
            break;
    }
}

void KestovarEditor::AboutPanel::paint (juce::Graphics& g)
{
    const auto& pal = editor.palette();
    const auto o = cardOrigin();
    const float a = o.x, b = o.y, cx = a + cardSize / 2.0f;

    // The panel lies over the whole design and is not quite opaque (224 of 255), so the editor
    // shows faintly around the card.
    g.fillAll (pal[0].withAlpha ((juce::uint8) 224));
    g.setColour (pal[1]);
    g.fillRoundedRectangle (a, b, cardSize, cardSize, 10.0f);
    g.setColour (pal[2]);
    g.drawRoundedRectangle (a + 0.5f, b + 0.5f, cardSize - 1.0f, cardSize - 1.0f, 10.0f, 1.0f);

    editor.drawLogo (g, cx - 22.0f, b + 26.0f, 44.0f);

    g.setColour (pal[4]);
    drawTrackedTextCentred (g, uiFont (24.0f), "KESTOVAR", cx, b + 104.0f, 10.08f);
    g.setColour (pal[5]);
    drawTrackedTextCentred (g, uiFont (11.0f), "Roll the plibs", cx, b + 126.0f, 3.08f);

    const auto lineFont = uiFont (12.0f);
    g.setColour (pal[4]);
    drawPlatformLine (g, lineFont, utf8 ("Version " ZOLT_VERSION " \xc2\xb7 "), cx, b + 158.0f);
    drawTrackedTextCentred (g, lineFont, utf8 ("Made by Quillmore \xc2\xb7 2025"), cx, b + 178.0f, 0.5f);

    // Indexed by row number, so the order has to agree with the row constants that mouseUp()
    // switches on.
    const juce::String texts[rowCount] = { makerDomain(), "Manual (PDF)", "Report a problem" };
    const int hovered = pointer.has_value() ? rowAt (*pointer) : -1;
    const auto rowFont = uiFont (12.5f);
    for (int row = 0; row < rowCount; ++row)
    {
        const auto r = rowBounds (row);
        if (row == hovered)
        {
            g.setColour (pal[3]);
            g.fillRoundedRectangle (r, 7.0f);
        }
        // The outline is drawn after the hover fill, which would otherwise cover its inner half.
        g.setColour (pal[2]);
        g.drawRoundedRectangle (r, 7.0f, 1.0f);
        g.setColour (pal[4]);
        drawTrackedTextCentred (g, rowFont, texts[row], r.getCentreX(),
                                centredBaseline (rowFont, r.getY(), r.getHeight()), 0.0f);
    }

    g.setColour (pal[5].withAlpha ((juce::uint8) 204));
    drawTrackedTextCentred (g, uiFont (11.0f), "Click anywhere to close", cx, b + 378.0f, captionSpacing);
}

// The window's resize corner is taken away while the panel is open and comes back when it closes.
void KestovarEditor::AboutPanel::visibilityChanged() { editor.refreshCornerResizer(); }

void KestovarEditor::AboutPanel::resized()
{
    const auto o = cardOrigin();
    // As wide as the caption plus the 20 pixels that paint() leaves for the box on the left, and 4
    // to spare.
    const int w = juce::roundToInt (trackedTextWidth (uiFont (11.0f), "SHOW TIPS", captionSpacing) + 20.0f) + 4;
    // The switch is created after the panel, so it can still be missing here.
    if (editor.tipsCheck != nullptr)
        editor.tipsCheck->setBounds (juce::roundToInt (o.x + cardSize / 2.0f - (float) w / 2.0f),
                                     juce::roundToInt (o.y + 346.0f), w, 20);
}

//==============================================================================
void KestovarEditor::TipsCheck::paint (juce::Graphics& g)
{
    const auto& pal = editor.palette();
    // The tooltip window holds the state. It is made later than this switch, and without it the
    // box shows as off.
    const bool on = editor.tipWindow != nullptr && editor.tipWindow->tipsShown;
    // Half the height less 6 centres the 12 pixel box; the tick's points are measured from the
    // same top.
    const float top = (float) getHeight() / 2.0f - 6.0f;
    if (on)
    {
        g.setColour (pal[4]);
        g.fillRoundedRectangle (1.0f, top, 12.0f, 12.0f, 3.0f);
        juce::Path tick;
        tick.startNewSubPath (4.0f, top + 6.2f);
        tick.lineTo (6.2f, top + 8.8f);
        tick.lineTo (10.2f, top + 3.2f);
        g.setColour (pal[1]);
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (pal[5]);
        g.drawRoundedRectangle (1.5f, top + 0.5f, 11.0f, 11.0f, 3.0f, 1.0f);
    }

    const auto font = uiFont (11.0f);
    g.setColour (isMouseOver() ? pal[4] : pal[5]);
    drawTrackedText (g, font, "SHOW TIPS", 20.0f, centredBaseline (font, 0.0f, (float) getHeight()), captionSpacing);
}

// The flag on the tooltip window is flipped first, because the log line, the hiding and the stored
// setting below all read it.
void KestovarEditor::TipsCheck::mouseUp (const juce::MouseEvent& e)
{
    auto* tips = editor.tipWindow.get();
    if (tips == nullptr || ! releasedInside (*this, e))
        return;
    tips->tipsShown = ! tips->tipsShown;
    appendToLog (tips->tipsShown ? "Move: Show tips on" : "Move: Show tips off");
    // The flag just stops new tips from being found; one already on screen has to be hidden by
    // hand.
    if (! tips->tipsShown)
        tips->hideTip();
    setTipsShown (tips->tipsShown);
    repaint();
}

//==============================================================================
juce::String KestovarEditor::TipWindow::getTipFor (juce::Component& c)
{
    // The framework's own test covers the rest: a process in front (or a window embedded in one),
    // no mouse button held, a tooltip client that no modal component blocks.
    return tipsShown ? juce::TooltipWindow::getTipFor (c) : juce::String();
}
