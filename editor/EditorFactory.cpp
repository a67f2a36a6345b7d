// The processor asks here for its window, so that nothing below the windows includes them.
#include "editor/KestovarEditor.h"
#include "editor/ZoltEditor.h"
#include "processor/KestovarProcessor.h"

juce::AudioProcessorEditor* createEditorFor (KestovarProcessor& processor)
{
    if (processor.isReducedEdition())
        return new ZoltEditor (processor);
    return new KestovarEditor (processor);
}
