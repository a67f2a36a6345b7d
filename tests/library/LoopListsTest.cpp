/*
 * Checks the lists of loops, starters, presets and captures against small folder trees built on
 * the disk. touch plants the files, and names or relativeNames turn a returned list into strings
 * that can be compared whole, order included. Most trees lie in a fresh folder of their own, but
 * presets and captures have one fixed place, so those tests empty it before and after. The starter
 * test points the starter folder elsewhere and has to set it back.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"

#if ! defined(_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// Missing parent folders are made too, so one relative path plants a whole branch. The file gets
// one byte of text, not audio: listing is expected to go by name.
juce::File touch (const juce::File& folder, const juce::String& relative)
{
    auto f = folder.getChildFile (relative);
    f.getParentDirectory().createDirectory();
    f.create();
    f.appendText ("x"); // no temporary sibling, so names of 255 bytes work
    return f;
}

// Separators become '/', so the same expected strings hold on Windows.
juce::StringArray relativeNames (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray out;
    for (auto& f : files)
        out.add (f.getRelativePathFrom (root).replaceCharacter (juce::File::getSeparatorChar(), '/'));
    return out;
}

// Keeps only the last part of each path, so files in sub folders show without their folder.
juce::StringArray names (const juce::Array<juce::File>& files)
{
    juce::StringArray out;
    for (auto& f : files)
        out.add (f.getFileName());
    return out;
}

// None of these files is created, so the answer has to come from the name alone. Case does not
// matter, the last extension decides ("a.wav.txt" is out), and "wav" without a dot has none.
TEST (LoopLists, WhichFilesCountAsLoopFiles)
{
    struct Case { const char* name; bool audio; };
    const Case cases[] = {
        { "a.wav", true },   { "a.WAV", true },  { "a.Wav", true },  { "a.aif", true },  { "a.aiff", true },
        { "a.flac", true },  { "a.mp3", true },  { "a.ogg", true },  { "a.m4a", true },  { "a.caf", true },
        { "a.aac", true },   { "a.AAC", true },  { "a.wave", false }, { "a.txt", false }, { "wav", false },
        { "a.wav.txt", false }, { "a.mp4", false },
    };
    const auto folder = libtest::freshFolder ("ext");
    for (const auto& c : cases)
        EXPECT_EQ (isAudioFile (folder.getChildFile (c.name)), c.audio) << c.name;
    EXPECT_EQ (audioFileWildcard(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf;*.aac");
}

// Runs of digits compare as numbers, and case and extra blanks do not count: "take  20" with two
// blanks falls between 9 and 100, where plain text order would put 100 first.
TEST (LoopLists, NaturalNameOrder)
{
    struct Case { std::vector<const char*> in, out; };
    const Case cases[] = {
        { { "Loop 2.wav", "loop 10.wav", "Loop 1.wav" }, { "Loop 1.wav", "Loop 2.wav", "loop 10.wav" } },
        { { "b.wav", "A.wav", "a2.wav", "a10.wav" }, { "A.wav", "a2.wav", "a10.wav", "b.wav" } },
        { { "take 100.flac", "Take 9.flac", "take  20.flac" }, { "Take 9.flac", "take  20.flac", "take 100.flac" } },
    };
    for (const auto& c : cases)
    {
        // A new folder for each case, since the sibling list would otherwise include the files of
        // the case before.
        const auto folder = libtest::freshFolder ("natural");
        for (auto* n : c.in)
            touch (folder, n);
        const auto listed = names (listSiblingLoopFiles (folder.getChildFile (c.in[0])));
        EXPECT_EQ (listed, juce::StringArray (c.out.data(), (int) c.out.size())) << listed.joinIntoString (", ");
    }
}

TEST (LoopLists, TopFilesFirstThenSubFoldersInNaturalOrder)
{
    const auto root = libtest::freshFolder ("tree");
    for (auto* n : { "Kits/a.wav", "b.wav", "Drums/z.wav", "Kits/Old/c.wav", "Kits 2/d.wav", "a10.wav", "a9.wav" })
        touch (root, n);
    // Three files that must stay out: one that is not audio and two whose names begin with a dot.
    touch (root, "Drums/notes.txt");
    touch (root, "Drums/._z.wav");
    touch (root, ".hidden.wav");
    touch (root, ".cache/inside.wav"); // a hidden folder is still searched: only names are tested
    // Folder parts compare naturally with blanks skipped, so "Kits 2" comes before "Kits/Old".

    const auto listed = relativeNames (listLoopFiles (root), root);
    const juce::StringArray expected { "a9.wav", "a10.wav", "b.wav", ".cache/inside.wav", "Drums/z.wav", "Kits/a.wav",
                                       "Kits 2/d.wav", "Kits/Old/c.wav" };
    EXPECT_EQ (listed, expected) << listed.joinIntoString (", ");

    // The siblings of a file are its own folder's loop files only.
    EXPECT_EQ (names (listSiblingLoopFiles (root.getChildFile ("Kits/a.wav"))), juce::StringArray { "a.wav" });
    // A missing folder, a file in place of a folder and an invalid File each give an empty list.
    EXPECT_TRUE (listLoopFiles (root.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (listLoopFiles (root.getChildFile ("b.wav")).isEmpty());
    EXPECT_TRUE (listLoopFiles (juce::File()).isEmpty());
}

TEST (LoopLists, FolderPartsCompareExactlyOnThisFileSystem)
{
    const auto root = libtest::freshFolder ("case");
    touch (root, "kits/b.wav");
    touch (root, "Kits/a.wav");
    const auto listed = relativeNames (listLoopFiles (root), root);
#if JUCE_WINDOWS
    // Windows file names ignore case: both files went into the one folder made first.
    EXPECT_EQ (listed, (juce::StringArray { "kits/a.wav", "kits/b.wav" })) << listed.joinIntoString (", ");
#else
    // Two folders differing only in case are two folders here; each keeps its own file.
    ASSERT_EQ (listed.size(), 2);
    // Only membership is checked, which leaves open the order of two folders that differ just in
    // case.
    EXPECT_TRUE (listed.contains ("kits/b.wav"));
    EXPECT_TRUE (listed.contains ("Kits/a.wav"));
#endif
    EXPECT_FALSE (lessByFolderThenName (root, root.getChildFile ("Kits/a.wav"), root.getChildFile ("kits/a.wav")));
}

TEST (LoopLists, AFolderOfFiveThousandKeepsTwoThousandSorted)
{
    const auto root = libtest::freshFolder ("many");
    // create() leaves the files empty, which is enough for a list that goes by name and saves 5000
    // writes.
    for (int i = 0; i < 5000; ++i)
        root.getChildFile ("loop " + juce::String (i) + ".wav").create();
    const auto listed = listLoopFiles (root);
    ASSERT_EQ (listed.size(), maxListedLoopFiles);
    // Strictly less, so this rules out duplicates as well as a wrong order.
    for (int i = 1; i < listed.size(); ++i)
        ASSERT_LT (compareFileNames (listed[i - 1], listed[i]), 0) << i;
    // The sibling list has no limit.
    EXPECT_EQ (listSiblingLoopFiles (listed[0]).size(), 5000);
}

TEST (LoopLists, LinksAreFollowedOnceAndLoopsEnd)
{
    const auto root = libtest::freshFolder ("links");
    touch (root, "a.wav");
    touch (root, "Sub/b.wav");
    const auto outside = libtest::freshFolder ("outside");
    touch (outside, "c.wav");
    // The object is the target and the argument the link: Sub/up leads back to the root. This
    // first link also shows whether the system makes links at all.
    const bool linked = root.createSymbolicLink (root.getChildFile ("Sub").getChildFile ("up"), true);
#if JUCE_WINDOWS
    if (! linked)
        GTEST_SKIP() << "this Windows makes no symbolic links (they need a privilege or developer mode)";
#endif
    ASSERT_TRUE (linked);
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("self"), true));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("Other"), true));
    // Reached through Other, this leads to Sub by a second way: root/Other/back.
    ASSERT_TRUE (root.getChildFile ("Sub").createSymbolicLink (outside.getChildFile ("back"), true));

    const auto listed = relativeNames (listLoopFiles (root), root);
    // The file outside appears under the link's name, and b.wav just once, by its direct path and
    // not as Other/back/b.wav, although Other sorts before Sub.
    EXPECT_EQ (listed, (juce::StringArray { "a.wav", "Other/c.wav", "Sub/b.wav" })) << listed.joinIntoString (", ");
}

// A chain of 40 nested folders with one file in each. The bounds ask for at least 10 and fewer
// than 40 files, so the scan's exact depth may change without breaking the test.
TEST (LoopLists, DeepAndHugeTreesStopWithinBounds)
{
    const auto root = libtest::freshFolder ("deep");
    auto folder = root;
    for (int depth = 0; depth < 40; ++depth)
    {
        folder = folder.getChildFile ("d" + juce::String (depth));
        touch (folder, "at " + juce::String (depth) + ".wav");
    }
    const auto listed = listLoopFiles (root);
    EXPECT_GE (listed.size(), 10);
    EXPECT_LT (listed.size(), 40); // the deepest folders lie beyond the scan's reach
}

#if ! defined(_WIN32)
TEST (LoopLists, UnreadableFoldersListNothing)
{
    const auto root = libtest::freshFolder ("locked");
    touch (root, "a.wav");
    touch (root, "Locked/b.wav");
    // Mode 0 takes away every right, so the scan meets a folder it cannot open and must still
    // return a.wav.
    ASSERT_EQ (chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0), 0);
    const auto listed = relativeNames (listLoopFiles (root), root);
    // Rights come back before the skip or the check below, so the folder can be cleaned up however
    // the test ends.
    chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0755);
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user reads every folder";
    EXPECT_EQ (listed, juce::StringArray { "a.wav" });
}
#endif

// Rank goes before name: -1 for names that begin with "breakbeat drums", 0 for others containing
// "drum", 1 for the rest. Within a rank the file name decides and not the folder, so Sub/Bongo
// DRUMS.wav comes before Drum Fill.wav.
TEST (LoopLists, StarterOrder)
{
    const auto root = libtest::freshFolder ("starter");
    for (auto* n : { "Funk Break 96.wav", "Breakbeat Drums 1.wav", "Tabla.wav", "Drum Fill.wav", "breakbeat drums 10.wav",
                     "Sub/Bongo DRUMS.wav" })
        touch (root, n);
    setStarterLoopsFolderForTesting (root);
    const auto listed = names (listStarterFiles());
    // Taken back at once, so that later tests in this process do not see this folder.
    setStarterLoopsFolderForTesting ({});
    EXPECT_EQ (listed, (juce::StringArray { "Breakbeat Drums 1.wav", "breakbeat drums 10.wav", "Bongo DRUMS.wav",
                                            "Drum Fill.wav", "Funk Break 96.wav", "Tabla.wav" }))
        << listed.joinIntoString (", ");

    struct Rank { const char* name; int rank; };
    // "My Breakbeat Drums" does not begin with the words and falls to 0; "Dr um" is broken by a
    // blank and falls to 1.
    for (const auto& r : { Rank { "BREAKBEAT DRUMS x.wav", -1 }, Rank { "My Breakbeat Drums.wav", 0 }, Rank { "drumkit.wav", 0 },
                           Rank { "Tabla.wav", 1 }, Rank { "Dr um.wav", 1 } })
        EXPECT_EQ (starterFileRank (juce::File ("/x/" + juce::String (r.name))), r.rank) << r.name;
}

// A preset is a folder holding a file of its own name plus .kestovar, and the list returns the
// folders.
TEST (LoopLists, PresetsNeedTheirFileAndHideTheDefault)
{
    const auto presets = presetsFolder();
    presets.deleteRecursively();
    EXPECT_TRUE (listPresets().isEmpty());

    // The two dotted folders have their proper file and are still left out.
    for (auto* n : { "Night", "Day 10", "Day 9", ".Default", ".hidden" })
        touch (presets, juce::String (n) + "/" + n + ".kestovar");
    presets.getChildFile ("Empty").createDirectory();
    // A preset file under another name does not make its folder a preset.
    touch (presets, "Wrong/Other.kestovar");
    presets.getChildFile ("Folder/Folder.kestovar").createDirectory(); // a folder, not a file
    touch (presets, "Loose.kestovar");

    EXPECT_EQ (names (listPresets()), (juce::StringArray { "Day 9", "Day 10", "Night" }));
    presets.deleteRecursively();
}

TEST (LoopLists, PresetFoldersNamedLikePathsAreListedByTheirOwnFile)
{
    zolttest::FreshWorkingFolder working;
    const auto presets = presetsFolder();
    presets.deleteRecursively();
    juce::StringArray expected;
    for (const juce::String n : { "~", "~x", "a\\b" })
    {
#if JUCE_WINDOWS
        // A backslash separates folders on Windows, so it cannot be part of a name there.
        if (n.containsChar ('\\'))
            continue;
#endif
        // The leading "./" keeps JUCE from reading a name that begins with '~' as an absolute path
        // to a home folder.
        touch (presets, "./" + n + "/" + n + ".kestovar");
        expected.add (n);
    }
    // A folder without its own file, whose file name JUCE would look for in the working folder.
    presets.getChildFile ("./~y").createDirectory();
    // If the lookup strayed to the working folder, this file would make ~y look like a preset.
    touch (working.folder, "~y.kestovar");

    auto listed = names (listPresets());
    // Both sides are sorted the same way because only the set of names matters here, not the order
    // of such odd ones.
    listed.sort (false);
    expected.sort (false);
    EXPECT_EQ (listed, expected);
    presets.deleteRecursively();
}

// Unlike the loop list, this one does not go into sub folders: Old/Capture 0.wav stays out.
// Numbers compare by value, so 2 comes before 10.
TEST (LoopLists, CapturesAreTheCaptureFolderFilesInNameOrder)
{
    const auto captures = getCapturesFolder();
    captures.deleteRecursively();
    EXPECT_TRUE (listCaptureFiles().isEmpty());
    for (auto* n : { "Capture 2.wav", "Capture 10.wav", "Capture 1.wav", "notes.txt", "Old/Capture 0.wav" })
        touch (captures, n);
    EXPECT_EQ (names (listCaptureFiles()), (juce::StringArray { "Capture 1.wav", "Capture 2.wav", "Capture 10.wav" }));
    captures.deleteRecursively();
}

// Accented, symbol and Japanese names, given as UTF-8 bytes, must come back unchanged. The two
// files at the top come first and the one in a sub folder last.
TEST (LoopLists, NamesOutsideAscii)
{
    const auto root = libtest::freshFolder ("names");
    const auto accented = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab 12.wav");
    const auto longName = juce::String::repeatedString ("x", 251) + ".wav"; // 255 bytes
    touch (root, accented);
    touch (root, longName);
    touch (root, juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac/loop.flac"));
    const auto listed = relativeNames (listLoopFiles (root), root);
    EXPECT_EQ (listed, (juce::StringArray { accented, longName, juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac/loop.flac") }))
        << listed.joinIntoString (", ");
}
} // namespace
