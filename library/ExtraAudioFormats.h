#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

// Loop file formats beyond JUCE's basic set: "m4a", "caf" and "aac" through FFmpeg's libraries
// where the build has them (ZOLT_WITH_FFMPEG). A build without them registers nothing, and such
// files then fail to open like any other unreadable file.
void registerExtraLoopFormats (juce::AudioFormatManager& manager);
