// User folders whose names are not plain ASCII (a profile named after its user), and messages that
// carry Windows paths, must reach the log's location and the log itself unchanged.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/SpecialFolders.h"
#include "library/LibraryFolders.h"
#include "library/SettingsFile.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "services/ReportSender.h"

#include <cstdlib>

namespace
{
void setVariable (const char* name, const juce::String& value)
{
#if defined(_WIN32)
    _wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

// A profile folder named like a real user's, with the folders the system writes into made the way
// the operating system has them. The test process's own home comes back afterwards.
class UserFolderNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        profile = zolttest::tempHome().getChildFile ("Users").getChildFile (juce::String::fromUTF8 ("Zoë Ångström-Núñez 山田"));
        ASSERT_TRUE (profile.getChildFile ("Music").createDirectory().wasOk());
        ASSERT_TRUE (profile.getChildFile ("Desktop").createDirectory().wasOk());
#if defined(_WIN32)
        roaming = profile.getChildFile ("AppData").getChildFile ("Roaming");
        ASSERT_TRUE (roaming.createDirectory().wasOk());
        setVariable ("APPDATA", roaming.getFullPathName());
#else
        roaming = profile.getChildFile (".config");
#endif
        setVariable ("HOME", profile.getFullPathName());

#if defined(_WIN32)
        // Windows names the shell folders from the user's profile, not from the environment; only a
        // test machine set up for it (scripts/test-windows.sh) points them at this process's folders.
        if (platform::roamingAppDataFolder() != roaming && std::getenv ("ZOLT_TEST_SHELL_FOLDERS") == nullptr)
            GTEST_SKIP() << "this machine's shell folders do not follow the test environment";
#endif
    }

    void TearDown() override
    {
        setVariable ("HOME", zolttest::tempHome().getFullPathName());
#if defined(_WIN32)
        setVariable ("APPDATA", zolttest::tempHome().getChildFile ("AppData").getFullPathName());
#endif
    }

    juce::File profile, roaming;
};

TEST_F (UserFolderNames, FoldersKeepTheUsersName)
{
    EXPECT_EQ (platform::roamingAppDataFolder().getFullPathName(), roaming.getFullPathName());
    EXPECT_EQ (platform::userMusicFolder().getFullPathName(), profile.getChildFile ("Music").getFullPathName());
    EXPECT_EQ (platform::desktopFolder().getFullPathName(), profile.getChildFile ("Desktop").getFullPathName());
    EXPECT_EQ (getAppDataFolder().getFullPathName(), roaming.getChildFile ("Quillmore").getFullPathName());
    EXPECT_EQ (getLogFile().getFullPathName(),
               roaming.getChildFile ("Quillmore").getChildFile ("Logs").getChildFile (getLogStem() + ".log").getFullPathName());
    EXPECT_TRUE (getLogFile().getFullPathName().contains (juce::String::fromUTF8 ("Zoë Ångström-Núñez 山田")));
}

TEST_F (UserFolderNames, LogLandsThereAndKeepsPathsByteForByte)
{
    const auto log = roaming.getChildFile ("Quillmore").getChildFile ("Logs").getChildFile (getLogStem() + ".log");
    log.deleteFile();

    // Drive letters, backslashes, a percent sign and non-ASCII names, passed as outside text.
    const char* const paths[] = {
        "C:\\Users\\Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\\Music\\Loops\\kick 100% \xe5\xb1\xb1\xe7\x94\xb0.wav",
        "\\\\studio-nas\\samples\\Bre\xc3\xa4ks\\amen.flac",
        "D:\\",
        "relative\\..\\odd\\\\double\\\\",
    };
    for (auto* p : paths)
        appendToLog (formatString ("Loop: %s", p));

    ASSERT_TRUE (log.existsAsFile()) << log.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (log.loadFileAsData (bytes));
    const juce::String text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), (int) std::size (paths));
    for (int i = 0; i < lines.size(); ++i)
    {
        // time (19 characters), two blanks, the message, CRLF
        const auto expected = "  Loop: " + juce::String::fromUTF8 (paths[i]) + "\r";
        EXPECT_EQ (lines[i].substring (19), expected);
    }
}

// A system that cannot name the roaming application-data folder (Windows gives an empty path then):
// nothing of the plug-in's own folder may land in the root of the drive instead.
TEST (UnnamedAppDataFolder, NothingGoesToTheRoot)
{
    platform::setRoamingAppDataFolderForTesting (juce::File());
    ASSERT_EQ (getAppDataFolder(), juce::File());
    EXPECT_EQ (getLogFile(), juce::File());
    EXPECT_EQ (SettingsFile::location(), juce::File());
    {
        KestovarProcessor reduced; // its log line and its captures folder
        EXPECT_EQ (getCapturesFolder(), juce::File());
        appendToLog ("a line with nowhere to go");
    }
    for (const auto& folder : reportFileFolders())
        EXPECT_NE (folder, juce::File ("/Quillmore/Logs")) << folder.getFullPathName();
    platform::setRoamingAppDataFolderForTesting (std::nullopt);

    // The system's folder again, and the log there untouched by the lines above.
    EXPECT_EQ (getAppDataFolder(), platform::roamingAppDataFolder().getChildFile ("Quillmore"));
    EXPECT_FALSE (getLogFile().loadFileAsString().contains ("a line with nowhere to go"));
}
} // namespace
