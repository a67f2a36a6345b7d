// The plug-in's window as a host shows it: the built bundle's editor opened on a real X display,
// resized by the host, clicked through X and photographed at X level (the plug-in paints into its
// own X window, so only the server's picture shows what the user sees).
#include "HostFixture.h"
#include "common/AudioThread.h"
#include "common/TestSupport.h"

#include <cstdlib>

#if JUCE_LINUX
#include "XScreen.h"

namespace
{
using namespace xscreen;

struct EditorWindow : HostedPlugin
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }
};

TEST_F (EditorWindow, OpensResizesSquareTakesAClickAndPaints)
{
    auto loaded = load();
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ASSERT_TRUE (plugin.hasEditor());

    auto window = openWindow (plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 440);
    EXPECT_EQ (window->getHeight(), 440);

    struct Ask
    {
        int width, height, side;
    };
    for (const auto& ask : { Ask { 330, 330, 330 }, Ask { 880, 880, 880 }, Ask { 440, 440, 440 },
                             Ask { 200, 200, 330 }, Ask { 1200, 1200, 880 } })
    {
        window->setSize (ask.width, ask.height);
        runFor (150);
        EXPECT_EQ (window->getWidth(), ask.side) << ask.width;
        EXPECT_EQ (window->getHeight(), ask.side) << ask.width;
    }
    window->setSize (700, 500);
    runFor (150);
    EXPECT_EQ (window->getWidth(), window->getHeight());

    // A large window is painted all over by the plug-in, scaled.
    window->setSize (880, 880);
    runFor (400);
    const auto large = screenshot ("editor-880");
    ASSERT_TRUE (large.isValid()) << "no screenshot (ImageMagick's import)";
    const auto origin = window->getScreenPosition();
    const auto whole = lookAt (large, { origin.x, origin.y, 880, 880 });
    EXPECT_GT (whole.backgroundShare, 0.5) << "the window is not the editor's light background";
    EXPECT_GT (whole.colours, 20) << "the window looks blank";
    // The DRAG WAV chip's corner of the design (18, 404, 98, 24) is drawn twice as large.
    const auto chip = lookAt (large, { origin.x + 36, origin.y + 808, 196, 48 });
    EXPECT_GT (chip.colours, 3);
    EXPECT_LT (lookAt (large, { origin.x + 880, origin.y, 60, 880 }).backgroundShare, 0.05)
        << "the editor drew outside its window";

    // A click on the dice of a fresh instance (armed, nothing recorded yet) ends THRU.
    window->setSize (440, 440);
    runFor (300);
    XInput x;
    ASSERT_TRUE (x.ready()) << "no XTest on this display";
    const auto before = getLogFileText().length();
    x.click (window->getScreenPosition() + juce::Point<int> (220, 157));
    runFor (400);
    const auto added = getLogFileText().substring (before);
    EXPECT_TRUE (added.contains ("Move: Dice: stop THRU")) << added;

    const auto shot = screenshot ("editor-440");
    ASSERT_TRUE (shot.isValid());
    const auto look = lookAt (shot, { window->getScreenX(), window->getScreenY(), 440, 440 });
    EXPECT_GT (look.backgroundShare, 0.5);
    EXPECT_GT (look.colours, 20);

    window.reset();
    runFor (100);
}

// Both editions' windows.
struct EditionWindow : HostedEdition
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }
};

TEST_P (EditionWindow, OpensAndClosesWhileAudioRuns)
{
    auto loaded = load (48000.0, 256);
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    plugin.prepareToPlay (48000.0, 256);

    // The host's audio thread plays noise through it the whole time.
    zolttest::AudioThread audio (plugin, false);

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
        if (window == nullptr)
        {
            ADD_FAILURE() << "no editor";
            break;
        }
        window->addToDesktop (0);
        window->setVisible (true);
        if (round % 10 == 3) // the host resizes it now and then
            window->setSize (window->getWidth() + 4 * round, window->getHeight() + 4 * round);
        runFor (round % 5 == 0 ? 40 : 15);
        window.reset();
        runFor (5);
    }
    audio.stop();
    plugin.releaseResources();
    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_EQ (audio.badSamples.load(), 0);
}

ZOLT_FOR_BOTH_EDITIONS (EditionWindow);
} // namespace
#endif // JUCE_LINUX: the window is driven and photographed through X
