#pragma once
#include "engine/Pile.h"

#include <juce_core/juce_core.h>

#include <vector>

// What the windows show of the state that a host may rewrite from a thread of its own (a restore
// above all): a copy taken under the processor's state lock once per editor tick and after each
// of the editor's own actions. Paints and ticks read this copy, never the processor's members, so
// none of them reads a text or the pile while a restore is writing it. What the processor keeps in
// atomics, and the loop records shared through their pointers, are read where they are.
struct EditorSnapshot
{
    juce::String statusText;
    juce::String recordingStatusText;
    // The pile's entries; copied again only when the pile's change count has moved.
    std::vector<PlibRecord> pile;
    int pileChangeCount = -1;
    int captureBars = 0;
    bool advancedView = false;
    bool grabPending = false;
    double uiScale = 0.0;
};
