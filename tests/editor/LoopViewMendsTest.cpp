// What the loop view does when the loop changes under it: which source it follows, gestures begun on
// another loop, an effect bar whose slice is gone, and the host's change gestures of the DELAY drag.
#include "LoopViewFixture.h"

namespace juce
{
// The framework's own step of the message loop, to run what was posted with callAsync.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using loopviewtest::ViewFixture;
using P = juce::Point<float>;

void runPostedMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

struct MendFixture : ViewFixture
{
    void zoomInWithTheBarOpen()
    {
        setAdvanced (true);
        view->viewZoom = 0.25;
        view->viewOffset = 0.1;
        view->showFxBarForSlice (1);
        ASSERT_TRUE (view->fxBar->isVisible());
    }
    void paintOnce() { edtest::paint (*view); }
};

TEST_F (MendFixture, ANewRegionOrLengthOfTheSameFileKeepsTheZoomAnotherFileResetsIt)
{
    install (loopfix::drumLoop());
    paintOnce();
    zoomInWithTheBarOpen();

    processor.setRegion (24000, 168000);
    processor.cycleLoopLength();
    paintOnce();
    runPostedMessages();
    EXPECT_EQ (view->viewZoom, 0.25);
    EXPECT_EQ (view->viewOffset, 0.1);
    EXPECT_TRUE (view->fxBar->isVisible());

    install (loopviewtest::clickTrack());
    paintOnce();
    EXPECT_EQ (view->viewZoom, 1.0);
    EXPECT_EQ (view->viewOffset, 0.0);
    EXPECT_TRUE (view->fxBar->isVisible()); // closed by a posted call, not inside the paint
    runPostedMessages();
    EXPECT_FALSE (view->fxBar->isVisible());
    EXPECT_EQ (view->fxSlice, -1);
}

TEST_F (MendFixture, ALoopThatTakesTheFreedLoopsPlaceIsStillAnotherLoop)
{
    // Loops without a source file are known by the record itself. The first one is freed before the
    // next is made, so the allocator may hand the next one the same address.
    auto makeBare = []
    {
        auto loop = loopfix::drumLoop();
        loop->fileAudio.reset();
        loop->fileOverview.clear();
        return loop;
    };
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        {
            auto loop = makeBare();
            install (loop);
        }
        paintOnce();
        view->viewZoom = 0.5;
        processor.clearLoop();
        processor.freeRetiredLoops();
        install (makeBare());
        processor.freeRetiredLoops();
        paintOnce();
        EXPECT_EQ (view->viewZoom, 1.0);
    }
}

TEST_F (MendFixture, ARegionGestureBegunOnAnotherLoopIsDropped)
{
    juce::MemoryBlock starterProject;
    install (makeStarterLoop (1));
    processor.getStateInformation (starterProject);

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "a capture landed", [this] { install (loopviewtest::clickTrack()); } },
        { "the host restored a project", [&] { processor.setStateInformation (starterProject.getData(), (int) starterProject.getSize()); } },
        { "the loop length was changed", [this] { processor.cycleLoopLength(); } },
        { "the loop was cleared", [this] { processor.clearLoop(); } },
    };
    for (const auto& c : cases)
    {
        for (bool dragAfterTheChange : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (dragAfterTheChange ? ", then dragged" : ""));
            install (loopfix::drumLoop());
            const P from { 24.0f, 50.0f }, to { 294.0f, 50.0f }; // the left handle to beat 3
            press (*view, from);
            dragTo (*view, from, to);
            ASSERT_EQ (view->regionGesture, 1);
            const auto mark = logMark();
            c.change();
            const auto loopNow = processor.loopSnapshot();
            if (dragAfterTheChange)
            {
                dragTo (*view, from, to.translated (10.0f, 0.0f));
                EXPECT_EQ (view->regionGesture, 0);
            }
            release (*view, from, to);
            EXPECT_EQ (processor.loopSnapshot(), loopNow); // nothing installed over the new loop
            if (loopNow != nullptr)
                EXPECT_EQ (loopNow->regionStart, 0);
            EXPECT_FALSE (logSince (mark).contains ("Region:"));
        }
    }
}

TEST_F (MendFixture, TheEffectBarClosesWhenItsSliceIsCutAway)
{
    install (loopfix::drumLoop()); // 16 slices
    setAdvanced (true);
    view->showFxBarForSlice (14);
    ASSERT_TRUE (view->fxBar->isVisible());

    processor.setParameterByName ("cut", 3.0f); // 8 slices
    processor.resliceLoop ({});
    ASSERT_EQ (sliceCount(), 8);

    // A click that comes before the bar's timer: no effect on slice 15 or on any other.
    const auto mark = logMark();
    click (*view->fxBar, { 30.0f + 10.0f, 12.0f });
    EXPECT_FALSE (logSince (mark).contains ("effects:"));
    EXPECT_FALSE (view->fxBar->isVisible());
    EXPECT_EQ (view->fxSlice, -1);

    // And by its own timer.
    view->showFxBarForSlice (7);
    ASSERT_TRUE (view->fxBar->isVisible());
    processor.setParameterByName ("cut", 0.0f);
    install (loopviewtest::oneHitLoop(), 0);
    view->fxBar->timerCallback();
    EXPECT_FALSE (view->fxBar->isVisible());
}

//==============================================================================
struct Gestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index == trackDelayIndex)
            events.add (open ? "change" : "change outside");
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == trackDelayIndex)
        {
            events.add ("begin");
            open = true;
        }
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == trackDelayIndex)
        {
            events.add ("end");
            open = false;
        }
    }
    int trackDelayIndex = -1;
    bool open = false;
    juce::StringArray events;
};

TEST_F (MendFixture, EveryDelayDragIsOneGestureAndAClosedWindowEndsIt)
{
    Gestures gestures;
    gestures.trackDelayIndex = processor.findParameter ("trackdelay")->getParameterIndex();
    processor.addListener (&gestures);
    auto& box = view->delayBox;

    drag (box, { 50, 13 }, { { 50, 10 }, { 50, 3 }, { 50, -17 } });
    EXPECT_EQ (gestures.events, juce::StringArray ({ "begin", "change", "change", "change", "end" }));
    EXPECT_FLOAT_EQ (box.delayMs(), 15.0f);

    gestures.events.clear();
    doubleClick (box, { 50, 13 });
    EXPECT_EQ (gestures.events, juce::StringArray ({ "begin", "end", "begin", "end", "change outside" }));
    EXPECT_FLOAT_EQ (box.delayMs(), 0.0f);

    // The window goes while the button is still down.
    gestures.events.clear();
    press (box, { 50, 13 });
    dragTo (box, { 50, 13 }, { 50, 0 });
    EXPECT_TRUE (box.isGestureOpen());
    view.reset();
    EXPECT_EQ (gestures.events, juce::StringArray ({ "begin", "change", "end" }));
    EXPECT_FALSE (gestures.open);
    processor.removeListener (&gestures);
}
} // namespace
