// The full editor's About panel: where a click lands, the links (through the editor's hook), the
// problem report, the SHOW TIPS switch and the tooltip window that follows it.
#include "KestovarEditorFixture.h"

#include "ui/UiSettings.h"
#include "ui/UiText.h"
#include "services/Question.h"
#include "services/ReportCard.h"
#include "services/ReportEndpoint.h"

namespace
{
struct FullAbout : kested::FullEditorFixture
{
    KestovarEditor::AboutPanel& panel() { return *editor->aboutPanel; }

    void openPanel()
    {
        click (*editor->aboutHotspot, { 100.0f, 20.0f });
        ASSERT_TRUE (panel().isVisible());
    }

    // A click on the panel at a point relative to the card's corner.
    void clickCard (juce::Point<float> offset) { click (panel(), panel().cardOrigin() + offset); }
};

TEST_F (FullAbout, TheHotspotOpensThePanelInFront)
{
    EXPECT_FALSE (panel().isVisible());
    click (*editor->aboutHotspot, { 300.0f, 20.0f }); // released outside the hotspot
    EXPECT_FALSE (panel().isVisible());
    openPanel();
    EXPECT_EQ (editor->content.getChildren().getLast(), &panel());
    EXPECT_EQ (panel().cardOrigin(), juce::Point<float> (224.0f, 128.0f));

    const int w = juce::roundToInt (trackedTextWidth (uiFont (11.0f), "SHOW TIPS", 1.54f) + 20.0f) + 4;
    EXPECT_EQ (editor->tipsCheck->getBounds(), juce::Rectangle<int> (juce::roundToInt (424.0f - w / 2.0f), 474, w, 20));
}

// The framework's corner resizer of the window, when one shows.
juce::Component* shownCorner (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr && c->isVisible())
            return c;
    return nullptr;
}

TEST_F (FullAbout, TheCornerResizerIsGoneWhileThePanelCoversTheDesign)
{
    ASSERT_NE (shownCorner (*editor), nullptr);
    openPanel();
    EXPECT_EQ (shownCorner (*editor), nullptr);
    // A resize while the panel shows does not bring it back.
    editor->setSize (1000, 800);
    EXPECT_EQ (shownCorner (*editor), nullptr);
    EXPECT_TRUE (editor->isResizable());

    clickCard ({ 200, 40 }); // closes the panel
    ASSERT_FALSE (panel().isVisible());
    auto* corner = shownCorner (*editor);
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1000 - 18, 800 - 18, 18, 18));
    EXPECT_EQ (editor->getChildren().getLast(), editor->tipWindow.get()); // tips stay in front of it
    openPanel();
    EXPECT_EQ (shownCorner (*editor), nullptr);
}

// A card closes by posting its deletion: the messages run until it has gone.
bool cardGoes (juce::Component& content, const char* id)
{
    for (int i = 0; i < 300 && content.findChildWithID (id) != nullptr; ++i)
        edtest::runMessagesFor (5.0);
    return content.findChildWithID (id) == nullptr;
}

TEST_F (FullAbout, TheCornerResizerIsGoneWhileACardCoversTheDesign)
{
    // The report card, opened from the panel, which it hides.
    openPanel();
    clickCard ({ 200, 282 });
    auto* report = dynamic_cast<ReportCard*> (editor->content.findChildWithID ("reportCard"));
    ASSERT_NE (report, nullptr);
    ASSERT_FALSE (panel().isVisible());
    EXPECT_EQ (shownCorner (*editor), nullptr);
    editor->setSize (1000, 800); // a resize under the card does not bring it back
    EXPECT_EQ (shownCorner (*editor), nullptr);
    report->cancelOrClose();
    ASSERT_TRUE (cardGoes (editor->content, "reportCard"));
    auto* corner = shownCorner (*editor);
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1000 - 18, 800 - 18, 18, 18));
    EXPECT_EQ (editor->getChildren().getLast(), editor->tipWindow.get()); // tips stay in front of it

    // A question card, answered.
    showQuestionCard (editor->content, editor->palette(), "Replace preset?", "There is one.", "Replace", nullptr,
                      false, {}, {});
    auto* question = dynamic_cast<Question*> (editor->content.findChildWithID ("questionCard"));
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (shownCorner (*editor), nullptr);
    question->finish (false);
    ASSERT_TRUE (cardGoes (editor->content, "questionCard"));
    EXPECT_NE (shownCorner (*editor), nullptr);
}

