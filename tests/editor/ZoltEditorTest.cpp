// The reduced editor driven through its components' own mouse handlers and its timer tick, with
// the clock in the test's hand.
#include "ZoltEditorFixture.h"
#include "platform/Clock.h"

#include "common/TestSupport.h"

#include "ui/UiSettings.h"
#include "ui/UiText.h"

#include <set>

namespace
{
using zolted::EditorFixture;

// Goes through the component hierarchy, so it includes the scale the content is drawn at. Floats
// are kept because at 330 the edges fall between pixels.
juce::Rectangle<float> boundsIn (juce::Component& c, juce::Component& editor)
{
    return editor.getLocalArea (&c, c.getLocalBounds().toFloat());
}

// Compares to a thousandth of a unit, since the scaled edges carry float rounding.
bool near (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return std::abs (a.getX() - b.getX()) < 1e-3f && std::abs (a.getY() - b.getY()) < 1e-3f
           && std::abs (a.getWidth() - b.getWidth()) < 1e-3f && std::abs (a.getHeight() - b.getHeight()) < 1e-3f;
}

// The steps with the roll serial appended. A roll that happened to give the same steps again would
// still compare as different, and a click that must not roll has to leave both alone.
std::vector<std::uint32_t> patternOf (const KestovarProcessor& p)
{
    auto steps = p.currentSteps();
    steps.push_back ((std::uint32_t) p.mainPlayer.rollSerial.load());
    return steps;
}

//==============================================================================
TEST_F (EditorFixture, LaysOutTheDesignSquareAtEverySize)
{
    struct Part
    {
        juce::Component* component;
        juce::Rectangle<int> design;
    };
    // Bounds in units of the 440 x 440 design, whatever size the window has.
    const Part parts[] = {
        { &editor->getStage(), { 0, 44, 440, 226 } },      { &editor->getNameButton(), { 14, 10, 250, 28 } },
        { &editor->getCutSwitch(), { 240, 13, 188, 24 } }, { &editor->getThruButton(), { 12, 145, 84, 24 } },
        { &editor->getMixKnob(), { 182, 288, 76, 76 } },   { &editor->getMixBox(), { 180, 366, 80, 24 } },
        { &editor->getDragWav(), { 18, 404, 98, 24 } },    { &editor->getAbout(), { 0, 0, 440, 440 } },
    };
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 440);
    for (int size : { 440, 330, 880 })
    {
        editor->setSize (size, size);
        // 1, 0.75 and 2 for the three sizes. At 330 the stage, 440 x 226 from y 44, has to show as
        // 330 x 169.5 from y 33.
        const float k = (float) size / 440.0f;
        EXPECT_TRUE (near (boundsIn (editor->getContent(), *editor), juce::Rectangle<float> (0, 0, (float) size, (float) size)));
        for (const auto& part : parts)
        {
            // The parts' own bounds stay in design units at every size; only their place in the
            // editor scales. Mouse positions sent to a part can therefore be given in design units
            // too.
            EXPECT_EQ (part.component->getBounds(), part.design) << size;
            const auto expected = part.design.toFloat() * k;
            EXPECT_TRUE (near (boundsIn (*part.component, *editor), expected))
                << size << " " << boundsIn (*part.component, *editor).toString();
        }
    }
    // Only visible children in that order, the overlay hidden, the box last.
    const auto& kids = editor->getContent().getChildren();
    // JUCE draws children from first to last, so this order also decides what lies in front.
    ASSERT_EQ (kids.size(), 8);
    EXPECT_EQ (kids[6], &editor->getAbout());
    EXPECT_FALSE (editor->getAbout().isVisible());
    EXPECT_EQ (kids[7], &editor->getMixBox());
}

// Requests go through the editor's constrainer, as a host's or a dragged corner's would. For the
// square requests the exact side is checked: 1000 is cut to 880, 200 is raised to 330 and 600 is
// kept. For the others the result has to be a square within the limits.
TEST_F (EditorFixture, StaysASquareBetween330And880)
{
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_TRUE (editor->isResizable());
    struct Case
    {
        juce::Rectangle<int> asked;
        int side;
    };
    for (const auto& c : { Case { { 0, 0, 1000, 1000 }, 880 }, Case { { 0, 0, 200, 200 }, 330 },
                           Case { { 0, 0, 600, 600 }, 600 }, Case { { 0, 0, 300, 2000 }, 330 },
                           Case { { 0, 0, 900, 500 }, 500 } })
    {
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getWidth(), editor->getHeight()) << c.asked.toString();
        EXPECT_GE (editor->getWidth(), 330);
        EXPECT_LE (editor->getWidth(), 880);
        if (c.asked.getWidth() == c.asked.getHeight())
            EXPECT_EQ (editor->getWidth(), c.side) << c.asked.toString();
    }
}

