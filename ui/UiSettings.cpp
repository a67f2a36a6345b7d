/*
 * Passes each interface setting straight to SettingsFile and holds no state itself. No value is
 * cached, so a getter asks SettingsFile again on every call.
 */
#include "ui/UiSettings.h"
#include "library/SettingsFile.h"

std::unique_ptr<juce::PropertiesFile> openUiSettings() { return SettingsFile::open(); }

double getUiScale()                 { return SettingsFile::scale(); }
void setUiScale (double scale)      { SettingsFile::setScale (scale); }
bool isDarkMode()                   { return SettingsFile::dark(); }
void setDarkMode (bool dark)        { SettingsFile::setDark (dark); }
bool areTipsShown()                 { return SettingsFile::tips(); }
void setTipsShown (bool shown)      { SettingsFile::setTips (shown); }
