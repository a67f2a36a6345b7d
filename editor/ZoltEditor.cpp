/*
 * Draws and runs the small square editor, with its rolling dice, recording button, cut switch, MIX
 * knob, WAV drag and About panel. Clicks go straight to the processor; the timer then polls it,
 * copies its state into shown and repaints what changed. The dice animation is a function of the
 * time since rollStart, read through rollProgress by the timer, the stage and the status line.
 * Everything is laid out in fixed design units inside content, which is scaled as a whole to the
 * window. Colours are read from the settings at paint time, so a repaint is enough to change the
 * theme.
 */
#include "editor/ZoltEditor.h"

#include "ui/UiSettings.h"
#include "ui/UiText.h"
#include "platform/Clock.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "processor/ValueTexts.h"
#include "services/ReportCard.h"
#include "services/ReportEndpoint.h"

#include <cmath>

//==============================================================================
// The dice drawing.

const std::array<DiceKeyframe, 4> rodKeyframes { {
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    { 0.35f, -150.0f, -30.0f, -200.0f, 0.62f },
    { 0.62f, -150.0f, 14.0f, -310.0f, 0.62f },
    { 1.0f, 0.0f, 0.0f, -360.0f, 1.0f },
} };

// Rows are time, x, y, angle and scale, and have to stay in rising order of time. The angle
// overshoots to 380, rocks back to 352 and ends at 360, which looks the same as 0, so the change
// to restPose after the last frame shows no jump.
const std::array<DiceKeyframe, 7> diceKeyframes { {
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    { 0.15f, 0.0f, -26.0f, 90.0f, 1.08f },
    { 0.35f, 0.0f, -34.0f, 250.0f, 1.12f },
    { 0.6f, 0.0f, -6.0f, 380.0f, 1.02f },
    { 0.75f, 0.0f, 4.0f, 352.0f, 0.97f },
    { 0.88f, 0.0f, -3.0f, 362.0f, 1.0f },
    { 1.0f, 0.0f, 0.0f, 360.0f, 1.0f },
} };

