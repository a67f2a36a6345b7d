#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/UiPalette.h"

class KestovarProcessor;

// The window of the full edition: an 848 x 656 design scaled uniformly to the window. Its parts
// (loop view, pile strip, knobs, tags, menus) reach the processor and the palette through it.
class KestovarEditor : public juce::AudioProcessorEditor,
                       public ThemeOwner
{
public:
    static constexpr int designWidth = 848, designHeight = 656;

    explicit KestovarEditor (KestovarProcessor& processor);
    ~KestovarEditor() override;

    void paint (juce::Graphics&) override;

    bool isDark() const override { return dark; }
    // Repaints the editor and what shows the loop; called after loop changes.
    void repaintAreas();

    KestovarProcessor& processor;
    bool dark = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovarEditor)
};

// The editor behind a weak reference, or null when it is gone or is another kind of component.
KestovarEditor* findKestovarEditor (const juce::WeakReference<juce::Component>& component);

// The plain value of a parameter (host tree first, then the hidden tree); 0 when there is none.
float editorParameterValue (const KestovarEditor& editor, const juce::String& parameterId);
