// The pile strip: what a cell and the DRAG WAV chip answer to, the drag out through the strip's
// hooks (and once through the real render), clicks that bring rolls back and star them.
#include "LoopViewFixture.h"

#include "common/TestSupport.h"
#include "library/LoopFile.h"

namespace
{
using P = juce::Point<float>;

struct PileFixture : loopviewtest::ViewFixture
{
    struct Render
    {
        std::vector<std::uint32_t> steps;
        int number;
        // Read inside the hook, while the render runs: by the time the drag is over, the strip has
        // put its earlier cursor back.
        bool busyCursor;
    };
    std::vector<Render> renders;
    juce::StringArray dragged;
    // What the fake render returns. The hook reads it at the moment of the call, so a test can
    // change it between drags.
    juce::String renderResult;

    void SetUp() override
    {
        ViewFixture::SetUp();
        install (loopfix::drumLoop());
        pile->renderWav = [this] (const std::vector<std::uint32_t>& steps, int number)
        {
            renders.push_back ({ steps, number, pile->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::WaitCursor) });
            return renderResult;
        };
        pile->startFileDrag = [this] (const juce::StringArray& files)
        {
            dragged.addArray (files);
            return true;
        };
        renderResult = zolttest::tempHome().getChildFile ("render.wav").getFullPathName();
        // The file has to exist, because the strip hands on a returned path only when a plain file
        // lies there. The four bytes are never parsed by the recorders.
        juce::File (renderResult).replaceWithText ("RIFF");
        getLogFile().deleteFile();
    }

    // Rolls filed the way the processor's timer files them: each a new pattern.
    void fileRolls (int n)
    {
        processor.updatePlibPile(); // the pattern the loop started with
        // Starts at 1 because the starting pattern is already filed: for n = 3 the loop rolls
        // twice and the pile ends with three entries.
        for (int i = 1; i < n; ++i)
        {
            processor.rollNow();
            processor.updatePlibPile();
        }
        look();
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ ((int) processor.pile.entries.size(), n);
    }

    // Cells begin at x 90.5 and are 20 wide, so the centres of cells 0, 1 and 2 are 100.5, 120.5
    // and 140.5. y 16 is half the strip's height of 32.
    static P cellCentre (int i) { return { 92.0f + 20.0f * (float) i + 8.5f, 16.0f }; }
    // On a strip 768 wide this is x 722, the middle of the chip's span from 676 to 768.
    P chip() const { return { (float) pile->getWidth() - 46.0f, 16.0f }; }
    bool keep() const { return processor.getBoolParameter ("keep"); }
};

