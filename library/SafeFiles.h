#pragma once
#include <juce_core/juce_core.h>

// Writing files so that a failure never leaves a half-written one where a good one was: the text
// goes into a hidden temporary sibling first, and only a complete sibling takes the target's
// place (a rename within the folder).

// Writes text as UTF-8 (no byte-order mark) into a file that does not exist yet, through a
// 16384-byte buffered stream; false when anything of it failed.
bool writeNewTextFile (const juce::File& file, const juce::String& text);

// The longest start of text, in whole characters, that takes at most maxBytes bytes of UTF-8
// (file names are limited in bytes, not characters).
juce::String leadingCharactersWithin (const juce::String& text, int maxBytes);

// Temporary names stay far inside what every system holds in one name (255 bytes of UTF-8 on
// Linux, 255 UTF-16 units on Windows), whatever the target is called.
constexpr int maxTemporaryNameBytes = 120;

// A hidden file beside target that does not exist yet, for writing target's new content into
// before it takes target's place: "." + the start of target's name (whole characters, at most 96
// bytes of UTF-8) + "~" + eight random hex digits + ".tmp", so at most maxTemporaryNameBytes
// bytes. An empty File when target has no folder or name.
juce::File hiddenTemporarySibling (const juce::File& target);

// Writes text into a hidden temporary sibling of target, which then replaces target; false (and
// target untouched) when that failed. The folder must exist.
bool replaceThroughHiddenSibling (const juce::File& target, const juce::String& text);

// Every lone LF as CRLF; CRLF pairs and lone CRs stay as they are.
juce::String withCrlfLineEnds (const juce::String& text);