// Finds the first row whose time is not before p and blends from the row above it with a
// smoothstep. With diceKeyframes and p = 0.25 the rows are 0.15 and 0.35, so t and s are both 0.5,
// giving y = -30, angle = 170 and scale = 1.1. Before the first row or after the last, that row is
// returned as it stands.
DiceKeyframe interpolateDiceKeyframe (const DiceKeyframe* rows, size_t count, float p)
{
    if (count == 0)
        return { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    if (p <= rows[0].time)
        return rows[0];
    for (size_t i = 1; i < count; ++i)
    {
        const auto& a = rows[i - 1];
        const auto& b = rows[i];
        if (b.time < p)
            continue;
        // The lower bound on the divisor keeps two rows with the same time from dividing by zero.
        const float t = (p - a.time) / juce::jmax (b.time - a.time, 0.0001f);
        // The curve is flat at both ends, so the motion slows to a stop at each keyframe instead
        // of changing speed with a jerk.
        const float s = t * t * (3.0f - 2.0f * t);
        auto blend = [s] (float from, float to) { return from + (to - from) * s; };
        return { p, blend (a.x, b.x), blend (a.y, b.y), blend (a.angle, b.angle), blend (a.scale, b.scale) };
    }
    return rows[count - 1];
}

// Turns and scales about (100, 100), the middle of the 200-unit square, and moves last. The x and
// y of a pose are therefore plain distances in that square, untouched by its angle or scale.
juce::AffineTransform diceTransform (const DiceKeyframe& pose)
{
    return juce::AffineTransform::rotation (juce::degreesToRadians (pose.angle), 100.0f, 100.0f)
        .scaled (pose.scale, pose.scale, 100.0f, 100.0f)
        .translated (pose.x, pose.y);
}

// Pip centres in a 100-unit square for faces 1 to 6. A face outside that range is clamped, so 0
// gives the one and 9 gives the six, and the index stays inside the table.
const std::vector<juce::Point<float>>& dicePips (int face)
{
    using P = juce::Point<float>;
    static const std::array<std::vector<P>, 6> pips { {
        { P (50, 50) },
        { P (30, 30), P (70, 70) },
        { P (28, 28), P (50, 50), P (72, 72) },
        { P (30, 30), P (70, 30), P (30, 70), P (70, 70) },
        { P (28, 28), P (72, 28), P (50, 50), P (28, 72), P (72, 72) },
        { P (30, 26), P (70, 26), P (30, 50), P (70, 50), P (30, 74), P (70, 74) },
    } };
    return pips[(size_t) (juce::jlimit (1, 6, face) - 1)];
}

namespace
{
// One rod with a pair of round knobs at each end, in the 200-unit square (top left to bottom right).
const juce::Path& rodPath()
{
    // Built on the first call and kept, since the shape is constant and is drawn twice for every
    // dice; drawDice gets the second rod by mirroring this one.
    static const juce::Path rod = []
    {
        juce::Path line, out;
        line.startNewSubPath (34.0f, 34.0f);
        line.lineTo (166.0f, 166.0f);
        juce::PathStrokeType (15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (out, line);
        for (auto c : { juce::Point<float> (37, 22), { 22, 37 }, { 163, 178 }, { 178, 163 } })
            out.addEllipse (c.x - 12.5f, c.y - 12.5f, 25.0f, 25.0f);
        return out;
    }();
    return rod;
}

// The pose used when nothing is rolling. It matches the first row of both keyframe tables, so a
// roll starts from where the dice already lies.
const DiceKeyframe restPose { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };

// Tracked text centred on the box's middle, on its centred baseline.
void drawCentredIn (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                    juce::Rectangle<float> box, float spacing)
{
    drawTrackedTextCentred (g, font, text, box.getCentreX(), centredBaseline (font, box.getY(), box.getHeight()),
                            spacing);
}

} // namespace

// Works in a 200-unit square that is scaled by the box's width, so the box is expected to be
// square: a 56-unit box gives u = 0.28. A negative progress means at rest. The rods are drawn
// first so that the body covers their crossing.
void drawDice (juce::Graphics& g, juce::Rectangle<float> box, const UiPalette& palette, float progress, int face)
{
    const float u = box.getWidth() / 200.0f;
    const auto toBox = juce::AffineTransform::scale (u).translated (box.getX(), box.getY());
    const bool rolling = progress >= 0.0f;

    const auto rod = rolling ? interpolateDiceKeyframe (rodKeyframes, progress) : restPose;
    // The second rod is the mirror image of the first. The path is flipped by x -> 200 - x, and
    // the sideways move and the angle change sign, so both rods fly apart and come back
    // symmetrically.
    auto mirroredRod = rod;
    mirroredRod.x = -rod.x;
    mirroredRod.angle = -rod.angle;
    const auto flip = juce::AffineTransform (-1.0f, 0.0f, 200.0f, 0.0f, 1.0f, 0.0f);

    g.setColour (palette[4]);
    g.fillPath (rodPath(), diceTransform (rod).followedBy (toBox));
    g.fillPath (rodPath(), flip.followedBy (diceTransform (mirroredRod)).followedBy (toBox));

    const auto dice = diceTransform (rolling ? interpolateDiceKeyframe (diceKeyframes, progress) : restPose)
                          .followedBy (toBox);
    juce::Path body;
    body.addRoundedRectangle (53.0f, 53.0f, 94.0f, 94.0f, 22.0f);
    g.setColour (palette[1]);
    g.fillPath (body, dice);
    g.setColour (palette[4]);
    g.strokePath (body, juce::PathStrokeType (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), dice);

    // Pip positions go from the 100-unit face to the 94-unit body at 53: a pip at 50 lands on 53 +
    // 47 = 100, the middle. The pips share the body's transform, so they turn with it, and keep
    // the outline's colour set above.
    juce::Path pips;
    for (auto pip : dicePips (face))
        pips.addEllipse (53.0f + 0.94f * pip.x - 8.6f, 53.0f + 0.94f * pip.y - 8.6f, 17.2f, 17.2f);
    g.fillPath (pips, dice);
}

//==============================================================================
ZoltEditor::ZoltEditor (KestovarProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    // The clock, the renderer and the drag start are held as functions, so they can be replaced
    // without touching the code that calls them.
    clock = [] { return platform::hiResMilliseconds(); };
    renderWav = [this] (const std::vector<std::uint32_t>& steps, int number)
    { return processor.renderPlibToWav (steps, number); };
    startFileDrag = wavdrag::systemDrag();

    // The child components have to exist before setSize further down, because that leads to
    // resized and placeChildren, which use them without checking.
    content = std::make_unique<Content> (*this);
    stage = std::make_unique<Stage> (*this);
    nameButton = std::make_unique<NameButton> (*this);
    dragChip = std::make_unique<DragWav> (*this);
    thruButton = std::make_unique<Original> (*this);
    cutSwitch = std::make_unique<CutSwitch> (*this);

    stage->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    stage->setTooltip ("Click to roll: a new pattern, CHAOS and fill from the recorded bars. Nothing changes until "
                       "the next click. New sound from the track: THRU");
    nameButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameButton->setTooltip ("About KESTOVAR ZOLT: donate, website, tips");
    dragChip->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragChip->setTooltip ("Drag the pattern playing now into your DAW (a WAV, saved in Music / KESTOVAR Renders)");
    thruButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    thruButton->setTooltip ("THRU: hear the track as it comes in while it is recorded in whole bars (up to 8). It "
                            "stops by itself when the DAW's loop comes round (taking the whole loop) or the track "
                            "goes silent; or click again: it finishes the bar. Then the dice rolls a new pattern "
                            "from what it recorded");
    cutSwitch->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cutSwitch->setTooltip ("CUT: where the track is cut into pieces - every hit, 1/16, 1/8 or 1/4 notes");
    // These three draw differently while the mouse is over them but have no mouse handlers for it,
    // so the framework is asked to repaint them on enter and exit.
    for (juce::Component* hover : { (juce::Component*) nameButton.get(), (juce::Component*) dragChip.get(),
                                    (juce::Component*) thruButton.get() })
        hover->setRepaintsOnMouseActivity (true);
    about = std::make_unique<About> (*this);

    addAndMakeVisible (*content);
    for (juce::Component* c : { (juce::Component*) stage.get(), (juce::Component*) nameButton.get(),
                                (juce::Component*) dragChip.get(), (juce::Component*) thruButton.get(),
                                (juce::Component*) cutSwitch.get(), (juce::Component*) &mixKnob })
        content->addAndMakeVisible (c);
    // Added hidden; showAbout makes it visible. mixBox is added after it and so lies in front of
    // it until showAbout brings the panel forward.
    content->addChildComponent (*about);
    content->addAndMakeVisible (mixBox);

    mixKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    mixKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A sweep of 1.5 pi, or 270 degrees, from lower left to lower right, with the middle value
    // pointing straight up. The last argument stops the knob at its ends instead of letting it
    // wrap round.
    mixKnob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                                 true);
    mixKnob.setLookAndFeel (&knobLook);
    mixKnob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    mixKnob.setTooltip ("The diced sound over the track: 100 % = only the dice, lower = the track underneath");
    mixKnob.onValueChange = [this]
    {
        refreshMixText();
        content->repaint();
    };

    mixBox.setLookAndFeel (&knobLook);
    mixBox.setFont (uiFont (18.0f));
    mixBox.setTooltip ("Click to type a value");
    // Text that does not parse leaves the parameter alone. Either way the box is then written
    // again from the parameter, so a rejected entry goes back to the current value and an accepted
    // one gets the standard form.
    mixBox.onTextTyped = [this] (juce::String& text)
    {
        if (const auto value = parsePercent (text))
            processor.setParameterByName ("mix", (float) *value);
        refreshMixText();
    };
    // The box follows the "dark" setting at every paint (the ValueBox default), so a switch made in
    // another instance shows here too.
    refreshMixText();

    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.hostTree, "mix",
                                                                                            mixKnob);
    // Has to come after the attachment, which sets the knob's range and a double-click value of
    // its own when it is made.
    mixKnob.setDoubleClickReturnValue (true, 40.0);

    // Tips are switched off by a delay of 1,000,000 ms, close to 17 minutes, rather than by
    // removing the window. The switch in About uses the same two numbers.
    tooltipDelay = areTipsShown() ? 600 : 1000000;
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelay);
    tooltipWindow->setLookAndFeel (&tipLook);

    // The design is square and scaled by width alone, so the ratio has to stay at 1 for it to fill
    // the window.
    sizeLimits.setFixedAspectRatio (1.0);
    sizeLimits.setSizeLimits (330, 330, 880, 880);
    setConstrainer (&sizeLimits);
    setResizable (true, true);
    setSize (designSize, designSize);

    // Start from the processor's present counts. Otherwise the first tick would take rolls and
    // captures made before the editor opened for new ones and start the dice rolling.
    seenRollSerial = processor.mainPlayer.rollSerial.load();
    seenCaptureCount = processor.captureCount.load();
    takeSnapshot();
    // Made last, with the timer, as its callback reaches into about and the resizer corner.
    coverWatch = std::make_unique<CoverWatch> (*content, [this] { refreshCornerResizer(); });
    startTimer (idleInterval);
}