TEST_F (FullAbout, EachClickDoesWhatLiesUnderIt)
{
    const auto site = makerSite();
    ASSERT_TRUE (site.startsWith ("https://"));
    struct Case
    {
        const char* what;
        juce::Point<float> at; // from the card's corner
        const char* opens;     // the page's path, or nullptr
        const char* logLine;
        bool staysOpen;
    };
    const Case cases[] = {
        { "web site row", { 200, 210 }, "/", "Move: website opened", true },
        { "web site row, its top-left corner", { 60, 196 }, "/", "Move: website opened", true },
        { "web site row, its right edge", { 340, 210 }, nullptr, nullptr, false },
        { "web site row, its bottom edge", { 200, 224 }, nullptr, nullptr, false },
        { "the gap below it", { 200, 231.9f }, nullptr, nullptr, false },
        { "manual row, its top", { 200, 232 }, "/manuals/KESTOVAR-Manual.pdf", "Move: manual opened", true },
        { "left of the rows", { 59.9f, 246 }, nullptr, nullptr, false },
        { "the logo", { 200, 40 }, nullptr, nullptr, false },
        { "the title", { 200, 96 }, nullptr, nullptr, false },
        { "outside the card", { -50, -50 }, nullptr, nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openPanel();
        opened.clear();
        const auto mark = logMark();
        clickCard (c.at);
        EXPECT_EQ (panel().isVisible(), c.staysOpen);
        if (c.opens != nullptr)
        {
            ASSERT_EQ (opened.size(), 1);
            EXPECT_EQ (opened[0].toString (false), site + c.opens);
            EXPECT_TRUE (logSince (mark).contains (c.logLine));
        }
        else
        {
            EXPECT_TRUE (opened.isEmpty());
        }
    }
}

TEST_F (FullAbout, TheReportRowOpensTheReportCardOverTheDesign)
{
    openPanel();
    clickCard ({ 200, 282 });
    auto* card = editor->content.findChildWithID ("reportCard");
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->isVisible());
    EXPECT_FALSE (panel().isVisible()); // the card hides its caller while it is open
    EXPECT_TRUE (opened.isEmpty());
    // Bypass never dims a card.
    processor.setParameterByName ("bypass", 1.0f);
    tick();
    EXPECT_FLOAT_EQ (card->getAlpha(), 1.0f);
}

TEST_F (FullAbout, ShowTipsSwitchesTheTooltipsAndKeepsThePanelOpen)
{
    openPanel();
    auto& tips = *editor->tipWindow;
    ASSERT_TRUE (tips.tipsShown);
    auto& check = *editor->tipsCheck;

    for (bool nowShown : { false, true })
    {
        const auto mark = logMark();
        clickMiddle (check);
        EXPECT_EQ (tips.tipsShown, nowShown);
        EXPECT_EQ (areTipsShown(), nowShown);
        EXPECT_TRUE (logSince (mark).contains (nowShown ? "Move: Show tips on" : "Move: Show tips off"));
        EXPECT_TRUE (panel().isVisible());
        if (! nowShown)
            EXPECT_TRUE (tips.getTipFor (editor->mixKnob).isEmpty());
    }

    // Released outside the switch: nothing.
    check.mouseUp (edtest::mouseAt (check, { -5.0f, 5.0f }));
    EXPECT_TRUE (tips.tipsShown);

    // The next window opens with the setting.
    setTipsShown (false);
    reopen();
    EXPECT_FALSE (editor->tipWindow->tipsShown);
    EXPECT_TRUE (editor->tipWindow->getTipFor (editor->chaosKnob).isEmpty());
}
} // namespace
