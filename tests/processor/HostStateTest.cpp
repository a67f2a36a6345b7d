// Saved projects are outside input: every value read back is checked, and a blob that is not ours
// changes nothing.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/WavWriter.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

#include <cmath>

namespace
{
// Text that isn't well-formed fails the test here and yields an empty block, so a typo in a case
// can't pass as a state the processor refused.
juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock b;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, b);
    return b;
}

void restore (KestovarProcessor& p, const juce::MemoryBlock& b) { p.setStateInformation (b.getData(), (int) b.getSize()); }

juce::MemoryBlock saved (KestovarProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

juce::ValueTree treeOf (const juce::MemoryBlock& b)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Writes starter loop 0 as a real WAV below the test home folder, replacing one left there
// earlier, so that a state can refer to it by path.
juce::File writeLoopFile (const juce::String& name)
{
    auto f = zolttest::tempHome().getChildFile ("Loops").getChildFile (name);
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    auto loop = makeStarterLoop (0);
    EXPECT_TRUE (writeWavFile (f, loop->audio, loop->sampleRate));
    return f;
}

TEST (HostState, ClampsAndDefaultsOfTheProperties)
{
    struct Case { const char* attrs; int captureBars; double uiScale; int loopKind; };
    // Finite values go to the nearest end of the range: 12 bars become 8, -3 become 0, a scale of
    // 1e300 becomes 4.0. Missing or non-finite ones take the default instead: "nan" gives 1 bar
    // and "inf" a scale of 0.0, not 4.0.
    for (const auto& c : { Case { "captureBars=\"12\"", 8, 0.0, 0 }, Case { "captureBars=\"-3\"", 0, 0.0, 0 },
                           Case { "", 1, 0.0, 0 }, Case { "captureBars=\"nan\" uiScale=\"inf\" loopKind=\"7\"", 1, 0.0, 1 },
                           Case { "uiScale=\"1.5\" loopKind=\"-2\"", 1, 1.5, 0 }, Case { "uiScale=\"1e300\"", 1, 4.0, 0 } })
    {
        KestovarProcessor p;
        restore (p, blobOf (juce::String ("<KESTOVAR ") + c.attrs + "/>"));
        EXPECT_EQ (p.captureBars, c.captureBars) << c.attrs;
        EXPECT_DOUBLE_EQ (p.uiScale, c.uiScale) << c.attrs;
        EXPECT_EQ (p.loopKind.load(), c.loopKind) << c.attrs;
    }
}

TEST (HostState, NonFiniteParameterValuesBecomeDefaults)
{
    KestovarProcessor p;
    // Hidden parameters sit in a KESTOVAR element of their own inside ZOLTHIDDEN. Each level pairs
    // a bad value with a good one, so the test also shows that "nan" for mix gives 100 while cut
    // beside it still becomes 1.
    restore (p, blobOf ("<KESTOVAR><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"cut\" value=\"1\"/>"
                        "<ZOLTHIDDEN><KESTOVAR><PARAM id=\"chaos\" value=\"inf\"/><PARAM id=\"sens\" value=\"70\"/></KESTOVAR></ZOLTHIDDEN></KESTOVAR>"));
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 100.0f);
    EXPECT_EQ (p.getCutIndex(), 1);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("chaos"), 25.0f);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("sens"), 70.0f);
}

TEST (HostState, WithoutTheHiddenChildTheTopLevelHoldsTheHiddenParameters)
{
    KestovarProcessor p;
    restore (p, blobOf ("<KESTOVAR><PARAM id=\"chaos\" value=\"66\"/><PARAM id=\"mix\" value=\"12\"/></KESTOVAR>"));
    EXPECT_FLOAT_EQ (*p.findParameterValue ("chaos"), 66.0f);
    EXPECT_FLOAT_EQ (*p.findParameterValue ("mix"), 12.0f);
}

