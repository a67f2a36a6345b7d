#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

// DRAG WAV as both editors do it: the pattern is rendered to a file on the message thread (the file
// has to exist before the drag starts), then the file goes to the system's drag.
namespace wavdrag
{
using Render = std::function<juce::String (const std::vector<std::uint32_t>& steps, int number)>; // path or empty
using Start = std::function<bool (const juce::StringArray& files)>;

// The system's drag of files out of the window.
Start systemDrag();

// Renders, checks the file is there and hands it to start; busyOver, when given, shows the wait
// cursor over that component while the render runs.
void renderAndDrag (const Render& render, const Start& start, const std::vector<std::uint32_t>& steps,
                    int number, juce::Component* busyOver = nullptr);
} // namespace wavdrag
