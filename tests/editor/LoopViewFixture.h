#pragma once
// The full editor's fixture, with a loop view and a pile strip of their own built on that editor at
// their design sizes (so the editor's layout never moves them). Nothing runs on a message loop: the
// tests drive the components' handlers and the processor's actions directly, and the loops are
// small synthetic fixtures.
#include "KestovarEditorFixture.h"
#include "engine/LoopFixtures.h"

#include "editor/KestovarEditor.h"
#include "editor/LoopDisplay.h"
#include "editor/PlibPile.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/SettingsFile.h"
#include "library/StarterLoops.h"
#include "platform/Clock.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <memory>
#include <optional>

namespace loopviewtest
{
// Two bars of clicks on every beat at 120 BPM.
inline std::shared_ptr<LoopData> clickTrack()
{
    const int beat = (int) (0.5 * loopfix::rate);
    auto loop = loopfix::silentLoop (8 * beat);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 240; ++k) // a short ringing click, loud on the downbeats
            loopfix::addSample (*loop, i * beat + k, (i % 4 == 0 ? 0.9f : 0.5f) * std::exp (-k / 40.0f) * (k % 2 == 0 ? 1.0f : -1.0f));
    loopfix::finishLoop (*loop, 8);
    loop->name = "Click track";
    return loop;
}

// One kick that rings for the whole beat: cut at its hits, it is one slice.
inline std::shared_ptr<LoopData> oneHitLoop()
{
    auto loop = loopfix::silentLoop ((int) (0.5 * loopfix::rate));
    loopfix::addKick (*loop, 0);
    loopfix::finishLoop (*loop, 1);
    loop->name = "One hit";
    return loop;
}

struct ViewFixture : kested::FullEditorFixture
{
    std::unique_ptr<LoopDisplay> view;
    std::unique_ptr<PlibPile> pile;

    void SetUp() override
    {
        FullEditorFixture::SetUp();
        view = std::make_unique<LoopDisplay> (*editor);
        view->setBounds (0, 0, 768, 236);
        pile = std::make_unique<PlibPile> (*editor);
        pile->setBounds (0, 0, 768, 32);
    }

    void TearDown() override
    {
        pile.reset();
        view.reset();
        FullEditorFixture::TearDown();
    }

    // Installs a loop cut with the given CUT, with the loop's own order and no marks (a known
    // pattern to draw and to edit).
    void install (std::shared_ptr<LoopData> loop, int cut = 2)
    {
        processor.setParameterByName ("cut", (float) cut);
        processor.installLoop (std::move (loop), {});
        processor.mainPlayer.resetPattern (sliceCount());
        look();
        view->repaint();
    }

    // The editor's look at the processor, as its next tick takes it: the views show what the
    // editor saw last, so a test that changes the processor directly has it look again.
    void look() { editor->takeSnapshot(); }

    int sliceCount() const
    {
        const auto map = processor.sliceMapSnapshot();
        return map != nullptr ? map->sliceCount() : 0;
    }

    // The middle of slice i in view x (and the slice's width).
    float sliceMiddle (int i) const
    {
        const auto map = processor.sliceMapSnapshot();
        return (view->xForSliceTime (map->sliceStartBeat[(size_t) i]) + view->xForSliceTime (map->sliceEnd (i))) / 2.0f;
    }

    // The ADVANCED flag alone: the editor's layout stays as it is.
    void setAdvanced (bool on)
    {
        processor.setAdvancedView (on);
        look();
    }

    // Mouse events as the framework would deliver them. "Dragged" is the framework's own verdict
    // (a move beyond its few-pixel threshold); by default any move counts.
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks,
                                   juce::Point<float> downAt, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, dragged);
    }
    template <typename C>
    void press (C& c, juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        c.mouseDown (event (c, at, withButton (mods), clicks, at, false));
    }
    template <typename C>
    void dragTo (C& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        c.mouseDrag (event (c, to, withButton (mods), 1, from, from != to));
    }
    template <typename C>
    void release (C& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int clicks = 1,
                  std::optional<bool> dragged = {})
    {
        c.mouseUp (event (c, to, withButton (mods), clicks, from, dragged.value_or (from != to)));
    }
    template <typename C>
    void click (C& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        press (c, at, mods);
        release (c, at, at, mods);
    }
    // Press, one drag event per point, release at the last point.
    template <typename C>
    void drag (C& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = {})
    {
        press (c, from, mods);
        auto last = from;
        for (auto p : path)
        {
            dragTo (c, from, p, mods);
            last = p;
        }
        release (c, from, last, mods);
    }
    // Two clicks and the double-click, in the order the framework sends them.
    template <typename C>
    void doubleClick (C& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        click (c, at, mods);
        press (c, at, mods, 2);
        release (c, at, at, mods, 2);
        c.mouseDoubleClick (event (c, at, withButton (mods), 2, at, false));
    }
    void hover (juce::Point<float> at, juce::ModifierKeys mods = {}) { view->mouseMove (edtest::mouseAt (*view, at, mods)); }

    static juce::ModifierKeys withButton (juce::ModifierKeys mods)
    {
        return mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    }
    static juce::ModifierKeys rightButton (int extra = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extra);
    }

    // The moves the processor holds back until they settle, written now; then what the log gained.
    juce::String logSince (juce::int64 mark)
    {
        processor.flushMoves (platform::millisecondClock() + 1000);
        const auto text = getLogFile().loadFileAsString();
        return text.substring ((int) juce::jmin ((juce::int64) text.length(), mark));
    }
    juce::int64 logMark()
    {
        processor.flushMoves (platform::millisecondClock() + 1000);
        return getLogFile().loadFileAsString().length();
    }
};
} // namespace loopviewtest
