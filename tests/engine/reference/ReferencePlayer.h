#pragma once
#include "ReferenceSends.h"
#include "engine/SlicePlayer.h"

// A player made the measure of whole renders: its sends run sample by sample (ReferenceSends.cpp) and go
// on for their whole five seconds after every send, with no early stop, as they were first written.
struct SlicePlayerReference
{
    static void makeMeasure (SlicePlayer& player) noexcept
    {
        player.sendsRun = &SendEffectsReference::process;
        player.stopsEarly = false;
    }
};
