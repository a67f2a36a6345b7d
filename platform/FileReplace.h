#pragma once
#include <juce_core/juce_core.h>

namespace platform
{
// Renames the file from to to in one step, replacing a file already there, so that to is never
// missing on the way (juce::File::moveFileTo deletes it first). Both must lie on the same volume.
// False, with both left as they were, when the system refused.
bool replaceFile (const juce::File& from, const juce::File& to);
}
