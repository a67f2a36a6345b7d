// Presets as the full editor's menu uses them: saved with their own copy of the sample, loaded
// without touching bypass or the view, and only ever moved to the Trash.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "engine/LoopData.h"
#include "library/KeptSamples.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/PresetFiles.h"
#include "library/StarterLoops.h"
#include "platform/DiskFlush.h"
#include "platform/Trash.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

#include <functional>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
class Presets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setStarterLoopsFolderForTesting (libtest::freshFolder ("no starters"));
        loops = libtest::freshFolder ("Loops");
    }
    void TearDown() override
    {
        setStarterLoopsFolderForTesting ({});
        overrideMusicFolderForTesting (std::nullopt);
        failPresetSaveMoveForTesting (0);
        killPresetSaveAtMoveForTesting (0);
        platform::failDiskFlushesForTesting (0);
    }

    juce::File loopFile (const juce::String& name, double seconds = 2.0)
    {
        return libtest::writeClickWav (loops.getChildFile (name), seconds);
    }
    static juce::File presetFolder (const juce::String& name) { return presetsFolder().getChildFile (name); }
    static juce::XmlElement presetXml (const juce::String& name)
    {
        auto xml = readPresetXml (presetFolder (name));
        return xml != nullptr ? *xml : juce::XmlElement ("NONE");
    }
    // What is in a folder, hidden names included, in name order ("a|b").
    static juce::String contents (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names.joinIntoString ("|");
    }
    // The same for a list of names.
    static juce::String sorted (juce::StringArray names)
    {
        names.sort (false);
        return names.joinIntoString ("|");
    }
    static juce::File trashed (const juce::String& name) { return platform::freedesktopTrashFolder().getChildFile ("files").getChildFile (name); }
    static juce::MemoryBlock stateOf (KestovarProcessor& q)
    {
        juce::MemoryBlock b;
        q.getStateInformation (b);
        return b;
    }
    // The loop's audio, not only its name.
    static ::testing::AssertionResult playsAudio (const KestovarProcessor& q, const juce::AudioBuffer<float>& expected)
    {
        const auto loop = q.loopSnapshot();
        if (loop == nullptr)
            return ::testing::AssertionFailure() << "no loop";
        const auto& audio = loop->audio;
        if (audio.getNumChannels() != expected.getNumChannels() || audio.getNumSamples() != expected.getNumSamples())
            return ::testing::AssertionFailure() << "other audio: " << audio.getNumSamples() << " frames";
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (std::abs (audio.getSample (ch, i) - expected.getSample (ch, i)) > 1.0e-4f)
                    return ::testing::AssertionFailure() << "other audio at frame " << i << " of channel " << ch;
        return ::testing::AssertionSuccess();
    }
    static bool logged (const juce::String& line) { return getLogFile().loadFileAsString().contains ("  " + line + "\r\n"); }
    // The loop plays from a kept copy of that sample: under its name, with its bytes, and out of
    // reach of every preset action.
    static ::testing::AssertionResult playsAKeptCopyOf (const KestovarProcessor& q, const juce::File& sample)
    {
        const auto loop = q.loopSnapshot();
        if (loop == nullptr)
            return ::testing::AssertionFailure() << "no loop";
        const juce::File played (loop->filePath);
        if (! isKeptSample (played) || played.getFileName() != sample.getFileName() || ! played.hasIdenticalContentTo (sample))
            return ::testing::AssertionFailure() << "it plays " << played.getFullPathName();
        return ::testing::AssertionSuccess();
    }

    juce::File loops;
    KestovarProcessor p { false };
};

TEST_F (Presets, SavingAsTrimsTheNameAndCopiesTheSampleIn)
{
    const auto source = loopFile ("Funk 96.wav");
    ASSERT_TRUE (p.loadLoopFile (source));
    p.uiScale = 1.5;
    EXPECT_EQ (p.savePresetAs ("  My Beat  "), "");

    const auto folder = presetFolder ("My Beat");
    EXPECT_EQ (contents (folder), "Funk 96.wav|My Beat.kestovar");
    EXPECT_TRUE (folder.getChildFile ("Funk 96.wav").hasIdenticalContentTo (source));
    EXPECT_EQ (p.presetPath, folder.getFullPathName());
    EXPECT_TRUE (logged ("Move: Save preset: My Beat"));

    const auto text = getPresetFile (folder).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KESTOVAR ")) << text;
    const auto xml = presetXml ("My Beat");
    EXPECT_EQ (xml.getStringAttribute ("loop"), folder.getChildFile ("Funk 96.wav").getFullPathName());
    EXPECT_FALSE (xml.hasAttribute ("uiScale"));
    EXPECT_FALSE (xml.hasAttribute ("folder"));
    EXPECT_NE (xml.getChildByAttribute ("id", "chaos"), nullptr); // the full edition keeps all 22 on top
    EXPECT_EQ (xml.getChildByName ("ZOLTHIDDEN"), nullptr);
}

TEST_F (Presets, AStarterLoopIsKeptByReference)
{
    p.loadStarterLoop (2);
    EXPECT_EQ (p.savePresetAs ("Starter"), "");
    EXPECT_EQ (contents (presetFolder ("Starter")), "Starter.kestovar");
    EXPECT_EQ (presetXml ("Starter").getStringAttribute ("loop"), "starter:2");
}

TEST_F (Presets, UnusableNamesAskForAName)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    for (const auto* name : { "", "  ", "?*|", ".hidden", "..", "Beat.", "CON", "lpt1.x" })
        EXPECT_EQ (p.savePresetAs (name), "Give the preset a name") << name;
    EXPECT_FALSE (presetsFolder().exists());
    EXPECT_EQ (p.presetPath, "");
}

TEST_F (Presets, NamesThatLookLikePathsAreSavedAsPlainNamesOrRefused)
{
    zolttest::FreshWorkingFolder working;
    const auto home = zolttest::tempHome();
    // The user's own file in the home folder, named as the loop's sample is.
    const auto theirs = libtest::writeClickWav (home.getChildFile ("kick.wav"), 3.0);
    const auto theirBytes = libtest::bytesOf (theirs);
    const auto source = loopFile ("kick.wav");
    ASSERT_TRUE (p.loadLoopFile (source));
    presetsFolder().createDirectory();
    const auto homeBefore = zolttest::entriesOf (home);

    struct Case { juce::String typed, folder; };
    const Case cases[] = {
        { "~", "~" }, { "~x", "~x" }, { "~/x", "~x" }, { "..", "" }, { "a/b", "ab" }, { "a\\b", "ab" },
    };
    for (const auto& c : cases)
    {
        p.presetPath.clear();
        const auto said = p.savePresetAs (c.typed);
        if (c.folder.isEmpty())
        {
            EXPECT_EQ (said, "Give the preset a name") << c.typed;
            EXPECT_EQ (p.presetPath, "") << c.typed;
            continue;
        }
        EXPECT_EQ (said, "") << c.typed;
        const auto folder = presetsFolder().getChildFile ("./" + c.folder);
        EXPECT_EQ (p.presetPath, folder.getFullPathName()) << c.typed;
        EXPECT_EQ (contents (folder), sorted ({ c.folder + ".kestovar", "kick.wav" })) << c.typed;
        EXPECT_TRUE (listPresets().contains (folder)) << c.typed;
        EXPECT_TRUE (p.loadPreset (folder)) << c.typed;
        EXPECT_TRUE (playsAKeptCopyOf (p, folder.getChildFile ("kick.wav"))) << c.typed;
        ASSERT_TRUE (p.loadLoopFile (source));
    }
    EXPECT_EQ (zolttest::entriesOf (home), homeBefore);
    EXPECT_EQ (libtest::bytesOf (theirs), theirBytes);
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
}

