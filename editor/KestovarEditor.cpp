/*
 * Builds the full editor window, lays it out and paints it, and keeps it in step with the
 * processor. Everything is placed in fixed design units on one content component, which a single
 * transform scales to the window. Clicks that change the processor's state mostly go through
 * act(), which holds the state lock and then refreshes the snapshot in "shown"; sliders and
 * switches are tied to host parameters by attachments. A timer compares the processor's values
 * with those last shown and repaints what differs. The constructor's order matters, because layout
 * and palette code use objects made earlier in it.
 */
#include "editor/KestovarEditor.h"

#include "ui/UiSettings.h"
#include "ui/UiText.h"
#include "library/LoopLists.h"
#include "platform/Clock.h"
#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/ValueTexts.h"

#include <cmath>

// The index in this list identifies an effect throughout the file: effectTips and effectButtons
// use the same order, and gridOrder and addOrder hold indices into it.
const std::array<const char*, 9> KestovarEditor::effectIds { "rev", "pitch", "pan", "filter", "stutter",
                                                              "volume", "reverb", "delay", "drive" };

namespace
{
// Radians clockwise from the top: 225 degrees at the lower left to 495, which is 135 after a full
// turn, at the lower right. The knobs sweep 270 degrees.
constexpr float knobStart = 3.926991f, knobEnd = 8.63938f;

// The effect buttons' tooltips, in the order of effectIds.
const char* const effectTips[9] = {
    "REVERSE: CHAOS may play a step backwards, so it swells into the next step",
    "PITCH: CHAOS may pitch a step up or down, up to 12 semitones",
    "PAN: CHAOS may move a step to the left or right, further with more CHAOS (kicks and snares stay centred "
    "with GROOVE)",
    "FILTER: CHAOS may muffle a step (low-pass) or thin it out (high-pass), stronger with more CHAOS",
    "STUTTER: CHAOS may cut a step in 2 or 4 equal pieces, each playing the slice's start (never 3)",
    "VOLUME: CHAOS may make a step quieter, like a ghost note (-3, -6 or -9 dB); from 50 % it may drop a step out "
    "(hollow number), never the downbeat or two in a row",
    "REVERB: from 30 % CHAOS a step may go to a plate reverb (the delay's echoes go in too): short and bright at "
    "30 %, up to 2 s, darker and lower at 100 %",
    "DELAY: from 30 % CHAOS a step may go to a tape delay, one CUT step long: subtle at 30 %; at 100 % more repeats "
    "(about 4 steps long), a resonant 300 Hz - 1.5 kHz band and audible wow and flutter",
    "DRIVE: tube saturation on the whole loop at the top of CHAOS (it starts at 70 % and is clearly heard from "
    "80 %; full at 100 %), as loud as before (oversampled 2x)",
};

// Where each effect button sits in the two-column grid (index into effectIds, grid order).
constexpr int gridOrder[9] = { 1, 0, 2, 3, 4, 5, 7, 6, 8 };
// The order the effect buttons join the design in (reverb and delay swapped against effectIds).
constexpr int addOrder[9] = { 0, 1, 2, 3, 4, 5, 7, 6, 8 };

// Indexed by the "cut" parameter, 0 to 3, in the same order as the cut buttons.
const char* const cutModeTexts[4] = { "Every hit", "1/16 notes", "1/8 notes", "1/4 notes" };

// The design's scale for a window size: the height and the width each set a limit.
float scaleForSize (int width, int height)
{
    // The smaller ratio wins, so the whole design fits. A window 1.5 times as wide and 1.2 times
    // as high as the design gets 1.2, and resized() shares out the spare width at both sides.
    return juce::jmin ((float) width / (float) KestovarEditor::designWidth,
                       (float) height / (float) KestovarEditor::designHeight);
}

// The size the window opens at: the host state's scale, else the setting; never a scale that is
// not a number, and always within 0.6..2.
double openingScale (double stateScale, double settingScale)
{
    // A host state scale of 0, below 0 or not finite counts as not set. With a state scale of 0
    // and a setting of 3 the window opens at 2.
    double scale = (std::isfinite (stateScale) && stateScale > 0.0) ? stateScale : settingScale;
    // Tested before the limit, because a value that is not a number fails both of jlimit's
    // comparisons and would come out unchanged.
    if (! std::isfinite (scale))
        scale = 1.0;
    return juce::jlimit (0.6, 2.0, scale);
}

// An alpha from 0 to 1 as a byte, rounded: 0.35 gives 89.
juce::uint8 alphaByte (float alpha) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)); }

// Tracked text centred in a box, on the box's centred baseline.
void drawCentredIn (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> box)
{
    drawTrackedTextCentred (g, font, text, box.getCentreX(), centredBaseline (font, box.getY(), box.getHeight()), 0.0f);
}
} // namespace