TEST_F (PileFixture, ItemsAreCellsTwentyUnitsApartAndTheChipAtTheRightEnd)
{
    fileRolls (3);
    struct Case
    {
        P at;
        int item;
    };
    // -1 is the chip and -2 is nothing. A left edge belongs to its item and a right edge does not:
    // 110.5 is already cell 1, and 150.5, which is 90.5 plus three cells, lies past the last one.
    // Cells answer right down to y 32, the chip from y 4 up to but not including 28.
    const Case cases[] = {
        { { 90.4f, 16 }, -2 }, { { 90.5f, 16 }, 0 },  { { 110.4f, 16 }, 0 }, { { 110.5f, 16 }, 1 }, { { 150.4f, 16 }, 2 },
        { { 150.5f, 16 }, -2 }, { { 100, -0.1f }, -2 }, { { 100, 31.9f }, 0 }, { { 100, 32 }, -2 },  { { 676, 16 }, -1 },
        { { 675.9f, 16 }, -2 }, { { 767.9f, 4 }, -1 }, { { 700, 3.9f }, -2 }, { { 700, 28 }, -2 },  { { 20, 16 }, -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pile->itemAt (c.at), c.item) << c.at.toString();
}

TEST_F (PileFixture, ADragStartsAtFiveUnitsOncePerPressWithTheLeftButton)
{
    fileRolls (3);
    const auto from = cellCentre (1);
    struct Case
    {
        std::vector<P> path;
        bool right;
        int renders;
        bool broughtBack; // the release counted as a click on the cell
    };
    // Distance is measured in a straight line from the press. The moves by (4, 0) and (-2, 3) end
    // 4 and about 3.6 away, so the release still counts as a click; (3, 4) is exactly 5 away and
    // starts the drag. Later moves of the same press must not render again, and a press with the
    // right button starts no drag even 30 units away.
    const Case cases[] = {
        { { from.translated (4.0f, 0.0f), from.translated (-2.0f, 3.0f) }, false, 0, true },
        { { from.translated (3.0f, 4.0f), from.translated (20.0f, 4.0f), from.translated (60.0f, 4.0f) }, false, 1, false },
        { { from.translated (0.0f, -5.0f) }, false, 1, false },
        { { from.translated (0.0f, 9.0f), from.translated (0.0f, 3.0f) }, false, 1, false }, // back onto its cell
        { { from.translated (0.0f, 30.0f), from.translated (90.0f, 30.0f) }, true, 0, false },
    };
    for (const auto& c : cases)
    {
        // KEEP is what tells a click from a drag here: bringing a roll back turns it on, so each
        // case has to start with it off.
        processor.setParameterByName ("keep", 0.0f);
        renders.clear();
        dragged.clear();
        const auto mods = c.right ? rightButton() : juce::ModifierKeys();
        press (*pile, from, mods);
        for (auto to : c.path)
            dragTo (*pile, from, to, mods);
        release (*pile, from, c.path.back(), mods);
        // An ASSERT, as the lines below read renders[0] and dragged[0].
        ASSERT_EQ ((int) renders.size(), c.renders) << c.path.front().toString();
        EXPECT_EQ (dragged.size(), c.renders);
        if (c.renders > 0)
        {
            // The roll is the one under the press, not the one under the mouse at the end: the
            // second path finishes 60 units to the right, past the last cell, and still renders
            // entry 1.
            EXPECT_EQ (renders[0].steps, processor.pile.entries[1].steps);
            EXPECT_EQ (renders[0].number, processor.pile.entries[1].number);
            EXPECT_EQ (dragged[0], renderResult);
        }
        EXPECT_EQ (keep(), c.broughtBack);
    }
}

TEST_F (PileFixture, TheChipDragsThePatternPlayingNow)
{
    // Empty pile: the pattern playing now, number 0.
    drag (*pile, chip(), { chip().translated (0.0f, 30.0f) });
    ASSERT_EQ (renders.size(), 1u);
    EXPECT_EQ (renders[0].steps, processor.currentSteps());
    EXPECT_EQ (renders[0].number, 0);

    // With the pattern in the pile: its number.
    fileRolls (2);
    drag (*pile, chip(), { chip().translated (-30.0f, 0.0f) });
    ASSERT_EQ (renders.size(), 2u);
    // After two rolls are filed, the pattern playing is the one rolled last, entry 1, so steps and
    // number have to agree on it. The first drag is still in renders, hence the index 1.
    EXPECT_EQ (renders[1].steps, processor.currentSteps());
    EXPECT_EQ (renders[1].number, processor.pile.entries[1].number);
}

TEST_F (PileFixture, TheRenderRunsUnderABusyCursorAndOnlyAPlainFileIsDragged)
{
    fileRolls (1);
    struct Case
    {
        juce::String result;
        bool drags;
    };
    const auto folder = zolttest::tempHome().getChildFile ("a folder.wav");
    folder.createDirectory();
    // After the good path come an empty one, a relative name, a folder and a file that does not
    // exist. The folder's name ends in .wav, so a check of the extension alone would let it
    // through.
    const Case cases[] = {
        { renderResult, true },
        { {}, false },
        { "render.wav", false },
        { folder.getFullPathName(), false },
        { zolttest::tempHome().getChildFile ("gone.wav").getFullPathName(), false },
    };
    const auto normal = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
    for (const auto& c : cases)
    {
        renders.clear();
        dragged.clear();
        const auto result = renderResult;
        // Swapped in before the drag, which is when the hook reads it, and put back right after,
        // so a failed check below cannot leave the wrong path behind.
        renderResult = c.result;
        pile->setMouseCursor (normal);
        drag (*pile, cellCentre (0), { cellCentre (0).translated (0.0f, 10.0f) });
        renderResult = result;
        // The render runs once in each case, even when its result cannot be dragged.
        ASSERT_EQ (renders.size(), 1u);
        EXPECT_TRUE (renders[0].busyCursor) << c.result;
        EXPECT_EQ (pile->getMouseCursor(), normal);
        EXPECT_EQ (dragged.size(), c.drags ? 1 : 0) << c.result;
    }
}

TEST_F (PileFixture, ClicksBringRollsBackStarThemAndLetTheHeldOneGo)
{
    fileRolls (4);
    const int third = processor.pile.entries[2].number;

    auto mark = logMark();
    click (*pile, cellCentre (2));
    EXPECT_TRUE (processor.isPlibPlaying (2));
    EXPECT_TRUE (keep());
    EXPECT_TRUE (logSince (mark).contains ("Move: Plib " + juce::String (third) + " brought back (held)"));

    // Right-clicking the held roll stars it and keeps KEEP on.
    mark = logMark();
    click (*pile, cellCentre (2), rightButton());
    EXPECT_TRUE (processor.pile.entries[2].starred);
    EXPECT_TRUE (keep());
    EXPECT_TRUE (logSince (mark).contains ("Move: Plib " + juce::String (third) + " starred"));
    click (*pile, cellCentre (2), rightButton());
    EXPECT_FALSE (processor.pile.entries[2].starred);
    // mark was not renewed, so this text also holds the line for the starring; having the number
    // right before the word keeps "starred" and "unstarred" apart.
    EXPECT_TRUE (logSince (mark).contains ("Move: Plib " + juce::String (third) + " unstarred"));

    // Left-clicking it lets new patterns roll again.
    const int changes = processor.pile.changeCount;
    click (*pile, cellCentre (2));
    EXPECT_FALSE (keep());
    EXPECT_TRUE (processor.isPlibPlaying (2));
    EXPECT_GT (processor.pile.changeCount, changes);

    // A press on one cell and a release on its neighbour does nothing; nor does a click on the chip.
    press (*pile, cellCentre (0));
    release (*pile, cellCentre (0), cellCentre (1), {}, 1, false);
    click (*pile, chip());
    click (*pile, { 40.0f, 16.0f });
    EXPECT_FALSE (keep());
    EXPECT_TRUE (processor.isPlibPlaying (2));
    EXPECT_TRUE (renders.empty());
}

TEST_F (PileFixture, HoverSetsTheCursorAndSaysWhatAClickDoes)
{
    fileRolls (2);
    // Turns KEEP on and makes roll 1 the held one, so that cells 1 and 0 give different tips.
    processor.bringBackPlib (1);
    const auto number = [this] (int i) { return juce::String (processor.pile.entries[(size_t) i].number); };
    using C = juce::MouseCursor::StandardCursorType;
    struct Case
    {
        P at;
        int item;
        C cursor;
        juce::String tooltip;
    };
    // The last case moves from a cell to an empty spot, so it also checks that the cell's cursor
    // and tip are cleared.
    const Case cases[] = {
        { chip(), -1, C::DraggingHandCursor, "Drag the pattern playing now into your DAW: one pass at the song tempo, as a "
                                             "WAV (saved in Music / KESTOVAR Renders)" },
        { cellCentre (1), 1, C::PointingHandCursor, "Roll " + number (1) + ": held (KEEP is on) - click to let new patterns roll again" },
        { cellCentre (0), 0, C::PointingHandCursor,
          "Roll " + number (0) + juce::String::fromUTF8 (": click to bring it back (KEEP turns on) \xc2\xb7 right-click to "
                                                         "star it (kept with the project) \xc2\xb7 drag it into your DAW") },
        { { 40.0f, 16.0f }, -2, C::NormalCursor, {} },
    };
    for (const auto& c : cases)
    {
        pile->mouseMove (edtest::mouseAt (*pile, c.at));
        EXPECT_EQ (pile->hoveredItem, c.item);
        EXPECT_EQ (pile->getMouseCursor(), juce::MouseCursor (c.cursor));
        EXPECT_EQ (pile->getTooltip(), c.tooltip);
    }
    pile->mouseExit (edtest::mouseAt (*pile, { 900.0f, 16.0f }));
    EXPECT_EQ (pile->hoveredItem, PlibPile::noItem);
}

TEST_F (PileFixture, TheRealRenderHandsOverAWavFileTheLoopReaderOpens)
{
    // A second strip that keeps its own renderWav; the hand-over alone is replaced. cellCentre()
    // fits it too, because cells are placed from the left edge, whatever the width.
    PlibPile real (*editor);
    real.setBounds (0, 0, 768, 32);
    juce::StringArray handed;
    real.startFileDrag = [&] (const juce::StringArray& files)
    {
        handed = files;
        return true;
    };
    processor.prepareToPlay (48000.0, 512);
    fileRolls (1);
    drag (real, cellCentre (0), { cellCentre (0).translated (0.0f, 12.0f) });
    ASSERT_EQ (handed.size(), 1);
    const juce::File file (handed[0]);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileExtension(), ".wav");
    juce::String error;
    const auto loop = readLoopFile (file, error);
    ASSERT_NE (loop, nullptr) << error;
    // Two bars are 8 beats of 0.5 s, which is 4 s at the 48000 Hz given to prepareToPlay().
    EXPECT_EQ (loop->audio.getNumSamples(), 192000); // one pass of two bars at 120 BPM
    // A file of the right length could still be silent.
    EXPECT_GT (loop->audio.getMagnitude (0, loop->audio.getNumSamples()), 0.05f);
}
} // namespace
