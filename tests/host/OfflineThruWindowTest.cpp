// The full edition as a musician arms it: THRU clicked in its window (through X), the window
// closed, then the song rendered offline by the host as fast as it goes. The recording becomes the
// loop and the diced sound comes in at the bar where real-time play brings it, at any block size.
#include "SongRender.h"

#include <cstdlib>
#include <iostream>

#if JUCE_LINUX
#include "XScreen.h"

namespace
{
using namespace songrender;
using namespace xscreen;

struct OfflineThruWindow : HostedPlugin
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }

    // A fresh full edition with THRU switched on by a click in its window.
    hostkit::LoadedPlugin armedByAClick (int blockSize)
    {
        auto loaded = loadEdition (fullEdition, rate, blockSize);
        if (loaded.instance == nullptr)
            return loaded;
        auto window = openWindow (*loaded.instance);
        EXPECT_NE (window, nullptr);
        XInput x;
        EXPECT_TRUE (x.ready()) << "no XTest on this display";
        if (window == nullptr || ! x.ready())
            return loaded;
        const auto before = logTextOf (fullEdition).length();
        // THRU: the first button after the play button in the loop view's top row.
        x.click (window->getScreenPosition() + juce::Point<int> (108, 141));
        runFor (300);
        EXPECT_TRUE (logTextOf (fullEdition).substring (before).contains ("THRU on")) << logTextOf (fullEdition).substring (before);
        window.reset();
        runFor (50);
        return loaded;
    }
};

TEST_F (OfflineThruWindow, ThruArmedInTheWindowBecomesTheLoopAtTheBarRealTimePlayDoes)
{
    const auto song = hostkit::makeDrumTrack (rate, bpm, 10);
    auto realTime = armedByAClick (512);
    ASSERT_NE (realTime.instance, nullptr);
    const auto played = renderSong (*realTime.instance, song, 512, false);
    const double playedFrom = beatWhereTheyPart (played.output, played.input);
    ASSERT_GT (playedFrom, 0.0) << "THRU never became the loop in real time";
    std::cout << "real-time play: the loop from beat " << playedFrom << "\n";
    realTime.instance.reset();

    for (const int blockSize : { 1, 64, 512, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto loaded = armedByAClick (blockSize);
        ASSERT_NE (loaded.instance, nullptr);
        const auto rendered = renderSong (*loaded.instance, song, blockSize, true);
        const double from = beatWhereTheyPart (rendered.output, rendered.input);
        std::cout << "blocks of " << blockSize << ": the loop from beat " << from << "\n";
        ASSERT_GT (from, 0.0) << "the offline render stayed the track";
        EXPECT_EQ (barOf (from), barOf (playedFrom)) << "offline from beat " << from << ", real time from beat " << playedFrom;
    }
}
} // namespace
#endif // JUCE_LINUX: the click goes through X
