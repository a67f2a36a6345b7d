#include "processor/KestovarProcessor.h"

void KestovarProcessor::copyEditorSnapshot (EditorSnapshot& into) const
{
    const juce::ScopedLock lock (stateLock);
    into.statusText = statusText;
    into.recordingStatusText = getRecordingStatusText();
    // The pile is copied only when it changed: an idle editor copies no step lists.
    if (into.pileChangeCount != pile.changeCount)
    {
        into.pile = pile.entries;
        into.pileChangeCount = pile.changeCount;
    }
    into.captureBars = captureBars;
    into.advancedView = advancedView;
    into.grabPending = grabPending;
    into.uiScale = uiScale;
}
