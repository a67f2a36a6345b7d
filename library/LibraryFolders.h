#pragma once
#include <juce_core/juce_core.h>

#include <optional>

// Where the system keeps and looks for files. Every folder is derived from three base folders the
// operating system names (Music, roaming application data, all-users application data); nothing
// here creates anything on disk. A base folder the system cannot name gives empty results, never
// a folder below the root.

// The maker's folder inside the roaming application-data folder (need not exist).
juce::File getAppDataFolder();

// Which edition this process runs: the first reduced-edition processor marks it, and the log's
// stem and the captures folder follow.
void setReducedEditionProcessWide();
bool isReducedEditionProcessWide();

// The Music folder with name appended.
juce::File musicSubfolder (const juce::String& name);
juce::File presetsFolder();
juce::File defaultPresetFolder();
juce::File rendersFolder();
// Depends on the edition: the reduced edition keeps its captures below the maker's folder.
juce::File getCapturesFolder();
// Read-only, filled by the installer.
juce::File starterLoopsFolder();
// Where loops loaded from presets keep their samples, apart from the presets (library/KeptSamples).
juce::File keptSamplesFolder();

// Remembers an existing folder as "lastFolder" in the settings file (anything else is ignored).
void rememberLastFolder (const juce::File& folder);
// Where the file chooser starts: the remembered folder while it exists, else the Music folder.
juce::File initialBrowseFolder();

// Tests point the starter folder somewhere of their own; an empty file restores the shared one.
void setStarterLoopsFolderForTesting (const juce::File& folder);
// Tests stand in a Music folder of their own (an empty file: the system names none); nullopt
// goes back to the system's.
void overrideMusicFolderForTesting (std::optional<juce::File> folder);

// True when file lies below folder (at any depth). Paths compare as the file system does.
bool liesBelow (const juce::File& file, const juce::File& folder);

// The last component of a path written on any system (split at "/" and at a backslash).
juce::String lastPathComponent (const juce::String& path);
