#pragma once
#include "engine/SendEffects.h"

// SendEffects::process as it was first written, one sample through the whole delay and plate at a time:
// kept here as the measure the engine's block-wise process is held to, on the same object's state.
struct SendEffectsReference
{
    static void process (SendEffects& fx, const float* reverbLeft, const float* reverbRight, const float* delayLeft,
                         const float* delayRight, float* mixLeft, float* mixRight, int n, double delayTime,
                         double grid) noexcept;
};