//==============================================================================
KestovarEditor::KestovarEditor (KestovarProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Clock, browser, file display, update record, menus and file chooser are reached through
    // these members and can be replaced one by one. The code that calls clock, openUrl and
    // latestUpdate also copes with an empty one.
    clock = [] { return platform::hiResMilliseconds(); };
    openUrl = [] (const juce::URL& address) { address.launchInDefaultBrowser(); };
    revealFile = [] (const juce::File& file) { file.revealToUser(); };
    latestUpdate = [] { return getLatestUpdate(); };
    showMenu = [] (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    { menu.showMenuAsync (options, std::move (done)); };
    // The callback arrives after this call has returned, so the chooser has to live until then. A
    // cancelled dialog hands on an empty File.
    launchChooser = [] (juce::FileChooser& chooser, const juce::String&, int browserFlags, std::function<void (const juce::File&)> done)
    { chooser.launchAsync (browserFlags, [done] (const juce::FileChooser& c) { done (c.getResult()); }); };

    // Looked up once here; parameter() and value() read this map afterwards.
    for (const auto& id : params::allIds())
        parameters[id] = processor.findParameter (id);
    // The opening scale and the first layout below read "shown", so it has to be filled before
    // them.
    takeSnapshot();

    loopName.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    loopName.setTooltip ("Choose a loop or a folder");
    for (auto [tag, id] : { std::pair<juce::Component*, const char*> { &kindTag, "kindtag" },
                            { &mixWithTag, "mixwith" }, { &fillTag, "fill" } })
    {
        tag->setComponentID (id);
        tag->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tag->setRepaintsOnMouseActivity (true);
    }

    aboutHotspot = std::make_unique<AboutHotspot>();
    aboutPanel = std::make_unique<AboutPanel> (*this);
    tipsCheck = std::make_unique<TipsCheck> (*this);
    tipsCheck->setComponentID ("aboutTips");
    tipsCheck->setRepaintsOnMouseActivity (true);
    // A child of the panel, so the switch appears and disappears with it.
    aboutPanel->addAndMakeVisible (*tipsCheck);

    dark = isDarkMode();
    // Promises that paint() covers every pixel, which it does by filling the whole window first.
    setOpaque (true);

    for (auto [button, tip] : { std::pair<QmButton*, const char*> { &previousButton, "Previous loop" },
                                { &nextButton, "Next loop" },
                                { &randomButton, "Random loop from the folder" },
                                { &darkButton, "Dark mode" } })
    {
        content.addAndMakeVisible (*button);
        button->setTooltip (tip);
    }
    previousButton.onClick = [this]
    {
        act ([this] { processor.stepLoop (-1); });
        repaintAreas();
    };
    nextButton.onClick = [this]
    {
        act ([this] { processor.stepLoop (1); });
        repaintAreas();
    };
    randomButton.onClick = [this]
    {
        randomButton.startFlash();
        act ([this] { processor.loadRandomLoop(); });
        repaintAreas();
    };
    darkButton.onClick = [this]
    {
        applyDarkMode (! dark);
        appendToLog (dark ? "Move: dark mode" : "Move: light mode");
    };
    randomButton.accent = true;

    content.addAndMakeVisible (loopName);
    loopView.setComponentID ("display");
    content.addAndMakeVisible (loopView);
    content.addAndMakeVisible (pileStrip);
    loopView.previewButton.onClick = [this] { clickPreview(); };
    loopView.thruButton.onClick = [this] { clickThru(); };
    // onClick carries no mouse event, so Shift is read from the keyboard state at the moment of
    // the click.
    loopView.captureButton.onClick = [this] { clickCapture (juce::ModifierKeys::getCurrentModifiers().isShiftDown()); };
    // i is captured by value: it is the button's index into LoopDisplay::captureLengths, and the
    // loop variable is gone when the click comes.
    for (int i = 0; i < loopView.barButtons.size(); ++i)
        loopView.barButtons[i]->onClick = [this, i] { clickCaptureLength (i); };

    static const char* const cutNames[4] = { "Hits", "1/16", "1/8", "1/4" };
    for (int i = 0; i < 4; ++i)
    {
        auto* b = cutButtons.add (std::make_unique<QmButton> (cutNames[i], 0, this));
        b->textHeight = 11.0f;
        // The four buttons form one column, so just the first and the last get rounded ends.
        b->cornerShape = i == 0 ? QmButton::topEnd : i == 3 ? QmButton::bottomEnd : QmButton::noCorners;
        b->setTooltip (i == 0 ? juce::String ("Cut at every hit")
                              : "Cut every " + juce::String (cutNames[i]) + " note");
        b->setComponentID ("cut:" + juce::String (i));
        b->onClick = [this, i]
        {
            // The button's index is the parameter value. The texts are refreshed right away, which
            // also moves the lit button without waiting for the timer.
            processor.setParameterByName ("cut", (float) i);
            refreshValueTexts();
        };
        content.addAndMakeVisible (b);
    }

    grooveButton.caption = "Groove";
    grooveButton.textHeight = 13.0f;
    grooveButton.setClickingTogglesState (true);
    grooveButton.setTooltip ("Keep the groove: kick spots only get kicks, snare spots only snares; hats and the rest "
                             "get thrown around");
    grooveButton.setComponentID ("groove");
    content.addAndMakeVisible (grooveButton);
    attachButton (grooveButton, "groove");

    // This order decides just the order of the children; n still indexes effectIds, so each button
    // gets its own tip and id.
    for (int n : addOrder)
    {
        auto& b = effectButtons[(size_t) n];
        b.setTooltip (effectTips[n]);
        b.setComponentID (effectIds[(size_t) n]);
        b.setClickingTogglesState (true);
        content.addAndMakeVisible (b);
    }
    // The attachments in the order rev, pitch, pan, filter, stutter, volume, reverb, delay, drive.
    for (size_t n = 0; n < effectButtons.size(); ++n)
        attachButton (effectButtons[n], effectIds[n]);

    // Set before addKnob(), which turns any slider that isn't vertical into a rotary one.
    trimSlider.setSliderStyle (juce::Slider::LinearVertical);
    pitchKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    addKnob (chaosKnob, chaosBox, "chaos", 25.0, parsePercent);
    addKnob (swingKnob, swingBox, "swing", 50.0, parseSwing);
    addKnob (mixKnob, mixBox, "mix", 100.0, parsePercent);
    // The parser returns its own optional type; the wrapper turns a value into a double and passes
    // a failed parse on as no value.
    addKnob (pitchKnob, transposeBox, "transpose", 0.0,
             [] (const juce::String& text) -> std::optional<double>
             {
                 if (const auto v = parseTransposeText (text))
                     return (double) *v;
                 return std::nullopt;
             });
    addKnob (trimSlider, trimBox, "trim", 0.0, parseDecibels);

    trimSlider.setTooltip ("TRIM: the diced loop's level, -24..+12 dB, all the way down = OFF (silent; MIX WITH "
                           "LOOP's original stays). Drag or scroll (Shift = fine), or click the number to type it "
                           "(\"off\" too). Double-click = 0 dB");
    pitchKnob.getProperties().set ("bipolar", true);
    // Has to come after addKnob(), which gives all its sliders 220. The lower figure means less
    // mouse travel over the full range.
    pitchKnob.setMouseDragSensitivity (160);
    pitchKnob.setTooltip ("PITCH: the whole loop up or down, -12..+12 semitones (sampler style: higher = faster and "
                          "shorter). Drag or scroll: semitones; hold Shift: cents. Double-click = 0");
    mixKnob.setTooltip ("The loop over what comes in on the track: 100% = the loop alone, lower = the dry track "
                        "underneath");

    // Set up by hand instead of through addKnob(), because it has no value box: paint() writes its
    // percentage below it, which is why a change repaints the editor.
    sensSlider.setSliderStyle (juce::Slider::LinearVertical);
    sensSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    sensSlider.setLookAndFeel (&knobLook);
    sensSlider.setComponentID ("sens");
    sensSlider.setTooltip ("How easily HITS finds a hit: lower = only clear hits, higher = ghost notes and soft hits "
                           "too");
    content.addAndMakeVisible (sensSlider);
    attachSlider (sensSlider, "sens");
    // Comes after the attachment, which puts the parameter's default value here itself.
    sensSlider.setDoubleClickReturnValue (true, 50.0);
    sensSlider.onValueChange = [this] { repaint(); };

    chaosKnob.setTooltip ("How often and how far steps jump: 0 = the plain loop");
    swingKnob.setTooltip ("50% = straight, 66% = triplet feel, 75% = most. Pushes every second 1/16 (1/8 with the "
                          "1/8 and 1/4 cuts)");

    aboutHotspot->setComponentID ("aboutlogo");
    aboutHotspot->setTooltip ("About KESTOVAR");
    aboutHotspot->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    aboutHotspot->onClick = [this] { showAbout(); };
    content.addAndMakeVisible (*aboutHotspot);
    aboutPanel->setComponentID ("about");
    // Added hidden; showAbout() makes it visible.
    content.addChildComponent (*aboutPanel);

    advancedButton.setComponentID ("advanced");
    // The switch is stored in the processor first, then setAdvancedView() reads it back from a
    // fresh snapshot. A view restored by the host takes the same path.
    advancedButton.onClick = [this]
    {
        act ([this] { processor.setAdvancedView (! processor.advancedView); });
        setAdvancedView();
    };
    content.addAndMakeVisible (advancedButton);
    updateButton.accent = true;
    updateButton.setComponentID ("update");
    updateButton.onClick = [this] { clickUpdate(); };
    // Hidden until refreshUpdateNotice() finds a version in the update record.
    content.addChildComponent (updateButton);
    startUpdateCheck ("KESTOVAR", ZOLT_VERSION);

    for (juce::Component* tag : { (juce::Component*) &kindTag, (juce::Component*) &fillTag,
                                  (juce::Component*) &mixWithTag })
        content.addAndMakeVisible (tag);

    content.setComponentID ("content");
    // The content covers the design but takes no clicks itself: its children get them, and those
    // on empty places go through to the editor.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);

    tipWindow = std::make_unique<TipWindow> (this, 600);
    tipWindow->setLookAndFeel (&tipLook);
    tipWindow->tipsShown = areTipsShown();

    settingScale = getUiScale();
    // The scale in the host's state comes before the user's setting, so a project opens at the
    // size it was saved with.
    const double scale = openingScale (shown.uiScale, settingScale);
    setResizable (true, true);
    setResizeLimits (juce::roundToInt (designWidth * 0.6), juce::roundToInt (designHeight * 0.6), designWidth * 3,
                     designHeight * 3);
    // setResizable() has added the corner, which would otherwise lie above the tips.
    tipWindow->toFront (false);
    // This runs resized() while "ready" is still false, so the first layout neither reports a
    // scale nor queues one for writing.
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));

    // The boxes take their colours from the editor's palette at every paint; the pitch box shows a
    // fill's transpose in the accent colour.
    for (auto* box : { &chaosBox, &swingBox, &mixBox, &trimBox })
        box->followPalette ([this]() -> const UiPalette& { return palette(); });
    // The box gets a reference, so the altered copy has to be a member and not a local. The copy
    // also keeps the accent out of the palette that the other controls share.
    transposeBox.followPalette ([this]() -> const UiPalette&
    {
        transposePalette = palette();
        if (transposeAccent)
            transposePalette.colours[4] = transposePalette[6];
        return transposePalette;
    });

    // From here on resized() reports the scale. setAdvancedView() below runs it once more, so the
    // processor gets the opening scale at once.
    ready = true;
    // Needs the tooltip window, which showPalette() repaints without a null test.
    applyDarkMode (dark);
    setAdvancedView();
    coverWatch = std::make_unique<CoverWatch> (content, [this] { refreshCornerResizer(); });
    // About 30 ticks a second.
    startTimer (33);
}

