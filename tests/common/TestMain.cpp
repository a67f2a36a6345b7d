// Every test program starts here: each test gets a HOME of its own, a fresh folder inside this
// process's temporary folder (so nothing touches the user's real settings, logs or folders, and no
// test sees what an earlier one left), then JUCE starts without needing a display.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#if defined(_WIN32)
 #include <windows.h>
#endif

#include "common/TestSupport.h"

#if ZOLT_TEST_LINKS_SHARED_CODE
 #include "library/LibraryFolders.h"
 #include "platform/SpecialFolders.h"
#endif

namespace
{
// Test processes start side by side under CTest: each claims its own folder atomically.
juce::File makeProcessFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::random_device device;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = "zolt-test-home-" + juce::String::toHexString ((juce::int64) (((juce::uint64) device() << 32) ^ device()));
        const auto home = base.getChildFile (name);
        std::error_code error;
#if defined(_WIN32)
        const std::filesystem::path path (home.getFullPathName().toWideCharPointer());
#else
        const std::filesystem::path path (home.getFullPathName().toStdString());
#endif
        if (std::filesystem::create_directory (path, error))
            return home;
    }
    std::fprintf (stderr, "cannot make a temporary folder in %s\n", base.getFullPathName().toRawUTF8());
    std::abort();
}

void setEnv (const char* name, const juce::String& value)
{
#if defined(_WIN32)
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

void unsetEnv (const char* name)
{
#if defined(_WIN32)
    _putenv_s (name, "");
#else
    unsetenv (name);
#endif
}

// The folder this process claimed, and the current test's home inside it.
juce::File& processFolder()
{
    static juce::File f;
    return f;
}

juce::File& homeFolder()
{
    static juce::File f;
    return f;
}

// Points HOME and the folders derived from it at a new, empty folder.
void startFreshHome()
{
    static int count = 0;
    homeFolder() = processFolder().getChildFile ("home-" + juce::String (++count));
    homeFolder().createDirectory();
    setEnv ("HOME", homeFolder().getFullPathName());
#if defined(_WIN32)
    setEnv ("USERPROFILE", homeFolder().getFullPathName());
    setEnv ("APPDATA", homeFolder().getChildFile ("AppData").getFullPathName());
    // The Windows shell names only folders that exist; the test Wine prefix points the roaming,
    // music, Desktop and documents folders in here (scripts/test-windows.sh).
    for (auto* sub : { "AppData", "Music", "Desktop", "Documents" })
        homeFolder().getChildFile (sub).createDirectory();
#endif
    for (auto* v : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR", "XDG_DESKTOP_DIR" })
        unsetEnv (v);
#if defined(_WIN32)
    // Under Wine the Recycle Bin is the freedesktop Trash of XDG_DATA_HOME (a Linux path), else the
    // Linux user's own: it goes into this HOME too.
    using UnixName = char* (__cdecl*) (const wchar_t*);
    if (auto unixName = (UnixName) (void*) GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name"))
    {
        const auto share = homeFolder().getChildFile (".local/share");
        share.createDirectory();
        if (char* name = unixName (share.getFullPathName().toWideCharPointer()))
        {
            setEnv ("XDG_DATA_HOME", juce::String::fromUTF8 (name));
            HeapFree (GetProcessHeap(), 0, name);
        }
    }
#endif
#if ZOLT_TEST_LINKS_SHARED_CODE
    // Folders a test stood in for the system's go back to the system's, now in the new home.
    platform::setRoamingAppDataFolderForTesting (std::nullopt);
    overrideMusicFolderForTesting (std::nullopt);
    setStarterLoopsFolderForTesting ({});
#endif
}

// Before each test (and before its fixture is made) the test gets its own home.
class FreshHomeForEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { startFreshHome(); }
};
} // namespace

juce::File zolttest::tempHome() { return homeFolder(); }

juce::File zolttest::outputFolder()
{
    juce::File f (juce::String (ZOLT_TEST_OUTPUT_DIR));
    f.createDirectory();
    return f;
}

juce::File zolttest::sourceFolder()
{
    return juce::File (juce::String (ZOLT_TEST_SOURCE_DIR));
}

juce::String zolttest::entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString ("|");
}

namespace
{
juce::File freshWorkingFolder()
{
    const auto f = homeFolder().getChildFile ("Working").getNonexistentChildFile ("folder", {}, false);
    f.createDirectory();
    return f;
}
} // namespace

zolttest::FreshWorkingFolder::FreshWorkingFolder()
    : folder (freshWorkingFolder()), previous (juce::File::getCurrentWorkingDirectory())
{
    folder.setAsCurrentWorkingDirectory();
}

zolttest::FreshWorkingFolder::~FreshWorkingFolder()
{
    previous.setAsCurrentWorkingDirectory();
}

int main (int argc, char** argv)
{
    processFolder() = makeProcessFolder();
    // Test discovery and whatever runs outside a test see a home too.
    startFreshHome();

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomeForEachTest());

    // With no application object JUCE installs its tolerant X error handler under a bare Xvfb.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    processFolder().deleteRecursively();
    return result;
}
