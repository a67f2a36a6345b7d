// The question card and the card look: sizes, answers by button, key and click, deletion, and
// how they look.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "services/Question.h"

namespace
{
using servicetest::mouseUpAt;
using servicetest::pumpPendingMessages;

// Searches direct children only and gives nullptr when no text matches. Hidden buttons are found
// too, which the tests need to check that Cancel is invisible.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Finds the field even on a card opened without one, because the editor is then hidden and not
// absent.
juce::TextEditor* findField (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* e = dynamic_cast<juce::TextEditor*> (c))
            return e;
    return nullptr;
}

// Gives each test a fresh host and a list that collects the text of every yes. A no leaves the
// list empty, so its size tells the two apart.
class QuestionCard : public ::testing::Test
{
protected:
    // The fixed pixel positions in the layout test follow from this size.
    void SetUp() override { host.setSize (600, 500); }

    // Opens a card whose callback records into answers. The returned raw pointer is good until the
    // card has been answered and the messages are pumped; after that, only ref may be asked.
    Question* open (const juce::String& okText, bool withField, const juce::String& body = "Save over the preset?",
                    const UiPalette& palette = lightPalette())
    {
        showQuestionCard (host, palette, "Save preset", body, okText,
                          [this] (const juce::String& text) { answers.add (text); }, withField, "My Beat", "Name");
        // The newest card (an answered one may still wait for its deletion).
        Question* card = nullptr;
        // The loop runs on after a match, so the last child with the ID wins, and that is the card
        // in front.
        for (auto* c : host.getChildren())
            if (c->getComponentID() == "questionCard")
                card = dynamic_cast<Question*> (c);
        // A SafePointer turns null when its component is deleted, which lets tests observe the
        // deletion without touching freed memory.
        ref = card;
        return card;
    }

    juce::Component host;
    juce::StringArray answers;
    juce::Component::SafePointer<juce::Component> ref;
};

TEST_F (QuestionCard, CoversItsHostWithButtonsBelowTheBody)
{
    struct Case
    {
        const char* okText;
        bool withField;
    };
    // The three forms of the card: a question with a name field, a plain question, and a notice
    // with a single button.
    for (const auto c : { Case { "Save", true }, Case { "Save", false }, Case { "", false } })
    {
        auto* q = open (c.okText, c.withField);
        ASSERT_NE (q, nullptr);
        EXPECT_EQ (q->getBounds(), host.getLocalBounds());
        EXPECT_TRUE (q->isVisible());
        EXPECT_EQ (host.getChildren().getLast(), q); // in front

        const auto body = q->bodyHeight();
        // With one body line of 16.2 and a field this gives 16.2 + 50 + 48 + 22 + 30 + 20 = 186.2,
        // so the card starts at y = (500 - 186.2) / 2 = 156.9 and top rounds to 157.
        const auto height = body + 50 + (c.withField ? 48 : 0) + 22 + 30 + 20;
        EXPECT_FLOAT_EQ (q->cardHeight(), height);
        const auto card = q->cardBounds();
        EXPECT_FLOAT_EQ (card.getX(), 90.0f);
        EXPECT_FLOAT_EQ (card.getY(), (500.0f - height) / 2.0f);
        const int top = juce::roundToInt (card.getY());

        // An empty okText makes the card a notice: the main button then reads OK and Cancel stays
        // hidden.
        auto* ok = findButton (*q, *c.okText ? c.okText : "OK");
        ASSERT_NE (ok, nullptr);
        EXPECT_EQ (ok->getComponentID(), "main");
        // The button is 30 high and starts 50 above the card's bottom edge, which leaves 20 below
        // it. Its right edge, 378 + 110 = 488, is also that of the field, 112 + 376.
        EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (378, juce::roundToInt (top + height - 50), 110, 30));

        auto* cancel = findButton (*q, "Cancel");
        ASSERT_NE (cancel, nullptr);
        EXPECT_EQ (cancel->isVisible(), *c.okText != 0);
        // Cancel runs from 274 to 370, leaving a gap of 8 before the main button. Its bounds hold
        // even while it is hidden.
        EXPECT_EQ (cancel->getBounds(), ok->getBounds().withX (ok->getX() - 104).withWidth (96));

        auto* field = findField (*q);
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->isVisible(), c.withField);
        if (c.withField)
        {
            EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (112, juce::roundToInt (top + body + 64), 376, 34));
            EXPECT_EQ (field->getText(), "My Beat");
        }
        // Answering and pumping removes this card before the next case opens its own on the same
        // host.
        q->finish (false);
        pumpPendingMessages();
    }
}