TEST (HostState, BadBlobsChangeNothing)
{
    KestovarProcessor p;
    // Both values differ from the defaults (100 and 1), so a blob that reset the processor would
    // show as clearly as one that wrote values of its own.
    p.setParameterByName ("mix", 61.0f);
    p.captureBars = 5;
    const auto before = saved (p);
    std::vector<juce::MemoryBlock> blobs;
    blobs.push_back ({});
    blobs.push_back (juce::MemoryBlock ("VC2!", 4));
    blobs.push_back (juce::MemoryBlock ("XXXXXXXXXXXXXXXX", 16));
    blobs.push_back (blobOf ("<OTHER captureBars=\"1\"/>"));
    {
        // The length field still promises the whole text, though just a third of the bytes are
        // left.
        auto truncated = before;
        truncated.setSize (before.getSize() / 3);
        blobs.push_back (truncated);
    }
    {
        // Bytes 4 to 7 hold the little-endian length, so byte 7 is its highest; 0x80 there makes
        // it negative when read as a signed int.
        auto wrongLength = before;
        wrongLength[7] = (char) 0x80; // top bit of the length
        blobs.push_back (wrongLength);
    }
    {
        auto zeroLength = before;
        for (int i = 4; i < 8; ++i)
            zeroLength[(size_t) i] = 0;
        blobs.push_back (zeroLength);
    }
    {
        // 3000 nested tags that are never closed. The frame is built by hand because blobOf would
        // reject such text. The length is 9000 bytes plus 1 for the closing zero, which the last
        // append copies too.
        juce::String deep;
        for (int i = 0; i < 3000; ++i)
            deep << "<a>";
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const auto len = (juce::uint32) deep.getNumBytesAsUTF8() + 1;
        b.append (&len, 4);
        b.append (deep.toRawUTF8(), len);
        blobs.push_back (b);
    }
    // One processor takes all the blobs in turn, and its saved bytes are compared after each, so a
    // change shows at the blob that caused it.
    for (auto& blob : blobs)
    {
        restore (p, blob);
        EXPECT_EQ (saved (p), before);
    }
}

TEST (HostState, OldPileFormatAndStarredRollsComeBack)
{
    KestovarProcessor a;
    a.installLoop (makeStarterLoop (0), {});
    a.timerTick();
    ASSERT_FALSE (a.pile.entries.empty());
    a.togglePlibStar (0);
    const auto tree = treeOf (saved (a));
    const juce::String pile2 = tree.getProperty ("pile2");
    EXPECT_TRUE (pile2.startsWith ("1:")) << pile2;
    EXPECT_TRUE (tree.getProperty ("loop").toString().startsWith ("starter:"));

    KestovarProcessor b;
    restore (b, saved (a));
    ASSERT_EQ (b.pile.entries.size(), 1u);
    EXPECT_TRUE (b.pile.entries[0].starred);
    EXPECT_EQ (b.pile.entries[0].steps, a.pile.entries[0].steps);

    // an older project keeps its rolls under "pile" in the older word format
    auto old = tree.createCopy();
    // This edits the deep copy, since a plain ValueTree assignment would share its data with tree.
    // With pile2 gone, the old key is the one source of rolls.
    old.removeProperty ("pile2", nullptr);
    // The slice count of the same loop, as restored in b, makes the word list fit. With 8 slices
    // the text would be "4:0,1,2,3,4,5,6,7", and the 4 before the colon comes back as the entry's
    // number.
    const int n = b.mainPlayer.sliceCount.load();
    juce::StringArray words;
    for (int i = 0; i < n; ++i)
        words.add (juce::String (i));
    old.setProperty ("pile", "4:" + words.joinIntoString (","), nullptr);
    KestovarProcessor c;
    juce::MemoryBlock ob;
    juce::AudioProcessor::copyXmlToBinary (*old.createXml(), ob);
    restore (c, ob);
    ASSERT_EQ (c.pile.entries.size(), 1u);
    EXPECT_EQ (c.pile.entries[0].number, 4);
}

TEST (HostState, AMissingLoopFileShowsItsName)
{
    // The name shown is what follows the last slash or backslash, whichever system runs the test,
    // so a project moved between Windows and another system still names its file.
    for (const auto& ref : { juce::String ("/nowhere/at/all/Break 90 BPM.wav"), juce::String ("C:\\Users\\someone\\Music\\Break 90 BPM.wav") })
    {
        KestovarProcessor p;
        restore (p, blobOf ("<KESTOVAR loop=\"" + ref + "\" captureBars=\"3\" mixWithTrack=\"0\"/>"));
        EXPECT_EQ (p.statusText, "Missing: Break 90 BPM.wav") << ref;
        EXPECT_EQ (p.copyLoopPointers().first, nullptr);
        EXPECT_EQ (p.captureBars, 3); // the rest is still restored
    }
}

