#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Follows the cards (components whose ID ends in "Card": the problem report, the questions) that
// open on an editor's design surface, calling back whenever one comes, shows, hides or goes, so
// the editor can take its corner resizer away while a card covers the design. A card is watched
// itself, since the surface hears of a child's removal only while the window is on screen.
class CoverWatch : private juce::ComponentListener
{
public:
    CoverWatch (juce::Component& surface, std::function<void()> onChange);
    ~CoverWatch() override;

    // A card shows on the surface (one being deleted no longer counts).
    bool showsCard() const;

private:
    void componentChildrenChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    static bool isCard (const juce::Component& c) { return c.getComponentID().endsWith ("Card"); }
    void watchNewCards();

    juce::Component* surface;
    juce::Array<juce::Component*> cards;
    const juce::Component* dying = nullptr;
    std::function<void()> changed;

    JUCE_DECLARE_NON_COPYABLE (CoverWatch)
};