// The order matters. The watcher and the timer go first, as they call back into the editor. The
// attachment goes before the knob, and the children go before content, which they sit in.
ZoltEditor::~ZoltEditor()
{
    coverWatch.reset();
    stopTimer();
    // The knob and the box must not outlive a look they still point to.
    mixKnob.setLookAndFeel (nullptr);
    mixBox.setLookAndFeel (nullptr);
    tooltipWindow.reset();
    // The base class outlives this class's members, so it is made to let go of sizeLimits here.
    setResizable (false, false);
    setConstrainer (nullptr);
    mixAttachment.reset(); // before the knob it listens to
    about.reset();
    cutSwitch.reset();
    thruButton.reset();
    dragChip.reset();
    nameButton.reset();
    stage.reset();
    content.reset();
}

double ZoltEditor::now() const { return clock ? clock() : platform::hiResMilliseconds(); }

// How far the roll has come, from 0 up to but not including 1, or -1 when there is none: halfway
// through rollMs it gives 0.5. It also gives -1 once the time is up although rollStart is still
// set, and timerCallback uses that to notice the end. A clock reading before the start counts as
// 0.
float ZoltEditor::rollProgress() const
{
    if (rollStart < 0.0)
        return -1.0f;
    const double p = (now() - rollStart) / rollMs;
    return p >= 1.0 ? -1.0f : (float) juce::jmax (0.0, p);
}

// Also restarts a roll that is still under way. The faster interval holds until timerCallback sees
// the roll end.
void ZoltEditor::startRollAnimation()
{
    rollStart = now();
    startTimer (rollInterval);
}

bool ZoltEditor::loopPresent() const { return processor.loopSnapshot() != nullptr; }

void ZoltEditor::takeSnapshot() { processor.copyEditorSnapshot (shown); }

// Writes the MIX parameter into the box. It is called on knob changes and after typing, and does
// nothing while the box is being edited, so that a moving parameter cannot overwrite what the user
// is typing.
void ZoltEditor::refreshMixText()
{
    if (mixBox.isBeingEdited())
        return;
    // The parameter itself, not the tree's copy: inside the knob's callback the copy may not have
    // caught up yet (the attachment hears of a change before the tree does).
    auto* mix = processor.findParameter ("mix");
    if (mix == nullptr)
        return;
    // getValue is on the host's 0 to 1 scale and is converted to the parameter's own range before
    // it is formatted.
    const auto text = formatPercent (mix->convertFrom0to1 (mix->getValue()));
    if (mixBox.getText() != text)
        mixBox.setText (text, juce::dontSendNotification);
}

// The delay is stored even when there is no window yet.
void ZoltEditor::setTooltipDelay (int milliseconds)
{
    tooltipDelay = milliseconds;
    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (milliseconds);
}

void ZoltEditor::showAbout()
{
    if (! About::hasPanel())
        return;
    // Becoming visible runs About::visibilityChanged, which takes the resizer corner away. toFront
    // is needed to cover mixBox, and its false keeps the panel from taking the keyboard focus.
    about->setVisible (true);
    about->toFront (false);
}

// The corner shows only while neither the About panel nor a card covers the editor. Both pointers
// are checked because this can run while the editor is being built, before about or coverWatch
// exists.
void ZoltEditor::refreshCornerResizer()
{
    showCornerResizer (! (about != nullptr && about->isVisible()) && ! (coverWatch != nullptr && coverWatch->showsCard()));
}

