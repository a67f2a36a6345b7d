#include "processor/KestovarProcessor.h"

#include <cmath>

void KestovarProcessor::setCaptureBars (int bars) { captureBars = juce::jlimit (0, 8, bars); }

void KestovarProcessor::setUiScale (double scale)
{
    if (std::isfinite (scale) && scale > 0.0)
        uiScale = scale;
}

void KestovarProcessor::setAdvancedView (bool on) { advancedView = on; }