KestovarEditor::~KestovarEditor()
{
    // Goes first, as its callback calls back into this editor.
    coverWatch.reset();
    stopTimer();
    // A size changed just before closing is still stored, even if it has not settled.
    writeSettledScale (true);

    // A menu still open paints with the menu look: it goes before the look does.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* window = juce::Desktop::getInstance().getComponent (i);
            window != nullptr && &window->getLookAndFeel() == &menuLook)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            break;
        }
    // Dropped while the members that its callback may use still exist.
    fileChooser.reset();

    // The look is a member of this editor; the sliders must let go of it before it is destroyed.
    for (auto* slider : { &chaosKnob, &swingKnob, &mixKnob, &sensSlider, (juce::Slider*) &trimSlider,
                          (juce::Slider*) &pitchKnob })
        slider->setLookAndFeel (nullptr);
    // The attachments listen to the controls and so have to go before them.
    buttonAttachments.clear();
    sliderAttachments.clear();
    // The tooltip window draws with tipLook, so it goes before that look does.
    tipWindow.reset();
}

double KestovarEditor::now() const { return clock ? clock() : platform::hiResMilliseconds(); }

// Gives nullptr for an unknown id; callers have to test for it.
juce::RangedAudioParameter* KestovarEditor::parameter (const juce::String& id) const
{
    const auto found = parameters.find (id);
    return found != parameters.end() ? found->second : nullptr;
}

float KestovarEditor::value (const juce::String& id) const { return editorParameterValue (*this, id); }

void KestovarEditor::attachSlider (juce::Slider& slider, const juce::String& id)
{
    // Only host parameters get an attachment; without one the control moves but changes nothing.
    if (processor.hostTree.getParameter (id) != nullptr)
        sliderAttachments.push_back (std::make_unique<SliderAttachment> (processor.hostTree, id, slider));
}

// As with the sliders, a button whose id the host tree doesn't know gets no attachment.
void KestovarEditor::attachButton (QmButton& button, const juce::String& id)
{
    if (processor.hostTree.getParameter (id) != nullptr)
        buttonAttachments.push_back (std::make_unique<ButtonAttachment> (processor.hostTree, id, button));
}