TEST_F (EditorFixture, TooltipsAndCursors)
{
    // Each control is entered twice because the tooltip client and the component are separate base
    // classes with no common type to reach both through.
    struct Case
    {
        juce::SettableTooltipClient* tip;
        juce::Component* component;
        const char* text;
        juce::MouseCursor::StandardCursorType cursor;
    };
    const Case cases[] = {
        { &editor->getStage(), &editor->getStage(),
          "Click to roll: a new pattern, CHAOS and fill from the recorded bars. Nothing changes until the next click. "
          "New sound from the track: THRU",
          juce::MouseCursor::PointingHandCursor },
        { &editor->getNameButton(), &editor->getNameButton(), "About KESTOVAR ZOLT: donate, website, tips",
          juce::MouseCursor::PointingHandCursor },
        { &editor->getDragWav(), &editor->getDragWav(),
          "Drag the pattern playing now into your DAW (a WAV, saved in Music / KESTOVAR Renders)",
          juce::MouseCursor::DraggingHandCursor },
        { &editor->getThruButton(), &editor->getThruButton(),
          "THRU: hear the track as it comes in while it is recorded in whole bars (up to 8). It stops by itself when "
          "the DAW's loop comes round (taking the whole loop) or the track goes silent; or click again: it finishes "
          "the bar. Then the dice rolls a new pattern from what it recorded",
          juce::MouseCursor::PointingHandCursor },
        { &editor->getCutSwitch(), &editor->getCutSwitch(),
          "CUT: where the track is cut into pieces - every hit, 1/16, 1/8 or 1/4 notes",
          juce::MouseCursor::PointingHandCursor },
        { &editor->getMixKnob(), &editor->getMixKnob(),
          "The diced sound over the track: 100 % = only the dice, lower = the track underneath",
          juce::MouseCursor::UpDownResizeCursor },
        { &editor->getMixBox(), &editor->getMixBox(), "Click to type a value", juce::MouseCursor::IBeamCursor },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.tip->getTooltip(), c.text);
        EXPECT_EQ (c.component->getMouseCursor(), juce::MouseCursor (c.cursor)) << c.text;
    }
}

// The setting is changed before each further editor is opened, and the delay is read from that new
// one. 1000000 ms is over a quarter of an hour, so in practice no tip appears.
TEST_F (EditorFixture, TooltipDelayFollowsTheTipsSetting)
{
    EXPECT_EQ (editor->getTooltipDelay(), 600); // no settings file: tips on
    setTipsShown (false);
    auto quiet = open (processor);
    EXPECT_EQ (quiet->getTooltipDelay(), 1000000);
    close (quiet);
    setTipsShown (true);
    auto again = open (processor);
    EXPECT_EQ (again->getTooltipDelay(), 600);
    close (again);
}

