// Every test program starts here: HOME points at a fresh temporary folder (so nothing touches the
// user's real settings, logs or folders), then JUCE starts without needing a display.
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

namespace
{
// Test processes start side by side under CTest: each claims its own folder atomically.
juce::File makeTempHome()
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
    std::fprintf (stderr, "cannot make a temporary HOME in %s\n", base.getFullPathName().toRawUTF8());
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

juce::File& homeFolder()
{
    static juce::File f;
    return f;
}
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
    homeFolder() = makeTempHome();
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

    ::testing::InitGoogleTest (&argc, argv);

    // With no application object JUCE installs its tolerant X error handler under a bare Xvfb.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    homeFolder().deleteRecursively();
    return result;
}