// The shared setup of a slider with its value box. The caller gives the value for a double-click
// and the parser for typed text.
void KestovarEditor::addKnob (juce::Slider& slider, ValueBox& box, const juce::String& id, double doubleClickValue,
                              std::function<std::optional<double> (const juce::String&)> parser)
{
    slider.setLookAndFeel (&knobLook);
    if (slider.getSliderStyle() != juce::Slider::LinearVertical)
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (knobStart, knobEnd, true);
    slider.setMouseDragSensitivity (220);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setComponentID (id);
    content.addAndMakeVisible (slider);
    attachSlider (slider, id);
    // After attachSlider(), because the attachment sets the parameter's default as the
    // double-click value and would replace this one.
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.onValueChange = [this] { refreshValueTexts(); };

    box.setComponentID ("value:" + id);
    content.addAndMakeVisible (box);
    // Text the parser can't read leaves the parameter alone. Either way the box returns to the
    // parameter's own formatted value, here or, if it still counts as being edited, at a later
    // tick.
    box.onTextTyped = [this, id, parse = std::move (parser)] (juce::String& text)
    {
        if (const auto typed = parse (text))
            processor.setParameterByName (id, (float) *typed);
        refreshValueTexts();
    };
}

//==============================================================================
void KestovarEditor::resized()
{
    // The children keep their design coordinates at every window size; just the transform changes.
    // What the scaled design leaves free is split evenly between the two sides, and paint() uses
    // the same transform for what the editor draws itself.
    const float s = scaleForSize (getWidth(), getHeight());
    designTransform = juce::AffineTransform::scale (s).translated (((float) getWidth() - designWidth * s) / 2.0f,
                                                                   ((float) getHeight() - designHeight * s) / 2.0f);
    content.setTransform ({});
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (designTransform);
    shownScale = s;

    if (ready)
    {
        processor.setUiScale (s);
        // The setting is written once the size has settled, not at every step of a drag.
        if (std::abs (s - settingScale) > 0.001)
        {
            // Each further step of a drag starts the wait again, because the time is taken anew.
            pendingScale = s;
            pendingScaleSince = now();
        }
        else
        {
            // Back at the stored size, so a write still waiting is dropped.
            pendingScale = -1.0;
        }
    }
    layOut();
}

// Stores the window scale once no resize has come for scaleSettleMs and no mouse button is down,
// so holding the corner still in mid-drag doesn't count. evenIfMoving skips the wait, for closing.
void KestovarEditor::writeSettledScale (bool evenIfMoving)
{
    // A negative scale means that nothing is waiting.
    if (pendingScale < 0.0)
        return;
    const bool settled = now() - pendingScaleSince >= scaleSettleMs
                         && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    if (! (settled || evenIfMoving))
        return;
    // Compared with the setting as it is now, so a value that is already there is not written
    // again.
    if (std::abs (pendingScale - getUiScale()) > 0.001)
        setUiScale (pendingScale);
    settingScale = pendingScale;
    pendingScale = -1.0;
}

// Places everything in design units for both views. Controls of the hidden view get bounds too, so
// switching needs no separate setup. Captions drawn in paint() repeat several of these positions
// and have to be moved with them.
void KestovarEditor::layOut()
{
    const bool advanced = shown.advancedView;

    darkButton.setBounds (782, 49, 26, 26);
    randomButton.setBounds (740, 49, 26, 26);
    nextButton.setBounds (706, 49, 26, 26);
    previousButton.setBounds (480, 49, 26, 26);
    loopName.setBounds (510, 40, 192, 44);
    kindTag.setBounds (556, 82, 100, 16);
    advancedButton.setBounds (384, 49, 84, 26);
    updateButton.setBounds (308, 49, 66, 26);

    loopView.setBounds (40, 116, advanced ? 672 : 768, 236);
    pileStrip.setBounds (40, 362, 768, 32);

    // Buttons 25 high at a pitch of 24 overlap by one unit, so neighbours share a border line.
    for (int i = 0; i < cutButtons.size(); ++i)
        cutButtons[i]->setBounds (advanced ? 67 : 241, 422 + 24 * i, 66, 25);
    sensSlider.setBounds (39, 424, 16, 93);

    // The advanced view moves CHAOS 4 to the left and, through the minus sign, MIX 4 to the right.
    // Their centres become 270 and 578 instead of 274 and 574, the figures paint() uses for the
    // captions.
    const int shift = advanced ? -4 : 0;
    chaosKnob.setBounds (226 + shift, 432, 96, 96);
    chaosBox.setBounds (214 + shift, 538, 120, 24);
    // Out of the simple view SWING waits, hidden, where MIX is.
    swingKnob.setBounds (advanced ? 376 : 526, 432, 96, 96);
    swingBox.setBounds (advanced ? 364 : 514, 538, 120, 24);
    mixKnob.setBounds (526 - shift, 432, 96, 96);
    mixBox.setBounds (514 - shift, 538, 120, 24);
    fillTag.setBounds (621, 582, 220, 16);
    mixWithTag.setBounds (514 - shift, 582, 120, 16);

    // A chain from top to bottom: (236 - 219) / 2 is 8 in whole numbers, so the slider starts at
    // 124, its box at 192, the pitch knob at 254 and the pitch box at 303. Moving the slider moves
    // the others.
    trimSlider.setBounds (750, 116 + (236 - 219) / 2, 24, 64);
    trimBox.setBounds (716, trimSlider.getBottom() + 4, 92, 24);
    pitchKnob.setBounds (741, trimBox.getBottom() + 38, 43, 43);
    transposeBox.setBounds (716, trimBox.getBottom() + 87, 92, 24);

    // As wide as the caption needs plus 24, and centred on x = 731, where the captions below it
    // are centred too.
    const int grooveWidth = grooveButton.idealWidth();
    grooveButton.setBounds (731 - (grooveWidth + 24) / 2, 462, grooveWidth + 24, 36);

    // Two columns, filled row by row: i = 3 is the right column of the second row, at x = 179 and
    // y = 445, and gridOrder makes it FILTER. The ninth button, DRIVE, is 49 wide and so spans
    // both columns with their shared line.
    for (int i = 0; i < 9; ++i)
    {
        auto& b = effectButtons[(size_t) gridOrder[i]];
        b.setBounds (i % 2 == 0 ? 155 : 179, 422 + 23 * (i / 2), i == 8 ? 49 : 25, 24);
        b.cornerShape = i == 0 ? QmButton::topLeftOnly : i == 1 ? QmButton::topRightOnly
                        : i == 8 ? QmButton::bottomEnd : QmButton::noCorners;
    }

    aboutPanel->setBounds (0, 0, designWidth, designHeight);
    aboutHotspot->setBounds (36, 36, 268, 52);
}

