// The loop, preset and capture menu walked as data: what each entry shows, and what each chosen
// item does with the lists the menu showed. The file chooser and the question cards are driven
// through the editor's hooks and the cards' own answers.
#include "KestovarEditorFixture.h"

#include "editor/LoopMenu.h"
#include "engine/LoopData.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/PresetFiles.h"
#include "library/StarterLoops.h"
#include "services/Question.h"

#include <set>

namespace
{
// Compared as a whole StringArray, so a check against this list fails on a wrong order, a missing
// entry or an extra one alike.
juce::StringArray strings (std::initializer_list<juce::String> items) { return juce::StringArray (juce::Array<juce::String> (items)); }

// One entry of a menu, with the path of sub-menus that leads to it ("Captures/...").
struct Row
{
    // The prefix is empty at the top level and otherwise ends in "/"; the path is the prefix plus
    // the entry's own text. A separator has no text, so its path is just its prefix.
    juce::String path, prefix;
    int id = 0;
    bool enabled = false, ticked = false, separator = false, header = false, subMenu = false;
};

// Appends the menu's entries in the order shown, a sub-menu's own row coming directly before the
// rows inside it. The iterator is told not to recurse, because the recursion here has to build up
// the prefix as it goes down.
void walk (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<Row>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        Row row;
        row.path = prefix + item.text;
        row.prefix = prefix;
        row.id = item.itemID;
        row.enabled = item.isEnabled;
        row.ticked = item.isTicked;
        row.separator = item.isSeparator;
        row.header = item.isSectionHeader;
        row.subMenu = item.subMenu != nullptr;
        // A copy goes into the list. The local row stays valid for the recursive call below, even
        // when that call makes the vector grow and move its elements.
        rows.push_back (row);
        if (item.subMenu != nullptr)
            walk (*item.subMenu, row.path + "/", rows);
    }
}

// Replaces the editor's three hooks with recorders, so that no menu, file chooser or file manager
// really opens. A test opens the menu with a click, reads its rows, then plays the user by calling
// choose with an item number.
struct LoopMenu : kested::FullEditorFixture
{
    // Kept empty by default, which makes the menu list the six built-in starter loops. Tests that
    // need starter files write them here.
    juce::File starters;
    // Each opened menu with the callback that takes the chosen number, oldest first. Nothing
    // removes entries during a test, so a callback can still be run after its window has closed.
    std::vector<std::pair<juce::PopupMenu, std::function<void (int)>>> shown;
    // One request for a file chooser. The test answers it later by calling done with a file, or
    // with an empty File for a cancel.
    struct Launch
    {
        juce::String title;
        int flags = 0;
        std::function<void (const juce::File&)> done;
    };
    std::vector<Launch> launched;
    juce::Array<juce::File> revealed;

    void SetUp() override
    {
        // The starter folder is redirected before the base set-up, so that nothing built there can
        // pick up the usual one. The hooks need the editor and therefore come last.
        starters = zolttest::tempHome().getChildFile ("no starters");
        starters.createDirectory();
        setStarterLoopsFolderForTesting (starters);
        FullEditorFixture::SetUp();
        hook (*editor);
    }

    void TearDown() override
    {
        FullEditorFixture::TearDown();
        setStarterLoopsFolderForTesting ({});
        // Captures are written outside the starter folder and have to be removed separately, or a
        // later test could list them.
        getCapturesFolder().deleteRecursively();
    }

