// The one source each bundle compiles for itself: its factory builds a processor of its edition.
// Everything else is the shared code both bundles link.
#include "processor/KestovarProcessor.h"

#ifndef ZOLT_REDUCED_EDITION
 #error "the bundle says which edition it builds (ZOLT_REDUCED_EDITION)"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestovarProcessor (ZOLT_REDUCED_EDITION != 0);
}
