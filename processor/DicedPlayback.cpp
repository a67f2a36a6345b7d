#include "processor/KestovarProcessor.h"

// Playback of the diced loop and the clean loop; silent until a loop is installed.
void KestovarProcessor::renderDicedLoop (juce::AudioBuffer<float>&, bool, double, double) {}
void KestovarProcessor::renderCleanLoop (int) {}
void KestovarProcessor::onNewSliceMap() {}
void KestovarProcessor::onPlayerReset() {}
