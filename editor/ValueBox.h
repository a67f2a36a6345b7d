#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/UiPalette.h"

// A value shown as text that turns into a small, frameless text field on a click. While it is being
// edited the field keeps to the width of what is typed (at most the box's width), and takes at most
// 16 characters. Losing the focus keeps what was typed; the owner's callback then gets the text.
class ValueBox : public juce::Label
{
public:
    ValueBox();
    ~ValueBox() override;

    // Called with the box's text after an edit changed it.
    std::function<void (juce::String&)> onTextTyped;

    void setPalette (const UiPalette& palette);

    // The field's width for a text in the box's font.
    int editorWidthFor (const juce::String& text) const;

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor*) override;

private:
    void fitEditor (juce::TextEditor& editor);
};