TEST_F (Presets, ALoopFileNamedLikeAPathIsCopiedInUnderItsNameAndLoadsBack)
{
    zolttest::FreshWorkingFolder working;
    struct Case { juce::String file; bool saved; };
    const Case cases[] = {
        { "~kick.wav", true },
        { "~.wav", true },
        { "..kick.wav", true },
#if ! JUCE_WINDOWS
        { "a\\b.wav", false }, // a load would look for "b.wav"
#endif
    };
    for (const auto& c : cases)
    {
        const auto source = libtest::writeClickWav (loops.getChildFile ("./" + c.file), 2.0);
        ASSERT_EQ (source.getFileName(), c.file);
        ASSERT_TRUE (p.loadLoopFile (source)) << c.file;
        const auto folder = presetFolder ("Odd");
        const auto before = contents (folder);
        if (! c.saved)
        {
            EXPECT_EQ (p.savePresetAs ("Odd"), "Can't copy the sample into the preset") << c.file;
            EXPECT_EQ (contents (folder), before) << c.file;
            continue;
        }
        EXPECT_EQ (p.savePresetAs ("Odd"), "") << c.file;
        EXPECT_EQ (contents (folder), sorted ({ "Odd.kestovar", c.file })) << c.file;
        EXPECT_TRUE (folder.getChildFile ("./" + c.file).hasIdenticalContentTo (source)) << c.file;
        p.clearLoop();
        EXPECT_TRUE (p.loadPreset (folder)) << c.file;
        EXPECT_EQ (p.statusText, "") << c.file;
        EXPECT_TRUE (playsAKeptCopyOf (p, folder.getChildFile ("./" + c.file))) << c.file;
    }
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
}

TEST_F (Presets, WithoutAMusicFolderNothingIsWrittenAnywhere)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    overrideMusicFolderForTesting (juce::File());
    EXPECT_EQ (p.savePresetAs ("Night"), "There is no Music folder to keep presets in");
    EXPECT_EQ (p.saveAsDefault(), "There is no Music folder to keep presets in");
    EXPECT_EQ (p.presetPath, "");
    // An empty base folder would have meant the root.
    for (const auto* root : { "/KESTOVAR Presets", "/Night", "/.Default" })
        EXPECT_FALSE (juce::File (root).exists()) << root;
}

TEST_F (Presets, SavingALoadedPresetAgainCopiesAndTrashesNothing)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    ASSERT_TRUE (p.loadPreset (presetFolder ("Night")));
    EXPECT_TRUE (playsAKeptCopyOf (p, presetFolder ("Night").getChildFile ("a.wav")));
    // The kept copy's folder is no folder of loops: nothing to step through or list.
    EXPECT_EQ (p.currentLoopFolder(), juce::File());
    EXPECT_TRUE (p.currentFolderLoops().isEmpty());

    const auto before = presetFolder ("Night").getChildFile ("a.wav").getLastModificationTime();
    p.setParameterByName ("chaos", 80.0f);
    EXPECT_EQ (p.savePreset (presetFolder ("Night")), "");
    EXPECT_EQ (contents (presetFolder ("Night")), "Night.kestovar|a.wav");
    EXPECT_EQ (presetFolder ("Night").getChildFile ("a.wav").getLastModificationTime(), before);
    EXPECT_FALSE (platform::freedesktopTrashFolder().getChildFile ("files").exists());
    EXPECT_EQ (presetXml ("Night").getChildByAttribute ("id", "chaos")->getDoubleAttribute ("value"), 80.0);

    // The same loop saved again under a new name is copied into the new folder.
    EXPECT_EQ (p.savePresetAs ("Day"), "");
    EXPECT_EQ (contents (presetFolder ("Day")), "Day.kestovar|a.wav");
    EXPECT_EQ (presetXml ("Day").getStringAttribute ("loop"), presetFolder ("Day").getChildFile ("a.wav").getFullPathName());
}

TEST_F (Presets, SavingOverAPresetTrashesOnlyItsOwnOlderSample)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("old.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    // Something of the user's that happens to lie in the folder.
    const auto notes = presetFolder ("Night").getChildFile ("take 2.wav");
    libtest::writeClickWav (notes, 1.0);

    ASSERT_TRUE (p.loadLoopFile (loopFile ("new.wav")));
    EXPECT_EQ (p.savePreset (presetFolder ("Night")), "");
    EXPECT_EQ (contents (presetFolder ("Night")), "Night.kestovar|new.wav|take 2.wav");
    EXPECT_EQ (presetXml ("Night").getStringAttribute ("loop"), presetFolder ("Night").getChildFile ("new.wav").getFullPathName());
#if JUCE_LINUX
    EXPECT_TRUE (trashed ("old.wav").hasIdenticalContentTo (loops.getChildFile ("old.wav")));
#endif
}

TEST_F (Presets, AFolderThatIsNoPresetKeepsItsAudio)
{
    // The user's own folder of the same name: nothing of it is deleted, and a file the copy would
    // replace goes to the Trash instead of being written over.
    const auto folder = presetFolder ("Drums");
    const auto kept = libtest::writeClickWav (folder.getChildFile ("kick.wav"), 1.0);
    const auto sameName = libtest::writeClickWav (folder.getChildFile ("loop.wav"), 3.0);
    const auto theirs = libtest::bytesOf (sameName);

    ASSERT_TRUE (p.loadLoopFile (loopFile ("loop.wav")));
    EXPECT_EQ (p.savePresetAs ("Drums"), "");
    EXPECT_EQ (contents (folder), "Drums.kestovar|kick.wav|loop.wav");
    EXPECT_TRUE (folder.getChildFile ("loop.wav").hasIdenticalContentTo (loops.getChildFile ("loop.wav")));
    EXPECT_TRUE (kept.existsAsFile());
#if JUCE_LINUX
    EXPECT_EQ (libtest::bytesOf (trashed ("loop.wav")), theirs);
#endif
}