//==============================================================================
void KestovarEditor::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    // Filled before the transform is added, so the margins beside the scaled design are covered as
    // well.
    g.fillAll (pal[0]);
    g.addTransform (designTransform);

    const auto titleFont = uiFont (22.0f), makerFont = uiFont (10.0f), tagFont = uiFont (11.0f);
    // The height of title, gap and tag line together; the next line centres that block in the 44
    // units below y = 40.
    const float c = titleFont.getHeight() + 4.0f + tagFont.getHeight();
    const float d = (44.0f - c) / 2.0f + 40.0f;
    const float titleBaseline = d + titleFont.getAscent();

    drawLogo (g, 40.0f, d + c / 2.0f - 17.0f, 34.0f);
    g.setColour (pal[4]);
    drawTrackedText (g, titleFont, "KESTOVAR", 88.0f, titleBaseline, 9.24f);
    const float makerX = 88.0f + trackedTextWidth (titleFont, "KESTOVAR", 9.24f) + 9.24f + 4.0f;
    g.setColour (pal[5]);
    drawTrackedText (g, makerFont, "by quillmore", makerX, titleBaseline, 0.4f);
    const juce::String tagLine ("ROLL THE PLIBS");
    const float makerEnd = makerX + trackedTextWidth (makerFont, "by quillmore", 0.4f);
    // Spreads the tag line until it ends where the maker's name ends: the missing width is divided
    // among the 13 gaps between its 14 characters.
    const float tagSpacing = (makerEnd - 88.0f - trackedTextWidth (tagFont, tagLine, 0.0f)) / (float) (tagLine.length() - 1);
    drawTrackedText (g, tagFont, tagLine, 88.0f, d + titleFont.getHeight() + 4.0f + tagFont.getAscent(), tagSpacing);

    // Begun after the logo and title, which therefore stay at full strength. The layer dims just
    // what paint() draws; the child components are dimmed by dimForBypass().
    if (lastBypass)
        g.beginTransparencyLayer (bypassAlpha);

    const bool advanced = shown.advancedView;
    // Limited because it indexes cutModeTexts. A missing parameter reads as 0.
    const int cut = juce::jlimit (0, 3, juce::roundToInt (value ("cut")));
    if (advanced)
    {
        g.setColour (pal[4]);
        const auto bigFont = uiFont (19.0f);
        drawCentredIn (g, bigFont, cutModeTexts[cut], { 0.0f, 538.0f, 200.0f, 24.0f });
        drawCentredIn (g, bigFont, shownKeepText, { 631.0f, 538.0f, 200.0f, 24.0f });
    }

    g.setColour (pal[5]);
    if (advanced)
    {
        drawCaptionCentred (g, "Cut", 100.0f, 564.0f, 14.0f);
        // Cuts 2 and 3, the 1/8 and 1/4 notes, swing in eighths, the other two in sixteenths.
        drawCaptionCentred (g, juce::String ("Swing ") + (cut > 1 ? "1/8" : "1/16"), 424.0f, 564.0f, 14.0f);
    }
    drawCaptionCentred (g, "Chaos", advanced ? 270.0f : 274.0f, 564.0f, 14.0f);
    drawCaptionCentred (g, "Mix", advanced ? 578.0f : 574.0f, 564.0f, 14.0f);

    if (advanced)
    {
        drawCaptionCentred (g, "Pattern", 731.0f, 564.0f, 14.0f);
        drawCaptionCentred (g, "Pitch", 762.0f, (float) transposeBox.getBottom() + 2.0f, 14.0f);
        drawCaptionCentred (g, "Trim", 762.0f, (float) trimBox.getBottom() + 2.0f, 14.0f);
        // Faded unless the cut is at hits, the same condition under which refreshValueTexts()
        // enables the slider.
        g.setColour (cut != 0 ? pal[5].withMultipliedAlpha (0.35f) : pal[5]);
        const float top = (float) sensSlider.getBottom() + 4.0f;
        drawCaptionCentred (g, formatPercent (value ("sens")), 47.0f, top, 14.0f);
        drawCaptionCentred (g, "Sens", 47.0f, top + 14.0f, 14.0f);

        // A short line from the effect buttons, which end at x = 204, to the chaos knob, whose
        // bounds begin at 222 in this view.
        g.setColour (pal[4]);
        g.fillRect (204.0f, 479.5f, 20.0f, 1.0f);
    }

    if (lastBypass)
    {
        // The layer has to be closed under the same condition that opened it. The word is drawn
        // after that, at full strength.
        g.endTransparencyLayer();
        g.setColour (pal[6]);
        drawCaptionCentred (g, "Bypassed", 424.0f, 602.0f, 14.0f);
    }
}

// The logo is drawn in a square of 32 units and scaled to the size asked for: 44 gives a factor of
// 1.375.
void KestovarEditor::drawLogo (juce::Graphics& g, float x, float y, float size)
{
    const auto& pal = palette();
    const auto t = juce::AffineTransform::scale (size / 32.0f).translated (x, y);

    juce::Path rods;
    for (bool mirrored : { false, true })
    {
        // Mirrors x about the middle of the square: 5 becomes 27, so one set of points gives both
        // crossed rods.
        const auto mx = [mirrored] (float px) { return mirrored ? 32.0f - px : px; };
        juce::Path line, rod;
        line.startNewSubPath (mx (5.0f), 5.0f);
        line.lineTo (mx (27.0f), 27.0f);
        juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath (rod, line);
        rods.addPath (rod);
        for (auto knob : { juce::Point<float> (5.9f, 3.4f), { 3.4f, 5.9f }, { 26.1f, 28.6f }, { 28.6f, 26.1f } })
            rods.addEllipse (mx (knob.x) - 2.0f, knob.y - 2.0f, 4.0f, 4.0f);
    }
    g.setColour (pal[4]);
    g.fillPath (rods, t);

    // Filled with the background colour first, so the die hides the place where the rods cross;
    // the outline and pips go on top.
    juce::Path die;
    die.addRoundedRectangle (8.5f, 8.5f, 15.0f, 15.0f, 3.8f);
    g.setColour (pal[0]);
    g.fillPath (die, t);
    g.setColour (pal[4]);
    g.strokePath (die, juce::PathStrokeType (2.0f), t);

    juce::Path pips;
    for (auto pip : { juce::Point<float> (12.6f, 12.6f), { 19.4f, 12.6f }, { 16.0f, 16.0f }, { 12.6f, 19.4f },
                      { 19.4f, 19.4f } })
        pips.addEllipse (pip.x - 1.45f, pip.y - 1.45f, 2.9f, 2.9f);
    g.fillPath (pips, t);
}

//==============================================================================
void KestovarEditor::repaintAreas()
{
    // Repainting the editor redraws the children inside it as well.
    repaint();
}

