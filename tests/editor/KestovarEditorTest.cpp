// The full editor's construction, its scaling and layout in both views, its knobs and value boxes.
#include "KestovarEditorFixture.h"

#include "common/TestSupport.h"
#include "ui/UiSettings.h"

#include <cmath>

namespace
{
using kested::FullEditorFixture;

// Gives the component's whole area in the editor's own coordinates, not the display's.
// getLocalArea applies every transform and offset on the way up, so a scaled child comes out at
// the size it is seen at, where getBounds() would still give design units.
juce::Rectangle<float> onScreen (juce::Component& c, juce::Component& editor)
{
    return editor.getLocalArea (&c, c.getLocalBounds().toFloat());
}

// Compares position and size one by one, so an error in one cannot cancel an error in another. The
// limit itself counts as too far, and a NaN on either side gives false.
bool near (juce::Rectangle<float> a, juce::Rectangle<float> b, float tolerance = 1e-3f)
{
    return std::abs (a.getX() - b.getX()) < tolerance && std::abs (a.getY() - b.getY()) < tolerance
           && std::abs (a.getWidth() - b.getWidth()) < tolerance && std::abs (a.getHeight() - b.getHeight()) < tolerance;
}

//==============================================================================
TEST_F (FullEditorFixture, LaysOutBothViews)
{
    // One row of the layout table. An empty advanced rectangle means that the part stays where the
    // simple view has it.
    struct Part
    {
        juce::Component* component;
        juce::Rectangle<int> simple, advanced;
        bool visibleInSimple;
    };
    auto& e = *editor;
    // Default-constructed, so it has no size. That makes it usable as the "does not move" mark,
    // since no part in the table is expected to have an empty area.
    const juce::Rectangle<int> same;
    const std::vector<Part> parts = {
        { &e.darkButton, { 782, 49, 26, 26 }, same, true },
        { &e.randomButton, { 740, 49, 26, 26 }, same, true },
        { &e.nextButton, { 706, 49, 26, 26 }, same, true },
        { &e.previousButton, { 480, 49, 26, 26 }, same, true },
        { &e.loopName, { 510, 40, 192, 44 }, same, true },
        { &e.kindTag, { 556, 82, 100, 16 }, same, true },
        { &e.advancedButton, { 384, 49, 84, 26 }, same, true },
        { &e.loopView, { 40, 116, 768, 236 }, { 40, 116, 672, 236 }, true },
        { &e.pileStrip, { 40, 362, 768, 32 }, same, true },
        { e.cutButtons[0], { 241, 422, 66, 25 }, { 67, 422, 66, 25 }, false },
        { e.cutButtons[3], { 241, 494, 66, 25 }, { 67, 494, 66, 25 }, false },
        { &e.sensSlider, { 39, 424, 16, 93 }, same, false },
        { &e.chaosKnob, { 226, 432, 96, 96 }, { 222, 432, 96, 96 }, true },
        { &e.chaosBox, { 214, 538, 120, 24 }, { 210, 538, 120, 24 }, true },
        { &e.swingKnob, { 526, 432, 96, 96 }, { 376, 432, 96, 96 }, false },
        { &e.swingBox, { 514, 538, 120, 24 }, { 364, 538, 120, 24 }, false },
        { &e.mixKnob, { 526, 432, 96, 96 }, { 530, 432, 96, 96 }, true },
        { &e.mixBox, { 514, 538, 120, 24 }, { 518, 538, 120, 24 }, true },
        { &e.fillTag, { 621, 582, 220, 16 }, same, false },
        { &e.mixWithTag, { 514, 582, 120, 16 }, { 518, 582, 120, 16 }, true },
        { &e.trimSlider, { 750, 124, 24, 64 }, same, false },
        { &e.trimBox, { 716, 192, 92, 24 }, same, false },
        { &e.pitchKnob, { 741, 254, 43, 43 }, same, false },
        { &e.transposeBox, { 716, 303, 92, 24 }, same, false },
        { e.aboutPanel.get(), { 0, 0, 848, 656 }, same, false },
        { e.aboutHotspot.get(), { 36, 36, 268, 52 }, same, true },
        // The effect grid: Pitch, Rev, Pan, Filter, Stutter, Volume, Delay, Reverb, Drive.
        { &e.effectButtons[1], { 155, 422, 25, 24 }, same, false },
        { &e.effectButtons[0], { 179, 422, 25, 24 }, same, false },
        { &e.effectButtons[7], { 155, 491, 25, 24 }, same, false },
        { &e.effectButtons[6], { 179, 491, 25, 24 }, same, false },
        { &e.effectButtons[8], { 155, 514, 49, 24 }, same, false },
    };
    EXPECT_FALSE (e.updateButton.isVisible()); // until a newer release is known
    // Both views are checked on the same window, simple first, so the second pass also shows that
    // switching moves the parts already there and does not need a new editor.
    for (bool advanced : { false, true })
    {
        setAdvanced (advanced);
        for (const auto& part : parts)
        {
            // The CHAOS knob has its own advanced rectangle and is expected at x 226, then 222;
            // the dark button has an empty one and is expected at x 782 both times.
            const auto expected = advanced && ! part.advanced.isEmpty() ? part.advanced : part.simple;
            EXPECT_EQ (part.component->getBounds(), expected) << part.component->getName() << " " << advanced;
            // Bounds are relative to the parent, so the numbers above are design coordinates only
            // if the part sits directly on the content component.
            EXPECT_EQ (part.component->getParentComponent(), &e.content);
            // The About panel is left out because it stays hidden in both views until the hotspot
            // is clicked. Everything else in the table has to show in the advanced view.
            if (part.component != e.aboutPanel.get())
                EXPECT_EQ (part.component->isVisible(), advanced || part.visibleInSimple)
                    << part.component->getName() << " " << advanced;
        }
    }
    // The width follows the button's own text, so it is worked out here and not written in the
    // table. The button is centred on x 731 with integer division: an ideal width of 61 would give
    // 85 wide at x 689.
    const int w = e.grooveButton.idealWidth();
    EXPECT_EQ (e.grooveButton.getBounds(), juce::Rectangle<int> (731 - (w + 24) / 2, 462, w + 24, 36));
    // The effect buttons form one block: neighbours overlap by a pixel (155 + 25 is 180, the next
    // starts at 179), and the wide one at the bottom ends at 204 like the column above it. Only
    // buttons on the block's outer corners get a corner shape.
    EXPECT_EQ (e.effectButtons[1].cornerShape, QmButton::topLeftOnly);
    EXPECT_EQ (e.effectButtons[0].cornerShape, QmButton::topRightOnly);
    EXPECT_EQ (e.effectButtons[8].cornerShape, QmButton::bottomEnd);
    EXPECT_EQ (e.effectButtons[3].cornerShape, QmButton::noCorners);

    // The editor holds only the design surface, the corner resizer and the tooltip window in front.
    EXPECT_EQ (e.content.getComponentID(), "content");
    // The last child is drawn in front, so tooltips are never covered by the content or the
    // resizer.
    EXPECT_EQ (e.getChildren().getLast(), e.tipWindow.get());
    for (auto* c : e.getChildren())
        EXPECT_TRUE (c == &e.content || c == e.tipWindow.get() || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr);
}

TEST_F (FullEditorFixture, ScalesTheDesignUniformlyAndCentresIt)
{
    // A window size and the scale the design should take in it.
    struct Case
    {
        int width, height;
        float scale; // the smaller of the two ratios
    };
    // Covers windows with the design's proportions, wider ones and taller ones. At 2000 x 800 the
    // ratios are about 2.36 and 1.22; the smaller wins, so the design is about 1034 wide and
    // starts near x 483.
    for (const auto& c : { Case { 848, 656, 1.0f }, Case { 1696, 656, 1.0f }, Case { 509, 394, 509.0f / 848.0f },
                           Case { 1696, 1312, 2.0f }, Case { 848, 1312, 1.0f }, Case { 1000, 2000, 1000.0f / 848.0f },
                           Case { 2000, 800, 800.0f / 656.0f } })
    {
        editor->setSize (c.width, c.height);
        const float s = c.scale;
        const juce::Rectangle<float> design ((c.width - 848.0f * s) / 2.0f, (c.height - 656.0f * s) / 2.0f, 848.0f * s,
                                             656.0f * s);
        EXPECT_TRUE (near (onScreen (editor->content, *editor), design, 0.01f))
            << c.width << "x" << c.height << " " << onScreen (editor->content, *editor).toString();
        // A child must follow the same scale and offset as the surface it lies on. At 1696 x 1312
        // there is no offset and the MIX knob lands at 1052, 864 with sides of 192.
        EXPECT_TRUE (near (onScreen (editor->mixKnob, *editor),
                           juce::Rectangle<float> (526, 432, 96, 96) * s + design.getPosition(), 0.01f));
        EXPECT_NEAR (editor->designScale(), s, 1e-6);
        // The processor holds the scale too, so that it can be saved with the host's state, and it
        // has to be up to date without a tick.
        EXPECT_NEAR (processor.uiScale, s, 1e-6);
    }
    // A 1696 x 656 window: bands of 424 on both sides, painted in the background colour.
    editor->setSize (1696, 656);
    const auto image = picture();
    // x 200 lies in the left band, which ends at 424, and x 1500 in the right one, which begins at
    // 1272.
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (200, 300), lightPalette()[0]));
    EXPECT_TRUE (edtest::nearColour (image.getPixelAt (1500, 300), lightPalette()[0]));
}

