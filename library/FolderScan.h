#pragma once
#include <juce_core/juce_core.h>

#include <functional>

// Bounded directory scans for the loop lists. A scan follows links to folders but enters every
// folder once, goes at most maxDepth folders down and looks at no more than maxEntries entries, so
// a folder like "/" or a link that points back up cannot keep the message thread busy for long.
struct FolderScanLimits
{
    int maxEntries = 50000;
    int maxDepth = 24;
};

enum class FolderScanKind
{
    files,
    folders
};

// Calls visit for each file (or folder) in the order the scan yields them, descending into
// sub-folders when recursive; visit returns false to stop. Hidden entries are included.
void scanFolderEntries (const juce::File& folder, bool recursive, FolderScanKind kind,
                        const std::function<bool (const juce::File&)>& visit, FolderScanLimits limits = {});
