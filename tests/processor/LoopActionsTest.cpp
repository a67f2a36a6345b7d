/*
 * Drives one processor through loading, stepping, dicing, trimming and clearing loops, and checks
 * what each action leaves behind: the installed loop and slice map, the status text, the change
 * counter, the remembered folder and the activity log. Test files are written to scratch folders
 * as short click WAVs, so lengths and tempos can be worked out by hand. A recurring check is that
 * a failed action leaves the very same loop record installed, compared by pointer. The log, the
 * starter folder and the last-folder setting live outside the processor, so the fixture resets
 * them before each test.
 */
#include <gtest/gtest.h>

#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/SettingsFile.h"
#include "library/StarterLoops.h"
#include "platform/Clock.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <set>

namespace
{
class LoopActions : public ::testing::Test
{
protected:
    // Runs after the members are constructed, so log lines written by the processor's constructor
    // are dropped too. The starter folder is pointed at an empty one, which makes the built-in
    // starters the ones in use.
    void SetUp() override
    {
        getLogFile().deleteFile();
        setStarterLoopsFolderForTesting (libtest::freshFolder ("no starters"));
        SettingsFile::set ("lastFolder", juce::String());
    }
    // The starter folder override outlives the processor, so it is put back here; some tests point
    // it at folders of their own.
    void TearDown() override { setStarterLoopsFolderForTesting ({}); }

    // Log lines written since the test began.
    juce::StringArray log() const
    {
        juce::StringArray lines;
        // Both characters count as separators, so a CRLF ending yields an extra empty entry, which
        // the next call removes.
        lines.addTokens (getLogFile().loadFileAsString(), "\r\n", "");
        lines.removeEmptyStrings();
        return lines;
    }
    // Compares only the end of a line, from the two spaces before the message onward, so whatever
    // prefix the log puts in front does not matter.
    bool logged (const juce::String& text) const
    {
        for (auto& line : log())
            if (line.endsWith ("  " + text))
                return true;
        return false;
    }

    // A folder of click loops named "<prefix> 1.wav" ... "<prefix> n.wav".
    juce::Array<juce::File> loopFolderOf (int n, const juce::String& name = "loops")
    {
        // Kept in the member so that tests can add or break files beside the loops; a second call
        // moves it to the new folder.
        folder = libtest::freshFolder (name);
        juce::Array<juce::File> files;
        // Loop i lasts 1.0 + 0.5 * i seconds, so Loop 1 is 1.5 s and Loop 2 is 2.0 s. The name
        // argument picks the folder only; the files are called "Loop 1.wav" and so on in any case.
        for (int i = 1; i <= n; ++i)
            files.add (libtest::writeClickWav (folder.getChildFile ("Loop " + juce::String (i) + ".wav"), 1.0 + 0.5 * i));
        return files;
    }

    juce::String currentName() const
    {
        auto loop = p.loopSnapshot();
        return loop != nullptr ? loop->name : juce::String ("(none)");
    }

