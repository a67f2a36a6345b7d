#include "library/LibraryFolders.h"
#include "library/SettingsFile.h"
#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"

namespace
{
juce::File& starterFolderOverride()
{
    static juce::File f;
    return f;
}

juce::File childOf (const juce::File& base, const juce::String& relative)
{
    // An empty base would silently turn into the root folder.
    if (base == juce::File())
        return {};
    return base.getChildFile (relative);
}
} // namespace

juce::File musicSubfolder (const juce::String& name) { return childOf (platform::userMusicFolder(), name); }
juce::File presetsFolder()                           { return musicSubfolder ("KESTOVAR Presets"); }
juce::File defaultPresetFolder()                     { return childOf (presetsFolder(), ".Default"); }
juce::File rendersFolder()                           { return musicSubfolder ("KESTOVAR Renders"); }

juce::File getCapturesFolder()
{
    if (isReducedEditionProcessWide())
        return childOf (getAppDataFolder(), "KESTOVAR ZOLT/Captures");
    return musicSubfolder ("KESTOVAR Captures");
}

juce::File starterLoopsFolder()
{
    if (starterFolderOverride() != juce::File())
        return starterFolderOverride();
    return childOf (platform::commonAppDataFolder(), "Quillmore/KESTOVAR/Starter Loops");
}

void setStarterLoopsFolderForTesting (const juce::File& folder) { starterFolderOverride() = folder; }

bool liesBelow (const juce::File& file, const juce::File& folder)
{
    return folder != juce::File() && file.isAChildOf (folder);
}

void rememberLastFolder (const juce::File& folder)
{
    if (platform::folderExists (folder))
        SettingsFile::setLastFolder (folder);
}

juce::File initialBrowseFolder()
{
    const auto remembered = SettingsFile::lastFolder();
    if (juce::File::isAbsolutePath (remembered) && platform::folderExists (juce::File (remembered)))
        return juce::File (remembered);
    return platform::userMusicFolder();
}
