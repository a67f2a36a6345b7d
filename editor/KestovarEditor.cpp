#include "editor/KestovarEditor.h"

#include "editor/UiSettings.h"
#include "processor/KestovarProcessor.h"

KestovarEditor::KestovarEditor (KestovarProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), dark (isDarkMode())
{
    setOpaque (true);
    setSize (designWidth, designHeight);
}

KestovarEditor::~KestovarEditor() = default;

void KestovarEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette()[0]);
}

void KestovarEditor::repaintAreas()
{
    repaint();
}

KestovarEditor* findKestovarEditor (const juce::WeakReference<juce::Component>& component)
{
    return dynamic_cast<KestovarEditor*> (component.get());
}

float editorParameterValue (const KestovarEditor& editor, const juce::String& parameterId)
{
    return editor.processor.findParameterValue (parameterId).value_or (0.0f);
}
