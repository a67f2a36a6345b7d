#pragma once
#include <cstdint>

namespace platform
{
// Millisecond clock for timing control moves (wraps after ~49 days, like the Windows one).
uint32_t millisecondClock();
// High-resolution clock in milliseconds, for watchdogs and animations.
double hiResMilliseconds();
}
