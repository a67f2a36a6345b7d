#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The wait cursor over a component while a long job runs on the message thread; the component's own
// cursor comes back when the object goes.
class BusyCursor
{
public:
    explicit BusyCursor (juce::Component& c) : component (c), previous (c.getMouseCursor())
    {
        component.setMouseCursor (juce::MouseCursor::WaitCursor);
        juce::MouseCursor::showWaitCursor();
    }

    ~BusyCursor()
    {
        component.setMouseCursor (previous);
        juce::MouseCursor::hideWaitCursor();
    }

private:
    juce::Component& component;
    juce::MouseCursor previous;

    JUCE_DECLARE_NON_COPYABLE (BusyCursor)
};
