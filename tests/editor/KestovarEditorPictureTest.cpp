// The whole full editor painted headless in both views and both palettes at three window sizes,
// and in its bypassed and About states, compared with committed pictures.
#include "KestovarEditorFixture.h"

#include "ui/UiSettings.h"

namespace
{
struct FullPictures : kested::FullEditorFixture
{
    // The editor built in a palette and a view, with a loop, at a scale of the design.
    void show (bool darkMode, bool advanced, double scale)
    {
        setDarkMode (darkMode);
        processor.setAdvancedView (advanced);
        processor.loadStarterLoop (0);
        processor.updatePlibPile(); // the first roll lands in the pile strip
        reopen();
        editor->setSize (juce::roundToInt (KestovarEditor::designWidth * scale),
                         juce::roundToInt (KestovarEditor::designHeight * scale));
        tick();
    }
};

TEST_F (FullPictures, BothViewsBothPalettesThreeSizes)
{
    for (bool darkMode : { false, true })
        for (bool advanced : { false, true })
            for (double scale : { 0.6, 1.0, 2.0 })
            {
                show (darkMode, advanced, scale);
                const auto name = juce::String ("full-") + (advanced ? "advanced" : "simple") + "-"
                                  + (darkMode ? "dark" : "light") + "-" + juce::String (scale, 1);
                EXPECT_TRUE (edtest::matchesReference (picture(), name));
            }
}

TEST_F (FullPictures, BypassedDimsAllButTheHeaderAndTheBypassedCaption)
{
    show (false, true, 1.0);
    processor.setParameterByName ("bypass", 1.0f);
    tick();
    EXPECT_TRUE (edtest::matchesReference (picture(), "full-bypassed"));
}

TEST_F (FullPictures, AdvancedWhileCapturing)
{
    show (false, true, 1.0);
    processor.startRecording (false);
    tick();
    EXPECT_TRUE (edtest::matchesReference (picture(), "full-advanced-capture"));
}

TEST_F (FullPictures, AboutPanelInBothPalettes)
{
    for (bool darkMode : { false, true })
    {
        show (darkMode, false, 1.0);
        click (*editor->aboutHotspot, { 100.0f, 20.0f });
        EXPECT_TRUE (edtest::matchesReference (picture(), juce::String ("full-about-") + (darkMode ? "dark" : "light")));
    }
}
} // namespace
