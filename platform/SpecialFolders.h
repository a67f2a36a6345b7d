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
// base would silently turn into the root folder). For the system's own fixed relative paths only.
juce::File childOf (const juce::File& base, const juce::String& relative);

// Every name from outside (typed by the user, taken from a file's name or read from a saved
// state) is joined to a folder only through these: getChildFile reads such a name as a path, so
// on Linux and macOS "~" is the home folder and "~Beat" a path below the working folder.
//
// folder's direct child called name, or an empty File when name cannot be one direct child of it:
// empty, "." or "..", or holding a slash; on Windows also a backslash, a colon (a drive or a
// stream), a trailing dot or blank (Windows drops them) or a device name. Anything else, "~" and
// "~x" too, is a plain name (a backslash is one on Linux and macOS).
juce::File childNamed (const juce::File& folder, const juce::String& name);

// The first of stem + suffix and its numbered variants (JUCE's getNonexistentChildFile naming
// without brackets: "Take 2", "Roll 12_2") that does not exist yet, joined as childNamed does;
// an empty File when stem + suffix cannot be a direct child.
juce::File freshChildNamed (const juce::File& folder, const juce::String& stem, const juce::String& suffix);

// A full path read from outside, or an empty File when it is not a full path of this system
// (juce::File::isAbsolutePath also takes "~x" on Linux and macOS, and "C:x" on Windows).
juce::File fileAtFullPath (const juce::String& path);

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension and blanks before it: names Windows
// keeps for its devices.
bool isWindowsDeviceName (const juce::String& name);

// Existence tests by path (a file attribute lookup on Windows).
bool fileExists (const juce::File& f);
bool folderExists (const juce::File& f);
}
