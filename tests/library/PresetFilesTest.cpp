// Preset folders on disk: which names can be presets, where a stored sample path may lead, and
// how the preset file is read.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"

namespace
{
TEST (PresetFiles, NamesTheFileSystemCannotHoldAreRefused)
{
    struct Case { const char* typed; const char* folder; };
    const Case cases[] = {
        { "  My Beat  ", "My Beat" },
        { "Night/Day", "NightDay" },      // separators are dropped, as any illegal character
        { "a\\b:c*d?", "abcd" },
        { "Console", "Console" },         // only the device names themselves are kept by Windows
        { "com10", "com10" },
        { "v1.2", "v1.2" },
        { "", "" },
        { "   ", "" },
        { "/\\:*?", "" },
        { ".", "" },
        { "..", "" },
        { ".hidden", "" },
        { ".Default", "" },
        { "Beat.", "" },                  // Windows drops a trailing dot: the folder and its file would part
        { "Beat :", "" },                 // the colon goes, a trailing blank is left
        { "CON", "" },
        { "nul.txt", "" },
        { "com1", "" },
        { "Lpt9", "" },
        { "aux .x", "" },
        { "tab\there", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetNameForFolder (c.typed), juce::String (c.folder)) << "'" << c.typed << "'";

    // Names are cut to 128 characters like any legal file name.
    EXPECT_EQ (presetNameForFolder (juce::String::repeatedString ("x", 300)).length(), 128);
}

TEST (PresetFiles, AStoredSamplePathOnlyEverNamesAFileInThePresetFolder)
{
    const auto folder = libtest::freshFolder ("Night");
    struct Case { const char* stored; const char* name; };
    const Case cases[] = {
        { "C:\\Users\\Ann\\Music\\KESTOVAR Presets\\Night\\kick 1.wav", "kick 1.wav" },
        { "/home/ann/Music/KESTOVAR Presets/Night/kick.wav", "kick.wav" },
        { "kick.wav", "kick.wav" },
        { "../../secret.wav", "secret.wav" },
        { "..\\..\\Windows\\win.ini", "win.ini" },
        { "", "" },
        { "C:\\Beats\\", "" },
        { "/beats/.", "" },
        { "/beats/..", "" },
        { "..", "" },
        // getChildFile would read these as the home folder or a path below the working folder.
        { "~", "~" },
        { "~x", "~x" },
        { "~/x", "x" },
        { "a/b", "b" },
        { "a\\b", "b" },
#if JUCE_WINDOWS
        { "C:", "" },                     // getChildFile would make it a drive
#else
        { "C:", "C:" },
#endif
    };
    for (const auto& c : cases)
    {
        const auto file = presetSampleFile (folder, c.stored);
        const auto expected = juce::String (c.name).isEmpty() ? juce::File() : folder.getChildFile ("./" + juce::String (c.name));
        EXPECT_EQ (file.getFullPathName(), expected.getFullPathName()) << c.stored;
        if (file != juce::File())
            EXPECT_EQ (file.getParentDirectory(), folder) << c.stored;
    }
    EXPECT_EQ (presetSampleFile (juce::File(), "kick.wav"), juce::File());
}

TEST (PresetFiles, ThePresetFileOfAnOddlyNamedFolderLiesInIt)
{
    zolttest::FreshWorkingFolder working;
    const auto presets = libtest::freshFolder ("Odd presets");
    for (const juce::String name : { "~", "~x", "..x", "a\\b" })
    {
#if JUCE_WINDOWS
        if (name.containsChar ('\\'))
            continue;
#endif
        const auto folder = presets.getChildFile ("./" + name);
        ASSERT_EQ (folder.getParentDirectory(), presets) << name;
        const auto file = getPresetFile (folder);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_EQ (file.getFileName(), name + ".kestovar") << name;
    }
    EXPECT_EQ (getPresetFile (juce::File()), juce::File());
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
}

TEST (PresetFiles, ThePresetFileIsReadCappedAndMended)
{
    const auto folder = libtest::freshFolder ("Night");
    const auto file = getPresetFile (folder);
    EXPECT_EQ (file, folder.getChildFile ("Night.kestovar"));
    EXPECT_EQ (readPresetXml (folder), nullptr); // no file yet

    // A stray byte and a sequence cut short at the very end: the text is mended, the rest read.
    juce::MemoryBlock bytes;
    const char text[] = "<KESTOVAR loop=\"a\xff" "b.wav\" beats=\"8\"/>\xe2\x82";
    bytes.append (text, sizeof (text) - 1);
    libtest::writeBytes (file, bytes);
    auto xml = readPresetXml (folder);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("beats"), 8);
    EXPECT_EQ (xml->getStringAttribute ("loop"), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b.wav"));

    // Past the cap the file is not read at all, however well-formed.
    juce::MemoryOutputStream big;
    big << "<KESTOVAR beats=\"8\">";
    while (big.getDataSize() <= (size_t) maxPresetFileBytes)
        big << "<!-- " << juce::String::repeatedString ("padding ", 1000) << "-->";
    big << "</KESTOVAR>";
    libtest::writeBytes (file, big.getMemoryBlock());
    EXPECT_EQ (readPresetXml (folder), nullptr);
}

TEST (PresetFiles, TheDefaultCountsOnlyWithItsOwnFile)
{
    EXPECT_FALSE (defaultPresetExists());
    defaultPresetFolder().getChildFile (".Default.kestovar").createDirectory(); // a folder of that name
    EXPECT_FALSE (defaultPresetExists());
    defaultPresetFolder().deleteRecursively();
    defaultPresetFolder().createDirectory();
    getPresetFile (defaultPresetFolder()).replaceWithText ("<KESTOVAR/>");
    EXPECT_TRUE (defaultPresetExists());

    // Without a Music folder there is no presets folder, and so no default either.
    overrideMusicFolderForTesting (juce::File());
    EXPECT_EQ (presetsFolder(), juce::File());
    EXPECT_EQ (defaultPresetFolder(), juce::File());
    EXPECT_EQ (getPresetFile (defaultPresetFolder()), juce::File());
    EXPECT_FALSE (defaultPresetExists());
    overrideMusicFolderForTesting (std::nullopt);
    EXPECT_TRUE (defaultPresetExists());
}
} // namespace