//==============================================================================
TEST_F (EditorFixture, StatusAndTransportLines)
{
    struct Case
    {
        const char* what;
        std::function<void (KestovarProcessor&)> set;
        juce::String status;
    };
    const double bar = 4.0;
    auto armedPlaying = [] (KestovarProcessor& p)
    {
        p.recordArmed = true;
        p.songPlaying = true;
        p.beatsPerBar = 4.0;
    };
    const Case cases[] = {
        { "armed, song stopped", [] (KestovarProcessor& p) { p.recordArmed = true; }, "THRU: PLAY THE SONG TO RECORD" },
        { "armed, waiting", [&] (KestovarProcessor& p) { armedPlaying (p); p.waitingForSound = true; },
          "THRU: WAITING FOR SOUND" },
        { "armed, before the bar line",
          [&] (KestovarProcessor& p) { armedPlaying (p); p.recordStart = p.playedBeats.load() + 1.0; },
          "THRU: RECORDS FROM THE NEXT BAR" },
        { "recording bar 3",
          [&] (KestovarProcessor& p)
          {
              // Two and a half bars have gone by, so the third is running: bars are counted from
              // 1. The end lies 8 bars after the start, well ahead of the play position.
              armedPlaying (p);
              p.recordStart = p.playedBeats.load() - 2.5 * bar;
              p.recordEnd = p.recordStart.load() + 8 * bar;
          },
          "THRU: RECORDING BAR 3 - CLICK THRU TO STOP" },
        { "finishing bar 2",
          [&] (KestovarProcessor& p)
          {
              // One and a half bars in, so bar 2 is the one being finished, and the end is set to
              // where that bar closes.
              armedPlaying (p);
              p.recordStart = p.playedBeats.load() - 1.5 * bar;
              p.recordEnd = p.recordStart.load() + 2 * bar;
              p.finishingBar = true;
          },
          "THRU: FINISHING BAR 2..." },
        { "finishing before any bar",
          [&] (KestovarProcessor& p) { armedPlaying (p); p.finishingBar = true; }, "THRU: FINISHING BAR 1..." },
        { "nothing recorded", [] (KestovarProcessor& p) { p.recordArmed = false; }, "CLICK THRU TO RECORD" },
        { "a loop",
          [] (KestovarProcessor& p)
          {
              p.loadStarterLoop (0);
              p.recordArmed = false;
              p.setParameterByName ("chaos", 63.0f);
          },
          juce::String (juce::CharPointer_UTF8 ("CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS 63 %")) },
    };
    for (const auto& c : cases)
    {
        KestovarProcessor p;
        c.set (p);
        auto e = open (p);
        e->timerCallback();
        EXPECT_EQ (e->statusLineText(), c.status) << c.what;
        close (e);
    }

    // The playing flag is read when the line is asked for, so no tick is needed between these two
    // checks. A status text takes the place of either line, but only from the next tick.
    processor.songPlaying = false;
    EXPECT_EQ (editor->transportLineText(), "WAITING FOR AUDIO");
    processor.songPlaying = true;
    EXPECT_EQ (editor->transportLineText(), "PLAYING THE TRACK");
    processor.statusText = "No sounds in Drums";
    tick(); // the editor shows what its last tick saw
    EXPECT_EQ (editor->transportLineText(), "No sounds in Drums");
}

//==============================================================================
TEST_F (EditorFixture, DiceClickWithALoopRollsAndAnimates)
{
    withLoop();
    // Any number but 0 would do: the roll has to set it back to 0.
    processor.passesSinceRoll = 7;
    const auto pattern = patternOf (processor);
    const int changes = processor.changeCount.load();

    clickMiddle (editor->getStage());

    EXPECT_NE (patternOf (processor), pattern);
    EXPECT_EQ (processor.passesSinceRoll.load(), 0);
    EXPECT_GT (processor.changeCount.load(), changes);
    EXPECT_FALSE (processor.isRecordArmed());
    // The clock hasn't moved since the click, so the roll stands exactly at its start.
    EXPECT_FLOAT_EQ (editor->rollProgress(), 0.0f);
    EXPECT_EQ (editor->getTimerIntervalMs(), ZoltEditor::rollInterval);
    EXPECT_EQ (editor->statusLineText(), "ROLLING...");
    // The dice draw CHAOS as well, between 10 and 100.
    const auto chaos = processor.findParameterValue ("chaos");
    ASSERT_TRUE (chaos.has_value());
    EXPECT_GE (*chaos, 10.0f);
    EXPECT_LE (*chaos, 100.0f);

    // Clicks during the roll change nothing.
    advance (500.0);
    EXPECT_NEAR (editor->rollProgress(), 500.0f / 950.0f, 1e-4f);
    const auto rolled = patternOf (processor);
    clickMiddle (editor->getStage());
    EXPECT_EQ (patternOf (processor), rolled);

    // The first tick past 950 ms ends it and slows the timer again.
    advance (449.0);
    EXPECT_GE (editor->rollProgress(), 0.0f);
    advance (1.0);
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
    EXPECT_EQ (editor->getTimerIntervalMs(), ZoltEditor::idleInterval);
    EXPECT_NE (editor->statusLineText(), "ROLLING...");

    // With the roll over, the stage takes clicks again.
    clickMiddle (editor->getStage());
    EXPECT_NE (patternOf (processor), rolled);
}