void ZoltEditor::showCornerResizer (bool visible)
{
    // The framework shows its corner again at every resize, so hiding it would not last: it is
    // taken away while the window is covered and made anew after.
    if (visible == (resizableCorner != nullptr))
        return;
    // The window stays resizable in both cases; the second argument decides only whether the
    // corner exists.
    setResizable (true, visible);
    // A corner made anew lies above the existing children, so the tip window is raised over it
    // again.
    if (tooltipWindow != nullptr)
        tooltipWindow->toFront (false);
}

// Content::paint fills the background, so the editor has nothing of its own to draw.
void ZoltEditor::paint (juce::Graphics&) {}

// The children keep their design coordinates at any window size and only content's scale changes:
// a window twice designSize wide gives a scale of 2.
void ZoltEditor::resized()
{
    const float scale = (float) getWidth() / (float) designSize;
    content->setTransform ({});
    content->setBounds (0, 0, designSize, designSize);
    content->setTransform (juce::AffineTransform::scale (scale));
    placeChildren();
}

// Positions are in design units in a 440 by 440 square. The texts that Content::paint places by
// hand share this space, so moving a control here can mean moving its text there.
void ZoltEditor::placeChildren()
{
    stage->setBounds (0, 44, 440, 226);
    nameButton->setBounds (14, 10, 250, 28);
    cutSwitch->setBounds (240, 13, 188, 24);
    thruButton->setBounds (12, 145, 84, 24);
    mixKnob.setBounds (182, 288, 76, 76);
    mixBox.setBounds (180, 366, 80, 24);
    dragChip->setBounds (18, 404, 98, 24);
    about->setBounds (0, 0, 440, 440);
}

//==============================================================================
juce::String ZoltEditor::stateSignature() const
{
    juce::StringArray parts;
    parts.add (juce::String ((int) processor.findParameterValue ("cut").value_or (0.0f)));
    parts.add (juce::String ((int) processor.isRecordArmed()));
    parts.add (juce::String (juce::roundToInt (processor.findParameterValue ("chaos").value_or (0.0f))));
    parts.add (juce::String ((int) processor.isFinishingBar()));
    parts.add (juce::String ((int) processor.isWaitingForSound()));
    parts.add (juce::String (processor.getRecordingBarNumber()));
    parts.add (juce::String ((int) isDarkMode()));
    parts.add (juce::String ((int) loopPresent()));
    parts.add (juce::String ((int) shown.grabPending));
    parts.add (juce::String ((int) processor.songPlaying.load()));
    return parts.joinIntoString ("|") + "|" + shown.statusText;
}

// Polls the processor. The snapshot comes first because the status texts and the signature below
// read shown. Things that change at their own pace, such as the dice and the THRU button, are
// repainted separately, and the signature covers the rest.
void ZoltEditor::timerCallback()
{
    takeSnapshot();

    // Bypass dims the editor's own controls; the About overlay and any card laid over them (the
    // problem report) stay as they are.
    const bool bypassed = processor.isBypassed();
    if (bypassed != seenBypass)
    {
        seenBypass = bypassed;
        // The alpha is set on each control instead of on content, since that would dim About as
        // well. Content::paint dims its own texts to match.
        for (juce::Component* child : { (juce::Component*) stage.get(), (juce::Component*) nameButton.get(),
                                        (juce::Component*) dragChip.get(), (juce::Component*) thruButton.get(),
                                        (juce::Component*) cutSwitch.get(), (juce::Component*) &mixKnob,
                                        (juce::Component*) &mixBox })
            child->setAlpha (bypassed ? bypassAlpha : 1.0f);
        content->repaint();
    }

    // A finished capture rolls the dice on screen too.
    const int captures = processor.captureCount.load();
    if (captures != seenCaptureCount)
    {
        seenCaptureCount = captures;
        startRollAnimation();
        thruButton->repaint();
    }

    if (processor.isRecordArmed())
        thruButton->repaint(); // its bar progress moves

    // Consecutive rolls never show the same face twice in a row.
    const int serial = processor.mainPlayer.rollSerial.load();
    if (serial != seenRollSerial)
    {
        seenRollSerial = serial;
        // The double modulo keeps the face in 1 to 6 for a negative serial too: 7 gives 2, and -1
        // gives 6.
        int face = ((serial % 6) + 6) % 6 + 1;
        // When the result equals the face already shown, the next one is taken, with 6 going on to
        // 1.
        if (face == faceShown)
            face = faceShown % 6 + 1;
        faceShown = face;
        stage->repaint();
    }

    const float p = rollProgress();
    if (p >= 0.0f)
    {
        // Random faces flicker until 0.6 of the roll; after that Stage::paint shows faceShown, so
        // the result is there while the dice settles. Both places have to use the same limit.
        if (p < 0.6f)
            tumblingFace = 1 + juce::Random::getSystemRandom().nextInt (6);
        stage->repaint();
        // startTimer begins the countdown anew, so it is not called again on ticks that already
        // run fast.
        if (getTimerInterval() > 20)
            startTimer (rollInterval);
    }
    else if (rollStart >= 0.0)
    {
        // The time is up but rollStart is still set, so this runs once per roll: one last repaint
        // at rest, then back to the slow interval.
        rollStart = -1.0;
        stage->repaint();
        startTimer (idleInterval);
    }

    auto newSignature = stateSignature();
    if (newSignature != signature)
    {
        signature = std::move (newSignature);
        content->repaint();
    }
}

