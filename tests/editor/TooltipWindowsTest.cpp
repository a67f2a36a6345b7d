// The tooltips of both windows: each window's own tooltip window, shown with a tip, is sized and
// painted by the palette tip look in that window's palette, follows its dark mode, and fits a short
// tip on one line.
#include "KestovarEditorFixture.h"
#include "ZoltEditorFixture.h"

#include "common/PictureCompare.h"
#include "ui/Looks.h"
#include "ui/UiSettings.h"
#include "ui/UiText.h"

namespace
{
juce::TooltipWindow* tooltipWindowOf (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (auto* w = dynamic_cast<juce::TooltipWindow*> (c))
            return w;
    return nullptr;
}

// Shows a tip as the window would for a component under the mouse at (60, 40) of the editor,
// and checks it against the tip look drawn in the palette the window should use.
void expectPaletteTip (juce::Component& editor, const juce::String& text, const UiPalette& palette)
{
    SCOPED_TRACE (text.toStdString());
    auto* window = tooltipWindowOf (editor);
    ASSERT_NE (window, nullptr);
    window->displayTip (editor.localPointToGlobal (juce::Point<int> (60, 40)), text);
    ASSERT_TRUE (window->isVisible());

    TipLook expected ([&palette]() -> const UiPalette& { return palette; });
    const auto bounds = expected.getTooltipBounds (text, { 60, 40 }, editor.getLocalBounds());
    EXPECT_EQ (window->getBounds(), bounds);

    const auto shown = edtest::paint (*window);
    juce::Image drawn (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (drawn);
        expected.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
    }
    EXPECT_EQ (zolttest::comparePictures (shown, drawn).strayPixels, 0);

    // Its colours, read back: the background, the outline and the text of the palette.
    EXPECT_TRUE (edtest::nearColour (shown.getPixelAt (3, 2), palette[0]));
    EXPECT_TRUE (edtest::nearColour (shown.getPixelAt (0, shown.getHeight() / 2), palette[2]));
    int textPixels = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            textPixels += edtest::nearColour (shown.getPixelAt (x, y), palette[4], 24) ? 1 : 0;
    EXPECT_GT (textPixels, 10);
    window->hideTip();
}

// A tip of one short word or value is one line of the UI typeface high, and as wide as its text.
void expectOneLine (juce::Component& editor, const juce::String& text)
{
    auto* window = tooltipWindowOf (editor);
    ASSERT_NE (window, nullptr);
    window->displayTip (editor.localPointToGlobal (juce::Point<int> (60, 40)), text);
    const auto font = uiFont (TipLook::fontSize);
    EXPECT_LT ((float) window->getHeight(), 2.0f * font.getHeight()) << text;
    EXPECT_GE ((float) window->getWidth(), font.getStringWidthFloat (text)) << text;
    window->hideTip();
}

struct FullTips : kested::FullEditorFixture
{
};

TEST_F (FullTips, TheTooltipWindowDrawsInTheEditorsPalette)
{
    ASSERT_EQ (tooltipWindowOf (*editor), editor->tipWindow.get());
    const auto advancedTip = editor->advancedButton.getTooltip();
    for (bool dark : { false, true })
    {
        editor->applyDarkMode (dark);
        const auto& palette = dark ? darkPalette() : lightPalette();
        expectPaletteTip (*editor, "80 %", palette);
        expectPaletteTip (*editor, advancedTip, palette);
    }
    for (auto* text : { "80 %", "Next loop", "About KESTOVAR" })
        expectOneLine (*editor, text);

    // A long tip wraps within the window, and is no wider than the window leaves it.
    editor->setSize (509, 394);
    editor->tipWindow->displayTip (editor->localPointToGlobal (juce::Point<int> (400, 40)), advancedTip);
    EXPECT_TRUE (editor->getLocalBounds().contains (editor->tipWindow->getBounds()));
    EXPECT_GT ((float) editor->tipWindow->getHeight(), 2.0f * uiFont (TipLook::fontSize).getHeight());
}

struct ZoltTips : zolted::EditorFixture
{
};

TEST_F (ZoltTips, TheTooltipWindowDrawsInTheSettingsPalette)
{
    for (bool dark : { false, true })
    {
        edtest::ScopedDarkSetting setting (dark);
        const auto& palette = dark ? darkPalette() : lightPalette();
        expectPaletteTip (*editor, "80 %", palette);
        expectPaletteTip (*editor, editor->getStage().getTooltip(), palette);
    }
    for (auto* text : { "80 %", "Click to type a value" })
        expectOneLine (*editor, text);
}
} // namespace
