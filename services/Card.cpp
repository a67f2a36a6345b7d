/*
 * Holds what the cards share: the look of their buttons and text fields, the dimmed backdrop with
 * its titled panel, and the two ways a card ends. A card that is closed is deleted later from the
 * message queue, while one whose host dies is deleted at once by its HostWatch. Both can happen to
 * the same card, so the posted deletion goes through a weak reference.
 */
#include "services/Card.h"

#include "ui/UiText.h"

void Card::deleteLater (juce::Component& card)
{
    // If the card is already gone when the message arrives, ref.get() is null and the delete does
    // nothing, so two calls for one card are harmless.
    juce::WeakReference<juce::Component> ref (&card);
    juce::MessageManager::callAsync ([ref] { delete ref.get(); });
}

//==============================================================================
Card::Look::Look (const UiPalette& palette)
{
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = palette[(int) i];

    setColour (juce::TextEditor::textColourId, colours[4]);
    setColour (juce::TextEditor::highlightColourId, colours[6].withAlpha ((juce::uint8) 0x4C));
    setColour (juce::TextEditor::highlightedTextColourId, colours[4]);
    setColour (juce::CaretComponent::caretColourId, colours[4]);
}

void Card::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    const bool isMain = button.getComponentID() == "main";
    juce::Colour fill;
    if (isMain)
    {
        fill = colours[7];
        if (down)
        {
            // The cast truncates: a channel of 200 gives 173.9 and is stored as 173. Alpha is
            // passed on unscaled.
            const auto darker = [] (juce::uint8 c) { return (juce::uint8) (c * 0.86956525f); };
            fill = juce::Colour (darker (fill.getRed()), darker (fill.getGreen()), darker (fill.getBlue()), fill.getAlpha());
        }
    }
    else
    {
        fill = highlighted ? colours[0] : colours[3];
    }

    // Half a pixel of inset keeps the 1 px outline inside the button; jmax stops a zero-sized
    // button from giving a negative size.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                    juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (isMain ? colours[7] : colours[2]);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void Card::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = uiFont (11.0f);
    const auto text = button.getButtonText().toUpperCase();
    const float spacing = 1.54f;
    auto colour = button.getComponentID() == "main" ? colours[8] : colours[4];
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    const auto x = ((float) button.getWidth() - trackedTextWidth (font, text, spacing)) / 2.0f;
    drawTrackedText (g, font, text, x, centredBaseline (font, 0.0f, (float) button.getHeight()), spacing);
}

void Card::Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (colours[0]);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void Card::Look::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child component of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? colours[4] : colours[2]);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);
}

//==============================================================================
Card::HostWatch::~HostWatch()
{
    if (auto* host = watched.getComponent())
        host->removeComponentListener (this);
}

void Card::HostWatch::watch (juce::Component& host)
{
    // Without this the previous host would still call back, and its deletion would take the card
    // with it.
    if (auto* old = watched.getComponent())
        old->removeComponentListener (this);
    watched = &host;
    host.addComponentListener (this);
}

void Card::HostWatch::componentBeingDeleted (juce::Component& host)
{
    // The HostWatch is a member of its card, so deleting the card destroys this object too: the
    // delete has to come last, and watched is cleared before it so that the destructor finds no
    // host to detach from.
    host.removeComponentListener (this);
    watched = nullptr;
    delete &card;
}

//==============================================================================
juce::Rectangle<float> drawCard (juce::Graphics& g, juce::Rectangle<float> card, const Card::Look& look,
                                 const juce::String& title)
{
    g.fillAll (look.colour (0).withAlpha ((juce::uint8) 0xE0));

    g.setColour (look.colour (1));
    g.fillRoundedRectangle (card, 12.0f);

    g.setColour (look.colour (2));
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), 12.0f, 1.0f);

    g.setColour (look.colour (4));
    g.setFont (uiFont (19.0f));
    g.drawText (title, juce::Rectangle<float> (card.getX() + 22.0f, card.getY() + 18.0f, juce::jmax (0.0f, card.getWidth() - 44.0f), 26.0f),
                juce::Justification::centredLeft, true);

    // A 420 px card leaves 376 px between the 22 px margins. The height runs to the card's bottom
    // edge, so callers keep room for their buttons themselves.
    return { card.getX() + 22.0f, card.getY() + 50.0f, juce::jmax (0.0f, card.getWidth() - 44.0f),
             juce::jmax (0.0f, card.getHeight() - 50.0f) };
}