TEST_F (Presets, ALoopFileWithALongNameIsSavedIntoAPreset)
{
#if JUCE_LINUX
    // Up to the longest names the file system holds: the save's own temporary names stay short.
    const auto a = juce::String::fromUTF8 ("\xe3\x81\x82");
    const juce::String names[] = {
        juce::String::repeatedString ("a", 240) + ".wav",  // 244 bytes
        juce::String::repeatedString ("b", 251) + ".wav",  // 255 bytes
        juce::String::repeatedString (a, 83) + ".wav",     // 253 bytes
    };
    for (const auto& name : names)
    {
        // Over a preset of another loop.
        const auto folder = presetFolder ("Night");
        folder.deleteRecursively();
        ASSERT_TRUE (p.loadLoopFile (loopFile ("old.wav")));
        ASSERT_EQ (p.savePreset (folder), "");
        const auto source = loopFile (name);
        ASSERT_TRUE (source.existsAsFile()) << name.getNumBytesAsUTF8();
        const auto audio = libtest::readBack (source);
        ASSERT_TRUE (p.loadLoopFile (source));
        EXPECT_EQ (p.savePreset (folder), "") << name.getNumBytesAsUTF8();
        EXPECT_EQ (contents (folder), sorted ({ "Night.kestovar", name })) << name.getNumBytesAsUTF8();
        EXPECT_TRUE (folder.getChildFile (name).hasIdenticalContentTo (source)) << name.getNumBytesAsUTF8();
        KestovarProcessor other { false };
        EXPECT_TRUE (other.loadPreset (folder)) << name.getNumBytesAsUTF8();
        EXPECT_TRUE (playsAudio (other, audio)) << name.getNumBytesAsUTF8();
    }
#endif
}

TEST_F (Presets, APresetNameTooLongForTheFileSystemLeavesNoFolder)
{
#if JUCE_LINUX
    // Three bytes a character: the folder's name and its preset file's ("NAME.kestovar") have to
    // fit in 255 bytes each.
    const auto a = juce::String::fromUTF8 ("\xe3\x81\x82");
    struct Case { int count; bool folderFits, saved; };
    const Case cases[] = {
        { 82, true, true },   // 246 bytes; the preset file 255
        { 83, true, false },  // the preset file's name would be 258 bytes
        { 84, true, false },  // 252 bytes
        { 90, false, false }, // 270 bytes: not even the folder
    };
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    presetsFolder().createDirectory();
    for (const auto& c : cases)
    {
        const auto name = juce::String::repeatedString (a, c.count);
        const auto folder = presetsFolder().getChildFile (name);
        p.presetPath.clear();
        const auto said = p.savePresetAs (name);
        if (c.saved)
        {
            EXPECT_EQ (said, "") << c.count;
            EXPECT_EQ (contents (folder), sorted ({ name + ".kestovar", "a.wav" })) << c.count;
            EXPECT_TRUE (p.loadPreset (folder)) << c.count;
            ASSERT_TRUE (folder.deleteRecursively());
            continue;
        }
        EXPECT_EQ (said, c.folderFits ? juce::String ("Can't write the preset") : "Can't make " + folder.getFullPathName()) << c.count;
        EXPECT_EQ (contents (presetsFolder()), "") << c.count; // so the next save asks no "Replace preset?"
        EXPECT_EQ (p.presetPath, "") << c.count;
    }
#endif
}

TEST_F (Presets, SavingOverASampleOfTheSameNameThatFailsAtAnyStepLeavesThePresetAsItWas)
{
    // The preset plays kick.wav; the new loop is another kick.wav.
    const auto first = libtest::writeClickWav (libtest::freshFolder ("First").getChildFile ("kick.wav"), 1.0);
    const auto second = libtest::writeClickWav (libtest::freshFolder ("Second").getChildFile ("kick.wav"), 3.0);
    ASSERT_TRUE (p.loadLoopFile (first));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    const auto folder = presetFolder ("Night");
    const auto presetBefore = getPresetFile (folder).loadFileAsString();
    ASSERT_TRUE (p.loadLoopFile (second));
    p.setParameterByName ("chaos", 80.0f);

    struct Case { int failingMove; juce::String message; };
    const Case cases[] = {
        { 1, "Can't copy the sample into the preset" }, // the old kick.wav out of the way
        { 2, "Can't copy the sample into the preset" }, // the new copy into its place
        { 3, "Can't write the preset" },                // the new preset file over the old one
    };
    for (const auto& c : cases)
    {
        failPresetSaveMoveForTesting (c.failingMove);
        EXPECT_EQ (p.savePreset (folder), c.message) << c.failingMove;
        EXPECT_EQ (contents (folder), "Night.kestovar|kick.wav") << c.failingMove; // nothing hidden left either
        EXPECT_TRUE (folder.getChildFile ("kick.wav").hasIdenticalContentTo (first)) << c.failingMove;
        EXPECT_EQ (getPresetFile (folder).loadFileAsString(), presetBefore) << c.failingMove;
#if JUCE_LINUX
        EXPECT_FALSE (trashed ("kick.wav").exists()) << c.failingMove;
#endif
    }

    // A save makes no more moves than these and the old kick.wav's to the Trash: one failing
    // after them changes nothing.
    failPresetSaveMoveForTesting (5);
    EXPECT_EQ (p.savePreset (folder), "");
    EXPECT_EQ (contents (folder), "Night.kestovar|kick.wav");
    EXPECT_TRUE (folder.getChildFile ("kick.wav").hasIdenticalContentTo (second));
    EXPECT_EQ (presetXml ("Night").getChildByAttribute ("id", "chaos")->getDoubleAttribute ("value"), 80.0);
#if JUCE_LINUX
    EXPECT_TRUE (trashed ("kick.wav").hasIdenticalContentTo (first));
#endif
    ASSERT_TRUE (p.loadPreset (folder));
    EXPECT_TRUE (playsAKeptCopyOf (p, folder.getChildFile ("kick.wav")));

    // Once the new preset file is in place the save stands: a replaced kick.wav the Trash refuses
    // waits hidden, and the next look at the folder sends it on.
    ASSERT_TRUE (p.loadLoopFile (first));
    failPresetSaveMoveForTesting (4);
    EXPECT_EQ (p.savePreset (folder), "Saved, but the older sample can't go to the Trash: kick.wav");
    EXPECT_EQ (contents (folder), ".replaced|Night.kestovar|kick.wav");
    EXPECT_TRUE (folder.getChildFile ("kick.wav").hasIdenticalContentTo (first));
    failPresetSaveMoveForTesting (0);
    EXPECT_TRUE (listPresets().contains (folder));
    EXPECT_EQ (contents (folder), "Night.kestovar|kick.wav");
#if JUCE_LINUX
    EXPECT_TRUE (trashed ("kick.2.wav").hasIdenticalContentTo (second));
#endif
}