    void hook (KestovarEditor& e)
    {
        // The lambdas hold the fixture and read its current editor when they run. Each opened menu
        // is also checked here for being attached to the loop name tag and being at least as wide.
        e.showMenu = [this] (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
        {
            EXPECT_EQ (options.getTargetComponent(), &editor->loopName);
            EXPECT_EQ (options.getMinimumWidth(), editor->loopName.getWidth());
            // The callback is only stored. Nothing is chosen until the test calls choose, which
            // leaves room to change folders, load loops or close the window in between.
            shown.emplace_back (std::move (menu), std::move (done));
        };
        e.launchChooser = [this] (juce::FileChooser&, const juce::String& title, int flags,
                                  std::function<void (const juce::File&)> done)
        { launched.push_back ({ title, flags, std::move (done) }); };
        e.revealFile = [this] (const juce::File& f) { revealed.add (f); };
    }

    // Opens the menu through a click on the loop name tag; its rows.
    std::vector<Row> openMenu()
    {
        clickMiddle (editor->loopName);
        // An EXPECT, because an ASSERT can't return from a function that has a result. It doesn't
        // stop the function, so the size is tested again before back() is used.
        EXPECT_FALSE (shown.empty());
        std::vector<Row> rows;
        if (! shown.empty())
            walk (shown.back().first, {}, rows);
        return rows;
    }
    // Goes to the menu opened last, so openMenu must have run before. It may be called several
    // times for one menu, also with numbers that menu doesn't show or shows disabled.
    void choose (int id) { shown.back().second (id); }

    // Returns a pointer into rows, which therefore has to be a named list that outlives the
    // result. The first match wins; separators of the same menu share one path, so they can't be
    // told apart here.
    static const Row* find (const std::vector<Row>& rows, const juce::String& path)
    {
        for (const auto& r : rows)
            if (r.path == path)
                return &r;
        return nullptr;
    }
    // Turns rows into readable text: "---" for a separator, brackets around a header. With under
    // set to "Captures/", a separator in that sub-menu has the path "Captures/", passes the
    // filter, becomes "Captures/---" and is cut to "---". The row "Captures" itself lacks the
    // slash and is left out.
    static juce::StringArray paths (const std::vector<Row>& rows, const juce::String& under = {})
    {
        juce::StringArray out;
        for (const auto& r : rows)
            if (r.path.startsWith (under))
                out.add ((r.separator ? r.prefix + "---" : r.header ? r.prefix + "[" + r.path.substring (r.prefix.length()) + "]" : r.path)
                             .substring (under.length()));
        return out;
    }

    // The top of the menu down to the starter loops, without the presets' sub-menu.
    static juce::StringArray folderPart (const std::vector<Row>& rows)
    {
        juce::StringArray out;
        for (const auto& p : paths (rows))
        {
            if (p == "Starter loops")
                break;
            // Matching by prefix drops the sub-menu's row and everything inside it, its separator
            // included. A loop or sub-folder whose name starts the same way would be dropped too,
            // so the tests don't use such names.
            if (! p.startsWith ("Presets"))
                out.add (p);
        }
        return out;
    }

    // writeLoop takes a path relative to the temporary home, so the captures folder is first
    // expressed that way.
    juce::File writeCapture (const juce::String& name) { return writeLoop (getCapturesFolder().getRelativePathFrom (zolttest::tempHome()) + "/" + name); }

    // The open question (an answered one waits, hidden, for its deletion).
    Question* question()
    {
        // Cards are found by type among the children of the editor's content. The pointer is only
        // borrowed, and nullptr means that no question is waiting for an answer.
        for (auto* c : editor->content.getChildren())
            if (auto* q = dynamic_cast<Question*> (c); q != nullptr && ! q->isAnswered())
                return q;
        return nullptr;
    }
};

//==============================================================================
TEST_F (LoopMenu, WithNothingLoaded)
{
    const auto rows = openMenu();
    EXPECT_EQ (paths (rows), strings ({ "Open loop...", "Open folder...", "Presets", "Presets/Save preset...",
                                        "Presets/Return to default (start settings)", "Presets/Save as default",
                                        "Presets/Forget the default", "Presets/---", "Presets/Delete preset",
                                        "Presets/Delete all presets...", "Presets/Show presets in Explorer", "---",
                                        "Starter loops",
                                                   "Starter loops/" + starterMenuText (0), "Starter loops/" + starterMenuText (1),
                                                   "Starter loops/" + starterMenuText (2), "Starter loops/" + starterMenuText (3),
                                                   "Starter loops/" + starterMenuText (4), "Starter loops/" + starterMenuText (5),
                                                   "Captures", "Captures/Move this capture to the Trash",
                                                   "Captures/Move all captures to the Trash...",
                                                   "Captures/Show captures in Explorer" }));
    EXPECT_EQ (find (rows, "Open loop...")->id, 1);
    EXPECT_EQ (find (rows, "Open folder...")->id, 2);
    // Starter loops are numbered 100 plus their index, so the sixth one is 105.
    EXPECT_EQ (find (rows, "Starter loops/" + starterMenuText (5))->id, 105);
    // Enabled even with no default saved, since it then goes back to the start settings, as its
    // text says.
    EXPECT_TRUE (find (rows, "Presets/Return to default (start settings)")->enabled);
    EXPECT_EQ (find (rows, "Presets/Return to default (start settings)")->id, 12);
    // These entries are shown but greyed out while there is no loop, preset, default or capture
    // for them to work on. The list of paths above says nothing about that, so it is checked
    // separately.
    for (auto* path : { "Captures/Move this capture to the Trash", "Captures/Move all captures to the Trash...",
                        "Captures/Show captures in Explorer", "Presets/Save preset...", "Presets/Save as default",
                        "Presets/Forget the default", "Presets/Delete preset", "Presets/Delete all presets...",
                        "Presets/Show presets in Explorer" })
        EXPECT_FALSE (find (rows, path)->enabled) << path;
}

TEST_F (LoopMenu, AFolderWithSubFolders)
{
    const auto root = zolttest::tempHome().getChildFile ("Beats");
    for (auto* name : { "Beats/b 100.wav", "Beats/a 90.wav", "Beats/Kits/Old/x 80.wav", "Beats/Kits/k 120.wav" })
        writeLoop (name);
    processor.loadFolder (root);
    // The test doesn't assume which file a folder load picks. It asks the processor, and the two
    // tick checks below follow that answer.
    const auto loaded = juce::File (processor.loopSnapshot()->filePath);

    const auto rows = openMenu();
    // A sub-folder's entry is its path relative to the root, with the platform's own separator,
    // such as "Kits\Old" on Windows. The "/" after it in the expected rows comes from walk and
    // marks the step into the sub-menu.
    const auto old = juce::File::addTrailingSeparator ("Kits") + "Old";
    const auto top = folderPart (rows);
    // The folder's own files first, then one flat sub-menu per sub-folder, in the order first seen.
    EXPECT_EQ (top, strings ({ "Open loop...", "Open folder...", "---", "[Beats]", "a 90", "b 100", "Kits",
                                         "Kits/k 120", old, old + "/x 80", "---" }));
    // Numbers run on through the whole block instead of starting again in each sub-menu: a 90 and
    // b 100 take 1000 and 1001, k 120 in Kits takes 1002 and x 80 takes 1003.
    EXPECT_EQ (find (rows, "a 90")->id, 1000);
    EXPECT_EQ (find (rows, "b 100")->id, 1001);
    EXPECT_EQ (find (rows, "Kits/k 120")->id, 1002);
    EXPECT_EQ (find (rows, old + "/x 80")->id, 1003);
    EXPECT_EQ (find (rows, "a 90")->ticked, loaded.getFileNameWithoutExtension() == "a 90");
    EXPECT_EQ (find (rows, "b 100")->ticked, loaded.getFileNameWithoutExtension() == "b 100");

    choose (1002);
    EXPECT_EQ (processor.loopSnapshot()->filePath, root.getChildFile ("Kits/k 120.wav").getFullPathName());
}
} // namespace

