#pragma once
#include <juce_core/juce_core.h>

// The problem report's document: one line of JSON with the keys "plugin", "version", "message",
// "system", "log" and "crashes", in that order. Character counts are counts of code points.
namespace reportlimits
{
constexpr int messageChars = 8000;
constexpr int logChars = 614400;
constexpr int crashChars = 153600;
constexpr int crashReports = 3;
constexpr juce::int64 crashAgeMs = 1209600000; // 14 days
// Crash files are searched for the product word only in their first bytes: a huge file is never
// loaded whole into the host's memory.
constexpr juce::int64 crashScanBytes = 4 * 1024 * 1024;
}

// Builds the whole document (on the message thread, before a sender starts).
juce::String buildReportJson (const juce::String& productName, const juce::String& formatName,
                              const juce::String& message);

// The "system" object: "host", "format", "os", "model", "cpu", "memoryMB".
juce::var reportSystemFacts (const juce::String& formatName);

// The last logChars characters of the log file; empty when the path is empty or not a file. Only
// the file's tail is read.
juce::String readLogTail (const juce::String& path);

// The user's profile path becomes "~" and the user name (when longer than 2 characters) "<user>".
juce::String anonymiseText (const juce::String& text);
juce::String anonymiseText (const juce::String& text, const juce::String& profilePath, const juce::String& userName);

// The card promises that no loop, song or sample name is sent, yet the activity log names loops,
// presets and captures and holds paths. The copy of the log that is sent has those names and every
// path replaced by placeholders ("<loop>", "<preset>", "<capture>", "<file>", "<folder>", "<path>").
juce::String hideLoopNames (const juce::String& logText);

// Crash reports of the last 14 days in the folder that mention the product, newest first, at most
// three: {"file", "text"} objects with the text cut and anonymised.
juce::Array<juce::var> readCrashReports (const juce::File& folder, juce::Time now);

// The folder crash reports are looked for in (empty when the system names no profile folder).
juce::File crashReportFolder();

bool isNewerFile (const juce::File& a, const juce::File& b);
void sortNewestFirst (juce::Array<juce::File>& files);

// One line of JSON. JUCE writes the bell character as "\a", which JSON does not know; it is
// written as "\u0007" so that any parser takes the document.
juce::String toOneLineJson (const juce::var& value);