TEST_F (FullEditorFixture, OpensAtTheStoredScale)
{
    // Two sources for the opening size: the scale in the processor's state and the one in the
    // settings file.
    struct Case
    {
        double stateScale;
        juce::var setting; // void: no setting
        int width, height;
    };
    // A positive state scale wins over the setting (1.25 beats 3.0). Zero, negative and NaN states
    // fall through to the setting, which is held between 0.6 and 2: 3.0 opens at 1696 and 0.2 at
    // 509. Text that reads as NaN or infinity gives the plain design size. Sizes are rounded: 0.8
    // gives 678.4 x 524.8, so 678 x 525.
    const Case cases[] = {
        { 0.0, {}, 848, 656 },             { 0.0, 3.0, 1696, 1312 },         { 0.0, 1.5, 1272, 984 },
        { 1.25, 3.0, 1060, 820 },          { 0.0, 0.2, 509, 394 },           { 0.0, "nan", 848, 656 },
        { 0.0, "inf", 848, 656 },          { 0.0, "-inf", 848, 656 },        { -1.0, 2.0, 1696, 1312 },
        { std::nan (""), 0.8, 678, 525 },
    };
    // The fixture's window goes first, so that each case is the processor's only editor. close()
    // leaves the pointer null, which TearDown accepts.
    close (editor);
    for (const auto& c : cases)
    {
        // Closing a window can write the scale, so the file is removed to keep an earlier case
        // from deciding this one.
        SettingsFile::location().deleteFile();
        if (! c.setting.isVoid())
            SettingsFile::set ("scale", c.setting);
        // The size is taken while the editor is built, so the state and the setting both have to
        // be in place before open().
        processor.uiScale = c.stateScale;
        auto e = open (processor);
        EXPECT_EQ (e->getWidth(), c.width) << c.stateScale << " " << c.setting.toString();
        EXPECT_EQ (e->getHeight(), c.height) << c.stateScale << " " << c.setting.toString();
        close (e);
    }
}