//==============================================================================
juce::String ZoltEditor::statusLineText() const
{
    // Content::paint draws BYPASSED in this place instead.
    if (seenBypass)
        return {};
    if (rollProgress() >= 0.0f)
        return "ROLLING...";
    const bool armed = processor.isRecordArmed();
    const int bar = processor.getRecordingBarNumber();
    if (armed && ! processor.songPlaying.load())
        return "THRU: PLAY THE SONG TO RECORD";
    if (armed && processor.isWaitingForSound())
        return "THRU: WAITING FOR SOUND";
    // The bar number can still be below 1 here and is then shown as 1.
    if (shown.grabPending || processor.isFinishingBar())
        return "THRU: FINISHING BAR " + juce::String (juce::jmax (1, bar)) + "...";
    if (bar >= 1)
        return "THRU: RECORDING BAR " + juce::String (bar) + " - CLICK THRU TO STOP";
    if (armed)
        return "THRU: RECORDS FROM THE NEXT BAR";
    if (! loopPresent())
        return "CLICK THRU TO RECORD";
    return utf8 ("CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS ")
           + juce::String (juce::roundToInt (processor.findParameterValue ("chaos").value_or (0.0f))) + " %";
}

// A message from the processor takes the place of the playing or waiting text until it is empty
// again.
juce::String ZoltEditor::transportLineText() const
{
    if (shown.statusText.isNotEmpty())
        return shown.statusText;
    return processor.songPlaying.load() ? "PLAYING THE TRACK" : "WAITING FOR AUDIO";
}

// Draws the background and the loose texts around the controls. The transparency layer dims all of
// them together during bypass and has to be closed before BYPASSED is drawn, so that this word
// keeps its full strength.
void ZoltEditor::Content::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const bool bypassed = editor.seenBypass;
    g.fillAll (pal[0]);
    if (bypassed)
        g.beginTransparencyLayer (bypassAlpha);

    const auto statusFont = uiFont (10.5f);
    g.setColour (pal[6]);
    drawTrackedTextCentred (g, statusFont, editor.statusLineText(), 220.0f, 270.0f, 2.1f);

    g.setColour (pal[5]);
    drawTrackedTextCentred (g, uiFont (11.0f), "MIX", 220.0f, 402.0f, 1.54f);

    const bool hasStatus = editor.shown.statusText.isNotEmpty();
    const bool playing = editor.processor.songPlaying.load();
    const auto lineFont = uiFont (10.0f);
    const auto line = editor.transportLineText();
    // The line ends at 422 and grows to the left, but starts no further left than 130. A 100-unit
    // text starts at 322. At 130 the dot begins at 117, just clear of the drag chip, which ends at
    // 116.
    const float x = juce::jmax (130.0f, 422.0f - trackedTextWidth (lineFont, line, 1.4f));
    g.setColour (! playing && ! hasStatus ? pal[5].withAlpha (0.5f) : pal[6]);
    g.fillEllipse (x - 13.0f, 412.5f, 7.0f, 7.0f);
    g.setColour (hasStatus ? pal[6] : pal[5]);
    // The baseline is placed so that the text is centred on y = 416, the same height as the middle
    // of the dot and of the drag chip.
    drawTrackedText (g, lineFont, line, x, 416.0f + (lineFont.getAscent() - lineFont.getDescent()) / 2.0f, 1.4f);

    if (bypassed)
    {
        g.endTransparencyLayer();
        g.setColour (pal[6]);
        drawTrackedTextCentred (g, uiFont (14.0f), "BYPASSED", 220.0f, 272.0f, 2.8f);
    }
}

//==============================================================================
void ZoltEditor::Stage::paint (juce::Graphics& g)
{
    const float p = editor.rollProgress();
    const int face = (p >= 0.0f && p < 0.6f) ? editor.tumblingFace : editor.faceShown;
    drawDice (g, { diceX, diceY, diceSize, diceSize }, paletteFromSettings(), p, face);
}

// Clicks during a roll are ignored, so one roll has to finish before the next can be asked for.
void ZoltEditor::Stage::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e) || editor.rollProgress() >= 0.0f)
        return;

    auto& proc = editor.processor;
    // A click that will roll: a loop is there and nothing is being recorded.
    const bool animate = editor.loopPresent() && ! proc.isRecordArmed();
    // animate is worked out before this call, so it reflects the state the user clicked on and not
    // what the click turned it into. The fresh snapshot then lets the repaints show the result
    // without waiting for a tick.
    proc.onDiceClicked();
    editor.takeSnapshot();

    editor.thruButton->repaint();
    if (animate)
        editor.startRollAnimation();
    editor.content->repaint();
}

//==============================================================================
void ZoltEditor::NameButton::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const auto nameFont = uiFont (15.0f);
    const float b = centredBaseline (nameFont, 0.0f, 28.0f);
    const float w = trackedTextWidth (nameFont, "KESTOVAR", 4.5f);
    g.setColour (pal[4]);
    drawTrackedText (g, nameFont, "KESTOVAR", 6.0f, b, 4.5f);
    if (isMouseOver())
        g.fillRect (6.0f, b + 3.0f, w, 1.0f);

    const auto badgeFont = uiFont (9.5f);
    const juce::Rectangle<float> pill (w + 13.0f, b - 11.0f, trackedTextWidth (badgeFont, "ZOLT", 1.9f) + 12.0f, 14.0f);
    g.setColour (pal[6]);
    g.drawRoundedRectangle (pill, 7.0f, 1.0f);
    drawTrackedText (g, badgeFont, "ZOLT", w + 19.0f, centredBaseline (badgeFont, pill.getY(), pill.getHeight()), 1.9f);

    g.setColour (pal[5]);
    drawTrackedText (g, uiFont (10.0f), "by quillmore", pill.getRight() + 7.0f, b, 0.8f);
}

// Letting go outside the button cancels the click.
void ZoltEditor::NameButton::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        editor.showAbout();
}

