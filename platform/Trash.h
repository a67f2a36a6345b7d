#pragma once
#include <juce_core/juce_core.h>

namespace platform
{
// Moves a file or folder to the user's Trash (the Recycle Bin on Windows, the freedesktop Trash on
// Linux). Returns false, leaving it where it was, when that cannot be done: nothing is deleted, also
// where the platform's own move would delete what its Trash refuses.
bool moveToTrash (const juce::File& item);

// The freedesktop Trash folder used on Linux ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
juce::File freedesktopTrashFolder();
}