TEST_F (QuestionCard, WrappedBodyMakesTheCardTaller)
{
    auto* one = open ("OK", false, "One line.");
    const auto oneLine = one->bodyHeight();
    // No messages are pumped until the end of the test, because this card is answered here but its
    // height is still read further down.
    one->finish (false);
    auto* three = open ("OK", false, juce::String::repeatedString ("A body text that wraps over lines. ", 5));
    const auto threeLines = three->bodyHeight();
    // Whole lines of 1.2 x 13.5.
    const auto lines = std::round (threeLines / 16.2f);
    EXPECT_NEAR (oneLine, 16.2f, 0.5f);
    EXPECT_GE (lines, 3.0f);
    EXPECT_NEAR (threeLines, lines * 16.2f, 1.0f);
    // Everything but the body has a fixed height, so the cards differ by exactly the difference of
    // their bodies.
    EXPECT_FLOAT_EQ (three->cardHeight() - one->cardHeight(), threeLines - oneLine);
    three->finish (false);
    pumpPendingMessages();
}

TEST_F (QuestionCard, AnswersByButtonKeyAndClick)
{
    enum class Way { ok, cancel, returnKey, escapeKey, clickOutside, fieldReturn, fieldEscape };
    struct Case
    {
        Way way;
        bool withField;
        bool yes;
    };
    // Each row names a way to answer, whether the card has a field, and whether the callback must
    // run.
    const Case cases[] = {
        { Way::ok, false, true },         { Way::cancel, false, false },     { Way::returnKey, false, true },
        { Way::escapeKey, false, false }, { Way::clickOutside, false, false }, { Way::fieldReturn, true, true },
        { Way::fieldEscape, true, false }, { Way::ok, true, true },
    };
    for (const auto& c : cases)
    {
        answers.clear();
        auto* q = open ("Save", c.withField);
        auto* field = findField (*q);
        switch (c.way)
        {
            // triggerClick() acts through a posted message, so the answer arrives only in the pump
            // after the switch.
            case Way::ok:           findButton (*q, "Save")->triggerClick(); break;
            case Way::cancel:       findButton (*q, "Cancel")->triggerClick(); break;
            case Way::returnKey:    EXPECT_TRUE (q->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); break;
            case Way::escapeKey:    EXPECT_TRUE (q->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); break;
            // The card starts at x = 90, so this point lies on the area around it, where a click
            // means no.
            case Way::clickOutside: mouseUpAt (*q, { 10.0f, 10.0f }); break;
            // The key goes to the editor itself, as it would while the user types, and the answer
            // must carry the new text, not the initial one.
            case Way::fieldReturn:  field->setText ("Night Drive"); field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); break;
            case Way::fieldEscape:  field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); break;
        }
        pumpPendingMessages();
        SCOPED_TRACE ((int) c.way);
        EXPECT_EQ (answers.size(), c.yes ? 1 : 0);
        // A card without a field answers with an empty text, although open() passes "My Beat"
        // every time.
        if (c.yes)
            EXPECT_EQ (answers[0], c.way == Way::fieldReturn ? "Night Drive" : (c.withField ? "My Beat" : ""));
        EXPECT_EQ (ref.getComponent(), nullptr); // deleted by the posted message
    }
}

