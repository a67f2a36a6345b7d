#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/LibraryFolders.h"
#include "library/SettingsFile.h"
#include "platform/SpecialFolders.h"

namespace
{
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override    { SettingsFile::location().deleteFile(); }
    void TearDown() override { SettingsFile::location().deleteFile(); }
};

TEST_F (SettingsFileTest, LivesInTheMakersFolderOfTheRoamingAppDataFolder)
{
    const auto expected = platform::roamingAppDataFolder().getChildFile ("Quillmore").getChildFile ("KESTOVAR.settings");
    EXPECT_EQ (SettingsFile::location(), expected);
    EXPECT_TRUE (SettingsFile::location().isAChildOf (zolttest::tempHome()));
    // JUCE would choose another place on its own; the object must be built on this file.
    EXPECT_EQ (SettingsFile::open()->getFile(), expected);
}

TEST_F (SettingsFileTest, ARememberedFolderCountsOnlyAsAFullPath)
{
    zolttest::FreshWorkingFolder working;
    const auto home = zolttest::tempHome();
    // Folders where JUCE would read each text: the home folder, and below it or the working folder.
    for (const auto& f : { home.getChildFile ("x"), working.folder.getChildFile ("./~x"), working.folder.getChildFile ("a/b"),
                           working.folder.getChildFile ("./a\\b") })
        f.createDirectory();
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    for (const juce::String text : { "~", "~x", "~/x", "..", "a/b", "a\\b" })
    {
        SettingsFile::set ("lastFolder", text);
        EXPECT_EQ (initialBrowseFolder(), music) << text;
    }
    SettingsFile::setLastFolder (home.getChildFile ("x"));
    EXPECT_EQ (initialBrowseFolder(), home.getChildFile ("x"));
}

TEST_F (SettingsFileTest, MissingFileReadsAsDefaultsAndStaysMissing)
{
    EXPECT_EQ (SettingsFile::scale(), 1.0);
    EXPECT_FALSE (SettingsFile::dark());
    EXPECT_TRUE (SettingsFile::tips());
    EXPECT_EQ (SettingsFile::lastFolder(), juce::String());
    EXPECT_FALSE (SettingsFile::location().exists());
}

TEST_F (SettingsFileTest, WritesAreOnDiskAtOnceAndReadBack)
{
    const auto folder = zolttest::tempHome().getChildFile ("Loops here");
    SettingsFile::setLastFolder (folder);
    SettingsFile::setScale (1.25);
    SettingsFile::setDark (true);
    SettingsFile::setTips (false);

    EXPECT_EQ (SettingsFile::lastFolder(), folder.getFullPathName());
    EXPECT_EQ (SettingsFile::scale(), 1.25);
    EXPECT_TRUE (SettingsFile::dark());
    EXPECT_FALSE (SettingsFile::tips());

    // What another reader finds in the file: JUCE's XML properties, booleans as numbers.
    auto xml = juce::parseXML (SettingsFile::location());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    juce::PropertiesFile other (SettingsFile::location(), SettingsFile::options());
    EXPECT_EQ (other.getValue ("dark"), "1");
    EXPECT_EQ (other.getValue ("tips"), "0");
    EXPECT_EQ (other.getDoubleValue ("scale"), 1.25);
    EXPECT_EQ (other.getValue ("lastFolder"), folder.getFullPathName());

    SettingsFile::setDark (false);
    EXPECT_FALSE (SettingsFile::dark());
    EXPECT_EQ (SettingsFile::scale(), 1.25); // the other keys stay
}

TEST_F (SettingsFileTest, ChangesByAnotherWriterAreSeenAtTheNextRead)
{
    SettingsFile::setDark (true);
    ASSERT_TRUE (SettingsFile::dark());
    // Another instance (or process) flips the value within the same second, keeping the size.
    {
        juce::PropertiesFile other (SettingsFile::location(), SettingsFile::options());
        other.setValue ("dark", false);
        ASSERT_TRUE (other.saveIfNeeded());
    }
    EXPECT_FALSE (SettingsFile::dark());
    SettingsFile::location().deleteFile();
    EXPECT_FALSE (SettingsFile::dark());
    EXPECT_TRUE (SettingsFile::tips());
}

TEST_F (SettingsFileTest, UnreadableFileReadsAsDefaults)
{
    SettingsFile::location().getParentDirectory().createDirectory();
    ASSERT_TRUE (SettingsFile::location().replaceWithText ("<PROPERTIES><VALUE name=\"dark\" val"));
    EXPECT_FALSE (SettingsFile::dark());
    EXPECT_EQ (SettingsFile::scale(), 1.0);
    // A write over a damaged file still leaves a readable one behind.
    SettingsFile::setTips (false);
    EXPECT_FALSE (SettingsFile::tips());
    EXPECT_NE (juce::parseXML (SettingsFile::location()), nullptr);
}
} // namespace
