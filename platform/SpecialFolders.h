#pragma once
#include <juce_core/juce_core.h>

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

// Existence tests by path (a file attribute lookup on Windows).
bool fileExists (const juce::File& f);
bool folderExists (const juce::File& f);
}