//==============================================================================
void ZoltEditor::DragWav::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const bool hasLoop = editor.loopPresent();
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                    juce::jmax (0.0f, (float) getHeight() - 1.0f));
    if (isMouseOver() && hasLoop)
    {
        g.setColour (pal[1]);
        g.fillRoundedRectangle (r, 6.0f);
    }
    g.setColour (pal[2]);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (hasLoop ? pal[4] : pal[5].withAlpha (0.5f));
    drawCentredIn (g, uiFont (10.5f), utf8 ("\xe2\xa4\x93 DRAG WAV"), getLocalBounds().toFloat(), 1.47f);
}

void ZoltEditor::DragWav::mouseDown (const juce::MouseEvent&) { dragStarted = false; }

// Starts at most one drag for each press, once the mouse has moved 5 pixels and if a loop is
// there. mouseDown clears the flag for the next press.
void ZoltEditor::DragWav::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() < 5 || ! editor.loopPresent())
        return;
    // Set before the render, so that further drag events from the same press cannot start a second
    // one.
    dragStarted = true;

    auto& proc = editor.processor;
    std::vector<std::uint32_t> steps;
    int number = 0;
    {
        // The pile itself, under the lock a restore from the host's thread takes.
        const juce::ScopedLock lock (proc.stateLock);
        const int playing = proc.playingPlibIndex();
        number = playing >= 0 ? proc.pile.entries[(size_t) playing].number : 0;
        steps = proc.currentSteps();
    }
    wavdrag::renderAndDrag (editor.renderWav, editor.startFileDrag, steps, number);
}

//==============================================================================
void ZoltEditor::Original::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const bool armed = editor.processor.isRecordArmed();
    const float h = (float) getHeight();
    const float cy = h / 2.0f;

    g.setColour (armed ? pal[6] : pal[5]);
    juce::Path shaft;
    shaft.startNewSubPath (2.0f, cy);
    shaft.lineTo (24.0f, cy);
    g.strokePath (shaft, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path head;
    head.addTriangle (21.0f, cy - 4.5f, 29.0f, cy, 21.0f, cy + 4.5f);
    g.fillPath (head);

    // For the button's 84 by 24 units this is 49 wide, from 34.5 to 83.5, and the corner of 11.5
    // makes the ends fully round.
    const juce::Rectangle<float> pill (34.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 34.0f) - 1.0f, h - 1.0f);
    const float corner = (h - 1.0f) / 2.0f;
    juce::Colour textColour;
    if (! armed)
    {
        if (isMouseOver())
        {
            g.setColour (pal[1]);
            g.fillRoundedRectangle (pill, corner);
        }
        g.setColour (pal[2]);
        g.drawRoundedRectangle (pill, corner, 1.0f);
        textColour = pal[4];
    }
    else
    {
        g.setColour (pal[6]);
        g.fillRoundedRectangle (pill, corner);
        const float q = editor.processor.getBarProgress();
        if (q > 0.0f)
        {
            {
                // The whole pill is filled through a narrower clip, so the progress keeps the
                // pill's round left end. The inner scope restores the clip before the marker is
                // drawn, or the marker would be cut off with it.
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (juce::Rectangle<int> (34, 0, juce::roundToInt (pill.getWidth() * q),
                                                          juce::roundToInt (h - 1.0f)));
                g.setColour (pal[4].withAlpha (0.28f));
                g.fillRoundedRectangle (pill, corner);
            }
            juce::Graphics::ScopedSaveState save (g);
            juce::Path outline;
            outline.addRoundedRectangle (pill, corner);
            // Clipping to the outline keeps the marker inside the round ends.
            g.reduceClipRegion (outline);
            g.setColour (juce::Colours::white);
            g.fillRect (34.5f + pill.getWidth() * juce::jmin (q, 1.0f) - 1.0f, 0.5f, 2.0f, h - 1.0f);
        }
        textColour = pal[0];
    }
    g.setColour (textColour);
    drawCentredIn (g, uiFont (10.0f), "THRU", pill, 1.6f);
}

// The snapshot is taken at once so that the status line answers the click before the next tick.
void ZoltEditor::Original::mouseUp (const juce::MouseEvent& e)
{
    if (! releasedInside (*this, e))
        return;
    editor.processor.clickThru();
    editor.takeSnapshot();
    repaint();
    editor.content->repaint();
}

//==============================================================================
juce::Rectangle<float> ZoltEditor::CutSwitch::segmentBounds (int n) const
{
    const float e = segmentWidth();
    return { captionWidth + (float) n * e, 0.0f, e, (float) getHeight() };
}

void ZoltEditor::CutSwitch::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const float h = (float) getHeight();
    const float e = segmentWidth();
    const auto captionFont = uiFont (11.0f);
    g.setColour (pal[5]);
    drawTrackedText (g, captionFont, "CUT", 0.0f, centredBaseline (captionFont, 0.0f, h), 1.54f);
    g.setColour (pal[2]);
    g.drawRoundedRectangle ({ captionWidth + 0.5f, 0.5f, 4.0f * e - 1.0f, h - 1.0f }, 6.0f, 1.0f);

    // The parameter's value is the number of the segment; if it cannot be found, the first one is
    // shown as selected.
    const int selected = juce::roundToInt (editor.processor.findParameterValue ("cut").value_or (0.0f));
    const auto labelFont = uiFont (10.0f);
    for (int n = 0; n < 4; ++n)
    {
        const juce::Rectangle<float> inner (captionWidth + (float) n * e + 2.0f, 2.0f, juce::jmax (0.0f, e - 4.0f),
                                            juce::jmax (0.0f, h - 4.0f));
        if (n == selected)
        {
            g.setColour (pal[4]);
            g.fillRoundedRectangle (inner, 4.5f);
            g.setColour (pal[0]);
        }
        else
        {
            g.setColour (pal[4]);
        }
        drawCentredIn (g, labelFont, labels[n], inner, 0.6f);
    }
}