namespace
{
// Looks only at direct children and skips hidden ones, so a button that a card keeps but doesn't
// show counts as absent. The tests use nullptr to prove that a button isn't offered.
juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->isVisible() && b->getButtonText() == text)
            return b;
    return nullptr;
}

TEST_F (LoopMenu, TheLoadedFilesOwnFolderFollowsTheLoopFolder)
{
    const auto root = zolttest::tempHome().getChildFile ("Kit A");
    writeLoop ("Kit A/one 100.wav");
    const auto other = writeLoop ("Elsewhere/two 100.wav");
    writeLoop ("Elsewhere/three 100.wav");
    processor.loadFolder (root);
    // Loading a single file leaves the loop folder as it was, so the menu has two blocks to show:
    // Kit A, then the folder the file came from.
    processor.loadLoopFile (other);

    const auto top = folderPart (openMenu());
    EXPECT_EQ (top, strings ({ "Open loop...", "Open folder...", "---", "[Kit A]", "one 100", "---", "[Elsewhere]",
                               "three 100", "two 100", "---" }));
    const auto rows = openMenu();
    EXPECT_EQ (find (rows, "one 100")->id, 1000);
    // The second block continues the numbering of the first. With one loop in Kit A, the first
    // loop of Elsewhere gets 1001.
    EXPECT_EQ (find (rows, "three 100")->id, 1001);
    EXPECT_TRUE (find (rows, "two 100")->ticked);
    EXPECT_FALSE (find (rows, "one 100")->ticked);
}

TEST_F (LoopMenu, ChosenItemsActOnWhatTheMenuShowed)
{
    writeLoop ("Set/a 100.wav");
    writeLoop ("Set/b 100.wav");
    writeLoop ("Other/z 100.wav");
    processor.loadFolder (zolttest::tempHome().getChildFile ("Set"));
    const auto rows = openMenu();
    ASSERT_EQ (find (rows, "b 100")->id, 1001);

    // The folder changes while the menu is open; item 1001 is still b.
    processor.loadFolder (zolttest::tempHome().getChildFile ("Other"));
    choose (1001);
    EXPECT_EQ (processor.loopSnapshot()->filePath, zolttest::tempHome().getChildFile ("Set/b 100.wav").getFullPathName());

    // Dismissed, or an id that fits no list: nothing is loaded.
    const auto before = processor.loopSnapshot();
    // JUCE reports a dismissed menu as 0. 1007 lies in the folder range, but the menu showed only
    // two loops, so index 7 fits nothing; 42 belongs to no list at all.
    choose (0);
    choose (1000 + 7);
    choose (42);
    // Compares the snapshot itself and not just its path, so that the check isn't limited to which
    // file is loaded.
    EXPECT_EQ (processor.loopSnapshot(), before);

    // A window closed while its menu was open.
    openMenu();
    close (editor);
    // Item 1000 is a real entry of this menu, namely z 100 from Other. Only the closed window
    // keeps it from loading, so the callback has to notice that the editor is gone.
    choose (1000);
    EXPECT_EQ (processor.loopSnapshot(), before);
}

TEST_F (LoopMenu, StarterLoops)
{
    processor.loadStarterLoop (2);
    auto rows = openMenu();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (find (rows, "Starter loops/" + starterMenuText (i))->ticked, i == 2) << i;
    // 104 minus 100 gives index 4.
    choose (104);
    EXPECT_EQ (processor.loopSnapshot()->starterIndex, 4);
    const auto before = processor.loopSnapshot();
    choose (106); // past the six built-in loops
    EXPECT_EQ (processor.loopSnapshot(), before);

    // A file in the starter folder takes the place of the built-in list: the menu then shows just
    // what was found there, numbered from 100 again.
    writeLoop ("no starters/Breakbeat Drums 100.wav");
    rows = openMenu();
    EXPECT_EQ (paths (rows, "Starter loops/"), strings ({ starterMenuText (0) }));
    EXPECT_EQ (find (rows, "Starter loops/" + starterMenuText (0))->id, 100);
}

