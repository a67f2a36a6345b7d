// Names from outside joined to a folder: a plain direct child or nothing, never a path that JUCE
// reads against the home or the working folder.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/SpecialFolders.h"

namespace
{
#if JUCE_WINDOWS
// Fills the expected column for names that are plain on Linux and macOS but have a special meaning
// on Windows.
constexpr bool posix = false;
#else
constexpr bool posix = true;
#endif

// Leftovers of an earlier run go first: they would shift the numbering and show up in the folder
// listings.
juce::File freshFolder (const juce::String& name)
{
    const auto f = zolttest::tempHome().getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

TEST (ChildNamed, AnyNameIsADirectChildOrNothing)
{
    zolttest::FreshWorkingFolder working;
    const auto folder = freshFolder ("Folder");
    struct Case { juce::String name; bool child; };
    const Case cases[] = {
        { "~", true },
        { "~x", true },
        { "~/x", false },
        { "..", false },
        { ".", false },
        { "", false },
        { "a/b", false },
        { "/etc", false },
        { "...", posix },   // Windows drops trailing dots: the folder itself
        { "a\\b", posix },  // a plain name on Linux and macOS
        { "C:x", posix },   // a drive on Windows
        { "x:stream", posix },
        { "nul.wav", posix },
        { ".hidden", true },
        { "Beat 120.wav", true },
    };
    for (const auto& c : cases)
    {
        const auto f = platform::childNamed (folder, c.name);
        if (c.child)
        {
            // The result must keep the name unchanged and also be one the system can write.
            // Deleting it again lets the listing after the loop show that nothing else was made.
            EXPECT_EQ (f.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (f.getFileName(), c.name) << c.name;
            EXPECT_TRUE (f.replaceWithText ("x")) << c.name;
            EXPECT_TRUE (f.deleteFile()) << c.name;
        }
        else
            EXPECT_EQ (f, juce::File()) << c.name;
    }
    EXPECT_EQ (platform::childNamed (juce::File(), "x"), juce::File());
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
    EXPECT_EQ (zolttest::entriesOf (folder), "");
}

TEST (ChildNamed, FreshNamesAreNumberedAsJuceNumbersThem)
{
    zolttest::FreshWorkingFolder working;
    // Three rounds per stem reach the bare name and two numbers: "Take" gives Take, Take2, Take3;
    // "Roll 12" ends in a digit, so it gives Roll 12_2; "Beat (3)" counts on to Beat (4). In "Beat
    // (x)" the brackets hold no number, and in "(2)" nothing stands before them, so both stay
    // whole and get a new bracket.
    const auto folder = freshFolder ("Numbered");
    // Names getChildFile reads plainly are numbered exactly as getNonexistentChildFile numbers them.
    for (const juce::String stem : { "Take", "Roll 12", "Beat (3)", "Beat (x)", "(2)" })
    {
        for (int i = 0; i < 3; ++i)
        {
            // Both names are worked out before the file is written, so they see the same folder.
            // The write then takes that name and forces the next round to a higher number.
            const auto expected = folder.getNonexistentChildFile (stem, ".wav", false);
            const auto fresh = platform::freshChildNamed (folder, stem, ".wav");
            EXPECT_EQ (fresh, expected) << stem << " " << i;
            ASSERT_TRUE (fresh.replaceWithText ("x"));
        }
    }

    // And names it would read as paths stay in the folder, numbered the same way.
    juce::StringArray made;
    for (int i = 0; i < 3; ++i)
    {
        const auto fresh = platform::freshChildNamed (folder, "~ 120 BPM roll 1", ".wav");
        ASSERT_EQ (fresh.getParentDirectory(), folder);
        ASSERT_TRUE (fresh.replaceWithText ("x"));
        made.add (fresh.getFileName());
    }
    EXPECT_EQ (made.joinIntoString ("|"), "~ 120 BPM roll 1.wav|~ 120 BPM roll 1_2.wav|~ 120 BPM roll 1_3.wav");
    // No file called "~" exists yet, so the bare name comes back without a number, and the empty
    // suffix adds nothing.
    EXPECT_EQ (platform::freshChildNamed (folder, "~", ""), folder.getChildFile ("./~"));
    for (const auto* stem : { "~/x", "a/b", ".." })
        EXPECT_EQ (platform::freshChildNamed (folder, stem, ""), juce::File()) << stem;
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
}

TEST (ChildNamed, OnlyFullPathsAreTakenAsPaths)
{
    const auto home = zolttest::tempHome().getFullPathName();
    struct Case { juce::String path; juce::String file; };
    // An empty second column means refused, as an empty juce::File has an empty path. On Windows
    // "C:x" depends on the drive's current folder and "\x" on the current drive, so neither is a
    // full path, while forward slashes after a drive come back as backslashes.
    const Case cases[] = {
        { "~", "" },
        { "~x", "" },
        { "~/x", "" },
        { "..", "" },
        { "a/b", "" },
        { "a\\b", "" },
        { "", "" },
#if JUCE_WINDOWS
        { "C:x", "" },
        { "\\x", "" },
        { "C:\\Beats\\a.wav", "C:\\Beats\\a.wav" },
        { "C:/Beats/a.wav", "C:\\Beats\\a.wav" },
        { "\\\\server\\share\\a.wav", "\\\\server\\share\\a.wav" },
#else
        { "C:\\Beats\\a.wav", "" },
        { home + "/a.wav", home + "/a.wav" },
        { home + "/~", home + "/~" },
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::fileAtFullPath (c.path).getFullPathName(), c.file) << c.path;
}
} // namespace