// Only the place of release counts, wherever the press began. A release on the caption matches no
// segment and changes nothing.
void ZoltEditor::CutSwitch::mouseUp (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;
    if (y < 0.0f || y >= (float) getHeight())
        return;
    for (int n = 0; n < 4; ++n)
    {
        const auto seg = segmentBounds (n);
        // The left edge belongs to the segment and the right edge to the next, so a click on a
        // border picks exactly one.
        if (x >= seg.getX() && x < seg.getRight())
        {
            editor.processor.setParameterByName ("cut", (float) n);
            repaint();
            return;
        }
    }
}

//==============================================================================
namespace
{
// panelBounds centres the panel with 183, half of this height, so the two have to change together.
constexpr float panelWidth = 320.0f, panelHeight = 366.0f;

// One line of the font at no spacing, shortened with an ellipsis when it is wider than the room.
juce::String fitOnOneLine (const juce::Font& font, const juce::String& text, float room)
{
    if (trackedTextWidth (font, text, 0.0f) <= room)
        return text;
    const auto ellipsis = utf8 ("\xe2\x80\xa6");
    for (int n = text.length(); --n > 0;)
    {
        const auto shortened = text.substring (0, n).trimEnd() + ellipsis;
        if (trackedTextWidth (font, shortened, 0.0f) <= room)
            return shortened;
    }
    return ellipsis;
}

void drawSwitch (juce::Graphics& g, const UiPalette& pal, juce::Rectangle<float> r, const juce::String& label,
                 bool on)
{
    // The box is 12 units high and centred in the row. The empty one is drawn 11 wide and moved in
    // by half a unit, so that its outline covers the same square as the filled one.
    const float x = r.getX(), top = r.getY() + r.getHeight() / 2.0f - 6.0f;
    if (on)
    {
        g.setColour (pal[4]);
        g.fillRoundedRectangle (x, top, 12.0f, 12.0f, 3.0f);
        juce::Path tick;
        tick.startNewSubPath (x + 3.0f, top + 6.2f);
        tick.lineTo (x + 5.2f, top + 8.8f);
        tick.lineTo (x + 9.2f, top + 3.2f);
        g.setColour (pal[0]);
        g.strokePath (tick, juce::PathStrokeType (1.6f));
    }
    else
    {
        g.setColour (pal[5]);
        g.drawRoundedRectangle (x + 0.5f, top + 0.5f, 11.0f, 11.0f, 3.0f, 1.0f);
    }
    const auto font = uiFont (11.0f);
    g.setColour (pal[5]);
    drawTrackedText (g, font, label, x + 19.0f, centredBaseline (font, r.getY(), r.getHeight()), 1.54f);
}
} // namespace

ZoltEditor::About::About (ZoltEditor& e) : editor (e)
{
    openUrl = [] (const juce::URL& address) { address.launchInDefaultBrowser(); };
}

// In the full 440 by 440 area the panel's corner is at (60, 37). The items and texts are placed
// from this corner, so they move with it.
juce::Rectangle<float> ZoltEditor::About::panelBounds() const
{
    return { (float) getWidth() / 2.0f - panelWidth / 2.0f, (float) getHeight() / 2.0f - 183.0f, panelWidth,
             panelHeight };
}

// Used for both drawing and hit testing. The three link rows use their item number as the row
// number, 34 units apart, so they have to be numbered 0, 1 and 2: item 2 runs from 168 + 68 = 236
// to 264, above the buttons at 270. An unknown item gets an empty rectangle, which contains no
// point.
juce::Rectangle<float> ZoltEditor::About::itemBounds (int item) const
{
    const auto panel = panelBounds();
    const float a = panel.getX(), b = panel.getY();
    switch (item)
    {
        case donateRow:
        case websiteRow:
        case fullEditionRow: return { a + 20.0f, b + 168.0f + 34.0f * (float) item, 280.0f, 28.0f };
        case tipsSwitch: return { a + 36.0f, b + 310.0f, 112.0f, 20.0f };
        case darkSwitch: return { a + 172.0f, b + 310.0f, 112.0f, 20.0f };
        case manualButton: return { a + 20.0f, b + 270.0f, 136.0f, 28.0f };
        case reportButton: return { a + 164.0f, b + 270.0f, 136.0f, 28.0f };
        default: return {};
    }
}

// Gives -1 for the gaps between items and for the space around the panel; mouseUp treats that as a
// click to close.
int ZoltEditor::About::itemAt (juce::Point<float> position) const
{
    for (int item = 0; item < itemCount; ++item)
        if (itemBounds (item).contains (position))
            return item;
    return -1;
}

// Items that are not links give an empty address.
juce::URL ZoltEditor::About::linkAddress (int item)
{
    switch (item)
    {
        case donateRow: return juce::URL (makerSite() + "/donate/");
        case websiteRow: return juce::URL (makerSite() + "/");
        case fullEditionRow: return juce::URL (makerSite() + "/kestovar/");
        case manualButton: return juce::URL (makerSite() + "/manuals/KESTOVAR-ZOLT-Manual.pdf");
        default: return {};
    }
}