// For a switch made in this window: it stores the setting and then shows it. The timer, which
// finds the setting already changed, calls just showPalette().
void KestovarEditor::applyDarkMode (bool shouldBeDark)
{
    dark = shouldBeDark;
    setDarkMode (dark);
    showPalette();
}

void KestovarEditor::showPalette()
{
    darkButton.kind = dark ? 7 : 6;
    darkButton.setTooltip (dark ? "Light mode" : "Dark mode");
    darkButton.repaint();

    // The tip look takes the palette at every drawing; a tip showing now follows at once.
    tipWindow->repaint();

    refreshValueTexts();
    repaint();
}

// Brings the window in line with the processor's view flag, whether a click or a restored state
// changed it.
void KestovarEditor::setAdvancedView()
{
    takeSnapshot();
    const bool a = shown.advancedView;
    // The timer compares this toggle state with the snapshot to notice a change of view, so it has
    // to be set here or the timer would switch again at every tick.
    advancedButton.setToggleState (a, juce::dontSendNotification);
    advancedButton.setTooltip (a ? "Back to the simple view (what you set here keeps working)"
                                 : "All the controls: CUT, TRIM, PITCH, SENS, SWING, DELAY, the CHAOS effects, GROOVE, "
                                   "and each slice's pitch, volume and effects (a dot here: some of them are in use)");

    for (juce::Component* c : { (juce::Component*) &trimSlider, (juce::Component*) &trimBox,
                                (juce::Component*) &pitchKnob, (juce::Component*) &transposeBox,
                                (juce::Component*) &sensSlider, (juce::Component*) &grooveButton,
                                (juce::Component*) &swingKnob, (juce::Component*) &swingBox,
                                (juce::Component*) &fillTag })
        c->setVisible (a);
    for (auto& b : effectButtons)
        b.setVisible (a);
    for (auto* b : cutButtons)
        b->setVisible (a);
    loopView.delayBox.setVisible (a);
    if (! a)
        loopView.leaveAdvancedView();

    // The two views place several controls differently, so the layout is done again.
    resized();
    repaint();
}

void KestovarEditor::showAbout()
{
    // Showing the panel also takes the resize corner away, through its visibilityChanged().
    aboutPanel->setVisible (true);
    // Needed because several buttons and tags were added to the content after the panel and would
    // lie above it. It takes no keyboard focus.
    aboutPanel->toFront (false);
}

// Shows the corner when neither the About panel nor a card covers the design. The null tests
// matter while the window is being built or taken down.
void KestovarEditor::refreshCornerResizer()
{
    showCornerResizer (! (aboutPanel != nullptr && aboutPanel->isVisible()) && ! (coverWatch != nullptr && coverWatch->showsCard()));
}

void KestovarEditor::showCornerResizer (bool visible)
{
    // The framework shows its corner again at every resize, so hiding it would not last: it is
    // taken away while the design is covered and made anew after.
    if (visible == (resizableCorner != nullptr))
        return;
    setResizable (true, visible);
    // A corner made anew would lie above the tooltip window.
    if (tipWindow != nullptr)
        tipWindow->toFront (false);
}

//==============================================================================
bool KestovarEditor::fillStepNow() const
{
    // The shown step is tested before it is used as an index; one outside the table counts as no
    // fill.
    const int step = processor.mainPlayer.shownStep.load();
    return juce::isPositiveAndBelow (step, SlicePlayer::tableSize) && processor.mainPlayer.fillStep[(size_t) step].load();
}

// Called from control callbacks as well as by the timer, so it changes just what differs and sends
// no notifications back.
void KestovarEditor::refreshValueTexts()
{
    const auto show = [] (ValueBox& box, const juce::String& text)
    {
        // A box someone is typing in is left alone, or the next tick would overwrite the text.
        if (! box.isBeingEdited() && box.getText() != text)
            box.setText (text, juce::dontSendNotification);
    };
    show (chaosBox, formatPercent (value ("chaos")));
    show (swingBox, formatPercent (value ("swing")));
    show (mixBox, formatPercent (value ("mix")));

    const bool fill = fillStepNow();
    // During a fill step the box shows the fill's own transpose, not the parameter, and the accent
    // colour marks it.
    show (transposeBox, formatSemitones (fill ? processor.fillScheduler.shownFillTranspose.load() : value ("transpose")));
    if (fill != transposeAccent)
    {
        transposeAccent = fill;
        transposeBox.repaint();
    }

    show (trimBox, formatDecibels (value ("trim")));

    const int cut = juce::roundToInt (value ("cut"));
    for (int i = 0; i < cutButtons.size(); ++i)
        cutButtons[i]->setToggleState (cut == i, juce::dontSendNotification);
    sensSlider.setEnabled (cut == 0);

    const bool keep = processor.getBoolParameter ("keep");
    // The texts that depend on these two are drawn by paint(), so a change needs the whole editor
    // repainted.
    if (cut != lastCut || keep != lastKeep)
    {
        lastCut = cut;
        lastKeep = keep;
        repaint();
    }
}

void KestovarEditor::updateTransportButtons()
{
    const bool a = processor.thruOn.load(), b = processor.captureOn.load(), g = shown.grabPending;
    const int n = shown.captureBars;

    loopView.thruButton.setToggleState (a, juce::dontSendNotification);
    // CAPTURE also lights while a grab is pending, unless THRU is on.
    loopView.captureButton.setToggleState (b || (g && ! a), juce::dontSendNotification);
    for (size_t i = 0; i < LoopDisplay::captureLengths.size(); ++i)
        loopView.barButtons[(int) i]->setToggleState (n == LoopDisplay::captureLengths[i], juce::dontSendNotification);

    // A negative progress means none is shown. Outside recording both buttons get it; otherwise
    // each shows the bar's progress just while it is on.
    const float p = processor.isRecordArmed() ? processor.getBarProgress() : -1.0f;
    const auto follow = [] (QmButton& button, float now)
    {
        // Compared with the value last drawn, so small steps add up until they pass 0.004 and a
        // repaint is worth it.
        if (std::abs (button.progress - now) > 0.004f)
        {
            button.progress = now;
            button.repaint();
        }
    };
    follow (loopView.thruButton, a ? p : -1.0f);
    follow (loopView.captureButton, b ? p : -1.0f);

    const auto& status = shown.recordingStatusText;
    if (a != lastThru || status != shownStatusText)
    {
        lastThru = a;
        shownStatusText = status;
        loopView.repaint();
    }
}

