#pragma once
#include <juce_core/juce_core.h>

// Facts about the machine and the process for the problem report. On Windows these come from the
// system (memory status, the process's module path, the CPUID brand string, the logon name);
// elsewhere from the nearest equivalents JUCE knows.
namespace platform
{
// Total physical memory in MiB, as juce::SystemStats gives it (0 when unknown).
int physicalMemoryMegabytes();
// File name without extension of the program that loaded the plug-in (empty when unknown).
juce::String hostProgramName();
// The processor's brand string, trimmed; empty when the processor gives none.
juce::String processorBrand();
// The user's logon name, at most 255 characters (read only to blank it out of texts).
juce::String userName();
}