TEST_F (QuestionCard, OnlyTheFirstAnswerCounts)
{
    auto* q = open ("Save", false);
    EXPECT_TRUE (q->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (q->isVisible());                 // hidden at once
    EXPECT_NE (ref.getComponent(), nullptr);       // deleted only later
    // The hidden card still consumes the key but must not call back a second time; the direct
    // finish() below is held to the same rule.
    EXPECT_TRUE (q->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    q->finish (true);
    EXPECT_EQ (answers.size(), 1);
    pumpPendingMessages();
    EXPECT_EQ (ref.getComponent(), nullptr);
    EXPECT_EQ (answers.size(), 1);
}

TEST_F (QuestionCard, KeysWithModifiersAndClicksOnTheCardDoNothing)
{
    auto* q = open ("", false);
    EXPECT_FALSE (q->keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (q->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (q->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (q->keyPressed (juce::KeyPress ('a')));
    // A click on the card itself must not count as one outside it.
    mouseUpAt (*q, q->cardBounds().getCentre());
    pumpPendingMessages();
    EXPECT_FALSE (q->isAnswered());
    EXPECT_TRUE (q->isVisible());

    // A single OK: Escape still answers no, so the callback stays silent.
    EXPECT_EQ (findButton (*q, "Cancel")->isVisible(), false);
    EXPECT_TRUE (q->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpPendingMessages();
    EXPECT_EQ (answers.size(), 0);
}

TEST_F (QuestionCard, CallbackMayOpenTheNextCard)
{
    // The callback adds a second card to the host while the first is still its child, so deleting
    // the first must leave the second in place.
    showQuestionCard (host, lightPalette(), "First", "Body", "Next",
                      [this] (const juce::String&) {
                          showQuestionCard (host, lightPalette(), "Second", "Body", "", nullptr, false, {}, {});
                      },
                      false, {}, {});
    auto* first = dynamic_cast<Question*> (host.findChildWithID ("questionCard"));
    first->finish (true);
    pumpPendingMessages();
    // One child remains: the answered card is gone and its successor is not.
    ASSERT_EQ (host.getNumChildComponents(), 1);
    auto* second = dynamic_cast<Question*> (host.getChildComponent (0));
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->isVisible());
    second->finish (false);
    pumpPendingMessages();
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

// The card is neither answered nor pumped here, so it has to be deleted by the destruction of the
// host itself. The host is a local one so that it can go before the test ends.
TEST_F (QuestionCard, GoesWithItsHost)
{
    auto host2 = std::make_unique<juce::Component>();
    host2->setSize (500, 400);
    showQuestionCard (*host2, darkPalette(), "Title", "Body", "OK", nullptr, true, {}, {});
    juce::Component::SafePointer<juce::Component> card (host2->findChildWithID ("questionCard"));
    ASSERT_NE (card.getComponent(), nullptr);
    host2.reset();
    EXPECT_EQ (card.getComponent(), nullptr);
}

TEST_F (QuestionCard, LooksAsDrawn)
{
    open ("Save", true, "A preset of that name exists. Save over it? The old one goes for good.");
    // The comparison gives an empty text on a match, and any other text is printed with the
    // failure.
    EXPECT_EQ (servicetest::compareWithPicture (*ref, "question-light-field"), "");
    dynamic_cast<Question*> (ref.getComponent())->finish (false);

    // The first card is answered but not yet deleted at this point. open() takes the newest one
    // and moves ref to it, so the second picture shows the right card.
    open ("", false, "Loaded.", darkPalette());
    EXPECT_EQ (servicetest::compareWithPicture (*ref, "question-dark-ok"), "");
    dynamic_cast<Question*> (ref.getComponent())->finish (false);
    pumpPendingMessages();
}

TEST_F (QuestionCard, MainButtonDarkensWhilePressedAndKeepsItsOutline)
{
    for (const auto* palette : { &lightPalette(), &darkPalette() })
    {
        // The look is driven directly, without a card, so the button needs the ID "main" that
        // cards give their main button.
        Card::Look look (*palette);
        juce::TextButton button ("Save");
        button.setComponentID ("main");
        button.setSize (110, 30);

        // Draws on a fresh transparent image each time with the same arguments except down, so a
        // difference between the two results comes from the pressed state.
        const auto draw = [&] (bool down) {
            juce::Image image (juce::Image::ARGB, 110, 30, true);
            juce::Graphics g (image);
            look.drawButtonBackground (g, button, {}, false, down);
            return image;
        };
        const auto up = draw (false);
        const auto down = draw (true);
        const auto c7 = (*palette)[7];
        // A point well inside the edges, so it shows the fill and not the outline. No label can
        // cover it, since only the background is drawn.
        const auto pressed = down.getPixelAt (20, 15);
        EXPECT_EQ (up.getPixelAt (20, 15), c7);
        // The factor is 1 / 1.15, as in JUCE's darker (0.15f), and the cast cuts off the fraction:
        // a channel of 200 gives 173.9 and is stored as 173.
        EXPECT_EQ (pressed.getRed(), (juce::uint8) (c7.getRed() * 0.86956525f));
        EXPECT_EQ (pressed.getGreen(), (juce::uint8) (c7.getGreen() * 0.86956525f));
        EXPECT_EQ (pressed.getBlue(), (juce::uint8) (c7.getBlue() * 0.86956525f));
        EXPECT_EQ (down.getPixelAt (55, 0), c7); // the outline
    }
}
} // namespace
