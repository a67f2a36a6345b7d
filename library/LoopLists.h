#pragma once
#include <juce_core/juce_core.h>

// Lists of loop files, captures, presets and starter files, filtered to audio files and put into a
// fixed human order. Every call reads the disk again; nothing is cached.

// "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "aac", compared without case.
const juce::StringArray& loopFileExtensions();
bool isAudioFile (const juce::File& file);
// "*.wav;*.aif;..." for the file chooser.
juce::String audioFileWildcard();

constexpr int maxListedLoopFiles = 2000;

// The folder's loop files and those of its sub-folders (at most 2000), in folder-then-name order.
juce::Array<juce::File> listLoopFiles (const juce::File& folder);
// The loop files lying directly in the file's own folder (the file included), in name order.
juce::Array<juce::File> listSiblingLoopFiles (const juce::File& file);
juce::Array<juce::File> listCaptureFiles();
// Preset folders that hold their preset file; the saved default never shows.
juce::Array<juce::File> listPresets();
juce::Array<juce::File> listStarterFiles();

// Natural comparison of the two names (digit runs by value, white space skipped, no case).
int compareFileNames (const juce::File& a, const juce::File& b);
bool lessByFolderThenName (const juce::File& root, const juce::File& a, const juce::File& b);
// -1 for names beginning "Breakbeat Drums", 0 for names holding "drum" or "break", else 1.
int starterFileRank (const juce::File& file);
bool lessStarterFile (const juce::File& a, const juce::File& b);
