#pragma once
#include <juce_core/juce_core.h>
#include <optional>

// The short value texts of the float parameters, and the parsers for typed values.
juce::String formatPercent (double value);
juce::String formatSemitones (double value);
juce::String formatDecibels (double value);
juce::String formatMilliseconds (double value);

std::optional<double> parseNumber (const juce::String& text, double lowest, double highest);
std::optional<double> parsePercent (const juce::String& text);
std::optional<double> parseSwing (const juce::String& text);
std::optional<double> parseDecibels (const juce::String& text);
