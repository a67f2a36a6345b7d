#include "platform/SpecialFolders.h"

namespace platform
{
juce::File userMusicFolder()      { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File roamingAppDataFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }
juce::File commonAppDataFolder()  { return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory); }
juce::File desktopFolder()        { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
juce::File userProfileFolder()    { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

bool fileExists (const juce::File& f)   { return f != juce::File() && f.existsAsFile(); }
bool folderExists (const juce::File& f) { return f != juce::File() && f.isDirectory(); }
}