TEST_F (FullEditorFixture, WritesTheScaleSettingOnceTheSizeHasSettled)
{
    // Reads the raw text of the setting, where empty means that nothing has been written yet.
    const auto written = [] { return SettingsFile::getString ("scale"); };
    ASSERT_TRUE (written().isEmpty());

    // A drag of the corner: a new size every 20 ms.
    for (int step = 1; step <= 15; ++step)
    {
        editor->setSize (848 + 20 * step, 656 + 20 * step);
        advance (20.0);
        EXPECT_TRUE (written().isEmpty()) << step;
        // The same number of pixels is added to both sides, so the width has the smaller ratio and
        // sets the scale: 868 / 848 after the first step, against 676 / 656.
        EXPECT_NEAR (processor.uiScale, (848.0 + 20 * step) / 848.0, 1e-6); // saved with the host state at once
    }
    // The write is made by the editor's tick, so the clock has to pass the settling time and a
    // tick has to follow; advance() does both.
    advance (KestovarEditor::scaleSettleMs);
    EXPECT_NEAR (getUiScale(), 1148.0 / 848.0, 1e-6);

    // Back to the written size: nothing more to write.
    const auto before = SettingsFile::location().getLastModificationTime();
    // The 6 extra pixels do change the scale, as the width is the limiting side here, but the size
    // is back before any tick sees it.
    editor->setSize (848 + 20 * 15 + 6, 656 + 20 * 15);
    editor->setSize (848 + 20 * 15, 656 + 20 * 15);
    advance (2 * KestovarEditor::scaleSettleMs);
    EXPECT_EQ (SettingsFile::location().getLastModificationTime(), before);

    // A window closed straight after a resize keeps its last size.
    editor->setSize (1696, 1312);
    // No tick runs between the resize and this, so closing itself has to write the pending scale.
    close (editor);
    EXPECT_NEAR (getUiScale(), 2.0, 1e-6);
}