TEST_F (EditorFixture, OneDiceClickIsOneRoll)
{
    // The click rolls with the CHAOS it drew; the processor's timer must not take that CHAOS for a
    // move and roll a second time (with a roll in the log the user never made).
    withLoop();
    processor.setParameterByName ("chaos", 5.0f); // below anything the dice give
    // Settles the CHAOS move made just above, with a time one second ahead so that it counts as
    // finished. Its log lines, and any roll it causes, then fall before the serial and the mark
    // are taken.
    processor.timerTick();
    processor.flushMoves (platform::millisecondClock() + 1000);
    const auto serial = processor.mainPlayer.rollSerial.load();
    const auto mark = logMark();

    clickMiddle (editor->getStage());
    // Several ticks, and then a flush, give the processor every chance to act on the drawn CHAOS.
    // The serial must still have gone up by exactly one.
    for (int i = 0; i < 5; ++i)
        processor.timerTick();
    processor.flushMoves (platform::millisecondClock() + 1000);

    EXPECT_EQ (processor.mainPlayer.rollSerial.load(), serial + 1);
    EXPECT_TRUE (logSince (mark).contains ("Move: Dice: CHAOS ")) << logSince (mark);
    EXPECT_FALSE (logSince (mark).contains ("Roll: a new pattern now")) << logSince (mark);
}

// The face may change while the dice tumble, for the first 60 % of the roll, and must then hold.
// Both parts are stepped in small ticks, since a face that flickers after settling would be missed
// by a single look.
TEST_F (EditorFixture, TumblingFaceOnlyInTheFirstPartOfTheRoll)
{
    withLoop();
    clickMiddle (editor->getStage());
    std::set<int> tumbled;
    for (int i = 0; i < 30; ++i) // 480 ms, inside the first 60 % (570 ms)
    {
        advance (16.0);
        tumbled.insert (editor->getTumblingFace());
    }
    EXPECT_GT (tumbled.size(), 1u);
    for (int f : tumbled)
        EXPECT_TRUE (f >= 1 && f <= 6) << f;

    // Brings the roll to 600 ms, just past the 570 where the tumbling ends. The ten steps of 20 ms
    // below reach 800, so the face is checked while the roll is still running and not after it.
    advance (600.0 - 480.0);
    const int settled = editor->getTumblingFace();
    for (int i = 0; i < 10; ++i)
    {
        advance (20.0);
        EXPECT_EQ (editor->getTumblingFace(), settled);
    }
}

// JUCE sends the release to the component that was pressed even when the mouse has left it, so the
// stage has to check the position itself. It is 440 x 226: y 300 lies below it and x -1 to its
// left.
TEST_F (EditorFixture, ClicksOutsideTheStageAreIgnored)
{
    withLoop();
    const auto pattern = patternOf (processor);
    editor->getStage().mouseUp (edtest::mouseAt (editor->getStage(), { 220.0f, 300.0f }));
    editor->getStage().mouseUp (edtest::mouseAt (editor->getStage(), { -1.0f, 10.0f }));
    EXPECT_EQ (patternOf (processor), pattern);
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
}

// While THRU is armed, a click on the dice stops the recording instead of rolling, even though
// there is a loop to roll. The recording is 5 beats in, which is in bar 2, so that bar is finished
// first.
TEST_F (EditorFixture, DiceClickWhileArmedFinishesTheBar)
{
    withLoop();
    processor.recordArmed = true;
    processor.songPlaying = true;
    processor.recordStart = processor.playedBeats.load() - 5.0;
    processor.recordEnd = processor.recordStart.load() + 32.0;
    const auto pattern = patternOf (processor);
    const auto mark = logMark();

    clickMiddle (editor->getStage());

    EXPECT_TRUE (logSince (mark).contains ("Move: Dice: stop THRU")) << logSince (mark);
    EXPECT_TRUE (processor.isFinishingBar());
    EXPECT_EQ (patternOf (processor), pattern);
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
    tick();
    EXPECT_EQ (editor->statusLineText(), "THRU: FINISHING BAR 2...");
}

TEST_F (EditorFixture, DiceClickBeforeAnyBarDisarms)
{
    withLoop();
    // Armed, but with no recording under way there is no bar to finish, and the click disarms at
    // once.
    processor.recordArmed = true;
    const auto mark = logMark();
    clickMiddle (editor->getStage());
    EXPECT_TRUE (logSince (mark).contains ("Move: Dice: stop THRU"));
    EXPECT_FALSE (processor.isRecordArmed());
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
}

