#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/UiPalette.h"

#include <optional>

class KestovarEditor;

// The full editor's small status tags: each shows a piece of state as text and changes it on a
// click that is released inside the tag. They read the processor through the editor and paint in
// the editor's palette.

// A rounded pill with tracked text (size 9.5, spacing 1.14), outlined in the accent colour or in the
// secondary text colour; filled with the raised background while hovered.
float tagPillWidth (const juce::String& text);
void drawTagPill (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<float> pill, const juce::String& text,
                  bool accent, bool hovered);

// The loop's name over its source (or the status text); a click opens the loop menu.
class LoopName : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit LoopName (KestovarEditor& e) : editor (e) {}

    // The two lines as drawn now: the name and the (upper-cased) second line.
    juce::String firstLineText() const;
    juce::String secondLineText() const;
    bool showsStatus() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    KestovarEditor& editor;
    bool hovered = false;
};

// Drums / Perc: how the loop was heard; a click switches it.
class KindTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit KindTag (KestovarEditor& e) : editor (e) {}

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    KestovarEditor& editor;
};

// WITH TRACK / WITH LOOP: what MIX blends the diced loop with; a click switches it by hand.
class MixWithTag : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit MixWithTag (KestovarEditor& e) : editor (e) {}

    juce::String text() const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    KestovarEditor& editor;
};

// FILL EVERY ... / its length: two pills, each click steps its choice on.
class FillTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit FillTag (KestovarEditor& e) : editor (e) {}

    juce::String everyText() const;
    juce::String lengthText() const; // empty while the fill is off

    // Steps a choice parameter on by one (wrapping after n choices), as one host gesture.
    void cycleChoice (const juce::String& parameterId, int choices);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Written by each paint; empty before the first.
    juce::Rectangle<float> everyArea, lengthArea;

private:
    KestovarEditor& editor;
    std::optional<juce::Point<float>> pointer;
};
