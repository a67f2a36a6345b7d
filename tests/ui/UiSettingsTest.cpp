/*
 * Checks that scale, dark mode and tips written through the UI functions land in the settings file
 * and read back alike from both sides.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/SettingsFile.h"
#include "ui/UiSettings.h"

namespace
{
class UiSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override    { SettingsFile::location().deleteFile(); }
    void TearDown() override { SettingsFile::location().deleteFile(); }
};

TEST_F (UiSettingsTest, EditorSettingsLiveInTheSettingsFile)
{
    // These defaults rely on SetUp having deleted the file, so nothing an earlier test stored can
    // show through.
    EXPECT_EQ (getUiScale(), 1.0);
    EXPECT_FALSE (isDarkMode());
    EXPECT_TRUE (areTipsShown());
    EXPECT_EQ (openUiSettings()->getFile(), SettingsFile::location());

    setUiScale (0.8);
    setDarkMode (true);
    setTipsShown (false);
    // Stored on the file side among the UI settings, this value must survive beside them.
    SettingsFile::setLastFolder (zolttest::tempHome());
    EXPECT_EQ (SettingsFile::scale(), 0.8);
    EXPECT_TRUE (SettingsFile::dark());
    EXPECT_FALSE (SettingsFile::tips());
    EXPECT_EQ (getUiScale(), 0.8);
    EXPECT_TRUE (isDarkMode());
    EXPECT_FALSE (areTipsShown());
    EXPECT_EQ (openSettingsFile()->getValue ("lastFolder"), zolttest::tempHome().getFullPathName());
}
} // namespace