TEST_F (FullEditorFixture, ResizeLimits)
{
    EXPECT_TRUE (editor->isResizable());
    struct Case
    {
        juce::Rectangle<int> asked;
        int width, height;
    };
    // Each side is limited on its own, from 0.6 to 3 times the design, with no fixed proportions:
    // 300 x 1500 becomes 509 x 1500. A corner drag can therefore go beyond the double size at
    // which a stored setting opens.
    for (const auto& c : { Case { { 0, 0, 100, 100 }, 509, 394 }, Case { { 0, 0, 4000, 4000 }, 2544, 1968 },
                           Case { { 0, 0, 1696, 656 }, 1696, 656 }, Case { { 0, 0, 300, 1500 }, 509, 1500 } })
    {
        // setSize() would skip the limits; this call goes through the editor's constrainer, as a
        // drag does.
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getWidth(), c.width) << c.asked.toString();
        EXPECT_EQ (editor->getHeight(), c.height) << c.asked.toString();
    }
}

//==============================================================================
TEST_F (FullEditorFixture, TooltipsIdsAndCursors)
{
    auto& e = *editor;
    // An empty id expects a component without an ID, and a null tipStart leaves the tooltip
    // unchecked. Only the start of a tip is compared, so its later wording may change freely.
    struct Case
    {
        juce::Component* component;
        const char* id;
        const char* tipStart;
        juce::MouseCursor::StandardCursorType cursor;
    };
    const Case cases[] = {
        { &e.loopName, "", "Choose a loop or a folder", juce::MouseCursor::PointingHandCursor },
        { &e.kindTag, "kindtag", nullptr, juce::MouseCursor::PointingHandCursor },
        { &e.mixWithTag, "mixwith", nullptr, juce::MouseCursor::PointingHandCursor },
        { &e.fillTag, "fill", nullptr, juce::MouseCursor::PointingHandCursor },
        { &e.previousButton, "", "Previous loop", juce::MouseCursor::NormalCursor },
        { &e.nextButton, "", "Next loop", juce::MouseCursor::NormalCursor },
        { &e.randomButton, "", "Random loop from the folder", juce::MouseCursor::NormalCursor },
        { &e.darkButton, "", "Dark mode", juce::MouseCursor::NormalCursor },
        { &e.grooveButton, "groove", "Keep the groove: kick spots only get kicks", juce::MouseCursor::NormalCursor },
        { &e.advancedButton, "advanced", "All the controls: CUT, TRIM", juce::MouseCursor::NormalCursor },
        { &e.updateButton, "update", nullptr, juce::MouseCursor::NormalCursor },
        { e.cutButtons[0], "cut:0", "Cut at every hit", juce::MouseCursor::NormalCursor },
        { e.cutButtons[2], "cut:2", "Cut every 1/8 note", juce::MouseCursor::NormalCursor },
        { &e.chaosKnob, "chaos", "How often and how far steps jump", juce::MouseCursor::UpDownResizeCursor },
        { &e.swingKnob, "swing", "50% = straight, 66% = triplet feel", juce::MouseCursor::UpDownResizeCursor },
        { &e.mixKnob, "mix", "The loop over what comes in on the track", juce::MouseCursor::UpDownResizeCursor },
        { &e.pitchKnob, "transpose", "PITCH: the whole loop up or down", juce::MouseCursor::UpDownResizeCursor },
        { &e.trimSlider, "trim", "TRIM: the diced loop's level", juce::MouseCursor::UpDownResizeCursor },
        { &e.sensSlider, "sens", "How easily HITS finds a hit", juce::MouseCursor::NormalCursor },
        { &e.trimBox, "value:trim", nullptr, juce::MouseCursor::IBeamCursor },
        { &e.transposeBox, "value:transpose", nullptr, juce::MouseCursor::IBeamCursor },
        { &e.effectButtons[0], "rev", "REVERSE: CHAOS may play", juce::MouseCursor::NormalCursor },
        { &e.effectButtons[8], "drive", "DRIVE: tube saturation", juce::MouseCursor::NormalCursor },
        { e.aboutHotspot.get(), "aboutlogo", "About KESTOVAR", juce::MouseCursor::PointingHandCursor },
        { e.aboutPanel.get(), "about", nullptr, juce::MouseCursor::NormalCursor },
        { e.tipsCheck.get(), "aboutTips", nullptr, juce::MouseCursor::NormalCursor },
        { &e.loopView, "display", nullptr, juce::MouseCursor::NormalCursor },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.component->getComponentID(), c.id);
        EXPECT_EQ (c.component->getMouseCursor(), juce::MouseCursor (c.cursor));
        if (c.tipStart != nullptr)
        {
            // The table holds plain components, and a tooltip comes from a separate base class, so
            // the cast gives null for a part that offers none. The assertion stops before that
            // null is used.
            auto* tip = dynamic_cast<juce::TooltipClient*> (c.component);
            ASSERT_NE (tip, nullptr);
            EXPECT_TRUE (tip->getTooltip().startsWith (c.tipStart)) << tip->getTooltip();
        }
    }
    // As a child of the panel, the switch appears and disappears with it.
    EXPECT_EQ (e.tipsCheck->getParentComponent(), e.aboutPanel.get());
}

