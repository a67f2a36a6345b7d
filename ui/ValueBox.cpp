/*
 * Implements a label that opens a text field fitted to its contents. The constructor sets the look
 * and a default palette source, and paint asks that source again each time, so a new theme shows
 * at the next paint. When a field opens, editorShown styles it and has fitEditor size it, then and
 * after each text change.
 */
#include "ui/ValueBox.h"
#include "ui/UiText.h"

#include <cmath>

ValueBox::ValueBox()
{
    setJustificationType (juce::Justification::centred);
    setBorderSize ({ 0, 2, 0, 2 });
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setFont (uiFont (19.0f));
    setEditable (true, false, false);
    followPalette (paletteFromSettings);
}

ValueBox::~ValueBox() = default;

void ValueBox::followPalette (std::function<const UiPalette& ()> source)
{
    paletteSource = std::move (source);
    // Colours apply at once, before the next paint. An empty source leaves the present colours in
    // place.
    if (paletteSource)
        applyPalette (paletteSource());
}

void ValueBox::paint (juce::Graphics& g)
{
    // Setting a colour it already has changes nothing, so this repaints only after a theme change.
    if (paletteSource)
        applyPalette (paletteSource());
    juce::Label::paint (g);
}

void ValueBox::applyPalette (const UiPalette& p)
{
    setColour (juce::Label::textColourId, p[4]);
    setColour (juce::Label::textWhenEditingColourId, p[4]);
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, p[2]);
    setColour (juce::TextEditor::highlightedTextColourId, p[4]);
    setColour (juce::CaretComponent::caretColourId, p[4]);
}

void ValueBox::textWasEdited()
{
    if (onTextTyped)
    {
        // The callback takes a reference it may modify, so it gets a local copy; changes to that
        // don't reach the box.
        auto text = getText();
        onTextTyped (text);
    }
}

int ValueBox::editorWidthFor (const juce::String& text) const
{
    const auto measured = text.isEmpty() ? juce::String ("0") : text;
    const int w = (int) std::ceil (getFont().getStringWidthFloat (measured));
    // A measured width of 20.3 rounds up to 21 and gives 29, or 25 in a box 25 wide.
    return w + 8 < 16 ? 16 : juce::jmin (w + 8, getWidth());
}

void ValueBox::fitEditor (juce::TextEditor& editor)
{
    const int width = editorWidthFor (editor.getText());
    editor.setBounds ((getWidth() - width) / 2, 0, width, getHeight());
}

void ValueBox::editorShown (juce::TextEditor* editor)
{
    if (editor == nullptr)
        return;
    editor->setJustification (juce::Justification::centred);
    editor->setInputRestrictions (16);
    editor->setIndents (2, 0);
    editor->setFont (getFont());
    // setFont only affects text inserted later, so the text already present needs this call.
    editor->applyFontToAllText (getFont());
    for (auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                     juce::TextEditor::shadowColourId, juce::TextEditor::backgroundColourId })
        editor->setColour (id, juce::Colours::transparentBlack);

    // Turns null once the field is deleted, so the callback can't touch a dead editor.
    juce::Component::SafePointer<juce::TextEditor> safe (editor);
    editor->onTextChange = [this, safe]
    {
        if (safe != nullptr)
            fitEditor (*safe);
    };
    // The callback only runs on a change, so the first fit is made here.
    fitEditor (*editor);
    editor->selectAll();
}