// Decides the dot on the advanced button: true when something the simple view hides differs from
// its starting value. In the advanced view itself there is nothing to point out.
bool KestovarEditor::advancedSettingsInUse() const
{
    if (shown.advancedView)
        return false;
    // The small tolerances keep rounding in the conversion from 0..1 from counting as a change.
    if (std::abs (value ("trim")) > 0.01f || std::abs (value ("transpose")) > 0.001f)
        return true;
    const int cut = juce::roundToInt (value ("cut"));
    if (cut != 2 || std::abs (value ("swing") - 50.0f) > 0.5f || juce::roundToInt (value ("fillevery")) != 2
        || juce::roundToInt (value ("filllength")) != 0)
        return true;
    if (cut == 0 && std::abs (value ("sens") - 50.0f) > 0.5f)
        return true;

    const int kind = processor.loopKind.load();
    for (const char* id : { "rev", "pitch", "pan", "filter", "stutter", "volume", "reverb", "delay", "drive", "groove" })
    {
        // Every switch is expected on but GROOVE, which starts on and follows the loop's kind.
        const bool expected = juce::String (id) != "groove"
                              || KestovarProcessor::loopKindDefault (id, kind).value_or (1.0f) > 0.5f;
        if ((value (id) > 0.5f) != expected)
            return true;
    }

    const auto& player = processor.mainPlayer;
    // Looks just at slices the loop has now; entries beyond the count don't light the dot.
    const int slices = juce::jlimit (0, SlicePlayer::tableSize, (int) player.sliceCount.load());
    for (int i = 0; i < slices; ++i)
        if (player.slicePitch[(size_t) i].load() != 0 || player.sliceDb[(size_t) i].load() != 0
            || player.neverMask[(size_t) i].load() != 0 || player.alwaysMask[(size_t) i].load() != 0)
            return true;
    return false;
}

//==============================================================================
void KestovarEditor::act (const std::function<void()>& action)
{
    // The snapshot is taken under the same lock as the action, so "shown" holds its result before
    // another holder of the lock can change it. Others wait as long as the action runs.
    const juce::ScopedLock lock (processor.stateLock);
    action();
    takeSnapshot();
}

// Copies the processor's state into "shown", which painting and layout read instead of asking the
// processor for each value.
void KestovarEditor::takeSnapshot()
{
    processor.copyEditorSnapshot (shown);
}

void KestovarEditor::clickPreview()
{
    // The button's look is not changed here: the timer follows the processor's preview flag.
    act ([this] { processor.togglePreview(); });
}

void KestovarEditor::clickThru()
{
    act ([this] { processor.clickThru(); });
    updateTransportButtons();
    loopView.repaint();
}

void KestovarEditor::clickCapture (bool shiftHeld)
{
    act ([this, shiftHeld] { processor.clickCapture (shiftHeld); });
    updateTransportButtons();
    loopView.repaint();
}

void KestovarEditor::clickCaptureLength (int index)
{
    // An index without a capture length is ignored, since it is used on the array below.
    if (! juce::isPositiveAndBelow (index, (int) LoopDisplay::captureLengths.size()))
        return;
    act ([this, index] { processor.setCaptureBars (LoopDisplay::captureLengths[(size_t) index]); });
    updateTransportButtons();
}

void KestovarEditor::clickUpdate()
{
    const auto update = latestUpdate ? latestUpdate() : LatestUpdate();
    appendToLog ("Move: UPDATE clicked (" + update.version + ")");
    // The record only ever holds such an address; it is checked again here because this is what
    // hands it to the system.
    if (update.url.isNotEmpty() && isAcceptableUpdateUrl (update.url) && openUrl)
        openUrl (juce::URL (update.url));
}

//==============================================================================
namespace
{
constexpr int maxTooltipNotes = 240;

// Release notes on one line for a tooltip: no control or direction-changing characters, runs of
// white space as one blank, and no longer than a tooltip can show.
juce::String tooltipNotes (const juce::String& notes)
{
    // Blanks are remembered and written just before the next kept character, so none stands at the
    // start or end, and a line break followed by two spaces becomes one blank.
    juce::String out;
    bool blank = false;
    // Stops soon after the limit is passed, so very long notes are not walked to their end.
    for (auto p = notes.getCharPointer(); ! p.isEmpty() && out.length() <= maxTooltipNotes; ++p)
    {
        const auto c = *p;
        // Control characters, zero-width characters and direction marks, direction overrides,
        // direction isolates and the byte order mark.
        const bool unwanted = c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x200b && c <= 0x200f)
                              || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
        // An unwanted character counts as a blank instead of vanishing, so the words on either
        // side of it stay apart.
        if (unwanted || juce::CharacterFunctions::isWhitespace (c))
        {
            blank = true;
            continue;
        }
        if (blank && out.isNotEmpty())
            out << ' ';
        blank = false;
        out << juce::String::charToString (c);
    }
    // Keeps at most 239 characters and adds the ellipsis, which makes 240.
    if (out.length() > maxTooltipNotes)
        out = out.substring (0, maxTooltipNotes - 1).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
    return out;
}
} // namespace

void KestovarEditor::refreshUpdateNotice()
{
    const auto update = latestUpdate ? latestUpdate() : LatestUpdate();
    // Runs at every tick, so it goes on just when the version has changed.
    if (update.version == shownUpdateVersion)
        return;
    shownUpdateVersion = update.version;
    // An empty version hides the button.
    updateButton.setVisible (update.version.isNotEmpty());
    resized();
    auto tip = "KESTOVAR " + update.version + " is out (you have " ZOLT_VERSION "). Click to get it";
    if (const auto notes = tooltipNotes (update.notes); notes.isNotEmpty())
        tip << ": " << notes;
    updateButton.setTooltip (tip);
}

//==============================================================================
void KestovarEditor::dimForBypass (bool bypassed)
{
    // Compared as bytes because a component stores its alpha in 8 bits: 0.35 would be read back as
    // 89 / 255, about 0.349, and look different every time.
    const auto alpha = alphaByte (bypassed ? bypassAlpha : 1.0f);
    for (auto* child : content.getChildren())
    {
        // The About panel and open cards keep their full strength, so they stay readable during
        // bypass.
        if (child == aboutPanel.get() || child->getComponentID().endsWith ("Card"))
            continue;
        if (alphaByte (child->getAlpha()) != alpha)
            child->setAlpha ((float) alpha / 255.0f);
    }
    // paint() reads lastBypass, which the timer has set before calling this.
    repaint();
}