TEST_F (Presets, ASaveWhoseNewFilesDoNotReachTheDiskLeavesThePresetAsItWas)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("kick.wav", 1.0)));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    const auto folder = presetFolder ("Night");
    const auto presetBefore = getPresetFile (folder).loadFileAsString();
    const auto kick = loops.getChildFile ("kick.wav");

    // The new loop's copy, then (the loop already the preset's own) the new preset file.
    ASSERT_TRUE (p.loadLoopFile (loopFile ("snare.wav", 3.0)));
    p.setParameterByName ("chaos", 80.0f);
    platform::failDiskFlushesForTesting (1);
    EXPECT_EQ (p.savePreset (folder), "Can't copy the sample into the preset");
    ASSERT_TRUE (p.loadPreset (folder));
    p.setParameterByName ("chaos", 80.0f);
    platform::failDiskFlushesForTesting (1);
    EXPECT_EQ (p.savePreset (folder), "Can't write the preset");
    platform::failDiskFlushesForTesting (0);
    EXPECT_EQ (contents (folder), "Night.kestovar|kick.wav");
    EXPECT_TRUE (folder.getChildFile ("kick.wav").hasIdenticalContentTo (kick));
    EXPECT_EQ (getPresetFile (folder).loadFileAsString(), presetBefore);

    EXPECT_EQ (p.savePreset (folder), "");
    EXPECT_EQ (presetXml ("Night").getChildByAttribute ("id", "chaos")->getDoubleAttribute ("value"), 80.0);
}

TEST_F (Presets, AMissingLoopFileIsSaidAndNothingWritten)
{
    const auto source = loopFile ("gone.wav");
    ASSERT_TRUE (p.loadLoopFile (source));
    ASSERT_TRUE (source.deleteFile());
    EXPECT_EQ (p.savePresetAs ("Night"), "The loop's file is missing: gone.wav");
    EXPECT_FALSE (presetFolder ("Night").exists()); // the save made it, and took it away again
    EXPECT_EQ (p.presetPath, "");

    // A folder that was there before the save stays.
    presetFolder ("Mine").createDirectory();
    EXPECT_EQ (p.savePresetAs ("Mine"), "The loop's file is missing: gone.wav");
    EXPECT_TRUE (presetFolder ("Mine").isDirectory());
    EXPECT_EQ (contents (presetsFolder()), "Mine");
}

// A save stopped dead before each of its steps, as a host dying there leaves the folder, and then
// each way a fresh start looks at that preset: afterwards the old preset is there whole (its file
// and the sample it names, with their old bytes) or the new one is, and nothing of the save is
// left. The replaced sample is in the Trash only when the new preset won.
TEST_F (Presets, ASaveCutShortAtAnyStepLeavesTheOldOrTheNewPresetWhole)
{
    const auto oldKick = libtest::writeClickWav (libtest::freshFolder ("Old").getChildFile ("kick.wav"), 1.0);
    const auto newKick = libtest::writeClickWav (libtest::freshFolder ("New").getChildFile ("kick.wav"), 3.0);
    const auto newSnare = libtest::writeClickWav (libtest::freshFolder ("New").getChildFile ("snare.wav"), 2.0);

    struct Scenario
    {
        const char* what;
        juce::File before, after; // the old preset's sample (none: no old preset) and the new one's
        int steps, commit;         // the steps a save makes, and which of them puts the new preset file in place
    };
    const Scenario scenarios[] = {
        { "a sample of the same name", oldKick, newKick, 5, 3 },  // old aside, copy in, preset file, Trash, tidy
        { "a sample of another name", oldKick, newSnare, 5, 3 },  // copy in, old aside, preset file, Trash, tidy
        { "a first save", {}, newKick, 3, 2 },                    // copy in, preset file, tidy
    };
    enum class Look { listing, loading, saving };
    struct Entry { const char* what; Look look; };
    const Entry entries[] = { { "listing", Look::listing }, { "loading", Look::loading }, { "saving again", Look::saving } };

    for (const bool isDefault : { false, true })
        for (const auto& s : scenarios)
            for (const auto& e : entries)
                for (int kill = 1; kill <= s.steps + 1; ++kill)
                {
                    SCOPED_TRACE (juce::String (isDefault ? ".Default, " : "Night, ") + s.what + ", " + e.what + ", stopped at step "
                                  + juce::String (kill));
                    presetsFolder().deleteRecursively();
                    platform::freedesktopTrashFolder().deleteRecursively();
                    const auto folder = isDefault ? defaultPresetFolder() : presetFolder ("Night");
                    const auto save = [&] { return isDefault ? p.saveAsDefault() : p.savePreset (folder); };
                    const bool hadOld = s.before != juce::File();
                    if (hadOld)
                    {
                        ASSERT_TRUE (p.loadLoopFile (s.before));
                        p.setParameterByName ("chaos", 20.0f);
                        ASSERT_EQ (save(), "");
                        // The user's own files in the folder are never anyone else's to move.
                        folder.getChildFile ("notes.txt").replaceWithText ("mine");
                        folder.getChildFile (".mine").replaceWithText ("mine too");
                    }
                    ASSERT_TRUE (p.loadLoopFile (s.after));
                    p.setParameterByName ("chaos", 80.0f);
                    killPresetSaveAtMoveForTesting (kill);
                    save();
                    killPresetSaveAtMoveForTesting (0);
                    // Cut short, or (one step on) not: the table counts every step.
                    ASSERT_EQ (folder.getChildFile (".replaced").isDirectory(), kill <= s.steps);

                    std::unique_ptr<KestovarProcessor> fresh;
                    bool loaded = false;
                    switch (e.look)
                    {
                        case Look::listing: isDefault ? (void) defaultPresetExists() : (void) listPresets(); break;
                        case Look::loading:
                            fresh = std::make_unique<KestovarProcessor> (false); // a fresh start loads the default
                            loaded = isDefault ? fresh->loopSnapshot() != nullptr : fresh->loadPreset (folder);
                            break;
                        case Look::saving: EXPECT_EQ (save(), ""); break;
                    }

                    const bool newWon = kill > s.commit || e.look == Look::saving;
                    const auto& sample = newWon ? s.after : s.before;
                    juce::StringArray expected;
                    if (newWon || hadOld)
                        expected.addArray ({ folder.getFileName() + ".kestovar", sample.getFileName() });
                    if (hadOld)
                        expected.addArray ({ "notes.txt", ".mine" });
                    // First what is on disk, before anything else looks at the folder.
                    EXPECT_EQ (contents (folder), sorted (expected));
                    if (expected.isEmpty())
                        EXPECT_FALSE (folder.exists()); // the save made it
                    else
                    {
                        EXPECT_TRUE (folder.getChildFile (sample.getFileName()).hasIdenticalContentTo (sample));
                        const auto xml = readPresetXml (folder);
                        ASSERT_NE (xml, nullptr);
                        EXPECT_EQ (xml->getStringAttribute ("loop"), folder.getChildFile (sample.getFileName()).getFullPathName());
                        EXPECT_EQ (xml->getChildByAttribute ("id", "chaos")->getDoubleAttribute ("value"), newWon ? 80.0 : 20.0);
                    }
                    if (hadOld)
                        EXPECT_EQ (folder.getChildFile ("notes.txt").loadFileAsString() + folder.getChildFile (".mine").loadFileAsString(), "minemine too");
#if JUCE_LINUX
                    const auto trash = platform::freedesktopTrashFolder().getChildFile ("files");
                    EXPECT_EQ (contents (trash), newWon && hadOld ? s.before.getFileName() : juce::String());
                    if (newWon && hadOld)
                        EXPECT_TRUE (trashed (s.before.getFileName()).hasIdenticalContentTo (s.before));
#endif
                    if (isDefault)
                        EXPECT_EQ (defaultPresetExists(), ! expected.isEmpty());
                    else
                        EXPECT_EQ (listPresets().contains (folder), ! expected.isEmpty());
                    if (e.look == Look::loading)
                    {
                        EXPECT_EQ (loaded, ! expected.isEmpty());
                        if (loaded)
                            EXPECT_TRUE (playsAudio (*fresh, libtest::readBack (sample)));
                        else if (! isDefault)
                            EXPECT_EQ (fresh->statusText, "Can't read preset Night");
                    }
                }
}

