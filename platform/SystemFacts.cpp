/*
 * Passes on JUCE's system queries with light tidying: memory is kept from going negative, the
 * processor text trimmed and the logon name cut.
 */
#include "platform/SystemFacts.h"

namespace platform
{
int physicalMemoryMegabytes()
{
    return juce::jmax (0, juce::SystemStats::getMemorySizeInMegabytes());
}

juce::String hostProgramName()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
}

juce::String processorBrand()
{
    return juce::SystemStats::getCpuModel().trim();
}

juce::String userName()
{
    return juce::SystemStats::getLogonName().substring (0, 255);
}
}
