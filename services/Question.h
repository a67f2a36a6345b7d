#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "services/Card.h"

#include <functional>

// The confirmation card: a title, a body text, an OK button, an optional Cancel button and an
// optional one-line text field. Only a yes answer calls back, with the field's text (empty when
// there is no field). The first answer hides the card and posts its deletion.
class Question : public juce::Component
{
public:
    using Callback = std::function<void (const juce::String&)>;

    Question (const UiPalette& palette, const juce::String& title, const juce::String& bodyText,
              const juce::String& okText, Callback callback, bool withTextField,
              const juce::String& initialText, const juce::String& placeholder);
    ~Question() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void finish (bool yes);

    float bodyHeight() const { return bodyLayout.getHeight(); }
    float cardHeight() const;
    juce::Rectangle<float> cardBounds() const;
    bool isAnswered() const { return answered; }
    const juce::String& getTitle() const { return title; }
    const juce::String& getBodyText() const { return bodyText; }

private:
    Card::Look look;
    juce::String title;
    juce::String bodyText;
    juce::TextLayout bodyLayout;
    Callback callback;
    juce::TextEditor textField;
    juce::TextButton okButton;
    juce::TextButton cancelButton { "Cancel" };
    bool withTextField = false;
    bool answered = false;
    Card::HostWatch hostWatch { *this };

    friend void showQuestionCard (juce::Component&, const UiPalette&, const juce::String&, const juce::String&,
                                  const juce::String&, Callback, bool, const juce::String&, const juce::String&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Question)
};

// Opens a Question over the whole host (component ID "questionCard"); the answer comes only
// through the callback. With a text field the field takes the keyboard, all its text selected.
void showQuestionCard (juce::Component& host, const UiPalette& palette, const juce::String& title,
                       const juce::String& bodyText, const juce::String& okText, Question::Callback callback,
                       bool withTextField, const juce::String& initialText, const juce::String& placeholder);
