/*
 * Builds, lays out and answers the confirmation card. showQuestionCard creates it, ties it to the
 * host and gives it the keyboard; after that the buttons, the keys and a click outside the panel
 * lead to finish, which accepts one answer. The body text is laid out once, in the constructor,
 * and its height drives the card's height and the positions of field and buttons. The card owns
 * itself: it is deleted through finish or together with its host.
 */
#include "services/Question.h"

#include "ui/UiText.h"

namespace
{
// Card::width less 22 px on each side. It has to match the content width drawCard returns, because
// the body's lines are broken at this width.
constexpr float bodyWidth = 376.0f;
}

Question::Question (const UiPalette& palette, const juce::String& titleText, const juce::String& body,
                    const juce::String& okText, Callback callbackToUse, bool hasTextField,
                    const juce::String& initialText, const juce::String& placeholder)
    : look (palette), title (titleText), bodyText (body), callback (std::move (callbackToUse)), withTextField (hasTextField)
{
    setWantsKeyboardFocus (true);
    setLookAndFeel (&look);

    juce::AttributedString text;
    text.append (bodyText, uiFont (13.5f), look.colour (4));
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    bodyLayout.createLayout (text, bodyWidth, 10000000.0f);

    okButton.setButtonText (okText.isEmpty() ? juce::String ("OK") : okText);
    okButton.setComponentID ("main");
    okButton.onClick = [this] { finish (true); };
    addAndMakeVisible (okButton);

    cancelButton.onClick = [this] { finish (false); };
    addChildComponent (cancelButton);
    // An empty okText makes a plain notice: one button reading OK and no Cancel.
    cancelButton.setVisible (okText.isNotEmpty());

    textField.setFont (uiFont (14.0f));
    textField.setIndents (10, 8);
    textField.setText (initialText, false);
    textField.setTextToShowWhenEmpty (placeholder, look.colour (5));
    textField.onReturnKey = [this] { finish (true); };
    textField.onEscapeKey = [this] { finish (false); };
    addChildComponent (textField);
    textField.setVisible (withTextField);
}

Question::~Question()
{
    // look is a member and dies with the card, so the component lets go of it first.
    setLookAndFeel (nullptr);
}

float Question::cardHeight() const
{
    // After the body come 50 for the title area, 48 for the field, a 22 gap, 30 for the buttons
    // and 20 below them. A 40 px body with a field gives 210.
    return bodyHeight() + 50.0f + (withTextField ? 48.0f : 0.0f) + 22.0f + 30.0f + 20.0f;
}

juce::Rectangle<float> Question::cardBounds() const
{
    const auto h = cardHeight();
    return { ((float) getWidth() - Card::width) / 2.0f, ((float) getHeight() - h) / 2.0f, Card::width, h };
}

void Question::resized()
{
    const auto card = cardBounds();
    const auto left = juce::roundToInt (card.getX());
    const auto top = juce::roundToInt (card.getY());
    const auto h = cardHeight();

    textField.setBounds (left + 22, juce::roundToInt ((float) top + bodyHeight() + 64.0f), 376, 34);
    // 288 + 110 = 398 leaves the 22 px margin on the right; Cancel ends 8 px to the left of this
    // button.
    okButton.setBounds (left + 288, juce::roundToInt ((float) top + h - 50.0f), 110, 30);
    cancelButton.setBounds (okButton.getX() - 104, okButton.getY(), 96, 30);
}

void Question::paint (juce::Graphics& g)
{
    const auto content = drawCard (g, cardBounds(), look, title);
    bodyLayout.draw (g, { content.getX(), content.getY(), content.getWidth(), bodyHeight() });
}

void Question::mouseUp (const juce::MouseEvent& e)
{
    if (! cardBounds().contains (e.position))
        finish (false);
}

bool Question::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! (key.getModifiers().isShiftDown() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown());
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        finish (true);
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        finish (false);
        return true;
    }
    return false;
}

void Question::finish (bool yes)
{
    // Deletion is only posted, so a second key press or click can still get here; without this
    // check the callback could run twice.
    if (answered)
        return;
    answered = true;

    // Local copies, because the callback may lead to the card's deletion while it is still
    // running, for instance by closing the host.
    const auto answer = callback;
    const auto text = withTextField ? textField.getText() : juce::String();
    Card::deleteLater (*this);
    setVisible (false);
    // The callback may open a new card while this one waits, hidden, for its deletion.
    if (yes && answer)
        answer (text);
}

void showQuestionCard (juce::Component& host, const UiPalette& palette, const juce::String& title,
                       const juce::String& bodyText, const juce::String& okText, Question::Callback callback,
                       bool withTextField, const juce::String& initialText, const juce::String& placeholder)
{
    auto* card = new Question (palette, title, bodyText, okText, std::move (callback), withTextField, initialText, placeholder);
    card->setComponentID ("questionCard");
    card->setBounds (0, 0, host.getWidth(), host.getHeight());
    card->setVisible (true);
    host.addChildComponent (card);
    card->hostWatch.watch (host);
    card->toFront (false);

    if (withTextField)
    {
        // Only a component that is showing can take the focus, so this comes after the card was
        // added to the host.
        card->textField.grabKeyboardFocus();
        card->textField.selectAll();
    }
    else
    {
        card->grabKeyboardFocus();
    }
}
