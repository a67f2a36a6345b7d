#pragma once
// A full-edition processor with its editor on a hand-set clock; the editor's timer is stepped by the
// test (no message loop runs), and links go to the test instead of the system's browser.
#include "ui/UiFixtures.h"

#include "common/TestSupport.h"
#include "editor/KestovarEditor.h"
#include "engine/WavWriter.h"
#include "library/SettingsFile.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "services/UpdateCheck.h"

#include <atomic>
#include <memory>
#include <thread>

namespace kested
{
// A host that keeps saving the state from a thread of its own while the test goes on.
struct SavingHost
{
    explicit SavingHost (KestovarProcessor& p)
        : thread ([this, &p]
                  {
                      while (running.load())
                      {
                          juce::MemoryBlock state;
                          p.getStateInformation (state);
                          ++saves;
                      }
                  })
    {
    }
    ~SavingHost() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    // Waits until the host has saved at least n times.
    void waitFor (int n) const
    {
        while (saves.load() < n)
            std::this_thread::yield();
    }

    std::atomic<bool> running { true };
    std::atomic<int> saves { 0 };
    std::thread thread;
};

struct FullEditorFixture : ::testing::Test
{
    KestovarProcessor processor { false };
    std::unique_ptr<KestovarEditor> editor;
    double clockMs = 10000.0;
    juce::Array<juce::URL> opened;

    void SetUp() override
    {
        // Every editor starts the update check: here it looks for a list that is not there.
        updatetesting::overrideList (juce::URL (zolttest::tempHome().getChildFile ("no update list.json")).toString (false));
        editor = open (processor);
    }

    void TearDown() override
    {
        close (editor);
        SettingsFile::location().deleteFile();
        for (int i = 0; i < 1000 && updatecheck::isRunning(); ++i)
            juce::Thread::sleep (2);
        updatetesting::restore();
    }

    std::unique_ptr<KestovarEditor> open (KestovarProcessor& p)
    {
        auto e = std::make_unique<KestovarEditor> (p);
        e->clock = [this] { return clockMs; };
        e->openUrl = [this] (const juce::URL& address) { opened.add (address); };
        return e;
    }

    static void close (std::unique_ptr<KestovarEditor>& e)
    {
        if (e != nullptr)
            e->processor.editorBeingDeleted (e.get());
        e.reset();
    }

    // Builds the editor again, so that it starts from what the test has just set.
    void reopen()
    {
        close (editor);
        editor = open (processor);
        tick();
    }

    void withLoop()
    {
        processor.loadStarterLoop (0);
        tick();
    }

    void setAdvanced (bool on)
    {
        processor.setAdvancedView (on);
        editor->setAdvancedView();
        tick();
    }

    void tick() { editor->timerCallback(); }
    void advance (double ms)
    {
        clockMs += ms;
        tick();
    }

    // A press and release at one point, through the component's own handlers.
    static void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        c.mouseDown (edtest::mouseAt (c, at, mods));
        c.mouseUp (edtest::mouseAt (c, at, mods));
    }
    static void clickMiddle (juce::Component& c) { click (c, c.getLocalBounds().toFloat().getCentre()); }
    // A release of the mouse at a point, as a click that ends there.
    static void release (juce::Component& c, juce::Point<float> at) { c.mouseUp (edtest::mouseAt (c, at)); }
    // A button clicked in its middle with the left button.
    static void press (juce::Button& b) { click (b, b.getLocalBounds().toFloat().getCentre(), juce::ModifierKeys::leftButtonModifier); }

    // What the activity log gained since the mark.
    juce::String logSince (juce::int64 mark) const
    {
        auto text = getLogFile().loadFileAsString();
        return text.substring ((int) juce::jmin ((juce::int64) text.length(), mark));
    }
    juce::int64 logMark() const { return getLogFile().loadFileAsString().length(); }

    // The design child with this component ID.
    juce::Component* child (const juce::String& id) const { return editor->content.findChildWithID (id); }

    juce::Image picture() { return edtest::paint (*editor); }

    // A two-second loop file with a click on every beat at 120 BPM, in a folder of the test's HOME.
    static juce::File writeLoop (const juce::String& relativePath)
    {
        const auto file = zolttest::tempHome().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> audio (2, 96000);
        audio.clear();
        for (int beat = 0; beat < 4; ++beat)
            for (int i = 0; i < 400; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, beat * 24000 + i, 0.8f * (1.0f - (float) i / 400.0f));
        writeWavFile (file, audio, 48000.0);
        return file;
    }
};
} // namespace kested
