#pragma once
#include <juce_core/juce_core.h>

// The activity log: one plain-text file per edition, shared by every instance and thread in the
// process. Never called from the audio thread.

// The log file of the current stem.
juce::File getLogFile();

// "KESTOVAR" until the reduced edition's constructor marks the process (library/LibraryFolders),
// then "KESTOVAR ZOLT".
juce::String getLogStem();

// Appends one line (local time, two blanks, the message, CRLF). Failures lose the line silently.
void appendToLog (const juce::String& message);
// "Move: " + text.
void logMove (const juce::String& text);

// printf-style formatting into a 2048-byte buffer; longer results are cut at 2047 bytes, never
// inside a UTF-8 sequence. Outside text must go in as an argument ("%s"), never as the format.
juce::String formatString (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;

namespace activitylog
{
constexpr juce::int64 sizeLimit = 1048576;
// The length of the valid UTF-8 prefix of at most maxBytes bytes of text (never splits a character).
size_t utf8SafeLength (const char* text, size_t maxBytes);
}
