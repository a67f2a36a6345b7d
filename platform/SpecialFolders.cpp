/*
 * Looks up standard folders through JUCE on each call; only the roaming folder can be replaced,
 * through an override held in one static variable.
 */
#include "platform/SpecialFolders.h"

namespace platform
{
namespace
{
std::optional<juce::File>& roamingOverride()
{
    static std::optional<juce::File> folder;
    return folder;
}
} // namespace

void setRoamingAppDataFolderForTesting (std::optional<juce::File> folder) { roamingOverride() = std::move (folder); }

juce::File userMusicFolder()      { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File roamingAppDataFolder()
{
    // An override that holds an empty File still counts as set, so tests can make this return no
    // folder.
    if (roamingOverride().has_value())
        return *roamingOverride();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
juce::File commonAppDataFolder()  { return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory); }
juce::File desktopFolder()        { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
juce::File userProfileFolder()    { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

juce::File childOf (const juce::File& base, const juce::String& relative)
{
    return base == juce::File() ? juce::File() : base.getChildFile (relative);
}

bool fileExists (const juce::File& f)   { return f != juce::File() && f.existsAsFile(); }
// The empty File is ruled out first because JUCE can report it as a directory.
bool folderExists (const juce::File& f) { return f != juce::File() && f.isDirectory(); }
}
