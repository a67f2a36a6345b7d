#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Trash.h"

#if defined(_WIN32)
 #include <cstdlib>
 #include <windows.h>
#endif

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

TEST (Trash, NamesThatLookLikePathsAreTrashedUnderThoseNames)
{
#if JUCE_LINUX
    zolttest::FreshWorkingFolder working;
    const auto trash = platform::freedesktopTrashFolder();
    trash.deleteRecursively();
    trash.getChildFile ("files").createDirectory();
    trash.getChildFile ("info").createDirectory();
    const auto dir = zolttest::tempHome().getChildFile ("Odd names");
    dir.createDirectory();
    const auto homeBefore = zolttest::entriesOf (zolttest::tempHome());
    for (const juce::String name : { "~", "~x", "~kick.wav", "a\\b" })
    {
        const auto f = dir.getChildFile ("./" + name);
        ASSERT_EQ (f.getParentDirectory(), dir) << name;
        ASSERT_TRUE (f.replaceWithText (name));
        ASSERT_TRUE (platform::moveToTrash (f)) << name;
        EXPECT_FALSE (f.exists()) << name;
        EXPECT_EQ (trash.getChildFile ("files").getChildFile ("./" + name).loadFileAsString(), name);
        EXPECT_TRUE (trash.getChildFile ("info").getChildFile ("./" + name + ".trashinfo").existsAsFile()) << name;
    }
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
    EXPECT_EQ (zolttest::entriesOf (zolttest::tempHome()), homeBefore);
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

#if defined(_WIN32)
namespace
{
// These tests run under Wine, whose Recycle Bin is the freedesktop Trash that XDG_DATA_HOME names
// (the test program points it into its own HOME); on Windows itself the bin is the system's.
bool underWine() { return GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr; }

// A capture file and a preset folder with a file inside, as the plug-in keeps them.
struct Items
{
    juce::File file, folder;
    Items()
    {
        const auto dir = zolttest::tempHome().getChildFile ("Captures");
        dir.createDirectory();
        file = dir.getChildFile ("Capture 2026-01-01 10.00.00 120 BPM.wav");
        file.replaceWithText ("capture");
        folder = dir.getChildFile ("Warm Kit");
        folder.getChildFile ("take/loop.wav").create();
        folder.getChildFile ("take/loop.wav").replaceWithText ("loop");
        folder.getChildFile ("Warm Kit.kestovar").replaceWithText ("<KESTOVAR/>");
    }
    // Nothing of the move is left beside the items.
    int siblings() const { return file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};
} // namespace

TEST (Trash, TheRecycleBinTakesFilesAndFolders)
{
    if (! underWine())
        GTEST_SKIP() << "checks Wine's Recycle Bin";
    Items items;
    ASSERT_EQ (items.siblings(), 2);
    ASSERT_TRUE (platform::moveToTrash (items.file));
    ASSERT_TRUE (platform::moveToTrash (items.folder));
    EXPECT_FALSE (items.file.exists());
    EXPECT_FALSE (items.folder.exists());
    EXPECT_EQ (items.siblings(), 0);
    const auto bin = zolttest::tempHome().getChildFile (".local/share/Trash/files");
    EXPECT_EQ (bin.getChildFile (items.file.getFileName()).loadFileAsString(), "capture");
    EXPECT_EQ (bin.getChildFile ("Warm Kit/take/loop.wav").loadFileAsString(), "loop");
    EXPECT_FALSE (platform::moveToTrash (items.file)); // gone already
}

TEST (Trash, WhatTheRecycleBinRefusesStaysWhereItWas)
{
    if (! underWine())
        GTEST_SKIP() << "checks Wine's Recycle Bin";
    // A bin that cannot be made: the shell's own move deletes such items for good and reports success.
    // Wine sets its bin up once per process, at the first move (CTest gives every test its own).
    _wputenv_s (L"XDG_DATA_HOME", L"/nonexistent-folder-for-kestovar-tests/share");
    Items items;
    const auto probe = items.file.getSiblingFile ("probe.wav");
    probe.replaceWithText ("probe");
    const bool probeMoved = platform::moveToTrash (probe);
    if (probeMoved && zolttest::tempHome().getChildFile (".local/share/Trash/files/probe.wav").existsAsFile())
        GTEST_SKIP() << "this process set its Recycle Bin up before; run the test in a process of its own";
    EXPECT_FALSE (probeMoved);
    EXPECT_EQ (probe.loadFileAsString(), "probe");
    probe.deleteFile();
    EXPECT_FALSE (platform::moveToTrash (items.file));
    EXPECT_FALSE (platform::moveToTrash (items.folder));
    EXPECT_EQ (items.file.loadFileAsString(), "capture");
    EXPECT_EQ (items.folder.getChildFile ("take/loop.wav").loadFileAsString(), "loop");
    EXPECT_EQ (items.folder.getChildFile ("Warm Kit.kestovar").loadFileAsString(), "<KESTOVAR/>");
    EXPECT_EQ (items.siblings(), 2);
}
#endif
