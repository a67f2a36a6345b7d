/*
 * Renders a pattern to a WAV on the calling thread and passes its path to a replaceable drag
 * function, stopping quietly when no usable file came out.
 */
#include "editor/WavDrag.h"

#include "ui/BusyCursor.h"

#include <optional>

namespace wavdrag
{
Start systemDrag()
{
    return [] (const juce::StringArray& files)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, nullptr, nullptr); };
}

void renderAndDrag (const Render& render, const Start& start, const std::vector<std::uint32_t>& steps,
                    int number, juce::Component* busyOver)
{
    juce::String path;
    {
        // The inner scope ends before the drag starts, so the wait cursor is gone by then.
        std::optional<BusyCursor> busy;
        if (busyOver != nullptr)
            busy.emplace (*busyOver);
        path = render ? render (steps, number) : juce::String();
    }
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;
    if (start)
        start (juce::StringArray (path));
}
} // namespace wavdrag