// A save cut short after the new preset file went in, when the Trash then refuses the replaced
// sample: the new preset stays whole, the sample waits hidden, and a later look sends it on once
// the Trash takes it.
TEST_F (Presets, AFinishedSaveWhoseReplacedSampleTheTrashRefusesWaitsForIt)
{
#if JUCE_LINUX
    const auto oldKick = libtest::writeClickWav (libtest::freshFolder ("Old").getChildFile ("kick.wav"), 1.0);
    const auto newKick = libtest::writeClickWav (libtest::freshFolder ("New").getChildFile ("kick.wav"), 3.0);
    ASSERT_TRUE (p.loadLoopFile (oldKick));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    ASSERT_TRUE (p.loadLoopFile (newKick));
    killPresetSaveAtMoveForTesting (4); // before the old kick.wav goes to the Trash
    p.savePreset (presetFolder ("Night"));
    killPresetSaveAtMoveForTesting (0);

    const auto trash = platform::freedesktopTrashFolder();
    trash.deleteRecursively();
    trash.getParentDirectory().createDirectory();
    trash.replaceWithText ("not a folder");
    const auto folder = presetFolder ("Night");
    EXPECT_TRUE (listPresets().contains (folder));
    EXPECT_EQ (contents (folder), ".replaced|Night.kestovar|kick.wav");
    EXPECT_TRUE (folder.getChildFile ("kick.wav").hasIdenticalContentTo (newKick));
    EXPECT_TRUE (folder.getChildFile (".replaced").getChildFile ("kick.wav").hasIdenticalContentTo (oldKick));
    KestovarProcessor other { false };
    EXPECT_TRUE (other.loadPreset (folder));
    EXPECT_TRUE (playsAudio (other, libtest::readBack (newKick)));
    // Saving into it waits too: the replaced file would have nowhere to go.
    EXPECT_EQ (p.savePreset (folder), "Can't move to the Trash: kick.wav");
    EXPECT_EQ (contents (folder), ".replaced|Night.kestovar|kick.wav");

    ASSERT_TRUE (trash.deleteFile());
    EXPECT_TRUE (listPresets().contains (folder));
    EXPECT_EQ (contents (folder), "Night.kestovar|kick.wav");
    EXPECT_TRUE (trashed ("kick.wav").hasIdenticalContentTo (oldKick));
#endif
}

TEST_F (Presets, APresetFindsItsSampleWhereverThePresetsFolderMoved)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    const auto moved = zolttest::tempHome().getChildFile ("Other Disk").getChildFile ("My Presets");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (presetsFolder().moveFileTo (moved));
    // Saved on another system, the stored path even uses the other separator.
    auto xml = readPresetXml (moved.getChildFile ("Night"));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("loop", "D:\\Music\\KESTOVAR Presets\\Night\\a.wav");
    getPresetFile (moved.getChildFile ("Night")).replaceWithText (xml->toString());

    KestovarProcessor other { false };
    EXPECT_TRUE (other.loadPreset (moved.getChildFile ("Night")));
    const auto loop = other.loopSnapshot();
    ASSERT_NE (loop, nullptr);
    EXPECT_TRUE (playsAKeptCopyOf (other, moved.getChildFile ("Night").getChildFile ("a.wav")));
    EXPECT_EQ (other.presetPath, moved.getChildFile ("Night").getFullPathName());
    EXPECT_TRUE (logged ("Loaded preset Night"));
}

TEST_F (Presets, AStoredSamplePathNeverOpensAFileOutsideThePreset)
{
    const auto folder = presetFolder ("Night");
    folder.createDirectory();
    // Audio where each stored path would lead if it were followed.
    const auto outside = libtest::writeClickWav (presetsFolder().getChildFile ("secret.wav"), 1.0);
    libtest::writeClickWav (zolttest::tempHome().getChildFile ("home.wav"), 1.0);
    struct Case { juce::String stored, status; };
    const Case cases[] = {
        { outside.getFullPathName(), "Missing: secret.wav" }, // the file of that name, but in this folder
        { "../secret.wav", "Missing: secret.wav" },
        { "..", "Missing: .." },
        { "~", "Missing: ~" },
        { outside.getParentDirectory().getFullPathName() + "/.", "Missing: ." },
    };
    for (const auto& c : cases)
    {
        p.clearLoop();
        getPresetFile (folder).replaceWithText ("<KESTOVAR loop=\"" + c.stored + "\"/>");
        EXPECT_FALSE (p.loadPreset (folder)) << c.stored;
        EXPECT_EQ (p.statusText, c.status) << c.stored;
        EXPECT_EQ (p.loopSnapshot(), nullptr) << c.stored;
    }
}

TEST_F (Presets, LoadingKeepsBypassTheViewAndTheMixChoice)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    for (const bool bypassed : { false, true })
    {
        // Saved with everything the other way round.
        p.setParameterByName ("bypass", bypassed ? 0.0f : 1.0f);
        p.advancedView = ! bypassed;
        p.mixWithTrack = ! bypassed;
        p.mixWithPinned = ! bypassed;
        p.setParameterByName ("mix", 25.0f);
        ASSERT_EQ (p.savePresetAs ("Night"), "");

        p.setParameterByName ("bypass", bypassed ? 1.0f : 0.0f);
        p.uiScale = 1.25;
        p.advancedView = bypassed;
        p.mixWithTrack = bypassed;
        p.mixWithPinned = bypassed;
        p.setParameterByName ("mix", 90.0f);
        EXPECT_TRUE (p.loadPreset (presetFolder ("Night")));
        EXPECT_EQ (p.isBypassed(), bypassed);
        EXPECT_EQ (p.uiScale, 1.25);
        EXPECT_EQ (p.advancedView, bypassed);
        EXPECT_EQ (p.mixWithTrack.load(), bypassed);
        EXPECT_EQ (p.mixWithPinned.load(), bypassed);
        EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 25.0f); // the rest of the state did load
    }
}