TEST_F (LoopMenu, Captures)
{
    const auto first = writeCapture ("Capture 1 120.wav");
    const auto second = writeCapture ("Capture 2 120.wav");
    auto rows = openMenu();
    EXPECT_EQ (paths (rows, "Captures/"), strings ({ "Capture 1 120", "Capture 2 120", "---",
                                                     "Move this capture to the Trash",
                                                     "Move all captures to the Trash...",
                                                     "Show captures in Explorer" }));
    // Moving this capture needs a loaded capture, and none is loaded yet. The two entries below
    // only need captures to exist.
    EXPECT_FALSE (find (rows, "Captures/Move this capture to the Trash")->enabled);
    EXPECT_TRUE (find (rows, "Captures/Move all captures to the Trash...")->enabled);
    EXPECT_TRUE (find (rows, "Captures/Show captures in Explorer")->enabled);
    // Captures are numbered from 5000 in the order shown, so 5001 is the second one.
    choose (5001);
    EXPECT_EQ (processor.loopSnapshot()->filePath, second.getFullPathName());
    choose (5);
    EXPECT_EQ (revealed, juce::Array<juce::File> ({ getCapturesFolder() }));

    // A loaded capture brings no folder block of its own; it is ticked and can go at once.
    rows = openMenu();
    for (const auto& r : rows)
        EXPECT_FALSE (r.header && r.path == getCapturesFolder().getFileName()) << r.path;
    EXPECT_TRUE (find (rows, "Captures/Capture 2 120")->ticked);
    // An ASSERT, because the rest of the test relies on this menu having been opened with Capture
    // 2 loaded.
    ASSERT_TRUE (find (rows, "Captures/Move this capture to the Trash")->enabled);

    // The capture the menu showed goes, even though another one is loaded meanwhile.
    processor.loadLoopFile (first);
    choose (3);
    // A single capture goes without a question, unlike moving all of them.
    EXPECT_EQ (question(), nullptr);
    EXPECT_FALSE (second.existsAsFile());
    EXPECT_TRUE (first.existsAsFile());
}

// Lists longer than their range of item numbers: a file opened from a folder of 4101 loops, 901
// starter files, 1001 presets and a capture. Empty files do for the loops the menu only names.
struct CrowdedMenu : LoopMenu
{
    juce::File big;

    void SetUp() override
    {
        LoopMenu::SetUp();
        big = zolttest::tempHome().getChildFile ("Big");
        big.createDirectory();
        // The zero padding makes the order by name equal to the order by number, which lets the
        // test work out which file is the last one shown.
        for (int i = 0; i < 4100; ++i)
            big.getChildFile ("z" + juce::String (i).paddedLeft ('0', 5) + ".wav").create();
        // The numbers 100 to 999 have room for 900 starter loops, so one file is too many.
        for (int i = 0; i < 901; ++i)
            starters.getChildFile ("Starter " + juce::String (i) + ".wav").create();
        // 7000 to 7999 for loading and 8000 to 8999 for deleting each hold 1000 presets, so here
        // too one is left over.
        for (int i = 0; i < 1001; ++i)
        {
            const auto folder = presetsFolder().getChildFile ("P" + juce::String (i).paddedLeft ('0', 4));
            folder.createDirectory();
            // The bare root element will do, since this test lists these presets but never loads
            // one.
            getPresetFile (folder).replaceWithText ("<KESTOVAR/>");
        }
    }

