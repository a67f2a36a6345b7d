#pragma once
#include <cstdint>

// One fill that was heard: enough to write it again (the fill writer is seeded).
struct FillRecord
{
    float chaos = 0.0f;     // 0..1
    float transpose = 0.0f; // semitones
    std::uint32_t seed = 1;
};
