#include "processor/KestovarProcessor.h"

#include <cmath>

// All three are saved with the host state, which a host may ask for from a thread of its own.

void KestovarProcessor::setCaptureBars (int bars)
{
    const juce::ScopedLock lock (stateLock);
    captureBars = juce::jlimit (0, 8, bars);
}

void KestovarProcessor::setUiScale (double scale)
{
    const juce::ScopedLock lock (stateLock);
    if (std::isfinite (scale) && scale > 0.0)
        uiScale = scale;
}

void KestovarProcessor::setAdvancedView (bool on)
{
    const juce::ScopedLock lock (stateLock);
    advancedView = on;
}