    void TearDown() override
    {
        // The base is torn down first, so the files go only after it has finished with them.
        LoopMenu::TearDown();
        big.deleteRecursively();
        presetsFolder().deleteRecursively();
        for (const auto& f : starters.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
    }
};

TEST_F (CrowdedMenu, EveryListKeepsToItsOwnItemNumbers)
{
    const auto opened = writeLoop ("Big/a 120.wav");
    // The empty file makes way for a real loop, because this entry is chosen and loaded later. It
    // is the 2000th by name: "a 120" comes first, then z00000 to z01998 are 1999 more.
    big.getChildFile ("z01998.wav").deleteFile();
    const auto lastShown = writeLoop ("Big/z01998.wav"); // the 2000th of the folder, by name
    const auto capture = writeCapture ("Capture 1 120.wav");
    ASSERT_TRUE (processor.loadLoopFile (opened));
    // 4100 files from the set-up plus the opened one. The processor knows the whole folder, so it
    // is the menu that has to stop earlier.
    ASSERT_EQ (processor.currentFolderLoops().size(), 4101);

    const auto rows = openMenu();
    // Each entry's list, by where it sits, with the range of numbers that list owns.
    struct Range
    {
        // The end is exclusive. The position of an entry in ranges is the index worked out for
        // each row below, so both must keep the same order.
        const char* list;
        int first, end, count;
    };
    const Range ranges[] = {
        { "folder", 1000, 5000, 0 }, { "starter", 100, 1000, 0 },       { "capture", 5000, 7000, 0 },
        { "preset", 7000, 8000, 0 }, { "delete preset", 8000, 9000, 0 },
    };
    auto counts = std::vector<Range> (std::begin (ranges), std::end (ranges));
    std::set<int> seen;
    for (const auto& r : rows)
    {
        // Numbers below 100 are fixed commands such as "Open loop...". Separators, headers and
        // sub-menu rows aren't items of a list either.
        if (r.separator || r.header || r.subMenu || r.id < 100)
            continue;
        // insert reports false when the number is already in the set, which would mean that two
        // entries could not be told apart when chosen.
        EXPECT_TRUE (seen.insert (r.id).second) << "item " << r.id << " twice: " << r.path;
        // The longer prefix has to be tested first, because a row under "Presets/Delete preset/"
        // also starts with "Presets/" and would be counted as a preset to load. Whatever matches
        // no sub-menu belongs to the folder block.
        const int list = r.path.startsWith ("Presets/Delete preset/") ? 4
                         : r.path.startsWith ("Presets/")             ? 3
                         : r.path.startsWith ("Captures/")            ? 2
                         : r.path.startsWith ("Starter loops/")       ? 1
                                                                      : 0;
        auto& range = counts[(size_t) list];
        ++range.count;
        EXPECT_TRUE (r.id >= range.first && r.id < range.end) << range.list << " item " << r.path << " is " << r.id;
    }
    EXPECT_EQ (counts[0].count, maxListedLoopFiles); // as many as a folder listing holds
    // The 901st starter loop isn't listed: its number would be 1000, which is the first one of the
    // folder block. The presets stop at 1000 for the same reason, as number 8000 already means
    // deleting.
    EXPECT_EQ (counts[1].count, 900);
    EXPECT_EQ (counts[2].count, 1);
    EXPECT_EQ (counts[3].count, 1000);
    EXPECT_EQ (counts[4].count, 1000);

    // The last loop the folder block shows loads that loop, and the capture's item the capture.
    ASSERT_NE (find (rows, "z01998"), nullptr);
    // The next file by name would be the 2001st and must not appear, although it is in the folder.
    EXPECT_EQ (find (rows, "z01999"), nullptr);
    choose (find (rows, "z01998")->id);
    EXPECT_EQ (processor.loopSnapshot()->filePath, lastShown.getFullPathName());
    choose (find (rows, "Captures/Capture 1 120")->id);
    EXPECT_EQ (processor.loopSnapshot()->filePath, capture.getFullPathName());
    // Past the end of a range nothing loads, whatever the lists behind it hold.
    const auto before = processor.loopSnapshot();
    // 3000 stands for index 2000, one past the last loop shown, while the folder itself holds
    // 4101. 4999 ends that range, 5001 would be a second capture, 6999 ends the captures and 9000
    // lies just behind the presets to delete.
    for (int id : { 3000, 4999, 5001, 6999, 9000 })
        choose (id);
    EXPECT_EQ (processor.loopSnapshot(), before);
    // A number past the presets to delete must not ask about deleting one either.
    EXPECT_EQ (question(), nullptr);
}

TEST_F (LoopMenu, MovingAllCapturesAsksFirstAndMovesWhatItListed)
{
    openMenu();
    // The entry is disabled in this menu, but choose calls the callback directly, so the callback
    // has to cope with an empty list by itself.
    choose (4); // none: nothing to ask
    EXPECT_EQ (question(), nullptr);

    const auto one = writeCapture ("Capture 1 120.wav");
    const auto two = writeCapture ("Capture 2 120.wav");
    openMenu();
    choose (4);
    auto* q = question();
    ASSERT_NE (q, nullptr);
    EXPECT_EQ (q->getTitle(), "Move all captures to the Trash?");
    EXPECT_EQ (q->getBodyText(), "2 captures in Music / KESTOVAR Captures go to the Trash. Projects that use them "
                                 "won't find them until you put them back.");
    EXPECT_NE (buttonNamed (*q, "Move to Trash"), nullptr);
    const auto late = writeCapture ("Capture 3 120.wav"); // made while the question is open
    // Yes moves the two captures the question counted. Reading the folder again at this point
    // would take the third one as well.
    q->finish (true);
    EXPECT_FALSE (one.existsAsFile());
    EXPECT_FALSE (two.existsAsFile());
    EXPECT_TRUE (late.existsAsFile());
    // Gives the message loop time to delete the answered card before the next question opens.
    edtest::runMessagesFor (20.0);

    openMenu();
    choose (4);
    ASSERT_NE (question(), nullptr);
    // A single capture gets the singular wording.
    EXPECT_TRUE (question()->getBodyText().startsWith ("1 capture in Music"));
    question()->finish (false);
    EXPECT_TRUE (late.existsAsFile());
}

TEST_F (LoopMenu, OpenLoopAndOpenFolderUseTheFileChooser)
{
    const auto wav = writeLoop ("Picked/p 100.wav");
    openMenu();
    choose (1);
    ASSERT_EQ (launched.size(), 1u);
    EXPECT_EQ (launched[0].title, "Choose a loop");
    EXPECT_EQ (launched[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    // The editor has to keep the chooser alive until its answer arrives, so it must still hold one
    // after the menu callback has returned.
    auto* firstChooser = editor->fileChooser.get();
    ASSERT_NE (firstChooser, nullptr);
    // An empty File stands for a cancel. No loop was loaded before, so the snapshot has to stay
    // null.
    launched[0].done ({}); // cancelled
    EXPECT_EQ (processor.loopSnapshot(), nullptr);
    // The stored callback can be run again, so one launch serves for both the cancel and the pick.
    launched[0].done (wav);
    EXPECT_EQ (processor.loopSnapshot()->filePath, wav.getFullPathName());

    openMenu();
    choose (2);
    ASSERT_EQ (launched.size(), 2u);
    EXPECT_EQ (launched[1].title, "Choose a folder of loops");
    EXPECT_EQ (launched[1].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
    launched[1].done (wav.getParentDirectory());
    EXPECT_EQ (processor.loopFolder, wav.getParentDirectory().getFullPathName());

    // An answer that arrives after the window closed changes nothing.
    openMenu();
    choose (2);
    close (editor);
    // Clearing the loop gives a known starting point: if the late answer loaded the folder after
    // all, the snapshot would no longer be null.
    processor.clearLoop();
    launched[2].done (wav.getParentDirectory());
    EXPECT_EQ (processor.loopSnapshot(), nullptr);
}

TEST_F (LoopMenu, QuestionsRunTheirActionOnlyOnYesWhileTheWindowLives)
{
    int yes = 0;
    // An empty button text makes the card a plain notice with OK and no Cancel. Its action still
    // runs when the notice is confirmed.
    askQuestion (*editor, "Preset not saved", "The disk is full.", {}, [&yes] (KestovarEditor&) { ++yes; });
    auto* notice = question();
    ASSERT_NE (notice, nullptr);
    EXPECT_NE (buttonNamed (*notice, "OK"), nullptr);
    EXPECT_EQ (buttonNamed (*notice, "Cancel"), nullptr);
    notice->finish (true);
    EXPECT_EQ (yes, 1);
    edtest::runMessagesFor (20.0);

    askQuestion (*editor, "Move preset to the Trash?", "It goes.", "Move to Trash", [&yes] (KestovarEditor&) { ++yes; });
    // Cancel must leave the count at 1, the value the notice above brought it to.
    question()->finish (false);
    EXPECT_EQ (yes, 1);
    edtest::runMessagesFor (20.0);

    askQuestion (*editor, "Move preset to the Trash?", "It goes.", "Move to Trash", nullptr);
    question()->finish (true); // no action given: nothing to run
    EXPECT_EQ (yes, 1);
}

TEST_F (LoopMenu, TheMenuLookTakesTheEditorsPalette)
{
    // Both modes are applied to the same editor, so the second pass shows that the colours are
    // replaced and not just set once.
    for (bool darkMode : { true, false })
    {
        editor->applyDarkMode (darkMode);
        openMenu();
        const auto& pal = darkMode ? darkPalette() : lightPalette();
        auto& look = editor->menuLook;
        EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), pal[0]);
        EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId), pal[5]);
        // Alpha 0x4C is 76 of 255, about 30 percent. The cast picks the 8-bit overload of
        // withAlpha; a plain int would be ambiguous between that one and the float one.
        EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), pal[6].withAlpha ((juce::uint8) 0x4C));
        EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), pal[8]);
    }
}
} // namespace

