#include "ui/UiFixtures.h"

#include "ui/UiText.h"
#include "ui/ValueBox.h"

namespace
{
struct ValueBoxFixture : ::testing::Test
{
    ValueBox box;
    juce::StringArray typed;

    void SetUp() override
    {
        box.setBounds (0, 0, 80, 24);
        box.onTextTyped = [this] (juce::String& t) { typed.add (t); };
    }

    juce::TextEditor& edit()
    {
        box.showEditor();
        auto* ed = box.getCurrentTextEditor();
        EXPECT_NE (ed, nullptr);
        return *ed;
    }
};

TEST_F (ValueBoxFixture, StartsAsAnEditableCentredValue)
{
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box.getBorderSize(), juce::BorderSize<int> (0, 2, 0, 2));
    EXPECT_TRUE (box.isEditableOnSingleClick());
    EXPECT_FALSE (box.isEditableOnDoubleClick());
    EXPECT_FALSE (box.doesLossOfFocusDiscardChanges());
    EXPECT_FLOAT_EQ (box.getFont().getHeight(), uiFont (19.0f).getHeight());
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
}

TEST_F (ValueBoxFixture, EditorIsFramelessWithEverythingSelected)
{
    box.setText ("40%", juce::dontSendNotification);
    box.showEditor(); // what a click does (a click needs a window on the screen)
    auto* ed = box.getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    EXPECT_EQ (ed->getText(), "40%");
    EXPECT_EQ (ed->getHighlightedRegion(), juce::Range<int> (0, 3));
    for (auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                     juce::TextEditor::shadowColourId, juce::TextEditor::backgroundColourId })
        EXPECT_EQ (ed->findColour (id), juce::Colours::transparentBlack);
    EXPECT_EQ (ed->getLeftIndent(), 2);
    EXPECT_EQ (ed->getTopIndent(), 0);
}

TEST_F (ValueBoxFixture, RefusesTheSeventeenthCharacter)
{
    auto& ed = edit();
    ed.setText ("", false);
    ed.insertTextAtCaret ("1234567890123456");
    EXPECT_EQ (ed.getText().length(), 16);
    ed.insertTextAtCaret ("7");
    EXPECT_EQ (ed.getText(), "1234567890123456");
    ed.setText ("", false);
    ed.insertTextAtCaret ("12345678901234567890");
    EXPECT_EQ (ed.getText(), "1234567890123456");
}

TEST_F (ValueBoxFixture, EditorKeepsToTheWidthOfItsText)
{
    auto& ed = edit();
    const auto font = box.getFont();
    struct Case
    {
        juce::String text;
        int width;
    };
    const int zero = juce::jmax (16, (int) std::ceil (font.getStringWidthFloat ("0")) + 8);
    const Case cases[] = {
        { "", zero },                                                          // sized for "0"
        { "1", juce::jmax (16, (int) std::ceil (font.getStringWidthFloat ("1")) + 8) },
        { "55.5", (int) std::ceil (font.getStringWidthFloat ("55.5")) + 8 },
        { "12345678901234", 80 },                                              // limited to the box
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The editor tells of a change from the message loop; here the change callback is called
        // directly (the label's own listener would close an editor that has no keyboard focus).
        ed.setText (c.text, false);
        ASSERT_TRUE (ed.onTextChange != nullptr);
        ed.onTextChange();
        EXPECT_EQ (ed.getWidth(), c.width);
        EXPECT_EQ (ed.getX(), (80 - c.width) / 2);
        EXPECT_EQ (ed.getHeight(), 24);
    }
    EXPECT_GE (zero, 16);
}

TEST_F (ValueBoxFixture, CommittedEditsReachTheOwner)
{
    box.setText ("40%", juce::dontSendNotification);
    auto& ed = edit();
    ed.setText ("55,5", false);
    box.hideEditor (false);
    ASSERT_EQ (typed.size(), 1);
    EXPECT_EQ (typed[0], "55,5");
    EXPECT_EQ (box.getText(), "55,5");

    // Discarded edits and unchanged texts are not reported.
    auto& again = edit();
    again.setText ("70", false);
    box.hideEditor (true);
    auto& same = edit();
    juce::ignoreUnused (same);
    box.hideEditor (false);
    EXPECT_EQ (typed.size(), 1);
}

TEST_F (ValueBoxFixture, PaletteColoursTheTextAndTheEditor)
{
    box.followPalette ([]() -> const UiPalette& { return darkPalette(); });
    const auto& p = darkPalette();
    EXPECT_EQ (box.findColour (juce::Label::textColourId), p[4]);
    EXPECT_EQ (box.findColour (juce::Label::textWhenEditingColourId), p[4]);
    EXPECT_EQ (box.findColour (juce::Label::backgroundWhenEditingColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (box.findColour (juce::Label::outlineWhenEditingColourId), juce::Colours::transparentBlack);
    auto& ed = edit();
    EXPECT_EQ (ed.findColour (juce::TextEditor::highlightColourId), p[2]);
    EXPECT_EQ (ed.findColour (juce::TextEditor::highlightedTextColourId), p[4]);
    EXPECT_EQ (ed.findColour (juce::TextEditor::textColourId), p[4]);
    EXPECT_EQ (ed.findColour (juce::CaretComponent::caretColourId), p[4]);
}

// Colours come from a palette at every paint: by default the one the "dark" setting picks, so a
// switch made elsewhere (another instance's DARK MODE) shows at the box's next paint.
TEST_F (ValueBoxFixture, ColoursFollowThePaletteAtEveryPaint)
{
    box.setText ("40%", juce::dontSendNotification);
    // The text's pixels: everything the box paints is its text on a transparent ground.
    auto textColours = [this]
    {
        const auto image = edtest::paint (box);
        std::vector<juce::Colour> seen;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    seen.push_back (image.getPixelAt (x, y));
        return seen;
    };
    auto allNear = [] (const std::vector<juce::Colour>& seen, juce::Colour c)
    {
        for (auto s : seen)
            if (! edtest::nearColour (s, c, 3))
                return false;
        return ! seen.empty();
    };
    {
        edtest::ScopedDarkSetting light (false);
        EXPECT_TRUE (allNear (textColours(), lightPalette()[4]));
        edtest::ScopedDarkSetting dark (true);
        EXPECT_TRUE (allNear (textColours(), darkPalette()[4]));
        EXPECT_EQ (box.findColour (juce::Label::textWhenEditingColourId), darkPalette()[4]);
    }
    // A palette named by the owner stays, whatever the setting says; a source is asked each time.
    box.followPalette ([]() -> const UiPalette& { return darkPalette(); });
    EXPECT_TRUE (allNear (textColours(), darkPalette()[4]));
    bool useDark = false;
    box.followPalette ([&useDark]() -> const UiPalette& { return useDark ? darkPalette() : lightPalette(); });
    EXPECT_TRUE (allNear (textColours(), lightPalette()[4]));
    useDark = true;
    EXPECT_TRUE (allNear (textColours(), darkPalette()[4]));
}
} // namespace
