#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/UiPalette.h"

#include <array>

// Cards: questions and notices drawn inside the plug-in window instead of system dialogs. A card
// covers its whole host, dims it, shows a rounded panel with a title and takes the keyboard.
struct Card
{
    static constexpr float width = 420.0f;

    class Look;
    class HostWatch;

    // Posts the card's deletion to the message thread, holding only a weak reference: a card is
    // never deleted inside its own event handlers.
    static void deleteLater (juce::Component& card);
};

// The look every card and its buttons and text fields share; it copies palette entries 0-8.
class Card::Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (const UiPalette& palette);

    juce::Colour colour (int entry) const { return colours[(size_t) entry]; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    std::array<juce::Colour, 9> colours;
};

// A card goes with its host: when the host is deleted while the card is still open, the card is
// deleted too (a plug-in window closed with a card open would otherwise leave it behind).
class Card::HostWatch : private juce::ComponentListener
{
public:
    explicit HostWatch (juce::Component& cardToDelete) : card (cardToDelete) {}
    ~HostWatch() override;

    void watch (juce::Component& host);

private:
    void componentBeingDeleted (juce::Component& host) override;

    juce::Component& card;
    juce::Component::SafePointer<juce::Component> watched;
};

// Dims the whole component, draws the card panel with its title and returns the content area.
juce::Rectangle<float> drawCard (juce::Graphics& g, juce::Rectangle<float> card, const Card::Look& look,
                                 const juce::String& title);