namespace
{
// Starts with a loop loaded, because saving a preset or a default is disabled without one.
struct PresetMenu : LoopMenu
{
    void SetUp() override
    {
        LoopMenu::SetUp();
        source = writeLoop ("Loops/groove 100.wav");
        processor.loadLoopFile (source);
    }
    void TearDown() override
    {
        LoopMenu::TearDown();
        presetsFolder().deleteRecursively();
    }

    juce::File saved (const juce::String& name)
    {
        // savePresetAs returns an empty string on success. The saved preset also becomes the
        // current one, so the order of calls to this helper decides which preset the menu ticks.
        EXPECT_TRUE (processor.savePresetAs (name).isEmpty());
        return presetsFolder().getChildFile (name);
    }

    // Answers the open save card with a name.
    void answerSaveCard (const juce::String& name)
    {
        auto* card = question();
        // A failed ASSERT leaves only this helper, and the calling test carries on after it.
        ASSERT_NE (card, nullptr);
        ASSERT_EQ (card->getTitle(), "Save preset");
        for (auto* c : card->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (c))
                field->setText (name, false);
        card->finish (true);
    }

    juce::File source;
};

TEST_F (PresetMenu, PresetEntries)
{
    auto rows = openMenu();
    EXPECT_TRUE (find (rows, "Presets/Save preset...")->enabled);
    EXPECT_TRUE (find (rows, "Presets/Save as default")->enabled);
    EXPECT_EQ (find (rows, "Presets/Your presets"), nullptr);

    // Saved in reverse order, so that Alpha before Beta in the menu shows sorting by name and not
    // by time of saving.
    const auto beta = saved ("Beta");
    const auto alpha = saved ("Alpha"); // the current preset now
    rows = openMenu();
    EXPECT_EQ (paths (rows, "Presets/"),
               strings ({ "Save preset...", "Return to default (start settings)", "Save as default",
                          "Forget the default", "---", "[Your presets]", "Alpha", "Beta", "---", "Delete preset",
                          "Delete preset/Alpha", "Delete preset/Beta", "Delete all presets...",
                          "Show presets in Explorer" }));
    EXPECT_EQ (find (rows, "Presets/Alpha")->id, 7000);
    EXPECT_TRUE (find (rows, "Presets/Alpha")->ticked);
    EXPECT_FALSE (find (rows, "Presets/Beta")->ticked);
    // The delete list has the same order with its own base: Beta is index 1 in both, so 7001 loads
    // it and 8001 deletes it.
    EXPECT_EQ (find (rows, "Presets/Delete preset/Beta")->id, 8001);
    EXPECT_FALSE (find (rows, "Presets/Delete preset/Alpha")->ticked);
    EXPECT_TRUE (find (rows, "Presets/Delete all presets...")->enabled);
    EXPECT_TRUE (find (rows, "Presets/Show presets in Explorer")->enabled);
    choose (7);
    EXPECT_EQ (revealed, juce::Array<juce::File> ({ presetsFolder() }));

    // A preset saved while the menu is open moves the others down; 7001 is still Beta.
    saved ("Aardvark");
    // The folder now holds Aardvark, Alpha and Beta. An index 1 into a freshly read list would
    // load Alpha, so the callback has to keep the list it showed.
    choose (7001);
    EXPECT_EQ (processor.presetPath, beta.getFullPathName());
    (void) alpha;
}

TEST_F (PresetMenu, TheDefault)
{
    openMenu();
    choose (9);
    ASSERT_NE (question(), nullptr);
    EXPECT_EQ (question()->getTitle(), "Saved as the default");
    EXPECT_TRUE (defaultPresetExists());
    question()->finish (true);

    auto rows = openMenu();
    // With a default saved, the entry loses the "(start settings)" part of its text.
    EXPECT_NE (find (rows, "Presets/Return to default"), nullptr);
    EXPECT_TRUE (find (rows, "Presets/Forget the default")->enabled);
    EXPECT_TRUE (find (rows, "Presets/Delete all presets...")->enabled);
    // The default isn't one of the named presets, so there is nothing to pick for deletion, yet
    // "Delete all presets..." is enabled because it covers the default too.
    EXPECT_FALSE (find (rows, "Presets/Delete preset")->enabled);

    // Moved well away from 25, so that reading 25 after item 12 shows that the setting was really
    // put back.
    processor.setParameterByName ("chaos", 91.0f);
    choose (12);
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "chaos"), 25.0f);

    openMenu();
    choose (10);
    EXPECT_FALSE (defaultPresetExists());
    EXPECT_EQ (question(), nullptr);
}

