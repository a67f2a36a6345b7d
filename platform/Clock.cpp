/*
 * Forwards to JUCE's two millisecond counters, one integer and one floating-point.
 */
#include "platform/Clock.h"
#include <juce_core/juce_core.h>

namespace platform
{
uint32_t millisecondClock()  { return juce::Time::getMillisecondCounter(); }
double hiResMilliseconds()   { return juce::Time::getMillisecondCounterHiRes(); }
}