TEST_F (FullEditorFixture, KnobsMoveTheirParametersAndReturnOnDoubleClick)
{
    setAdvanced (true);
    struct Case
    {
        juce::Slider* knob;
        const char* id;
        double moveTo, doubleClickValue;
    };
    auto& e = *editor;
    for (const auto& c : { Case { &e.chaosKnob, "chaos", 80.0, 25.0 }, Case { &e.swingKnob, "swing", 61.0, 50.0 },
                           Case { &e.mixKnob, "mix", 35.0, 100.0 }, Case { &e.pitchKnob, "transpose", -7.0, 0.0 },
                           Case { &e.trimSlider, "trim", -6.0, 0.0 }, Case { &e.sensSlider, "sens", 70.0, 50.0 } })
    {
        SCOPED_TRACE (c.id);
        // The synchronous notification runs the slider's listeners before this call returns, so
        // the parameter can be read on the next line without a message loop.
        c.knob->setValue (c.moveTo, juce::sendNotificationSync);
        EXPECT_NEAR (editorParameterValue (e, c.id), c.moveTo, 1e-3);
        EXPECT_TRUE (c.knob->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (c.knob->getDoubleClickReturnValue(), c.doubleClickValue);
        EXPECT_EQ (&c.knob->getLookAndFeel(), &e.knobLook);
    }
    // The boxes follow the moves made in the loop without a tick. Whole semitones are shown
    // without decimals.
    EXPECT_EQ (e.chaosBox.getText(), "80%");
    EXPECT_EQ (e.transposeBox.getText(), "-7 st");
    EXPECT_EQ (e.trimBox.getText(), "-6 dB");
    EXPECT_TRUE ((bool) e.pitchKnob.getProperties()["bipolar"]);
    // The pixels of mouse travel for the full range: the smaller PITCH knob needs a shorter drag
    // than CHAOS.
    EXPECT_EQ (e.pitchKnob.getMouseDragSensitivity(), 160);
    EXPECT_EQ (e.chaosKnob.getMouseDragSensitivity(), 220);
    // Angles run clockwise from the top. These are 225 and 495 degrees, a sweep of 270 with the
    // gap at the bottom.
    EXPECT_FLOAT_EQ (e.chaosKnob.getRotaryParameters().startAngleRadians, 3.926991f);
    EXPECT_FLOAT_EQ (e.chaosKnob.getRotaryParameters().endAngleRadians, 8.63938f);

    // The host hears every move.
    processor.setParameterByName ("mix", 50.0f);
    EXPECT_NEAR (e.mixKnob.getValue(), 50.0, 1e-3);
}

TEST_F (FullEditorFixture, TypedValuesGoThroughTheParsers)
{
    setAdvanced (true);
    auto& e = *editor;
    struct Case
    {
        ValueBox* box;
        const char* id;
        const char* typed;
        float expected;
        const char* shown;
    };
    // The rows run in order on one editor, so the last one also shows TRIM coming back from OFF.
    // Too large a number is clamped, a decimal comma and a unit are accepted, and the box may show
    // less than the parameter holds (66.5 as 66%). The literal before 3.5 is split because a hex
    // escape would otherwise take in the digit 3.
    const Case cases[] = {
        { &e.chaosBox, "chaos", "42", 42.0f, "42%" },
        { &e.chaosBox, "chaos", "150", 100.0f, "100%" },
        { &e.swingBox, "swing", "66,5%", 66.5f, "66%" },
        { &e.mixBox, "mix", "abc", 100.0f, "100%" }, // rejected: unchanged, its text put back
        { &e.transposeBox, "transpose", juce::CharPointer_UTF8 ("\xe2\x88\x92" "3.5"), -3.5f, "-3.50 st" },
        { &e.trimBox, "trim", "off", -24.5f, "OFF" },
        { &e.trimBox, "trim", "-3", -3.0f, "-3 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Stands in for the keyboard: the text is put in silently, then the box's handler is
        // called by hand, so the handler runs once per row.
        c.box->setText (juce::String (juce::CharPointer_UTF8 (c.typed)), juce::dontSendNotification);
        juce::String text = c.box->getText();
        // Checked with an assertion because the next line calls it.
        ASSERT_TRUE (c.box->onTextTyped != nullptr);
        c.box->onTextTyped (text);
        EXPECT_NEAR (editorParameterValue (e, c.id), c.expected, 1e-3f);
        // Compared straight after the handler, which has to rewrite the typed text in the box's
        // own format, whether the input was taken or rejected.
        EXPECT_EQ (c.box->getText(), c.shown);
    }
}

TEST_F (FullEditorFixture, ParametersAreLookedUpOnceAndMissingOnesAreSafe)
{
    // An unknown name reads as zero and its lookup gives null, so callers need no check before
    // reading a value.
    EXPECT_FLOAT_EQ (editorParameterValue (*editor, "no such parameter"), 0.0f);
    EXPECT_EQ (editor->parameter ("no such parameter"), nullptr);
    // The very same parameter object that the processor finds, not a copy.
    EXPECT_EQ (editor->parameter ("chaos"), processor.findParameter ("chaos"));

    // A processor whose host tree holds only three parameters: the others get no attachment, and
    // everything that reads them still works.
    KestovarProcessor reduced;
    auto e = open (reduced);
    e->setAdvancedView();
    e->timerCallback();
    (void) edtest::paint (*e);
    const float chaos = editorParameterValue (*e, "chaos");
    // CHAOS has no attachment in this processor, so its knob moves alone and the parameter keeps
    // its value. MIX below is attached and shows that the others still work.
    e->chaosKnob.setValue (chaos + 10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (editorParameterValue (*e, "chaos"), chaos);
    e->mixKnob.setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (editorParameterValue (*e, "mix"), 12.0f, 1e-3f);
    // Nothing is compared afterwards: the call only has to return without touching a parameter
    // that does not exist.
    e->fillTag.cycleChoice ("no such parameter", 3);
    // TearDown closes only the fixture's own editor, so this one is closed here, while its
    // processor still exists.
    close (e);
}
} // namespace