    KestovarProcessor p;
    juce::File folder;
};

TEST_F (LoopActions, LoadingAFileInstallsItWithAFreshMap)
{
    const auto files = loopFolderOf (1);
    const int changesBefore = p.changeCount;
    // Switched on first so that the later check proves the load turned it off.
    p.setParameterByName ("keep", 1.0f);
    ASSERT_TRUE (p.loadLoopFile (files[0]));

    auto loop = p.loopSnapshot();
    auto map = p.sliceMapSnapshot();
    ASSERT_NE (loop, nullptr);
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (loop->name, "Loop 1");
    EXPECT_EQ (map->generation, 1);
    // The counter holds the number the next map will get: the first map took 1, which leaves 2.
    EXPECT_EQ (p.sliceMapCounter, 2);
    EXPECT_EQ (p.slicedCut, p.getCutIndex());
    EXPECT_EQ (p.cutInUse.load(), p.getCutIndex());
    EXPECT_FLOAT_EQ (p.slicedSens, p.getSens());
    EXPECT_EQ (map->loopBeats, (double) loop->beats);
    EXPECT_GT (p.changeCount.load(), changesBefore);
    EXPECT_FALSE (p.getBoolParameter ("keep"));
    EXPECT_TRUE (p.statusText.isEmpty());
    // 4 beats in 1.5 s is 4 / 1.5 * 60 = 160 BPM.
    EXPECT_TRUE (logged ("Loaded file: Loop 1 (160.00 BPM, 4 beats, 1.50 s)")) << log().joinIntoString ("\n");
}

TEST_F (LoopActions, FailuresKeepTheLoopAndShowTheMessage)
{
    const auto files = loopFolderOf (1);
    ASSERT_TRUE (p.loadLoopFile (files[0]));
    // Holding the snapshot lets the checks below compare pointers: the same record must still be
    // installed, not an equal copy.
    const auto before = p.loopSnapshot();
    const int changes = p.changeCount;

    const auto broken = folder.getChildFile ("Broken.wav");
    broken.replaceWithText ("not audio");
    EXPECT_FALSE (p.loadLoopFile (broken));
    EXPECT_EQ (p.statusText, "Can't open Broken.wav");
    EXPECT_FALSE (p.loadLoopFile (folder.getChildFile ("gone.wav")));
    EXPECT_EQ (p.statusText, "Can't open gone.wav");
    EXPECT_EQ (p.loopSnapshot(), before);
    EXPECT_EQ (p.changeCount.load(), changes);

    const auto empty = libtest::freshFolder (juce::String::fromUTF8 ("Caf\xc3\xa9 vide"));
    empty.getChildFile ("notes.txt").replaceWithText ("x");
    EXPECT_FALSE (p.loadFolder (empty));
    EXPECT_EQ (p.statusText, "No sounds in " + empty.getFileName());
    // No folder has been opened yet, and one without sound files is not taken on, so the path
    // stays empty. Loading a single file did not set it either.
    EXPECT_TRUE (p.loopFolder.isEmpty());

    const auto bad = libtest::freshFolder ("all bad");
    bad.getChildFile ("a.wav").replaceWithText ("x");
    bad.getChildFile ("b.flac").replaceWithText ("y");
    EXPECT_FALSE (p.loadFolder (bad));
    EXPECT_EQ (p.statusText, "No sounds open in all bad");
    // Unlike the folder without sounds, this one has files to list, so it becomes the loop folder
    // even though none of them opens. The loop itself still stays.
    EXPECT_EQ (p.loopFolder, bad.getFullPathName());
    EXPECT_EQ (p.loopSnapshot(), before);
}

TEST_F (LoopActions, ReplacedRecordsWaitForTheTimer)
{
    const auto files = loopFolderOf (2);
    ASSERT_TRUE (p.loadLoopFile (files[0]));
    // Weak pointers, because a shared one held here would keep the record alive and hide when the
    // processor lets go of it.
    std::weak_ptr<LoopData> first = p.loopSnapshot();
    std::weak_ptr<SliceMap> firstMap = p.sliceMapSnapshot();

    ASSERT_TRUE (p.loadLoopFile (files[1]));
    EXPECT_FALSE (first.expired());
    EXPECT_FALSE (firstMap.expired());
    // The first load had nothing to replace; the second retires one loop and one map.
    EXPECT_EQ (p.retiredCount(), 2u);

    // Cutting anew keeps the loop and retires only the map.
    std::weak_ptr<LoopData> second = p.loopSnapshot();
    std::weak_ptr<SliceMap> secondMap = p.sliceMapSnapshot();
    p.resliceLoop ({});
    EXPECT_EQ (p.loopSnapshot(), second.lock());
    EXPECT_NE (p.sliceMapSnapshot(), secondMap.lock());
    // Two loads made maps 1 and 2, and the new cut made 3.
    EXPECT_EQ (p.sliceMapSnapshot()->generation, 3);
    EXPECT_EQ (p.retiredCount(), 3u);

    p.timerTick();
    EXPECT_TRUE (first.expired());
    EXPECT_TRUE (firstMap.expired());
    EXPECT_TRUE (secondMap.expired());
    EXPECT_FALSE (second.expired());
    EXPECT_EQ (p.retiredCount(), 0u);

    // Both are set to something clearLoop has to undo; otherwise the checks after it would pass
    // without it doing anything.
    p.preview = true;
    p.statusText = "old news";
    p.clearLoop();
    EXPECT_EQ (p.loopSnapshot(), nullptr);
    EXPECT_EQ (p.sliceMapSnapshot(), nullptr);
    EXPECT_FALSE (p.preview.load());
    EXPECT_TRUE (p.statusText.isEmpty());
    EXPECT_FALSE (second.expired()); // still retired until the next tick
    EXPECT_TRUE (logged ("Move: Loop cleared"));
    p.timerTick();
    EXPECT_TRUE (second.expired());

    p.resliceLoop ({}); // no loop: nothing happens
    EXPECT_EQ (p.sliceMapSnapshot(), nullptr);
}

TEST_F (LoopActions, SteppingGoesRoundTheFolder)
{
    const auto files = loopFolderOf (3);
    ASSERT_TRUE (p.loadFolder (folder));
    EXPECT_EQ (currentName(), "Loop 1");
    EXPECT_EQ (p.loopFolderFiles, files);
    EXPECT_EQ (p.currentLoopFolder(), folder);

    struct Step { int direction; const char* name; };
    // Starts from Loop 1, so the first step back wraps to the end, and the last step forward wraps
    // to the start again.
    for (const auto& s : { Step { -1, "Loop 3" }, Step { 1, "Loop 1" }, Step { 1, "Loop 2" }, Step { 1, "Loop 3" }, Step { 1, "Loop 1" } })
    {
        const int changes = p.changeCount;
        p.stepLoop (s.direction);
        EXPECT_EQ (currentName(), s.name);
        EXPECT_GT (p.changeCount.load(), changes);
    }
    EXPECT_TRUE (logged ("Move: Previous loop (<)"));
    EXPECT_TRUE (logged ("Move: Next loop (>)"));

    // A file that vanished since the folder was listed is skipped with its message.
    files[1].deleteFile();
    p.stepLoop (1);
    EXPECT_EQ (currentName(), "Loop 3");
    // Loop 2 failed on the way, but the successful load of Loop 3 cleared its message.
    EXPECT_TRUE (p.statusText.isEmpty());

    // With every other file failing, the step comes full circle and keeps the current loop.
    files[0].replaceWithText ("broken");
    const auto kept = p.loopSnapshot();
    p.stepLoop (1);
    EXPECT_EQ (p.loopSnapshot(), kept);
    // From Loop 3 the step tries Loop 1, then Loop 2, and stops on reaching Loop 3 again, so the
    // message left is that of the last file tried.
    EXPECT_EQ (p.statusText, "Can't open Loop 2.wav");
}

TEST_F (LoopActions, AFileOutsideTheListStartsAtTheFirstEntry)
{
    const auto files = loopFolderOf (3);
    ASSERT_TRUE (p.loadFolder (folder));
    // A file outside the loop folder steps through its own folder's files.
    const auto elsewhere = libtest::freshFolder ("elsewhere");
    const auto lone = libtest::writeClickWav (elsewhere.getChildFile ("Lone.wav"), 1.0);
    libtest::writeClickWav (elsewhere.getChildFile ("Another.wav"), 1.0);
    ASSERT_TRUE (p.loadLoopFile (lone));
    EXPECT_EQ (p.currentLoopFolder(), elsewhere);
    // With two files in the folder, one step from Lone must land on Another.
    EXPECT_EQ (p.currentFolderLoops().size(), 2);
    p.stepLoop (1);
    EXPECT_EQ (currentName(), "Another");

    // The loop folder's list no longer holds the current file: both directions start at entry 0.
    for (int direction : { 1, -1 })
    {
        ASSERT_TRUE (p.loadLoopFile (files[1]));
        // Leaves Loop 1 and Loop 3 listed while Loop 2 plays. A backward step that wrapped would
        // give Loop 3, so expecting Loop 1 both ways pins down the rule.
        p.loopFolderFiles.remove (1);
        p.stepLoop (direction);
        EXPECT_EQ (currentName(), "Loop 1") << direction;
        // Restores the full list so the second direction starts from the same state.
        p.loopFolderFiles = files;
    }
}

TEST_F (LoopActions, StarterLoopsStepAndWrap)
{
    const int changes = p.changeCount;
    p.stepLoop (-1);
    // With no loop installed, back gives the last built-in starter and forward the first.
    EXPECT_EQ (currentName(), "Garage Shuffle");
    EXPECT_GT (p.changeCount.load(), changes);
    EXPECT_TRUE (logged ("Loaded starter: Garage Shuffle (132.00 BPM, 4 beats, 1.82 s)")) << log().joinIntoString ("\n");
    p.stepLoop (1);
    EXPECT_EQ (currentName(), "Dusty Funk Break");
    EXPECT_TRUE (p.currentFolderLoops().isEmpty());
    EXPECT_EQ (p.currentLoopFolder(), juce::File());
    p.clearLoop();
    p.stepLoop (1);
    EXPECT_EQ (currentName(), "Dusty Funk Break");

    // Ten starter files: back from nothing is the tenth.
    const auto starters = libtest::freshFolder ("ten starters");
    for (int i = 0; i < 10; ++i)
        libtest::writeClickWav (starters.getChildFile ("Kit " + juce::String (i) + ".wav"), 1.0);
    setStarterLoopsFolderForTesting (starters);
    p.clearLoop();
    p.stepLoop (-1);
    EXPECT_EQ (p.loopSnapshot()->starterIndex, 9);
    EXPECT_EQ (currentName(), "Kit 9");
    p.stepLoop (1);
    EXPECT_EQ (p.loopSnapshot()->starterIndex, 0);
    // Starters never touch the remembered folder.
    EXPECT_TRUE (SettingsFile::lastFolder().isEmpty());
}

TEST_F (LoopActions, RandomPicks)
{
    // A fixed seed makes draws from JUCE's shared generator repeatable.
    juce::Random::getSystemRandom().setSeed (42);
    // Starters with no loop: never starter 0; from a starter: never itself.
    std::set<int> picked;
    for (int i = 0; i < 40; ++i)
    {
        p.clearLoop();
        p.loadRandomLoop();
        picked.insert (p.loopSnapshot()->starterIndex);
    }
    // Six built-in starters, indices 0 to 5; forty draws are enough for each allowed one to turn
    // up.
    EXPECT_EQ (picked, (std::set<int> { 1, 2, 3, 4, 5 }));
    for (int i = 0; i < 20; ++i)
    {
        const int before = p.loopSnapshot()->starterIndex;
        p.loadRandomLoop();
        EXPECT_NE (p.loopSnapshot()->starterIndex, before);
    }
    EXPECT_TRUE (logged ("Move: Dice: a random loop"));

    // Files: never the current one.
    const auto files = loopFolderOf (4);
    ASSERT_TRUE (p.loadFolder (folder));
    for (int i = 0; i < 20; ++i)
    {
        const auto before = p.loopSnapshot()->filePath;
        p.loadRandomLoop();
        EXPECT_NE (p.loopSnapshot()->filePath, before);
    }

    // Only broken others: eight tries, then the loop stays.
    const auto many = libtest::freshFolder ("mostly broken");
    const auto good = libtest::writeClickWav (many.getChildFile ("Good.wav"), 1.0);
    for (int i = 0; i < 12; ++i)
        many.getChildFile ("Bad " + juce::String (i) + ".wav").replaceWithText ("x");
    ASSERT_TRUE (p.loadFolder (many));
    // Loading the folder had to pass over the broken files to reach the one good one.
    ASSERT_EQ (p.loopSnapshot()->filePath, good.getFullPathName());
    const auto kept = p.loopSnapshot();
    p.loadRandomLoop();
    EXPECT_EQ (p.loopSnapshot(), kept);
    // Which broken file was tried last depends on the draw, so only the start of the message is
    // checked.
    EXPECT_TRUE (p.statusText.startsWith ("Can't open Bad ")) << p.statusText;

    // A folder holding only the current file: nothing happens.
    const auto alone = libtest::freshFolder ("alone");
    const auto only = libtest::writeClickWav (alone.getChildFile ("Only.wav"), 1.0);
    ASSERT_TRUE (p.loadLoopFile (only));
    const auto onlyLoop = p.loopSnapshot();
    const int changes = p.changeCount;
    p.loadRandomLoop();
    EXPECT_EQ (p.loopSnapshot(), onlyLoop);
    EXPECT_EQ (p.changeCount.load(), changes);

    // A single starter file: the pick is that one.
    const auto one = libtest::freshFolder ("one starter");
    libtest::writeClickWav (one.getChildFile ("Solo.wav"), 1.0);
    setStarterLoopsFolderForTesting (one);
    // Without a loop the dice goes back to the starters; otherwise it would look in the folder of
    // Only.wav. With one starter, the rule against index 0 or the current one gives way.
    p.clearLoop();
    p.loadRandomLoop();
    EXPECT_EQ (currentName(), "Solo");
    p.loadRandomLoop();
    EXPECT_EQ (currentName(), "Solo");
}

TEST_F (LoopActions, RegionAndLengthChangesLogAndInstall)
{
    const auto file = libtest::writeClickWav (libtest::freshFolder ("region").getChildFile ("Beat.wav"), 2.0);
    ASSERT_TRUE (p.loadLoopFile (file));
    auto whole = p.loopSnapshot();
    ASSERT_EQ (whole->beats, 4);

    int changes = p.changeCount;
    p.setRegion (24000, 48000);
    // The time passed in is a second ahead of the clock, so a move still being held back is logged
    // now, without the test having to sleep.
    p.flushMoves (platform::millisecondClock() + 1000);
    auto region = p.loopSnapshot();
    EXPECT_NE (region, whole);
    EXPECT_EQ (region->regionStart, 24000);
    EXPECT_EQ (region->regionEnd, 48000);
    // The end is exclusive: 48000 - 24000 = 24000 samples, which at 48 kHz is 0.50 to 1.00 s.
    EXPECT_EQ (region->audio.getNumSamples(), 24000);
    // Both records share the whole file's audio, so the region can be widened again without
    // reading the file.
    EXPECT_EQ (region->fileAudio, whole->fileAudio);
    EXPECT_GT (p.changeCount.load(), changes);
    EXPECT_TRUE (logged ("Move: Region: 0.50-1.00 s of the file")) << log().joinIntoString ("\n");

    // The same region again only logs.
    changes = p.changeCount;
    p.setRegion (24000, 48000);
    EXPECT_EQ (p.loopSnapshot(), region);
    EXPECT_EQ (p.changeCount.load(), changes);

    ASSERT_TRUE (p.loadLoopFile (file));
    changes = p.changeCount;
    p.cycleLoopLength();
    EXPECT_EQ (p.loopSnapshot()->beats, 8);
    EXPECT_EQ (p.loopSnapshot()->loadedBeats, 4);
    EXPECT_EQ (p.sliceMapSnapshot()->loopBeats, 8.0);
    EXPECT_GT (p.changeCount.load(), changes);
    // The 2-second file counted as 8 beats is 8 / 2 * 60 = 240 BPM, twice its 120, so it plays at
    // half speed for the same tempo.
    EXPECT_TRUE (logged ("Move: Loop length: 8 beats (2 bars) = 0.50x speed (it came as 4 beats; the file now counts as 240.00 BPM)"))
        << log().joinIntoString ("\n");

    struct Cycle { int loaded; std::vector<int> order; };
    // A loop that came as 6 beats also passes through 6 and 12, while one that came as 8 keeps to
    // 4, 8, 16 and 32. After 32 both go back to 4.
    for (const auto& c : { Cycle { 6, { 6, 8, 12, 16, 32, 4, 6 } }, Cycle { 8, { 8, 16, 32, 4, 8 } } })
    {
        // Edits a copy and installs that, since the installed record is shared with whoever holds
        // a snapshot.
        auto odd = makeSharedLoopCopy (*p.loopSnapshot());
        odd->loadedBeats = c.loaded;
        odd->beats = c.loaded;
        p.installLoop (odd, {});
        for (size_t i = 1; i < c.order.size(); ++i)
        {
            p.cycleLoopLength();
            EXPECT_EQ (p.loopSnapshot()->beats, c.order[i]) << c.loaded << " step " << i;
        }
    }
    // A length that is no candidate goes to the first.
    auto stray = makeSharedLoopCopy (*p.loopSnapshot());
    stray->beats = 5;
    p.installLoop (stray, {});
    p.cycleLoopLength();
    // Not 8, the next length above 5: an unknown length restarts the cycle.
    EXPECT_EQ (p.loopSnapshot()->beats, 4);
}

TEST_F (LoopActions, RememberedFolder)
{
    const auto files = loopFolderOf (2, "remembered");
    ASSERT_TRUE (p.loadLoopFile (files[0]));
    EXPECT_EQ (SettingsFile::lastFolder(), folder.getFullPathName());
    EXPECT_EQ (initialBrowseFolder(), folder);

    // A capture does not move it.
    const auto captures = getCapturesFolder();
    captures.createDirectory();
    const auto capture = libtest::writeClickWav (captures.getChildFile ("Capture 1.wav"), 1.0);
    ASSERT_TRUE (p.loadLoopFile (capture));
    EXPECT_EQ (SettingsFile::lastFolder(), folder.getFullPathName());

    // Opening a folder remembers it; files inside it then leave it alone.
    const auto tree = libtest::freshFolder ("tree");
    libtest::writeClickWav (tree.getChildFile ("Sub/deep.wav"), 1.0);
    ASSERT_TRUE (p.loadFolder (tree));
    EXPECT_EQ (SettingsFile::lastFolder(), tree.getFullPathName());
    // The file that loaded sits in Sub, yet the folder that was opened stays the current and
    // remembered one.
    EXPECT_EQ (p.currentLoopFolder(), tree);

    // A folder without loop files and a failed file leave it too.
    EXPECT_FALSE (p.loadFolder (libtest::freshFolder ("nothing")));
    const auto other = libtest::freshFolder ("other");
    other.getChildFile ("bad.wav").replaceWithText ("x");
    EXPECT_FALSE (p.loadLoopFile (other.getChildFile ("bad.wav")));
    EXPECT_EQ (SettingsFile::lastFolder(), tree.getFullPathName());

    // Once the folder is gone the chooser starts in the Music folder.
    tree.deleteRecursively();
    EXPECT_EQ (initialBrowseFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    captures.deleteRecursively();
}

TEST_F (LoopActions, AFolderOfFiveThousandFilesListsTwoThousand)
{
    folder = libtest::freshFolder ("five thousand");
    // The source lies in a folder of its own so that it does not count among the listed loops.
    const auto sources = libtest::freshFolder ("source");
    const auto loop = [this] (int i) { return folder.getChildFile ("loop " + juce::String (i) + ".wav"); };
    const auto source = libtest::writeClickWav (sources.getChildFile ("one.wav"), 1.0);
    // The first link doubles as a probe for whether links can be made here at all.
    const bool linked = source.createSymbolicLink (loop (0), true);
#if JUCE_WINDOWS
    // Where Windows makes no symbolic links, the loops are copies of a small real one.
    if (! linked)
    {
        const auto small = libtest::writeClickWav (sources.getChildFile ("small.wav"), 0.1, 8000.0, 1);
        for (int i = 0; i < 5000; ++i)
            ASSERT_TRUE (small.copyFileTo (loop (i)));
    }
#else
    ASSERT_TRUE (linked);
#endif
    // Starts at 1 because link 0 exists already, and does nothing when copies were made instead.
    for (int i = 1; linked && i < 5000; ++i)
        ASSERT_TRUE (source.createSymbolicLink (loop (i), true));
    ASSERT_TRUE (p.loadFolder (folder));
    ASSERT_EQ (p.loopFolderFiles.size(), maxListedLoopFiles);
    EXPECT_EQ (p.loopSnapshot()->filePath, p.loopFolderFiles[0].getFullPathName());
}
} // namespace
