#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Writes a float buffer as a 24-bit WAV file. Only ever creates a new file: an existing file is
// left alone and the call fails. Nothing is left behind on failure; non-finite samples are
// written as silence.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
