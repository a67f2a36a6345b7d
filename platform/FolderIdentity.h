#pragma once
#include <juce_core/juce_core.h>

namespace platform
{
// A text that is the same for every path naming one folder (links and "." / ".." resolved), so a
// scan that follows links can tell a folder it has already entered. Empty when it cannot be found.
juce::String folderIdentity (const juce::File& folder);
}
