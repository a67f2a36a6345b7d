#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "ui/UiPalette.h"

// A value shown as text that turns into a small, frameless text field on a click. While it is being
// edited the field keeps to the width of what is typed (at most the box's width), and takes at most
// 16 characters. Losing the focus keeps what was typed; the owner's callback then gets the text.
// Its colours come from a palette at every paint: the one the "dark" setting picks, unless the
// owner names another.
class ValueBox : public juce::Label
{
public:
    ValueBox();
    ~ValueBox() override;

    // Called with the box's text after an edit changed it.
    std::function<void (juce::String&)> onTextTyped;

    // Colours the box from whatever palette the source gives at each paint (a theme that can change
    // while the box is shown, as another instance's DARK MODE switch does).
    void followPalette (std::function<const UiPalette& ()> source);

    void paint (juce::Graphics&) override;

    // The field's width for a text in the box's font.
    int editorWidthFor (const juce::String& text) const;

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor*) override;

private:
    void fitEditor (juce::TextEditor& editor);
    void applyPalette (const UiPalette& palette);

    std::function<const UiPalette& ()> paletteSource;
};
