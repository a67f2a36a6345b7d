#pragma once
#include <juce_core/juce_core.h>

#include <optional>

// The user and machine folders the system works in. On Windows these are the shell folders
// (music, roaming and all-users application data, Desktop, profile); elsewhere the nearest
// equivalents JUCE knows.
namespace platform
{
juce::File userMusicFolder();
juce::File roamingAppDataFolder();
juce::File commonAppDataFolder();
juce::File desktopFolder();
juce::File userProfileFolder();

// Tests stand in for a system that cannot name the roaming application-data folder (the Windows
// shell then gives an empty path); an empty optional gives the system's folder back.
void setRoamingAppDataFolderForTesting (std::optional<juce::File> folder);

// base's child at the relative path, or an empty File when the system named no base (an empty
// base would silently turn into the root folder).
juce::File childOf (const juce::File& base, const juce::String& relative);

// Existence tests by path (a file attribute lookup on Windows).
bool fileExists (const juce::File& f);
bool folderExists (const juce::File& f);
}