// With no loop there is nothing to roll, so the same click arms THRU instead. The dice stay still
// and the timer keeps its slow interval.
TEST_F (EditorFixture, DiceClickWithNothingRecordedArmsThru)
{
    processor.recordArmed = false;
    tick();
    EXPECT_EQ (editor->statusLineText(), "CLICK THRU TO RECORD");
    const auto mark = logMark();

    clickMiddle (editor->getStage());

    EXPECT_TRUE (processor.isRecordArmed());
    EXPECT_TRUE (logSince (mark).contains ("Move: Dice: nothing recorded yet - THRU records")) << logSince (mark);
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
    EXPECT_EQ (editor->getTimerIntervalMs(), ZoltEditor::idleInterval);
    tick();
    EXPECT_EQ (editor->statusLineText(), "THRU: PLAY THE SONG TO RECORD");
}

TEST_F (EditorFixture, ThruButtonArmsAndFinishes)
{
    // Starts disarmed so that the first click arms. The second comes one beat into a recording:
    // THRU stays armed until the bar is full, and only the finishing flag is set.
    processor.recordArmed = false;
    clickMiddle (editor->getThruButton());
    EXPECT_TRUE (processor.isRecordArmed());

    processor.songPlaying = true;
    processor.recordStart = processor.playedBeats.load() - 1.0;
    processor.recordEnd = processor.recordStart.load() + 32.0;
    const auto mark = logMark();
    clickMiddle (editor->getThruButton());
    EXPECT_TRUE (processor.isRecordArmed());
    EXPECT_TRUE (processor.isFinishingBar());
    // The processor's own THRU action, with its log lines.
    EXPECT_TRUE (logSince (mark).contains ("Move: THRU clicked: finish the bar")) << logSince (mark);
    EXPECT_TRUE (logSince (mark).contains ("Move: THRU clicked off: finishing bar 1")) << logSince (mark);

    // Outside the button: nothing.
    processor.finishingBar = false;
    editor->getThruButton().mouseUp (edtest::mouseAt (editor->getThruButton(), { 90.0f, 12.0f }));
    EXPECT_FALSE (processor.isFinishingBar());
}

//==============================================================================
TEST_F (EditorFixture, OpeningShowsFaceFiveAndStartsNothing)
{
    KestovarProcessor p;
    // Both counters already stand above zero when the editor opens. It has to take them as its
    // starting point and not as news: serial 11 read as a new roll would show face 6, and the
    // captures would set the dice rolling.
    p.captureCount = 3;
    p.mainPlayer.rollSerial = 11;
    auto e = open (p);
    e->timerCallback();
    EXPECT_EQ (e->getFaceShown(), 5);
    EXPECT_FLOAT_EQ (e->rollProgress(), -1.0f);
    EXPECT_EQ (e->getTimerIntervalMs(), ZoltEditor::idleInterval);
    close (e);
}

// The rows depend on each other, because the face left by one decides the next. Serial 7 gives 7
// mod 6 + 1 = 2, which is showing, so 3 comes up. Serial 11 gives 6, also showing, and the next
// face up wraps round to 1.
TEST_F (EditorFixture, RollSerialPicksAFaceNeverTheSameTwice)
{
    struct Step
    {
        int serial, face;
    };
    // Starting from face 5: serial mod 6 + 1, or the next face up when that is the face shown.
    const Step steps[] = { { 1, 2 }, { 7, 3 }, { 8, 4 }, { 9, 5 }, { 10, 6 }, { 11, 1 }, { 12, 2 }, { 18, 1 }, { 24, 2 } };
    for (const auto& s : steps)
    {
        processor.mainPlayer.rollSerial = s.serial;
        tick();
        EXPECT_EQ (editor->getFaceShown(), s.face) << s.serial;
    }
    // The same serial again changes nothing.
    tick();
    EXPECT_EQ (editor->getFaceShown(), 2);
}

