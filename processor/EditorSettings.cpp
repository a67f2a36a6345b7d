#include "processor/KestovarProcessor.h"

#include <cmath>

// All three are saved with the host state, which a host may ask for from a thread of its own.

void KestovarProcessor::setCaptureBars (int bars)
{
    bars = juce::jlimit (0, 8, bars);
    {
        const juce::ScopedLock lock (stateLock);
        if (captureBars == bars)
            return;
        captureBars = bars;
    }
    tellHostStateChanged();
}

void KestovarProcessor::setUiScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return;
    {
        const juce::ScopedLock lock (stateLock);
        // A window laid out again at the scale it has changes nothing worth saving.
        const bool changed = std::abs (uiScale - scale) > 0.001;
        uiScale = scale;
        if (! changed)
            return;
    }
    tellHostStateChanged();
}

void KestovarProcessor::setAdvancedView (bool on)
{
    {
        const juce::ScopedLock lock (stateLock);
        if (advancedView == on)
            return;
        advancedView = on;
    }
    tellHostStateChanged();
}
