/*
 * Gathers each list through a callback handed to scanFolderEntries and sorts it once the scan has
 * ended. Loop files pass through scanLoopFiles, which drops other file types and dot names;
 * presets are folders and have a callback of their own. Listing presets can also change the disk,
 * since it finishes interrupted saves first. The comparators end in compareFileNames, with folder
 * or rank deciding before it where the list needs that.
 */
#include "library/LoopLists.h"
#include "library/FolderScan.h"
#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "platform/SpecialFolders.h"

#include <algorithm>

namespace
{
bool isListedLoopFile (const juce::File& f)
{
    return isAudioFile (f) && ! f.getFileName().startsWithChar ('.');
}

juce::Array<juce::File> scanLoopFiles (const juce::File& folder, bool recursive, int limit)
{
    juce::Array<juce::File> found;
    scanFolderEntries (folder, recursive, FolderScanKind::files, [&] (const juce::File& f) {
        if (isListedLoopFile (f))
            found.add (f);
        // False ends the scan. With a limit of 2000 the file that brings the count to 2000 is
        // still kept; zero or less means no limit. Sorting comes later, so the scan's own order
        // decides which files a capped list holds.
        return limit <= 0 || found.size() < limit;
    });
    return found;
}

// less must be a strict ordering, false for two equal files, as std::sort requires.
template <typename Less>
void sortFiles (juce::Array<juce::File>& files, Less less)
{
    std::sort (files.begin(), files.end(), less);
}

void sortByName (juce::Array<juce::File>& files)
{
    sortFiles (files, [] (const juce::File& a, const juce::File& b) { return compareFileNames (a, b) < 0; });
}

juce::String folderPart (const juce::File& root, const juce::File& f)
{
    const auto parent = f.getParentDirectory();
    // Files lying directly in the root get an empty key, which sorts ahead of the sub-folders'
    // names.
    if (parent == root)
        return {};
    return parent.getRelativePathFrom (root);
}
} // namespace

const juce::StringArray& loopFileExtensions()
{
    static const juce::StringArray extensions { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "aac" };
    return extensions;
}

bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension (loopFileExtensions().joinIntoString (";"));
}

juce::String audioFileWildcard()
{
    juce::StringArray patterns;
    for (const auto& e : loopFileExtensions())
        patterns.add ("*." + e);
    return patterns.joinIntoString (";");
}

juce::Array<juce::File> listLoopFiles (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    auto files = scanLoopFiles (folder, true, maxListedLoopFiles);
    if (files.size() >= 2)
        sortFiles (files, [&folder] (const juce::File& a, const juce::File& b) { return lessByFolderThenName (folder, a, b); });
    return files;
}

juce::Array<juce::File> listSiblingLoopFiles (const juce::File& file)
{
    if (file == juce::File())
        return {};
    // No limit here, so a file in a folder of more than 2000 is still listed with its neighbours.
    auto files = scanLoopFiles (file.getParentDirectory(), false, 0);
    sortByName (files);
    return files;
}

juce::Array<juce::File> listCaptureFiles()
{
    const auto folder = getCapturesFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    auto files = scanLoopFiles (folder, false, 0);
    sortByName (files);
    return files;
}

juce::Array<juce::File> listPresets()
{
    const auto folder = presetsFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    juce::Array<juce::File> presets;
    scanFolderEntries (folder, false, FolderScanKind::folders, [&] (const juce::File& f) {
        // Leaving this early also means that a listing does not finish a save in the hidden
        // .Default folder.
        if (f.getFileName().startsWithChar ('.'))
            return true;
        finishPresetSave (f); // a save cut short is put right before the folder counts
        if (platform::fileExists (getPresetFile (f)))
            presets.add (f);
        return true;
    });
    sortByName (presets);
    return presets;
}

juce::Array<juce::File> listStarterFiles()
{
    auto files = listLoopFiles (starterLoopsFolder());
    // Replaces the folder order of listLoopFiles: rank and name alone decide, across sub-folders.
    sortFiles (files, lessStarterFile);
    return files;
}

int compareFileNames (const juce::File& a, const juce::File& b)
{
    // Puts "Loop 2" before "Loop 10".
    return a.getFileName().compareNatural (b.getFileName(), false);
}

bool lessByFolderThenName (const juce::File& root, const juce::File& a, const juce::File& b)
{
    const auto byFolder = folderPart (root, a).compareNatural (folderPart (root, b), false);
    if (byFolder != 0)
        return byFolder < 0;
    return compareFileNames (a, b) < 0;
}

int starterFileRank (const juce::File& file)
{
    const auto name = file.getFileName();
    // Has to come first: "Breakbeat Drums 90.wav" also holds "drum" and "break" and would get 0
    // below.
    if (name.startsWithIgnoreCase ("Breakbeat Drums"))
        return -1;
    if (name.containsIgnoreCase ("drum") || name.containsIgnoreCase ("break"))
        return 0;
    return 1;
}

bool lessStarterFile (const juce::File& a, const juce::File& b)
{
    const auto ra = starterFileRank (a), rb = starterFileRank (b);
    if (ra != rb)
        return ra < rb;
    return compareFileNames (a, b) < 0;
}