TEST_F (PresetMenu, SaveCard)
{
    openMenu();
    choose (6);
    ASSERT_NE (question(), nullptr);
    juce::TextEditor* field = nullptr;
    // The card has no accessor in use here for its name field, so the field is found by type among
    // the card's children.
    for (auto* c : question()->getChildren())
        if (auto* f = dynamic_cast<juce::TextEditor*> (c))
            field = f;
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "groove 100"); // the loop's name, with no preset yet
    EXPECT_EQ (field->getTextToShowWhenEmpty(), "Name");
    EXPECT_EQ (question()->getBodyText(), "The settings and the sample, together (in Music / KESTOVAR Presets).");

    answerSaveCard ("   ");
    EXPECT_FALSE (presetsFolder().isDirectory()); // only blanks: nothing

    openMenu();
    choose (6);
    answerSaveCard ("  Night Drive ");
    // The blanks around the typed name are trimmed before it becomes a folder name.
    EXPECT_TRUE (getPresetFile (presetsFolder().getChildFile ("Night Drive")).existsAsFile());
    EXPECT_EQ (question(), nullptr); // a new name asks nothing

    // The current preset's name is proposed, and saving over it asks nothing.
    openMenu();
    choose (6);
    for (auto* c : question()->getChildren())
        if (auto* f = dynamic_cast<juce::TextEditor*> (c))
            EXPECT_EQ (f->getText(), "Night Drive");
    answerSaveCard ("Night Drive");
    EXPECT_EQ (question(), nullptr);
}

TEST_F (PresetMenu, SavingUnderAnotherPresetsNameAsksFirst)
{
    saved ("Other");
    saved ("Mine");
    // A folder that holds no preset file yet counts as taken too.
    presetsFolder().getChildFile ("Plain folder").createDirectory();

    // Mine was saved last and is the current preset, so both names belong to something else and
    // need a question.
    for (auto* name : { "Other", "Plain folder" })
    {
        SCOPED_TRACE (name);
        openMenu();
        choose (6);
        answerSaveCard (name);
        auto* ask = question();
        ASSERT_NE (ask, nullptr);
        EXPECT_EQ (ask->getTitle(), "Replace preset?");
        EXPECT_EQ (ask->getBodyText(), "There is already a preset called " + juce::String (name) + ".");
        EXPECT_NE (buttonNamed (*ask, "Replace"), nullptr);
        ask->finish (false);
        // After a no, the current preset is still Mine: the refused save has not switched to the
        // other name.
        EXPECT_EQ (processor.presetPath, presetsFolder().getChildFile ("Mine").getFullPathName());

        openMenu();
        choose (6);
        answerSaveCard (name);
        question()->finish (true);
        EXPECT_EQ (processor.presetPath, presetsFolder().getChildFile (name).getFullPathName());
        // Makes Mine current again for the next pass. Otherwise the first replaced preset would
        // stay current, and the check after the refusal would fail.
        saved ("Mine");
    }
}

