// The full edition's window as a host shows it: the built "KESTOVAR" bundle's editor on a real X
// display, resized through the host, its ADVANCED button clicked through X and the screen
// photographed. (Both editions' windows opened and closed while audio runs: EditorWindowTest.)
#include "HostFixture.h"

#include <cstdlib>

#if JUCE_LINUX
#include "XScreen.h"

namespace
{
using namespace xscreen;

struct FullEditorWindow : HostedPlugin
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }
};

TEST_F (FullEditorWindow, ResizesThroughTheHostTakesAClickAndPaints)
{
    auto loaded = loadEdition (fullEdition);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ASSERT_TRUE (plugin.hasEditor());

    auto window = openWindow (plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 848);
    EXPECT_EQ (window->getHeight(), 656);

    // The host asks; the plug-in's limits answer (509 x 394 up to 2544 x 1968, any shape between).
    struct Ask
    {
        int width, height, gotWidth, gotHeight;
    };
    for (const auto& ask : { Ask { 1272, 984, 1272, 984 }, Ask { 300, 200, 509, 394 }, Ask { 1200, 656, 1200, 656 },
                             Ask { 600, 900, 600, 900 }, Ask { 848, 656, 848, 656 } })
    {
        window->setSize (ask.width, ask.height);
        runFor (150);
        EXPECT_EQ (window->getWidth(), ask.gotWidth) << ask.width << "x" << ask.height;
        EXPECT_EQ (window->getHeight(), ask.gotHeight) << ask.width << "x" << ask.height;
    }

    runFor (300);
    const auto origin = window->getScreenPosition();
    const auto simple = screenshot ("full-editor-simple");
    ASSERT_TRUE (simple.isValid()) << "no screenshot (ImageMagick's import)";
    const auto whole = lookAt (simple, { origin.x, origin.y, 848, 656 });
    EXPECT_GT (whole.backgroundShare, 0.5) << "the window is not the editor's light background";
    EXPECT_GT (whole.colours, 20) << "the window looks blank";
    // The effect switches' corner of the design is empty in the simple view.
    const juce::Rectangle<int> effects (origin.x + 155, origin.y + 422, 49, 116);
    EXPECT_GT (lookAt (simple, effects).backgroundShare, 0.95);

    XInput x;
    ASSERT_TRUE (x.ready()) << "no XTest on this display";
    const auto before = logTextOf (fullEdition).length();
    x.click (origin + juce::Point<int> (426, 62)); // ADVANCED, in the header
    runFor (400);
    EXPECT_TRUE (logTextOf (fullEdition).substring (before).contains ("Move: ADVANCED view"))
        << logTextOf (fullEdition).substring (before);

    const auto advanced = screenshot ("full-editor-advanced");
    ASSERT_TRUE (advanced.isValid());
    EXPECT_LT (lookAt (advanced, effects).backgroundShare, 0.5) << "the ADVANCED view did not show";
    EXPECT_GT (lookAt (advanced, { origin.x, origin.y, 848, 656 }).colours, 20);

    window.reset();
    runFor (100);
}
// DRAG WAV for real: a drag out of a pile cell, through X, renders the roll into the renders folder
// before the file drag starts; the file is a WAV that the plug-in's own loop reader opens again.
TEST_F (FullEditorWindow, ADragOutOfThePileStripLeavesAWavTheLoopReaderOpens)
{
    // The instance starts from a saved default with a starter loop, so the pile has its first roll.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto defaultPreset = music.getChildFile ("KESTOVAR Presets/.Default");
    ASSERT_TRUE (defaultPreset.createDirectory().wasOk());
    defaultPreset.getChildFile (".Default.kestovar").replaceWithText ("<KESTOVAR loop=\"starter:0\"/>");

    auto loaded = loadEdition (fullEdition);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ASSERT_FALSE (stateProperty (plugin, "loop").isEmpty());
    auto window = openWindow (plugin);
    ASSERT_NE (window, nullptr);
    runFor (300); // the plug-in's timer files the roll playing now

    XInput x;
    ASSERT_TRUE (x.ready()) << "no XTest on this display";
    const auto renders = music.getChildFile ("KESTOVAR Renders");
    const auto before = logTextOf (fullEdition).length();
    const auto cell = window->getScreenPosition() + juce::Point<int> (40 + 92 + 8, 362 + 16); // the first cell
    x.press (cell);
    runFor (100);
    for (int dy = 2; dy <= 12; dy += 2)
    {
        x.moveTo (cell + juce::Point<int> (0, dy));
        runFor (40);
    }
    runFor (300);
    x.release();
    runFor (400);

    const auto log = logTextOf (fullEdition).substring (before);
    EXPECT_TRUE (log.contains ("Move: DRAG WAV: plib 1")) << log;
    const auto files = renders.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1) << log;
    window.reset();
    runFor (100);

    // A second instance opens the file as its loop (a preset's loop lies in the preset's folder).
    ASSERT_TRUE (files[0].copyFileTo (defaultPreset.getChildFile (files[0].getFileName())));
    defaultPreset.getChildFile (".Default.kestovar")
        .replaceWithText ("<KESTOVAR loop=\"" + files[0].getFileName() + "\"/>");
    auto second = loadEdition (fullEdition);
    ASSERT_NE (second.instance, nullptr);
    EXPECT_TRUE (stateProperty (*second.instance, "loop").endsWith (files[0].getFileName()));
    EXPECT_TRUE (stateProperty (*second.instance, "loopName").isNotEmpty()) << "the file was not opened";
    // 4 s at 120 BPM: the one-bar loop twice over, to cover a whole two-bar fill period.
    EXPECT_EQ (stateProperty (*second.instance, "beats"), "8");
}
} // namespace
#endif // JUCE_LINUX: the window is driven and photographed through X
