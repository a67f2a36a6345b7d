/*
 * Walks a folder tree depth first, passing files or folders to a callback. One Scan is shared by
 * every level of the recursion, so the entry limit and the stop flag hold for the whole tree and
 * not per folder.
 */
#include "library/FolderScan.h"
#include "platform/FolderIdentity.h"

#include <set>

namespace
{
struct Scan
{
    bool recursive;
    FolderScanKind kind;
    const std::function<bool (const juce::File&)>& visit;
    FolderScanLimits limits;
    int entries = 0;
    bool stopped = false;
    std::set<juce::String> entered;
};

void walk (Scan& scan, const juce::File& folder, int depth)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (++scan.entries > scan.limits.maxEntries)
        {
            scan.stopped = true;
            return;
        }
        const auto file = entry.getFile();
        if (entry.isDirectory())
        {
            if (scan.kind == FolderScanKind::folders && ! scan.visit (file))
            {
                scan.stopped = true;
                return;
            }
            if (scan.recursive && depth < scan.limits.maxDepth)
            {
                // Identity, not path, decides whether a folder was entered, so a link back up is
                // still visited but not descended into. A folder without an identity is not
                // entered.
                const auto id = platform::folderIdentity (file);
                if (id.isNotEmpty() && scan.entered.insert (id).second)
                    walk (scan, file, depth + 1);
                if (scan.stopped)
                    return;
            }
        }
        else if (scan.kind == FolderScanKind::files && ! scan.visit (file))
        {
            scan.stopped = true;
            return;
        }
    }
}
} // namespace

void scanFolderEntries (const juce::File& folder, bool recursive, FolderScanKind kind,
                        const std::function<bool (const juce::File&)>& visit, FolderScanLimits limits)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;
    Scan scan { recursive, kind, visit, limits, 0, false, {} };
    // The root counts as entered, so a link to it from below doesn't start the walk again.
    scan.entered.insert (platform::folderIdentity (folder));
    walk (scan, folder, 0);
}