void KestovarEditor::refreshFillRings()
{
    // -1 stands for no fill step, so the start and the end of a fill both show up as a change.
    const float f = fillStepNow() ? processor.fillScheduler.shownFillChaos.load() : -1.0f;
    if (std::abs (f - shownFillChaos) <= 0.001f)
        return;
    shownFillChaos = f;
    chaosKnob.getProperties().set ("fill", (double) f);
    // Given as the place on the knob's travel, 0 to 1, not in semitones; -1 again means no fill.
    pitchKnob.getProperties().set (
        "fill", f < 0.0f ? -1.0 : pitchKnob.valueToProportionOfLength (processor.fillScheduler.shownFillTranspose.load()));
    chaosKnob.repaint();
    pitchKnob.repaint();
}

// Each part compares with what was last shown and repaints just on a difference, so a tick in
// which nothing changed costs little.
void KestovarEditor::timerCallback()
{
    // Copied first, because the snapshot overwrites it.
    const auto statusBefore = shown.statusText;
    takeSnapshot();
    // A host restoring a state while the window is open can switch the view and the status.
    if (shown.advancedView != advancedButton.getToggleState())
        setAdvancedView();
    if (shown.statusText != statusBefore)
        loopName.repaint();

    // Another window of the plug-in may have switched the shared setting.
    if (const bool darkSetting = isDarkMode(); darkSetting != dark)
    {
        dark = darkSetting;
        showPalette();
    }

    const bool bypassed = processor.isBypassed();
    if (bypassed != lastBypass)
    {
        lastBypass = bypassed;
        dimForBypass (bypassed);
    }

    refreshValueTexts();
    refreshUpdateNotice();
    updateTransportButtons();
    loopView.delayBox.refreshIfChanged();

    // Compared for being different, not greater, so any change of the counter counts.
    const int changes = processor.changeCount.load();
    if (changes != lastChangeCount)
    {
        lastChangeCount = changes;
        repaint();
    }
    if (shown.pileChangeCount != lastPileCount)
    {
        lastPileCount = shown.pileChangeCount;
        pileStrip.repaint();
    }

    const bool inUse = advancedSettingsInUse();
    if (inUse != advancedButton.markerDot)
    {
        advancedButton.markerDot = inUse;
        advancedButton.repaint();
    }

    const int withTrack = processor.mixWithTrack.load() ? 1 : 0;
    if (withTrack != lastMixWithTrack)
    {
        lastMixWithTrack = withTrack;
        mixWithTag.repaint();
    }

    const auto keepText = processor.keepStatusText();
    if (keepText != shownKeepText)
    {
        shownKeepText = keepText;
        repaint();
    }

    refreshFillRings();

    // The tag's component name serves as the memory of the settings it last drew.
    const auto fillKey = juce::String (value ("fillevery"), 0) + "/" + juce::String (value ("filllength"), 0);
    if (fillKey != fillTag.getName())
    {
        fillTag.setName (fillKey);
        fillTag.repaint();
    }

    const int kind = processor.loopKind.load();
    if (kind != lastLoopKind)
    {
        lastLoopKind = kind;
        kindTag.repaint();
        loopView.repaint();
    }

    const bool previewOn = processor.preview.load();
    if (previewOn != lastPreview)
    {
        lastPreview = previewOn;
        // The Preview button: on shows stop, off shows play.
        loopView.previewButton.setToggleState (previewOn, juce::dontSendNotification);
        loopView.previewButton.kind = previewOn ? 5 : 4;
        loopView.previewButton.repaint();
    }

    const bool playing = processor.playerActive.load();
    const int step = processor.mainPlayer.shownStep.load();
    const double position = processor.mainPlayer.shownPosition.load();
    // While nothing plays, step and position don't count, so a stopped loop causes no repaints.
    // Stopping itself still gives one, because "playing" has changed.
    const bool still = playing == lastPlaying
                       && (! playing || (step == lastPlayingStep && std::abs (position - lastPlayPosition) <= 0.005));
    if (! still)
    {
        lastPlaying = playing;
        lastPlayingStep = step;
        lastPlayPosition = position;
        loopView.repaint();
    }

    // At each tick, so a new size is stored soon after the mouse is released and the wait is over.
    writeSettledScale (false);
}

//==============================================================================
namespace
{
std::optional<juce::File> droppedItem (const juce::String& path)
{
    // Only whole paths: a relative one (or "~x") would be read against whatever the working folder is.
    const auto file = platform::fileAtFullPath (path);
    if (file == juce::File())
        return std::nullopt;
    return file;
}
} // namespace

bool KestovarEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file or folder is enough to accept the drag; filesDropped() passes over the rest.
    for (const auto& path : files)
        if (const auto file = droppedItem (path); file && (isAudioFile (*file) || file->isDirectory()))
            return true;
    return false;
}

void KestovarEditor::setFileDragHover (bool hovering)
{
    loopView.fileDragHover = hovering;
    loopView.repaint();
}

void KestovarEditor::fileDragEnter (const juce::StringArray&, int, int) { setFileDragHover (true); }

void KestovarEditor::fileDragExit (const juce::StringArray&) { setFileDragHover (false); }

// Takes the first usable item and ignores what follows: a text file, then two loops, loads the
// first loop. A folder ahead of them would be loaded instead.
void KestovarEditor::filesDropped (const juce::StringArray& files, int, int)
{
    setFileDragHover (false);
    for (const auto& path : files)
    {
        const auto file = droppedItem (path);
        if (! file)
            continue;
        if (file->isDirectory())
        {
            act ([this, &file] { processor.loadFolder (*file); });
            break;
        }
        if (isAudioFile (*file))
        {
            act ([this, &file] { processor.loadLoopFile (*file); });
            break;
        }
    }
    repaintAreas();
}

//==============================================================================
KestovarEditor* findKestovarEditor (const juce::WeakReference<juce::Component>& component)
{
    // Gives nullptr when the component is gone, and also when it is not this kind of editor.
    return dynamic_cast<KestovarEditor*> (component.get());
}

// Gives the value in the parameter's own units, not the host's 0 to 1: a straight swing reads as
// 50.
float editorParameterValue (const KestovarEditor& editor, const juce::String& parameterId)
{
    // The parameter itself, not the tree's copy: inside a control's callback the copy may not have
    // caught up yet.
    if (auto* p = editor.parameter (parameterId))
        return p->convertFrom0to1 (p->getValue());
    // A missing parameter reads as 0.
    return 0.0f;
}