void ZoltEditor::About::paint (juce::Graphics& g)
{
    const auto& pal = paletteFromSettings();
    const auto panel = panelBounds();
    const float b = panel.getY(), cx = panel.getCentreX();

    // An alpha of 224 out of 255 leaves the editor faintly visible behind the panel. The cast
    // picks the overload that takes 0 to 255 and not the one that takes a fraction.
    g.fillAll (pal[0].withAlpha ((juce::uint8) 224));
    g.setColour (pal[0]);
    g.fillRoundedRectangle (panel, 12.0f);
    g.setColour (pal[2]);
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);

    // Progress -1 draws the dice at rest, whatever the editor's own dice is doing.
    drawDice (g, { cx - 28.0f, b + 18.0f, 56.0f, 56.0f }, pal, -1.0f, 5);

    g.setColour (pal[4]);
    drawTrackedTextCentred (g, uiFont (22.0f), "KESTOVAR", cx, b + 104.0f, 7.04f);
    g.setColour (pal[5]);
    drawTrackedTextCentred (g, uiFont (10.0f), utf8 ("ZOLT \xc2\xb7 ROLL THE PLIBS"), cx, b + 120.0f, 4.0f);

    const auto lineFont = uiFont (12.5f);
    g.setColour (pal[4]);
    drawPlatformLine (g, lineFont, utf8 ("Version " ZOLT_VERSION " \xc2\xb7 "), cx, b + 140.0f);
    drawTrackedTextCentred (g, lineFont, utf8 ("Made by Quillmore \xc2\xb7 this edition is free \xc2\xb7 2025"), cx,
                            b + 156.0f, 0.4f);

    // Indexed by item, so the order has to follow the item numbers. The two empty entries belong
    // to the switches, whose labels drawSwitch draws below.
    const juce::String texts[itemCount] = {
        utf8 ("\xe2\x99\xa5 Donate \xc2\xb7 ") + makerDomain() + "/donate",
        makerDomain(),
        utf8 ("Get the full KESTOVAR \xe2\x86\x92"),
        {},
        {},
        "Manual (PDF)",
        "Report a problem",
    };
    const int hovered = pointer.has_value() ? itemAt (*pointer) : -1;
    for (int item : { donateRow, websiteRow, fullEditionRow, manualButton, reportButton })
    {
        const auto r = itemBounds (item);
        if (item == hovered)
        {
            g.setColour (pal[1]);
            g.fillRoundedRectangle (r, 7.0f);
        }
        const bool accent = item == donateRow;
        g.setColour (accent ? pal[6] : pal[2]);
        g.drawRoundedRectangle (r, 7.0f, 1.0f);
        g.setColour (accent ? pal[6] : pal[4]);
        // Leaves 8 units free on each side: a 136-unit button has room for 120 units of text.
        const auto text = fitOnOneLine (lineFont, texts[item], r.getWidth() - 16.0f);
        drawTrackedTextCentred (g, lineFont, text, r.getCentreX(), centredBaseline (lineFont, r.getY(), r.getHeight()),
                                0.0f);
    }

    drawSwitch (g, pal, itemBounds (tipsSwitch), "SHOW TIPS", areTipsShown());
    drawSwitch (g, pal, itemBounds (darkSwitch), "DARK MODE", isDarkMode());

    g.setColour (pal[5].withAlpha (0.7f));
    drawTrackedTextCentred (g, uiFont (10.0f), "CLICK ANYWHERE TO CLOSE", cx, b + 354.0f, 1.4f);
}

// Acts on the item under the release point. Links, the report and the switches leave the panel
// open; a release anywhere else closes it.
void ZoltEditor::About::mouseUp (const juce::MouseEvent& e)
{
    const int item = itemAt (e.position);
    // Writes the log line first and then opens the address, if there is a function to open it
    // with.
    const auto follow = [this, item] (const char* logLine)
    {
        appendToLog (logLine);
        if (openUrl)
            openUrl (linkAddress (item));
    };

    switch (item)
    {
        case donateRow: follow ("Move: Donate opened"); break;
        case websiteRow: follow ("Move: website opened"); break;
        case fullEditionRow: follow ("Move: full KESTOVAR link opened"); break;
        case manualButton: follow ("Move: manual opened"); break;
        case reportButton:
            openReportCard ("KESTOVAR ZOLT",
                            juce::AudioProcessor::getWrapperTypeDescription (editor.getProcessor().wrapperType), *this,
                            paletteFromSettings());
            break;
        case tipsSwitch:
        {
            setTipsShown (! areTipsShown());
            // What the settings hold now: a value that could not be saved stays as it was.
            const bool shown = areTipsShown();
            appendToLog (shown ? "Move: Show tips on" : "Move: Show tips off");
            // The new delay goes to the existing tip window, so the switch takes effect without
            // reopening the editor.
            editor.setTooltipDelay (shown ? 600 : 1000000);
            repaint();
            break;
        }
        case darkSwitch:
        {
            setDarkMode (! isDarkMode());
            editor.getMixBox().repaint();
            appendToLog (isDarkMode() ? "Move: dark mode" : "Move: light mode");
            editor.repaint();
            editor.getContent().repaint();
            editor.getStage().repaint();
            editor.getMixKnob().repaint();
            break;
        }
        default: setVisible (false); break;
    }
}

// The position is kept because paint works out the hovered item from it.
void ZoltEditor::About::mouseMove (const juce::MouseEvent& e)
{
    pointer = e.position;
    repaint();
}

void ZoltEditor::About::mouseExit (const juce::MouseEvent&)
{
    pointer.reset();
    repaint();
}

// Forgets the pointer on hiding, so that the panel does not open again with an old item
// highlighted. Showing and hiding both change whether the resizer corner may be seen.
void ZoltEditor::About::visibilityChanged()
{
    if (! isVisible())
        pointer.reset();
    editor.refreshCornerResizer();
}
