#pragma once
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file that both editions and every plug-in instance share: JUCE's XML
// properties format in "KESTOVAR.settings", inside "Quillmore" in the roaming application-data
// folder. Every write opens the file afresh, sets one key, saves at once and closes it again, so a
// change is on disk before the call returns. Reads come from a copy of the file that is read again
// whenever the file on disk changes (size or modification time), so frequent readers such as the
// palette lookup in every paint cost a file-status call, not a parse. A missing or unreadable file
// reads as empty (every key at its default); a failed save is not reported.
// Message thread.
namespace SettingsFile
{
// The options the file is opened with (application "KESTOVAR", suffix "settings", folder
// "Quillmore", XML, 3000 ms save delay, per user).
juce::PropertiesFile::Options options();
// Where the file lives, the same on every platform: roaming app data / Quillmore / KESTOVAR.settings.
juce::File location();
// A fresh settings object on the file, already read; the caller owns it and deletes it when done.
std::unique_ptr<juce::PropertiesFile> open();

// One key, typed. Booleans are stored as numbers (non-zero reads as true).
juce::String getString (const juce::String& key, const juce::String& fallback = {});
double getDouble (const juce::String& key, double fallback);
bool getBool (const juce::String& key, bool fallback);
void set (const juce::String& key, const juce::var& value);

// The known keys.
juce::String lastFolder();                  // "lastFolder": a full folder path, empty when absent
void setLastFolder (const juce::File& folder);
double scale();                             // "scale", default 1
void setScale (double value);
bool dark();                                // "dark", default false
void setDark (bool value);
bool tips();                                // "tips", default true
void setTips (bool value);
} // namespace SettingsFile

// The same as SettingsFile::open(): a new settings object owned by the caller.
std::unique_ptr<juce::PropertiesFile> openSettingsFile();
