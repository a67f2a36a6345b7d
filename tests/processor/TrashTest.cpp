#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Trash.h"

TEST (Trash, MovesIntoTheFreedesktopTrashWithItsInfo)
{
#if JUCE_LINUX
    const auto trash = platform::freedesktopTrashFolder();
    trash.deleteRecursively(); // the folders are made when missing
    EXPECT_EQ (trash, zolttest::tempHome().getChildFile (".local/share/Trash"));

    auto dir = zolttest::tempHome().getChildFile ("Captures");
    dir.createDirectory();
    const auto a = dir.getChildFile (juce::String::fromUTF8 ("Capture 2026 120 BPM \xc3\xa9.wav"));
    a.replaceWithText ("one");
    ASSERT_TRUE (platform::moveToTrash (a));
    EXPECT_FALSE (a.exists());
    const auto moved = trash.getChildFile ("files").getChildFile (a.getFileName());
    EXPECT_EQ (moved.loadFileAsString(), "one");
    const auto info = trash.getChildFile ("info").getChildFile (a.getFileName() + ".trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/")) << info;
    EXPECT_TRUE (info.contains ("Capture%202026%20120%20BPM%20%C3%A9.wav")) << info;
    EXPECT_TRUE (info.contains ("\nDeletionDate=20")) << info;

    // the same name again gets a free one
    a.replaceWithText ("two");
    ASSERT_TRUE (platform::moveToTrash (a));
    EXPECT_EQ (trash.getChildFile ("files").getChildFile (a.getFileNameWithoutExtension() + ".2.wav").loadFileAsString(), "two");

    // a folder moves too; a missing file is refused and nothing is deleted
    auto folder = dir.getChildFile (".Default");
    folder.createDirectory();
    folder.getChildFile ("x.kestovar").replaceWithText ("x");
    EXPECT_TRUE (platform::moveToTrash (folder));
    EXPECT_TRUE (trash.getChildFile ("files/.Default/x.kestovar").existsAsFile());
    EXPECT_FALSE (platform::moveToTrash (dir.getChildFile ("missing.wav")));
#endif
}

TEST (Trash, AFailedMoveLeavesTheFile)
{
#if JUCE_LINUX
    // A Trash that cannot be made (a file where its folder should be) refuses and keeps the file.
    const auto trash = platform::freedesktopTrashFolder();
    trash.deleteRecursively();
    trash.getParentDirectory().createDirectory();
    trash.replaceWithText ("not a folder");
    const auto f = zolttest::tempHome().getChildFile ("keep.wav");
    f.replaceWithText ("data");
    EXPECT_FALSE (platform::moveToTrash (f));
    EXPECT_EQ (f.loadFileAsString(), "data");
    trash.deleteFile();
#endif
}