TEST_F (PresetMenu, NamesThatLookLikePathsAreNewPresetsOrRefused)
{
    zolttest::FreshWorkingFolder working;
    // Where JUCE would look for a folder of that name: "~" is the home folder, "~x" lies below the
    // working folder. Neither is a preset to replace.
    working.folder.getChildFile ("./~x").createDirectory();
    struct Case { juce::String typed, folder; };
    // Slashes are dropped from the typed name, so "a/b" becomes "ab". An empty folder means the
    // save must be refused. The order matters: "~/x" saves "~x" and makes it current, so typing
    // "~x" next saves over the current preset and asks nothing. The same goes for the two
    // spellings of "ab".
    const Case cases[] = {
        { "~", "~" }, { "~/x", "~x" }, { "~x", "~x" }, { "..", "" }, { "a/b", "ab" }, { "a\\b", "ab" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        openMenu();
        choose (6);
        answerSaveCard (c.typed);
        auto* asked = question();
        if (c.folder.isEmpty())
        {
            ASSERT_NE (asked, nullptr);
            EXPECT_EQ (asked->getTitle(), "Preset not saved");
            asked->finish (true);
            continue;
        }
        EXPECT_EQ (asked, nullptr);
        // The leading "./" makes JUCE treat the name as a child of the presets folder. On systems
        // where "~" means the home folder, a name starting with it would otherwise count as an
        // absolute path.
        const auto folder = presetsFolder().getChildFile ("./" + c.folder);
        EXPECT_EQ (processor.presetPath, folder.getFullPathName());
        EXPECT_TRUE (getPresetFile (folder).existsAsFile());
    }
    // Only the folder made at the start is there, so no preset was saved relative to the working
    // folder.
    EXPECT_EQ (zolttest::entriesOf (working.folder), "~x");
}

TEST_F (PresetMenu, AFailedSaveSaysSo)
{
    openMenu();
    choose (6);
    answerSaveCard ("..."); // no file system holds that name
    auto* notice = question();
    // The failure has to come back as a new card, since the save card has already been answered
    // and is skipped by question().
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), "Preset not saved");
    EXPECT_EQ (notice->getBodyText(), "Give the preset a name");
    EXPECT_NE (buttonNamed (*notice, "OK"), nullptr);
}

TEST_F (PresetMenu, DeletingPresets)
{
    const auto one = saved ("One");
    const auto two = saved ("Two");
    openMenu();
    // Index 1 by name is Two, which is also the current preset, as it was saved last.
    choose (8001);
    auto* ask = question();
    ASSERT_NE (ask, nullptr);
    EXPECT_EQ (ask->getTitle(), "Move preset to the Trash?");
    EXPECT_EQ (ask->getBodyText(), "Two (its settings and its copy of the sample) goes to the Trash. The loop playing "
                                   "now stays.");
    ask->finish (true);
    EXPECT_FALSE (two.exists());
    EXPECT_TRUE (one.exists());

    struct Case
    {
        // How many presets to save, whether a default is added, and how the question's text must
        // then begin.
        int presets;
        bool withDefault;
        const char* start;
    };
    const juce::String rest (" go to the Trash, with their copies of the samples (in Music / KESTOVAR Presets). The "
                             "loop playing now stays, and you can put them back from the Trash.");
    // Covers the singular, the plural joined with the default, and the default alone, which is
    // named without any count.
    for (const auto& c : { Case { 1, false, "1 preset" }, Case { 2, true, "2 presets and the default" },
                           Case { 0, true, "The default" } })
    {
        // One is still there from the first half of the test and would make the count in the
        // question wrong.
        presetsFolder().deleteRecursively();
        for (int i = 0; i < c.presets; ++i)
            saved ("P" + juce::String (i));
        if (c.withDefault)
            processor.saveAsDefault();
        openMenu();
        choose (11);
        ASSERT_NE (question(), nullptr) << c.start;
        EXPECT_EQ (question()->getTitle(), "Move all presets to the Trash?");
        EXPECT_EQ (question()->getBodyText(), c.start + rest);
        question()->finish (true);
        // Both checks are needed, because the default isn't part of the preset list.
        EXPECT_TRUE (listPresets().isEmpty());
        EXPECT_FALSE (defaultPresetExists());
    }
    const auto rows = openMenu();
    // With neither presets nor a default left, the entry is greyed out again.
    EXPECT_FALSE (find (rows, "Presets/Delete all presets...")->enabled);
}
} // namespace
