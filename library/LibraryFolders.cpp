/*
 * Works out the library's folder paths by appending fixed names to the base folders from
 * platform/SpecialFolders. Presets, renders and the full edition's captures all go through
 * musicFolder(), so one override moves them together. The edition flag and both overrides hold for
 * the whole process and are looked up again on each call, so a change takes effect at the next
 * path asked for.
 */
#include "library/LibraryFolders.h"
#include "library/SettingsFile.h"
#include "platform/SpecialFolders.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<bool> reducedEditionFlag { false };

juce::File& starterFolderOverride()
{
    static juce::File f;
    return f;
}

std::optional<juce::File>& musicFolderOverride()
{
    static std::optional<juce::File> f;
    return f;
}

juce::File musicFolder()
{
    return musicFolderOverride().has_value() ? *musicFolderOverride() : platform::userMusicFolder();
}

} // namespace

juce::File getAppDataFolder() { return platform::childOf (platform::roamingAppDataFolder(), "Quillmore"); }

void setReducedEditionProcessWide() { reducedEditionFlag.store (true); }
bool isReducedEditionProcessWide()  { return reducedEditionFlag.load(); }

juce::File musicSubfolder (const juce::String& name) { return platform::childOf (musicFolder(), name); }
juce::File presetsFolder()                           { return musicSubfolder ("KESTOVAR Presets"); }
juce::File defaultPresetFolder()                     { return platform::childOf (presetsFolder(), ".Default"); }
juce::File rendersFolder()                           { return musicSubfolder ("KESTOVAR Renders"); }

juce::File getCapturesFolder()
{
    // This branch is not built on the Music folder, so the Music override for tests does not move
    // it.
    if (isReducedEditionProcessWide())
        return platform::childOf (getAppDataFolder(), "KESTOVAR ZOLT/Captures");
    return musicSubfolder ("KESTOVAR Captures");
}

juce::File starterLoopsFolder()
{
    if (starterFolderOverride() != juce::File())
        return starterFolderOverride();
    return platform::childOf (platform::commonAppDataFolder(), "Quillmore/KESTOVAR/Starter Loops");
}

juce::File keptSamplesFolder() { return platform::childOf (getAppDataFolder(), "KESTOVAR/Preset Samples"); }

void setStarterLoopsFolderForTesting (const juce::File& folder) { starterFolderOverride() = folder; }
void overrideMusicFolderForTesting (std::optional<juce::File> folder) { musicFolderOverride() = std::move (folder); }

bool liesBelow (const juce::File& file, const juce::File& folder)
{
    return folder != juce::File() && file.isAChildOf (folder);
}

juce::String lastPathComponent (const juce::String& path)
{
    // A missing separator counts as -1, so a bare name is cut at 0 and comes back whole; in
    // "C:\Loops/a.wav" the later cut is 8, which leaves "a.wav". A path ending in a separator
    // gives an empty string.
    const int cut = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

void rememberLastFolder (const juce::File& folder)
{
    if (platform::folderExists (folder))
        SettingsFile::setLastFolder (folder);
}

juce::File initialBrowseFolder()
{
    // The settings file is outside input: "~" there is no folder of the user's choosing.
    const auto remembered = platform::fileAtFullPath (SettingsFile::lastFolder());
    // Looked at again because the folder may have gone since it was remembered.
    if (platform::folderExists (remembered))
        return remembered;
    return musicFolder();
}