TEST_F (Presets, LoadedMeansTheStateWentIn)
{
    // A preset without a loop loads, whatever the status said before.
    ASSERT_EQ (p.savePresetAs ("Empty"), "");
    p.statusText = "Missing: old.wav";
    EXPECT_TRUE (p.loadPreset (presetFolder ("Empty")));
    EXPECT_EQ (p.statusText, "");

    // A preset whose sample is gone loads the rest and says what is missing.
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    ASSERT_TRUE (presetFolder ("Night").getChildFile ("a.wav").deleteFile());
    EXPECT_FALSE (p.loadPreset (presetFolder ("Night")));
    EXPECT_EQ (p.statusText, "Missing: a.wav");
}

TEST_F (Presets, UnreadablePresetFilesChangeNothing)
{
    p.setParameterByName ("mix", 33.0f);
    const auto folder = presetFolder ("Broken");
    folder.createDirectory();
    struct Case { const char* text; bool loads; };
    const Case cases[] = {
        { "<kestovar><PARAM id=\"mix\" value=\"70\"/></kestovar>", true }, // the root's case does not matter
        { "<OTHER><PARAM id=\"mix\" value=\"70\"/></OTHER>", false },
        { "<KESTOVAR><PARAM id=\"mix\" value=\"70\"/>", false }, // cut short
        { "not xml at all", false },
    };
    for (const auto& c : cases)
    {
        p.setParameterByName ("mix", 33.0f);
        getPresetFile (folder).replaceWithText (c.text);
        const int changes = p.changeCount.load();
        EXPECT_EQ (p.loadPreset (folder), c.loads) << c.text;
        EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), c.loads ? 70.0f : 33.0f) << c.text;
        if (! c.loads)
        {
            EXPECT_EQ (p.statusText, "Can't read preset Broken") << c.text;
            EXPECT_EQ (p.changeCount.load(), changes + 1) << c.text;
        }
    }
    ASSERT_TRUE (getPresetFile (folder).deleteFile());
    EXPECT_FALSE (p.loadPreset (folder));
}

TEST_F (Presets, TheDefaultIsSavedLoadedAtStartAndForgotten)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    p.setParameterByName ("mix", 37.0f);
    p.setParameterByName ("chaos", 61.0f);
    EXPECT_EQ (p.saveAsDefault(), "");
    EXPECT_EQ (p.presetPath, "");
    EXPECT_TRUE (defaultPresetExists());
    EXPECT_TRUE (listPresets().isEmpty()); // never listed
    EXPECT_TRUE (logged ("Move: Save as default"));

    {
        KestovarProcessor fresh { false };
        EXPECT_FLOAT_EQ (*fresh.findParameterValue ("mix"), 37.0f);
        EXPECT_FLOAT_EQ (*fresh.findParameterValue ("chaos"), 61.0f);
        ASSERT_NE (fresh.loopSnapshot(), nullptr);
        EXPECT_TRUE (playsAKeptCopyOf (fresh, defaultPresetFolder().getChildFile ("a.wav")));
        EXPECT_EQ (fresh.presetPath, "");
    }
    {
        KestovarProcessor reduced; // the reduced edition never loads it
        EXPECT_FLOAT_EQ (*reduced.findParameterValue ("mix"), 40.0f);
        EXPECT_EQ (reduced.loopSnapshot(), nullptr);
    }

    p.clearSavedDefault();
    EXPECT_TRUE (logged ("Move: Clear the saved default"));
    EXPECT_FALSE (defaultPresetFolder().exists());
#if JUCE_LINUX
    EXPECT_TRUE (trashed (".Default").getChildFile (".Default.kestovar").existsAsFile());
#endif
    KestovarProcessor fresh { false };
    EXPECT_FLOAT_EQ (*fresh.findParameterValue ("mix"), 100.0f);
    EXPECT_EQ (fresh.loopSnapshot(), nullptr);
}

TEST_F (Presets, ReturningToTheDefaultOrToTheStartSettings)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    p.setParameterByName ("mix", 37.0f);
    ASSERT_EQ (p.savePresetAs ("Night"), "");

    // No default: the start settings, bypass left alone.
    p.setParameterByName ("bypass", 1.0f);
    p.setParameterByName ("sens", 80.0f);
    p.captureBars = 4;
    p.preview = true;
    p.returnToDefault();
    EXPECT_EQ (p.loopSnapshot(), nullptr);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("sens"), 50.0f);
    EXPECT_TRUE (p.isBypassed());
    EXPECT_EQ (p.captureBars, 0);
    EXPECT_FALSE (p.preview.load());
    EXPECT_EQ (p.presetPath, "");
    EXPECT_TRUE (logged ("Returned to the start settings"));
    EXPECT_TRUE (logged ("Move: Loop cleared"));

    // With a default: that, and the preset path is cleared.
    ASSERT_TRUE (p.loadLoopFile (loopFile ("b.wav")));
    p.setParameterByName ("mix", 55.0f);
    ASSERT_EQ (p.saveAsDefault(), "");
    ASSERT_TRUE (p.loadPreset (presetFolder ("Night")));
    p.returnToDefault();
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 55.0f);
    EXPECT_TRUE (playsAKeptCopyOf (p, defaultPresetFolder().getChildFile ("b.wav")));
    EXPECT_EQ (p.presetPath, "");
    EXPECT_TRUE (p.isBypassed());
    EXPECT_TRUE (logged ("Returned to the saved default"));
}