// No click here: the rise of the capture count alone starts the animation and the fast timer, and
// the roll then ends by time like any other.
TEST_F (EditorFixture, AFinishedCaptureRollsTheDiceOnScreen)
{
    ++processor.captureCount;
    tick();
    EXPECT_FLOAT_EQ (editor->rollProgress(), 0.0f);
    EXPECT_EQ (editor->getTimerIntervalMs(), ZoltEditor::rollInterval);
    advance (950.0);
    EXPECT_FLOAT_EQ (editor->rollProgress(), -1.0f);
    EXPECT_EQ (editor->getTimerIntervalMs(), ZoltEditor::idleInterval);
}

TEST (DiceKeyframes, InterpolateWithSmoothstepBetweenRows)
{
    struct Case
    {
        float p;
        // Position in the roll, x, y, angle and scale. The position isn't compared, so some rows
        // leave it at 0.
        DiceKeyframe expected;
    };
    const float mid = 0.5f; // smoothstep(0.5) is 0.5
    // Below 0 and above 1 the first and last rows hold. 0.175 is halfway to the row at 0.35. The
    // row after it lies a quarter of the way from 0.35 to 0.62, where smoothstep gives 3 x 0.0625
    // - 2 x 0.015625 = 0.15625, so y is -30 + 44 x 0.15625 = -23.125.
    const Case cases[] = {
        { -0.5f, { 0, 0, 0, 0, 1 } },
        { 0.0f, { 0, 0, 0, 0, 1 } },
        { 0.35f, { 0.35f, -150, -30, -200, 0.62f } },
        { 0.175f, { 0.175f, -150 * mid, -30 * mid, -200 * mid, 1 + (0.62f - 1) * mid } },
        { 0.35f + 0.27f * 0.25f, { 0, -150, -30 + 44 * 0.15625f, -200 - 110 * 0.15625f, 0.62f } },
        { 1.0f, { 1, 0, 0, -360, 1 } },
        { 1.5f, { 1, 0, 0, -360, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto k = interpolateDiceKeyframe (rodKeyframes, c.p);
        EXPECT_NEAR (k.x, c.expected.x, 1e-3f) << c.p;
        EXPECT_NEAR (k.y, c.expected.y, 1e-3f) << c.p;
        EXPECT_NEAR (k.angle, c.expected.angle, 1e-3f) << c.p;
        EXPECT_NEAR (k.scale, c.expected.scale, 1e-4f) << c.p;
    }
    // The dice end on +360 and the rods on -360. Both are whole turns, so each comes to rest
    // looking as it started.
    const auto end = interpolateDiceKeyframe (diceKeyframes, 1.0f);
    EXPECT_FLOAT_EQ (end.angle, 360.0f);
    // Turns clockwise on screen (y down): a quarter turn takes (200, 100) to (100, 200).
    const auto t = diceTransform ({ 0, 0, 0, 90, 1 });
    auto pt = juce::Point<float> (200, 100).transformedBy (t);
    EXPECT_NEAR (pt.x, 100.0f, 1e-3f);
    EXPECT_NEAR (pt.y, 200.0f, 1e-3f);
}

//==============================================================================
TEST_F (EditorFixture, CutSegmentsSetCut)
{
    struct Case
    {
        juce::Point<float> at;
        int cut; // -1: unchanged
    };
    // Segments of (188 - 36) / 4 = 38 units from x 36.
    const Case cases[] = {
        { { 20, 12 }, -1 }, { { 35.9f, 12 }, -1 }, { { 36, 12 }, 0 },  { { 73.9f, 1 }, 0 },   { { 74, 23 }, 1 },
        { { 120, 12 }, 2 }, { { 150, 12 }, 3 },    { { 187.9f, 12 }, 3 }, { { 100, 24 }, -1 }, { { 100, -1 }, -1 },
    };
    auto& cut = editor->getCutSwitch();
    for (const auto& c : cases)
    {
        // Put back before every click, so that an ignored one shows as 2 and not as what the last
        // row chose.
        processor.setParameterByName ("cut", 2.0f);
        cut.mouseUp (edtest::mouseAt (cut, c.at));
        EXPECT_EQ ((int) *processor.findParameterValue ("cut"), c.cut < 0 ? 2 : c.cut) << c.at.toString();
    }
    EXPECT_EQ (cut.segmentBounds (1), juce::Rectangle<float> (74, 0, 38, 24));
}

TEST_F (EditorFixture, MixBoxTakesTypedValues)
{
    auto& box = editor->getMixBox();
    EXPECT_EQ (box.getText(), "40%");
    EXPECT_FLOAT_EQ (box.getFont().getHeight(), uiFont (18.0f).getHeight());

    struct Case
    {
        const char* typed;
        float mix;
        const char* shown;
    };
    // The rows run in order and each starts from the value the one before left: "abc" keeps the
    // 55.5, and the empty entry keeps the 100. A comma counts as a decimal point, a percent sign
    // is accepted, and numbers out of range stop at 0 or 100. The box shows whole percents while
    // the parameter keeps the fraction, so 55.5 reads 56%.
    const Case cases[] = {
        { "55,5", 55.5f, "56%" }, { "abc", 55.5f, "56%" }, { "12.0 %", 12.0f, "12%" },
        { "250", 100.0f, "100%" }, { "", 100.0f, "100%" }, { "-3", 0.0f, "0%" },
    };
    for (const auto& c : cases)
    {
        box.showEditor();
        auto* ed = box.getCurrentTextEditor();
        ASSERT_NE (ed, nullptr);
        ed->setText (c.typed);
        // False means that the typed text is kept, as if Return had been pressed.
        box.hideEditor (false);
        EXPECT_NEAR (*processor.findParameterValue ("mix"), c.mix, 1e-4f) << c.typed;
        EXPECT_EQ (box.getText(), c.shown) << c.typed;
        EXPECT_NEAR (editor->getMixKnob().getValue(), c.mix, 1e-4) << c.typed;
    }
}

TEST_F (EditorFixture, MixKnobFollowsTheParameterAndReturnsTo40)
{
    auto& knob = editor->getMixKnob();
    processor.setParameterByName ("mix", 70.0f);
    // No tick in between: the knob and the box follow the parameter at once.
    EXPECT_NEAR (knob.getValue(), 70.0, 1e-4);
    EXPECT_EQ (editor->getMixBox().getText(), "70%");

    knob.mouseDoubleClick (edtest::mouseAt (knob, { 38, 38 }, {}, 2));
    EXPECT_NEAR (*processor.findParameterValue ("mix"), 40.0f, 1e-4f);
    EXPECT_EQ (editor->getMixBox().getText(), "40%");

    // Moved away from 40 first, so that the Alt-click below has something to put back.
    knob.setValue (90.0, juce::sendNotificationSync);
    EXPECT_NEAR (*processor.findParameterValue ("mix"), 90.0f, 1e-3f);
    EXPECT_EQ (editor->getMixBox().getText(), "90%");
    knob.mouseDown (edtest::mouseAt (knob, { 38, 38 }, juce::ModifierKeys::altModifier));
    knob.mouseUp (edtest::mouseAt (knob, { 38, 38 }, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (*processor.findParameterValue ("mix"), 40.0f, 1e-4f);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.getRotaryParameters();
    // JUCE counts these angles clockwise from the top. 1.25 pi is the lower left and 2.75 pi the
    // lower right, a sweep of 270 degrees with the gap at the bottom.
    EXPECT_NEAR (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.25f, 1e-5f);
    EXPECT_NEAR (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.75f, 1e-5f);
    EXPECT_TRUE (rotary.stopAtEnd);
}

//==============================================================================
struct DragFixture : EditorFixture
{
    juce::File rendered;

    void SetUp() override
    {
        EditorFixture::SetUp();
        rendered = zolttest::tempHome().getChildFile ("render.wav");
        rendered.replaceWithText ("RIFF");
        renderResult = rendered.getFullPathName();
    }

    // One whole gesture: a press at (20, 12), a drag event for each point, and a release at the
    // last point, or at the press if there are none. Every event carries the same press position,
    // since the chip judges the distance from there and not from the previous event.
    void drag (std::initializer_list<juce::Point<float>> path)
    {
        auto& chip = editor->getDragWav();
        const juce::Point<float> start (20, 12);
        chip.mouseDown (edtest::mouseAt (chip, start));
        for (auto p : path)
            chip.mouseDrag (edtest::mouseAt (chip, p, juce::ModifierKeys::leftButtonModifier, 1, start));
        chip.mouseUp (edtest::mouseAt (chip, path.size() > 0 ? *(path.end() - 1) : start, {}, 1, start));
    }
};

TEST_F (DragFixture, RendersOncePerGestureAndDragsTheFile)
{
    withLoop();
    // The further point is 4 to the right and 2 down from the press, about 4.5 units away.
    drag ({ { 23, 12 }, { 24, 14 } }); // under 5 units
    EXPECT_TRUE (renders.isEmpty());

    // The second point, 6 units out, starts the render. The three after it belong to the same
    // gesture and must not start another.
    drag ({ { 23, 12 }, { 26, 12 }, { 40, 20 }, { 90, 30 }, { 200, 60 } });
    ASSERT_EQ (renders.size(), 1);
    EXPECT_EQ (renders[0], processor.currentSteps());
    EXPECT_EQ (dragged, juce::StringArray (rendered.getFullPathName()));

    // A new press makes a new gesture, so the same pattern is rendered again.
    drag ({ { 30, 12 } });
    EXPECT_EQ (renders.size(), 2);
    EXPECT_EQ (dragged.size(), 2);
}

TEST_F (DragFixture, NoLoopNoRender)
{
    processor.recordArmed = false;
    drag ({ { 60, 12 } });
    EXPECT_TRUE (renders.isEmpty());
    EXPECT_TRUE (dragged.isEmpty());
}

// A path can come back empty, as a bare file name, as a folder or as a file that isn't there, and
// none of these may reach the system's drag. The render itself still runs each time, hence the
// four at the end.
TEST_F (DragFixture, OnlyAnExistingFileIsDragged)
{
    withLoop();
    for (const auto& result : { juce::String(), juce::String ("render.wav"), zolttest::tempHome().getFullPathName(),
                                zolttest::tempHome().getChildFile ("missing.wav").getFullPathName() })
    {
        renderResult = result;
        drag ({ { 60, 12 } });
        EXPECT_TRUE (dragged.isEmpty()) << result;
    }
    EXPECT_EQ (renders.size(), 4);
}

// The number handed to the renderer is looked up by comparing steps with the entries of the pile.
// The same pattern can be in it more than once, and then the latest entry counts: 3 and 9 give 9.
// Without a match the number is 0.
TEST_F (DragFixture, TheRollNumberIsTheLastPlayingEntry)
{
    withLoop();
    const auto now = processor.currentSteps();
    auto other = now;
    // One step longer than the playing pattern, so the two can't compare equal.
    other.push_back (0x1234u);
    struct Case
    {
        std::vector<std::pair<std::vector<std::uint32_t>, int>> pile;
        int number;
    };
    const Case cases[] = {
        { {}, 0 },
        { { { other, 4 } }, 0 },
        { { { now, 3 }, { other, 5 } }, 3 },
        { { { now, 3 }, { other, 5 }, { now, 9 } }, 9 },
    };
    for (const auto& c : cases)
    {
        // Entries from the case before would otherwise be found as matches.
        processor.pile.entries.clear();
        for (const auto& [steps, number] : c.pile)
        {
            PlibRecord r;
            r.steps = steps;
            r.number = number;
            processor.pile.entries.push_back (r);
        }
        drag ({ { 60, 12 } });
        EXPECT_EQ (lastNumber, c.number);
    }
}

//==============================================================================
TEST_F (EditorFixture, BypassDimsTheControlsButNotTheOverlay)
{
    processor.setParameterByName ("bypass", 1.0f);
    tick();
    EXPECT_TRUE (editor->isBypassShown());
    EXPECT_EQ (editor->statusLineText(), "");
    // The overlay stays fully opaque under bypass. The tolerance is one step of 255, because JUCE
    // keeps a component's alpha in eight bits.
    for (auto* child : editor->getContent().getChildren())
        EXPECT_NEAR (child->getAlpha(), child == &editor->getAbout() ? 1.0f : ZoltEditor::bypassAlpha, 1.0f / 255.0f)
            << child->getName();

    processor.setParameterByName ("bypass", 0.0f);
    tick();
    EXPECT_FALSE (editor->isBypassShown());
    for (auto* child : editor->getContent().getChildren())
        EXPECT_FLOAT_EQ (child->getAlpha(), 1.0f);
}

// Whether the click may show the overlay depends on the build having a panel for it, so the
// expected result is asked of the overlay itself and the test holds either way.
TEST_F (EditorFixture, NameButtonOpensNothingUntilTheOverlayHasAPanel)
{
    clickMiddle (editor->getNameButton());
    EXPECT_EQ (editor->getAbout().isVisible(), ZoltEditor::About::hasPanel());
}
} // namespace
