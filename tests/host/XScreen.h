#pragma once
// What the window tests need of the X server: input sent through XTest, the event loop run for a
// while, and pictures of the whole screen as the server holds it (a hosted editor paints into its
// own X window, so only the server's picture shows what the user sees). Linux only.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestSupport.h"

#include <dlfcn.h>
#include <set>

namespace xscreen
{
// The few X calls the test needs, looked up at run time (the test program does not link X).
struct XInput
{
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);

    XInput()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        flush = (Flush) dlsym (x11, "XFlush");
        fakeMotion = (FakeMotion) dlsym (xtst, "XTestFakeMotionEvent");
        fakeButton = (FakeButton) dlsym (xtst, "XTestFakeButtonEvent");
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && fakeMotion != nullptr
            && fakeButton != nullptr)
            display = openDisplay (nullptr);
    }

    ~XInput()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool ready() const { return display != nullptr; }

    void moveTo (juce::Point<int> screen)
    {
        fakeMotion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }

    // The left button held down at a point, and let go wherever the pointer is then.
    void press (juce::Point<int> screen)
    {
        moveTo (screen);
        fakeButton (display, 1, 1, 0);
        flush (display);
    }
    void release()
    {
        fakeButton (display, 1, 0, 0);
        flush (display);
    }

    void click (juce::Point<int> screen)
    {
        press (screen);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        release();
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Flush flush = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
};

inline void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A plug-in's editor as a host opens it: in a window of its own at the screen's top left, shown.
inline std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
    if (window == nullptr)
        return window;
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    runFor (300);
    return window;
}

// The whole X screen as the server holds it.
inline juce::Image screenshot (const juce::String& name)
{
    const auto file = zolttest::outputFolder().getChildFile ("host").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::ChildProcess grab;
    if (! grab.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        return {};
    grab.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (file);
}

// How much of an area is the light background (the editor's colour 0), and how many colours it has.
struct AreaLook
{
    double backgroundShare = 0.0;
    int colours = 0;
};

inline AreaLook lookAt (const juce::Image& image, juce::Rectangle<int> area)
{
    AreaLook look;
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return look;
    std::set<juce::uint32> seen;
    int background = 0, total = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            seen.insert (c.getARGB() | 0xFF000000u);
            if (std::abs (c.getRed() - 0xFC) <= 3 && std::abs (c.getGreen() - 0xF0) <= 3 && std::abs (c.getBlue() - 0xED) <= 3)
                ++background;
            ++total;
        }
    look.backgroundShare = (double) background / (double) juce::jmax (1, total);
    look.colours = (int) seen.size();
    return look;
}
} // namespace xscreen
