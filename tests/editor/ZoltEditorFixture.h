#pragma once
// A reduced-edition processor with its editor on a hand-set clock; the editor's timer is stepped by
// the test (no message loop runs), and every hand-over to the system goes through the editor's hooks.
#include "ui/UiFixtures.h"

#include "editor/ZoltEditor.h"
#include "library/SettingsFile.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <memory>

namespace zolted
{
struct EditorFixture : ::testing::Test
{
    KestovarProcessor processor;
    std::unique_ptr<ZoltEditor> editor;
    double clockMs = 10000.0;
    juce::Array<std::vector<std::uint32_t>> renders;
    juce::StringArray dragged;
    juce::String renderResult;

    void SetUp() override { editor = open (processor); }

    void TearDown() override
    {
        close (editor);
        SettingsFile::location().deleteFile();
    }

    std::unique_ptr<ZoltEditor> open (KestovarProcessor& p)
    {
        auto e = std::make_unique<ZoltEditor> (p);
        e->clock = [this] { return clockMs; };
        e->renderWav = [this] (const std::vector<std::uint32_t>& steps, int number)
        {
            renders.add (steps);
            lastNumber = number;
            return renderResult;
        };
        e->startFileDrag = [this] (const juce::StringArray& files)
        {
            dragged.addArray (files);
            return true;
        };
        return e;
    }

    static void close (std::unique_ptr<ZoltEditor>& e)
    {
        if (e != nullptr)
            e->getProcessor().editorBeingDeleted (e.get());
        e.reset();
    }

    // A loop to roll, and THRU off (the reduced edition starts armed).
    void withLoop()
    {
        processor.loadStarterLoop (0);
        processor.recordArmed = false;
        tick();
    }

    void tick() { editor->timerCallback(); }
    void advance (double ms)
    {
        clockMs += ms;
        tick();
    }

    template <typename C>
    void click (C& c, juce::Point<float> at)
    {
        c.mouseDown (edtest::mouseAt (c, at));
        c.mouseUp (edtest::mouseAt (c, at));
    }
    template <typename C>
    void clickMiddle (C& c)
    {
        click (c, c.getLocalBounds().toFloat().getCentre());
    }

    // What the activity log gained since the mark.
    juce::String logSince (juce::int64 mark) const
    {
        auto text = getLogFile().loadFileAsString();
        return text.substring ((int) juce::jmin ((juce::int64) text.length(), mark));
    }
    juce::int64 logMark() const { return getLogFile().loadFileAsString().length(); }

    juce::Image picture() { return edtest::paint (*editor); }

    int lastNumber = -1;
};
} // namespace zolted