TEST (HostState, ReferencesNamedLikePathsAreNotLookedForAtHomeOrInTheWorkingFolder)
{
    zolttest::FreshWorkingFolder working;
    const auto home = zolttest::tempHome();
    // Audio and folders of audio wherever JUCE would read each text: the home folder, below it
    // and below the working folder.
    const auto loop = makeStarterLoop (0);
    // The planted files are real audio, so a wrong lookup would find a loop to load. Without them,
    // "Missing" would appear wherever the processor looked and prove nothing.
    juce::Array<juce::File> planted { home.getChildFile ("x.wav"), home.getChildFile ("x/x.wav"), working.folder.getChildFile ("./~x.wav"),
                                      working.folder.getChildFile ("./~x/x.wav"), working.folder.getChildFile ("a/b.wav"),
                                      working.folder.getChildFile ("a/b/x.wav") };
#if ! JUCE_WINDOWS
    planted.add (working.folder.getChildFile ("./a\\b.wav")); // on Windows the same file as a/b.wav
#endif
    for (const auto& f : planted)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (writeWavFile (f, loop->audio, loop->sampleRate));
    }
    struct Case { juce::String loop, folder, status; };
    // The status keeps the part after the last separator: "~/x.wav" gives x.wav, while "~x.wav"
    // has no separator and stays whole.
    const Case cases[] = {
        { "~", "~", "Missing: ~" },
        { "~x.wav", "~x", "Missing: ~x.wav" },
        { "~/x.wav", "~/x", "Missing: x.wav" },
        { "..", "..", "Missing: .." },
        { "a/b.wav", "a/b", "Missing: b.wav" },
        { "a\\b.wav", "a\\b", "Missing: b.wav" },
    };
    for (const auto& c : cases)
    {
        KestovarProcessor p;
        restore (p, blobOf ("<KESTOVAR loop=\"" + c.loop + "\" folder=\"" + c.folder + "\"/>"));
        EXPECT_EQ (p.statusText, c.status) << c.loop;
        EXPECT_EQ (p.copyLoopPointers().first, nullptr) << c.loop;
        EXPECT_EQ (p.loopFolder, "") << c.folder;
        EXPECT_TRUE (p.loopFolderFiles.isEmpty()) << c.folder;
    }
}

TEST (HostState, StarterReferencesWithNoStarterFilesUseTheBuiltIns)
{
    KestovarProcessor p;
    restore (p, blobOf ("<KESTOVAR loop=\"starter:3\"/>"));
    const auto loop = p.copyLoopPointers().first;
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->starterIndex, 3);
    EXPECT_TRUE (p.mixWithTrack.load()); // a "loop" without "mixWithTrack" switches it on
    EXPECT_FALSE (p.isRecordArmed());
}

TEST (HostState, ALoopFileAndItsRegionRoundTrip)
{
    const auto file = writeLoopFile ("Groove 120 BPM.wav");
    KestovarProcessor a;
    ASSERT_TRUE (a.loadLoopFile (file));
    const auto whole = treeOf (saved (a));
    EXPECT_EQ (whole.getProperty ("loop").toString(), file.getFullPathName());
    // A loop used whole is saved with -1 in place of a sample position; once a region is set, its
    // real end is stored, length / 2 below.
    EXPECT_EQ ((int) whole.getProperty ("regionEnd"), -1);

    const auto length = a.copyLoopPointers().first->audio.getNumSamples();
    a.setRegion (0, length / 2);
    const auto half = saved (a);
    EXPECT_EQ ((int) treeOf (half).getProperty ("regionEnd"), length / 2);

    // A second processor knows the file, the region and the roll from the saved bytes alone. Equal
    // pattern text at the end shows that the saved roll came back instead of a new one.
    KestovarProcessor b;
    restore (b, half);
    const auto loop = b.copyLoopPointers().first;
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->audio.getNumSamples(), length / 2);
    EXPECT_EQ (treeOf (saved (b)).getProperty ("pattern"), treeOf (half).getProperty ("pattern"));
}
} // namespace
