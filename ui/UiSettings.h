#pragma once
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The editors' own keys of the settings file: "scale" (the full editor's size), "dark" and "tips".
// Each write is on disk before it returns; reads follow changes made by other instances.
// Message thread.
std::unique_ptr<juce::PropertiesFile> openUiSettings();

double getUiScale();          // default 1
void setUiScale (double scale);
bool isDarkMode();            // default false
void setDarkMode (bool dark);
bool areTipsShown();          // default true
void setTipsShown (bool shown);
