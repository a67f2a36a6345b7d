#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// Preset folders on disk. A preset is a folder in the presets folder named after the preset; it
// holds the preset file (the folder's name followed by ".kestovar": the state as XML text) and,
// for a loop read from a file, its own copy of that file, which the state's "loop" names. Nothing
// here ever deletes what a user saved: files a save replaces go to the Trash. Message thread.

// The preset file inside a preset folder, whatever the folder is called ("~" too); empty for no folder.
juce::File getPresetFile (const juce::File& presetFolder);
// The saved default's preset file exists (as a file).
bool defaultPresetExists();

// The folder name for a preset name as typed: trimmed and made legal as a file name. Empty when
// no file system could hold it as a preset's name: nothing left, a leading "." (so also "." and
// ".."), a trailing dot or blank, a control character, or a name Windows keeps for its devices.
juce::String presetNameForFolder (const juce::String& typedName);

// The sample a preset's stored "loop" path names: its last component (split at either
// separator) inside the preset folder. Empty when that component is "", "." or "..", or does not
// name a file directly inside the folder.
juce::File presetSampleFile (const juce::File& presetFolder, const juce::String& storedPath);

// Preset files are small (a state is a few hundred kilobytes at most); larger ones are not read.
constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;
// The preset file's root element, its text mended to well-formed UTF-8; empty when the file is
// missing, larger than the cap or does not parse.
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& presetFolder);

// What a save did: saved is true once the new preset file is in place; message is empty when
// there is nothing to say, else the one line for the user (a save can succeed with one).
struct PresetSave
{
    juce::String message;
    bool saved = false;
};

// Writes a preset folder: the state (without "uiScale" and "folder") and, when the loop came from
// a file, that file's copy under the file's own name (refused when a load would not find it by
// that name). The copy and the new preset file are written into a hidden work folder in the preset
// folder first; the files the save replaces (a file of the copy's name, the older preset's own
// sample) wait there too while the copy is renamed into place, and the new preset file then takes
// the old one's place in one rename. Only after that do the replaced files go to the Trash. A
// failure before that puts everything back, so the folder is as it was (a folder the save made
// goes again). The state's "loop" is set to the copy's full path.
PresetSave writePresetFolder (const juce::File& presetFolder, juce::XmlElement& state, std::optional<juce::File> sample);

// Finishes a save into the folder that was cut short (the host died during it) from what its work
// folder holds: back to the older preset when the new preset file had not yet taken its place, on
// to the new one (the replaced files to the Trash) when it had. Listing, loading and saving a
// preset and looking for the default do this first; without a work folder it costs one look.
// True when nothing of such a save is left; false when replaced files still wait (the Trash
// refused them), the preset being whole either way.
bool finishPresetSave (const juce::File& presetFolder);

// Tests make the n-th file move of each later save fail, as a file system refusing it would (the
// renames into and out of place and the moves to the Trash, counted from 1); 0 lets every move go.
void failPresetSaveMoveForTesting (int n);
// Tests stop each later save dead at its n-th step (the moves above, then the final tidying up),
// leaving the folder as a host that died there would: nothing is undone or tidied. 0 for never.
void killPresetSaveAtMoveForTesting (int n);