TEST_F (Presets, DeletingMovesToTheTrashAndOnlyBelowThePresetsFolder)
{
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    for (const auto* name : { "Day", "Night" })
        ASSERT_EQ (p.savePresetAs (name), "");
    ASSERT_EQ (p.saveAsDefault(), "");
    // An older edition's default, and a folder of that name that holds no preset.
    const auto instrument = presetFolder (".Default Instrument");
    instrument.createDirectory();
    getPresetFile (instrument).replaceWithText ("<KESTOVAR/>");
    const auto stranger = presetFolder ("Stranger");
    libtest::writeClickWav (stranger.getChildFile ("x.wav"), 1.0);

    // Outside the presets folder nothing moves, even a real preset folder.
    const auto elsewhere = libtest::freshFolder ("Elsewhere");
    getPresetFile (elsewhere).replaceWithText ("<KESTOVAR/>");
    EXPECT_FALSE (p.trashPreset (elsewhere));
    EXPECT_TRUE (getPresetFile (elsewhere).existsAsFile());
    EXPECT_FALSE (p.trashPreset (stranger)); // no preset file of its own
    EXPECT_TRUE (stranger.getChildFile ("x.wav").existsAsFile());

    EXPECT_EQ (p.presetPath, presetFolder ("Night").getFullPathName());
    EXPECT_TRUE (p.trashPreset (presetFolder ("Day")));
    EXPECT_EQ (p.presetPath, presetFolder ("Night").getFullPathName());
    EXPECT_TRUE (p.trashPreset (presetFolder ("Night")));
    EXPECT_EQ (p.presetPath, "");
    EXPECT_TRUE (logged ("Move: Delete preset Night"));
#if JUCE_LINUX
    EXPECT_TRUE (trashed ("Night").getChildFile ("a.wav").existsAsFile());
#endif

    ASSERT_EQ (p.savePresetAs ("Again"), "");
    p.trashAllPresets();
    EXPECT_TRUE (logged ("Move: Delete all presets"));
    EXPECT_EQ (contents (presetsFolder()), "Stranger");
    EXPECT_EQ (p.presetPath, "");
}

