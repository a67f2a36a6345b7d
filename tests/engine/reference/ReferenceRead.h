#pragma once
#include "engine/SliceVoice.h"

// The voices' windowed-sinc read as it was first made fast (weights from the table four taps at a time
// by gathering entry pairs, and kept at speed 1): the engine's read is held to it, sample for sample.
struct ReferenceWeightCache
{
    float centre = -1.0f;
    float norm = 1.0f;
    alignas (16) float weights[32] {};
};

void referenceReadInterpolated (const float* pairs, const float* left, const float* right, int length, double x,
                                double speed, float& outLeft, float& outRight, ReferenceWeightCache* cache = nullptr) noexcept;