TEST_F (Presets, AFailedMoveToTheTrashKeepsThePresetAndSaysSo)
{
#if JUCE_LINUX
    ASSERT_TRUE (p.loadLoopFile (loopFile ("a.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    ASSERT_EQ (p.saveAsDefault(), "");
    // A Trash that cannot be made: a file where its folder should be.
    const auto trash = platform::freedesktopTrashFolder();
    trash.deleteRecursively();
    trash.getParentDirectory().createDirectory();
    trash.replaceWithText ("not a folder");

    EXPECT_FALSE (p.trashPreset (presetFolder ("Night")));
    EXPECT_EQ (p.statusText, "Can't move to the Trash: Night");
    EXPECT_EQ (p.presetPath, presetFolder ("Night").getFullPathName());
    p.trashAllPresets();
    EXPECT_EQ (p.statusText, "Can't move to the Trash: Night, .Default");
    p.statusText.clear();
    p.clearSavedDefault();
    EXPECT_EQ (p.statusText, "Can't move to the Trash: .Default");
    EXPECT_TRUE (defaultPresetExists());
    EXPECT_EQ (contents (presetFolder ("Night")), "Night.kestovar|a.wav");

    // Saving over a preset whose older sample cannot go keeps that sample and says so.
    ASSERT_TRUE (p.loadLoopFile (loopFile ("b.wav")));
    EXPECT_EQ (p.savePreset (presetFolder ("Night")), "Saved, but the older sample can't go to the Trash: a.wav");
    EXPECT_EQ (contents (presetFolder ("Night")), "Night.kestovar|a.wav|b.wav");
    EXPECT_EQ (presetXml ("Night").getStringAttribute ("loop"), presetFolder ("Night").getChildFile ("b.wav").getFullPathName());
#endif
}

// A project made with a loop from a preset (or the default) reopens with that loop whatever is
// done to the presets afterwards, and the loop left playing when its preset went can still be
// saved. The other loop has the same name, so only the audio tells them apart.
TEST_F (Presets, AProjectKeepsItsLoopWhateverPresetActionsFollow)
{
    const auto ours = libtest::clickLoop (2.0, 48000.0, 2);
    auto theirs = ours;
    theirs.applyGain (0.5f);
    const auto source = loops.getChildFile ("a.wav");
    const auto other = loops.getChildFile ("other").getChildFile ("a.wav");

    struct Case
    {
        const char* action;
        bool fromDefault, stillPlaysIt;
        std::function<void (KestovarProcessor&)> act;
    };
    const Case cases[] = {
        { "save as default with another loop", true, false, [&] (KestovarProcessor& q) {
              ASSERT_TRUE (q.loadLoopFile (other));
              EXPECT_EQ (q.saveAsDefault(), "");
          } },
        { "forget the default", true, true, [] (KestovarProcessor& q) { q.clearSavedDefault(); } },
        { "delete the loaded preset", false, true, [] (KestovarProcessor& q) { EXPECT_TRUE (q.trashPreset (presetFolder ("Night"))); } },
        { "delete all presets", false, true, [] (KestovarProcessor& q) { q.trashAllPresets(); } },
        { "save over the preset with another loop", false, false, [&] (KestovarProcessor& q) {
              ASSERT_TRUE (q.loadLoopFile (other));
              EXPECT_EQ (q.savePreset (presetFolder ("Night")), "");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        presetsFolder().deleteRecursively();
        ASSERT_TRUE (libtest::writeAudio (source, ours, 48000.0));
        ASSERT_TRUE (libtest::writeAudio (other, theirs, 48000.0));
        ASSERT_TRUE (p.loadLoopFile (source));
        ASSERT_EQ (c.fromDefault ? p.saveAsDefault() : p.savePresetAs ("Night"), "");
        ASSERT_TRUE (source.deleteFile()); // from now on only the preset has it

        KestovarProcessor made { false }; // starts from the default
        if (! c.fromDefault)
            ASSERT_TRUE (made.loadPreset (presetFolder ("Night")));
        ASSERT_TRUE (playsAudio (made, ours));
        const auto project = stateOf (made);
        c.act (made);

        KestovarProcessor reopened { false };
        reopened.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (reopened.statusText, "");
        EXPECT_TRUE (playsAudio (reopened, ours));
        const auto loop = reopened.loopSnapshot();
        EXPECT_TRUE (loop != nullptr && loop->name == "a");

        if (c.stillPlaysIt)
        {
            EXPECT_TRUE (playsAudio (made, ours));
            EXPECT_EQ (made.savePresetAs ("Again"), "");
            EXPECT_EQ (made.saveAsDefault(), "");
            EXPECT_EQ (contents (presetFolder ("Again")), "Again.kestovar|a.wav");
            KestovarProcessor fromAgain { false };
            EXPECT_TRUE (fromAgain.loadPreset (presetFolder ("Again")));
            EXPECT_TRUE (playsAudio (fromAgain, ours));
        }
    }
}

// A kept copy cut short at its name (a power cut before its bytes reached the disk) is named as
// damaged and not played, as an unreadable loop file is not; the next load of a preset that holds
// the whole sample writes the copy anew, and the project plays it whole again.
TEST_F (Presets, ADamagedKeptCopyIsSaidAndNotPlayedUntilAPresetWritesItAgain)
{
    const auto ours = libtest::clickLoop (2.0, 48000.0, 2); // 96,000 frames
    ASSERT_TRUE (libtest::writeAudio (loops.getChildFile ("a.wav"), ours, 48000.0));
    ASSERT_TRUE (p.loadLoopFile (loops.getChildFile ("a.wav")));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    KestovarProcessor made { false };
    ASSERT_TRUE (made.loadPreset (presetFolder ("Night")));
    ASSERT_TRUE (playsAKeptCopyOf (made, presetFolder ("Night").getChildFile ("a.wav")));
    const juce::File kept (made.loopSnapshot()->filePath);
    const auto project = stateOf (made);

    const auto whole = libtest::bytesOf (kept);
    {
        kept.deleteFile();
        juce::FileOutputStream cut (kept);
        cut.write (whole.getData(), whole.getSize() / 3);
    }

    // A fresh instance has no loop to fall back on; one that plays a loop keeps playing it.
    const auto otherAudio = libtest::clickLoop (1.0, 48000.0, 2);
    ASSERT_TRUE (libtest::writeAudio (loops.getChildFile ("other.wav"), otherAudio, 48000.0));
    for (const bool withALoop : { false, true })
    {
        SCOPED_TRACE (withALoop ? "with a loop playing" : "fresh");
        KestovarProcessor reopened { false };
        if (withALoop)
            ASSERT_TRUE (reopened.loadLoopFile (loops.getChildFile ("other.wav")));
        reopened.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (reopened.statusText, "Damaged: a.wav");
        EXPECT_TRUE (logged ("Damaged kept copy, not played: a.wav"));
        if (withALoop)
            EXPECT_TRUE (playsAudio (reopened, otherAudio));
        else
            EXPECT_EQ (reopened.loopSnapshot(), nullptr);
        EXPECT_EQ (reopened.getParameters().size(), made.getParameters().size());
    }

    KestovarProcessor reloading { false };
    EXPECT_TRUE (reloading.loadPreset (presetFolder ("Night")));
    EXPECT_EQ (reloading.statusText, "");
    EXPECT_TRUE (playsAudio (reloading, ours));
    EXPECT_TRUE (playsAKeptCopyOf (reloading, presetFolder ("Night").getChildFile ("a.wav")));
    EXPECT_EQ (juce::File (reloading.loopSnapshot()->filePath), kept);
    EXPECT_EQ (libtest::bytesOf (kept), whole);
    EXPECT_EQ (contents (kept.getParentDirectory()), "a.wav");

    KestovarProcessor reopened { false };
    reopened.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (reopened.statusText, "");
    EXPECT_TRUE (playsAudio (reopened, ours));
}

// When no copy can be kept apart, the loop plays from its preset as before, and the status line
// says that the project depends on that preset; saving it as a preset or as the default works.
TEST_F (Presets, ALoopThatCannotBeKeptApartSaysSoAndStillSaves)
{
    const auto ours = libtest::clickLoop (2.0, 48000.0, 2);
    const auto source = loops.getChildFile ("a.wav");
    struct Case
    {
        const char* obstacle;
        std::function<void (const juce::File& contentFolder)> put;
        bool blockedByPermissions;
    };
    const Case cases[] = {
        { "a file where the content's folder belongs", [] (const juce::File& f) {
              ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
              ASSERT_TRUE (f.replaceWithText ("mine"));
          }, false },
        { "a folder where the copy belongs", [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("a.wav").createDirectory().wasOk()); }, false },
#if ! JUCE_WINDOWS
        { "a read-only keeping folder", [] (const juce::File& f) {
              ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
              ASSERT_EQ (::chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
          }, true },
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.obstacle);
#if ! JUCE_WINDOWS
        if (c.blockedByPermissions && ::geteuid() == 0)
            continue; // permissions do not hold the superuser back
#endif
        presetsFolder().deleteRecursively();
        keptSamplesFolder().deleteRecursively();
        ASSERT_TRUE (libtest::writeAudio (source, ours, 48000.0));
        ASSERT_TRUE (p.loadLoopFile (source));
        ASSERT_EQ (p.savePresetAs ("Night"), "");
        const auto presetCopy = presetFolder ("Night").getChildFile ("a.wav");
        c.put (keptSamplesFolder().getChildFile (sampleContentKey (presetCopy)));
        // The keeping folder is writable again however the case ends, so the test HOME can go.
        struct Writable
        {
            ~Writable()
            {
#if ! JUCE_WINDOWS
                ::chmod (keptSamplesFolder().getFullPathName().toRawUTF8(), 0755);
#endif
            }
        } writableAtTheEnd;

        KestovarProcessor q { false };
        EXPECT_FALSE (q.loadPreset (presetFolder ("Night"))); // loaded, with a word for the user
        EXPECT_EQ (q.statusText, "Kept only in its preset");
        EXPECT_TRUE (logged ("Can't keep a copy of a.wav apart from its preset: it plays from the preset"));
        EXPECT_TRUE (playsAudio (q, ours));
        ASSERT_NE (q.loopSnapshot(), nullptr);
        EXPECT_EQ (juce::File (q.loopSnapshot()->filePath), presetCopy);

        // A project saved now names the preset's copy and says the same when reopened.
        const auto project = stateOf (q);
        KestovarProcessor reopened { false };
        reopened.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (reopened.statusText, "Kept only in its preset");
        EXPECT_TRUE (playsAudio (reopened, ours));

        EXPECT_EQ (q.savePresetAs ("Again"), "");
        EXPECT_EQ (contents (presetFolder ("Again")), "Again.kestovar|a.wav");
        EXPECT_TRUE (presetFolder ("Again").getChildFile ("a.wav").hasIdenticalContentTo (presetCopy));
        EXPECT_EQ (q.saveAsDefault(), "");
        EXPECT_TRUE (defaultPresetFolder().getChildFile ("a.wav").hasIdenticalContentTo (presetCopy));
    }
}

// A project saved before loops from presets were kept apart names the preset's own copy: it
// opens as it always did, and from then on plays a copy that outlives the preset.
TEST_F (Presets, AnOlderProjectNamingAPresetsCopyStillOpensAndThenOutlivesIt)
{
    const auto source = loopFile ("a.wav");
    const auto audio = libtest::readBack (source);
    ASSERT_TRUE (p.loadLoopFile (source));
    ASSERT_EQ (p.savePresetAs ("Night"), "");
    auto tree = p.buildStateTree();
    tree.setProperty ("loop", presetFolder ("Night").getChildFile ("a.wav").getFullPathName(), nullptr);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), older);

    KestovarProcessor opened { false };
    opened.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (opened.statusText, "");
    EXPECT_TRUE (playsAudio (opened, audio));
    EXPECT_TRUE (playsAKeptCopyOf (opened, presetFolder ("Night").getChildFile ("a.wav")));

    ASSERT_TRUE (p.trashPreset (presetFolder ("Night")));
    const auto resaved = stateOf (opened);
    KestovarProcessor reopened { false };
    reopened.setStateInformation (resaved.getData(), (int) resaved.getSize());
    EXPECT_EQ (reopened.statusText, "");
    EXPECT_TRUE (playsAudio (reopened, audio));
}
} // namespace
