// Whole sheets of the kit's drawings in both palettes, compared with the committed pictures, so
// that any change of drawing shows up (and can be looked at in the test output folder).
#include "ui/UiFixtures.h"

#include "ui/Looks.h"
#include "ui/QmButton.h"
#include "ui/UiText.h"

namespace
{
// A background in palette colour 0 holding the pieces of a sheet.
struct Sheet : juce::Component
{
    // Only pointed to, so the palette has to outlive the sheet. Callers switch it before painting.
    const UiPalette* palette = &lightPalette();
    // Owns the children, because a JUCE component does not own the ones added to it. Each child
    // takes itself off its parent when it is destroyed.
    std::vector<std::unique_ptr<juce::Component>> parts;

    void paint (juce::Graphics& g) override { g.fillAll ((*palette)[0]); }

    // Takes ownership but returns the concrete type, so a caller can go on setting fields such as
    // caption. The reference stays valid as parts grows, since only the pointers move and not the
    // components.
    template <typename T>
    T& add (std::unique_ptr<T> part, juce::Rectangle<int> bounds)
    {
        auto& ref = *part;
        ref.setBounds (bounds);
        addAndMakeVisible (ref);
        parts.push_back (std::move (part));
        return ref;
    }
};

// Where one picture is narrower, the strip beside it stays transparent, as the image starts out
// cleared.
juce::Image stacked (const juce::Image& top, const juce::Image& bottom)
{
    juce::Image both (juce::Image::ARGB, juce::jmax (top.getWidth(), bottom.getWidth()), top.getHeight() + bottom.getHeight(),
                      true);
    juce::Graphics g (both);
    g.drawImageAt (top, 0, 0);
    g.drawImageAt (bottom, 0, top.getHeight());
    return both;
}

juce::Image buttonSheet (bool dark)
{
    // Declared before the sheet so that it is destroyed after it: the buttons in the sheet hold
    // its address.
    edtest::Owner owner;
    owner.dark = dark;
    Sheet sheet;
    sheet.palette = dark ? &darkPalette() : &lightPalette();
    // Wide enough for the icon row: the last of the 21 starts at 6 + 20 x 31 = 626 and ends at
    // 652.
    sheet.setSize (670, 120);
    auto button = [&] (const juce::String& name, int kind, juce::Rectangle<int> r) -> QmButton&
    { return sheet.add (std::make_unique<QmButton> (name, kind, &owner), r); };

    // Every icon, alone.
    for (int kind = 1; kind <= 21; ++kind)
        button ("icon", kind, { 6 + (kind - 1) * 31, 6, 26, 26 });

    // Text, caption, accent, toggled, marker, progress, disabled, record dot.
    int x = 6;
    // Hands out the next place in the row and moves on by the width plus a gap of 6. Widths of 80,
    // 64 and 96 start at 6, 92 and 162. A changed width shifts all the buttons after it, and with
    // them the reference picture.
    auto next = [&] (int w) { const int at = x; x += w + 6; return juce::Rectangle<int> (at, 44, w, 26); };
    button ("Advanced", 0, next (80)).markerDot = true;
    button ("Update", 0, next (64)).accent = true;
    auto& groove = button ("Groove", 11, next (96));
    groove.caption = "Groove";
    groove.textHeight = 13.0f;
    button ("Stutter", 17, next (26)).setToggleState (true, juce::dontSendNotification);
    button ("Load", 0, next (70)).progress = 0.4f;
    auto& off = button ("Rev", 12, next (80));
    off.caption = "Rev";
    off.setEnabled (false);
    button ("Record", 10, next (26));
    button ("Record", 10, next (26)).setToggleState (true, juce::dontSendNotification);
    auto& random = button ("Random", 3, next (26));
    random.accent = true;
    // Set by hand instead of through startFlash, which changes the face on each call and starts a
    // fade. The picture has to be the same on every run.
    random.diceFace = 4;

    // Dice faces 0..6.
    for (int face = 0; face <= 6; ++face)
        button ("Dice", 3, { 6 + face * 31, 82, 26, 26 }).diceFace = face;

    // A row of joined buttons and a stack, by corner shape.
    const char* cuts[] = { "Hits", "1/16", "1/8", "1/4" };
    const int rowShapes[] = { QmButton::leftEnd, QmButton::noCorners, QmButton::noCorners, QmButton::rightEnd };
    // The buttons are 44 wide and 44 apart, so they touch. Only the outer ends are rounded, and
    // the third one is toggled on.
    for (int i = 0; i < 4; ++i)
    {
        auto& b = button (cuts[i], 0, { 230 + i * 44, 82, 44, 26 });
        b.cornerShape = rowShapes[i];
        b.setToggleState (i == 2, juce::dontSendNotification);
    }
    const int blockShapes[] = { QmButton::topLeftOnly, QmButton::topRightOnly, QmButton::bottomLeftOnly,
                                QmButton::bottomRightOnly };
    // Fills a block of two by two, row by row: i = 3 lands at x = 420 + 30 = 450, y = 76 + 20 =
    // 96. Each button rounds just the corner it has on the outside of the block.
    for (int i = 0; i < 4; ++i)
        button ("", 0, { 420 + (i % 2) * 30, 76 + (i / 2) * 20, 30, 20 }).cornerShape = blockShapes[i];
    // Ends at y = 96, where the next button begins, so the two join into one stack.
    button ("Top", 0, { 500, 76, 50, 20 }).cornerShape = QmButton::topEnd;
    button ("Bottom", 0, { 500, 96, 50, 20 }).cornerShape = QmButton::bottomEnd;

    return edtest::paint (sheet);
}

juce::Image knobSheet (bool dark)
{
    // ZoltKnobLook is created without an owner, so owner.dark cannot reach it and the global
    // setting has to be changed as well. It lasts until the function returns.
    edtest::ScopedDarkSetting setting (dark);
    edtest::Owner owner;
    owner.dark = dark;
    // Both looks come before the sheet, so they are still there when its sliders are destroyed.
    ZoltKnobLook zoltLook;
    KnobLook look (&owner);
    Sheet sheet;
    sheet.palette = dark ? &darkPalette() : &lightPalette();
    sheet.setSize (640, 210);

    auto rotary = [&] (juce::LookAndFeel& lf, double value, juce::Rectangle<int> r) -> juce::Slider&
    {
        auto& s = sheet.add (std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), r);
        // A sweep of 1.5 pi, or 270 degrees. JUCE counts these angles clockwise from the top, so
        // the value 0.5 lands on 2 pi, straight up.
        s.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        // The range goes first, because setValue limits the value to the range in force at that
        // moment.
        s.setRange (0.0, 1.0);
        s.setValue (value, juce::dontSendNotification);
        s.setLookAndFeel (&lf);
        return s;
    };

    // The reduced editor's MIX knob.
    const double mixes[] = { 0.0, 0.4, 1.0 };
    for (int i = 0; i < 3; ++i)
        rotary (zoltLook, mixes[i], { 6 + i * 82, 6, 76, 76 });

    // Full editor knobs: plain, bipolar at both ends and the middle, with fill rings.
    int x = 260;
    // Each call moves 64 to the right. The sixth knob starts at 260 + 5 x 64 = 580 and ends at
    // 640, exactly the width of the sheet, so another one needs a wider sheet.
    auto knobAt = [&] (double value) -> juce::Slider& { auto& s = rotary (look, value, { x, 10, 60, 60 }); x += 64; return s; };
    knobAt (0.25);
    // The options travel as named properties of the component, because a plain juce::Slider has no
    // fields for them.
    knobAt (0.5).getProperties().set ("bipolar", true);
    knobAt (0.1).getProperties().set ("bipolar", true);
    knobAt (0.85).getProperties().set ("bipolar", true);
    auto& filled = knobAt (0.3);
    filled.getProperties().set ("fill", 0.7);
    // The value and the fill both sit exactly at the middle, where neither has any distance from
    // the centre to show.
    auto& atOrigin = knobAt (0.5);
    atOrigin.getProperties().set ("bipolar", true);
    atOrigin.getProperties().set ("fill", 0.5);

    // Linear sliders: SENS, TRIM (both enabled and disabled), and a horizontal one.
    auto linear = [&] (juce::Slider::SliderStyle style, const juce::String& id, double lo, double hi, double value,
                       bool enabled, juce::Rectangle<int> r)
    {
        auto& s = sheet.add (std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox), r);
        s.setComponentID (id);
        s.setRange (lo, hi);
        s.setValue (value, juce::dontSendNotification);
        s.setEnabled (enabled);
        s.setLookAndFeel (&look);
    };
    linear (juce::Slider::LinearVertical, "sens", 0.0, 100.0, 50.0, true, { 10, 96, 24, 104 });
    linear (juce::Slider::LinearVertical, "sens", 0.0, 100.0, 50.0, false, { 44, 96, 24, 104 });
    // 6 dB is (6 + 24.5) / 36.5, about 84 percent of the range; the -10 dB of the disabled one is
    // about 40 percent.
    linear (juce::Slider::LinearVertical, "trim", -24.5, 12.0, 6.0, true, { 78, 96, 24, 104 });
    linear (juce::Slider::LinearVertical, "trim", -24.5, 12.0, -10.0, false, { 112, 96, 24, 104 });
    linear (juce::Slider::LinearHorizontal, "swing", 0.0, 100.0, 65.0, true, { 160, 110, 180, 24 });
    linear (juce::Slider::LinearHorizontal, "swing", 0.0, 100.0, 65.0, false, { 160, 150, 180, 24 });

    auto image = edtest::paint (sheet);
    // Takes the look off each slider while both still exist; JUCE expects no component to be using
    // a look when that look is deleted.
    for (auto& part : sheet.parts)
        part->setLookAndFeel (nullptr);
    return image;
}

juce::Image menuSheet (bool dark)
{
    edtest::Owner owner;
    owner.dark = dark;
    // The look's drawing methods are called directly, with no popup window opened. The rows
    // therefore have to be measured and placed here by hand.
    MenuLook look (&owner);
    look.applyPalette();
    const auto& p = dark ? darkPalette() : lightPalette();

    // One entry is enough, but there must be one: JUCE shows a submenu without items as disabled.
    juce::PopupMenu starters;
    starters.addItem (20, "Starter 1");
    juce::PopupMenu menu;
    menu.addSectionHeader ("Loop");
    menu.addItem (1, "Open a loop file...");
    menu.addItem (2, "Open a folder of loops...");
    menu.addSubMenu ("Starter loops", starters);
    menu.addItem (3, "Drums", true, true);
    menu.addSeparator();
    menu.addItem (4, "Reveal the capture", false);
    menu.addColouredItem (5, "Delete the preset", juce::Colours::crimson);
    menu.addSectionHeader ("Preset");
    menu.addItem (6, "Save as default", true, false);

    const int width = 260;
    juce::Image image (juce::Image::ARGB, 560, 300, true);
    juce::Graphics g (image);
    // A first pass adds up the row heights, because the background has to be drawn before the rows
    // and needs the total. Section headers count as the fixed 26 they are drawn with below.
    int heights = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, 22, w, h);
        heights += it.getItem().isSectionHeader ? 26 : h;
    }
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The extra 12 are the margins of 6 above the first row and below the last. The clip keeps
        // the background out of the rest of the picture until the saved state is restored.
        g.reduceClipRegion (0, 0, width, heights + 12);
        look.drawPopupMenuBackground (g, width, heights + 12);
    }
    int y = 6;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            look.drawPopupMenuSectionHeader (g, { 6, y, width - 12, 26 }, item.text);
            y += 26;
            continue;
        }
        int w = 0, h = 0;
        // Measured with the same arguments as in the first pass, so that the rows end where the
        // background expects them to.
        look.getIdealPopupMenuItemSize (item.text, item.isSeparator, 22, w, h);
        // Item 2 alone is drawn as highlighted. An item without a colour of its own has a
        // transparent one, which is passed as a null pointer, leaving the choice to the look.
        look.drawPopupMenuItem (g, { 6, y, width - 12, h }, item.isSeparator, item.isEnabled, item.itemID == 2,
                                item.isTicked, item.subMenu != nullptr, item.text, {}, nullptr,
                                item.colour.isTransparent() ? nullptr : &item.colour);
        y += h;
    }

    // Text buttons: quiet Cancel, main Save (plain and pressed).
    const char* texts[] = { "Cancel", "Save", "Save" };
    for (int i = 0; i < 3; ++i)
    {
        juce::TextButton b (texts[i]);
        b.setLookAndFeel (&look);
        b.setBounds (0, 0, 80, 30);
        // setOrigin adds to the current origin, so without restoring it the second button would
        // land at 280 + 370 instead of 370.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (280 + i * 90, 6);
        look.drawButtonBackground (g, b, p[3], false, i == 2);
        look.drawButtonText (g, b, false, i == 2);
        b.setLookAndFeel (nullptr);
    }

    // An alert box with its text.
    {
        // Has to come before the alert is built, because JUCE's AlertWindow measures itself
        // against the screen and a build machine may have none.
        edtest::ensureScreen();
        juce::AlertWindow alert ("Save preset", "A preset with that name exists.", juce::MessageBoxIconType::NoIcon);
        alert.setBounds (0, 0, 260, 110);
        juce::AttributedString text;
        text.append ("Replace it?\n", look.getAlertWindowTitleFont(), p[4]);
        text.append ("A preset with that name exists.", look.getAlertWindowMessageFont(), p[4]);
        juce::TextLayout layout;
        // The layout wraps at 220, the width of the text area passed to drawAlertBox.
        layout.createLayout (text, 220.0f);
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (280, 50);
        g.reduceClipRegion (0, 0, 260, 110);
        look.drawAlertBox (g, alert, { 16, 36, 220, 60 }, layout);
    }
    return image;
}

// Tips as the tip look sizes and draws them beside a pointer: one word, a value, a line, and a long
// text that wraps.
juce::Image tooltipSheet (bool dark)
{
    const auto& p = dark ? darkPalette() : lightPalette();
    // The return type is spelled out because a lambda would otherwise return a copy of the palette
    // instead of a reference to it.
    TipLook look ([&p]() -> const UiPalette& { return p; });
    const juce::String tips[] = {
        "80 %", "Next loop", "Drag the pattern playing now into your DAW",
        "All the controls: CUT, TRIM, PITCH, SENS, SWING, DELAY, the CHAOS effects, GROOVE, and each slice's "
        "pitch, volume and effects (a dot here: some of them are in use)",
    };
    juce::Image image (juce::Image::ARGB, 460, 110, true);
    juce::Graphics g (image);
    g.fillAll (p[1]);
    // One position per tip, spaced so that the short ones share a row and the long one gets the
    // space below.
    const juce::Point<int> pointers[] = { { 0, 0 }, { 70, 0 }, { 160, 0 }, { 0, 40 } };
    for (int i = 0; i < 4; ++i)
    {
        // The picture plays the part of the screen area. drawTooltip gets only a size and draws
        // from 0, 0, so the origin is moved to the tip's place first.
        const auto r = look.getTooltipBounds (tips[i], pointers[i], image.getBounds());
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (r.getPosition());
        g.reduceClipRegion (0, 0, r.getWidth(), r.getHeight());
        look.drawTooltip (g, tips[i], r.getWidth(), r.getHeight());
    }
    return image;
}

struct SheetCase
{
    // Used twice: as the file name of the reference picture and as the last part of the test's
    // name. Google Test accepts only letters, digits and underscores there.
    const char* name;
    juce::Image (*draw) (bool dark);
};

class ReferenceSheets : public ::testing::TestWithParam<SheetCase>
{
};

TEST_P (ReferenceSheets, MatchTheCommittedPictures)
{
    const auto& c = GetParam();
    // Each call builds its own components and looks, so the light sheet leaves nothing behind in
    // the dark one.
    const auto light = c.draw (false);
    const auto dark = c.draw (true);
    EXPECT_TRUE (edtest::matchesReference (stacked (light, dark), c.name));
}

INSTANTIATE_TEST_SUITE_P (Kit, ReferenceSheets,
                          ::testing::Values (SheetCase { "buttons", buttonSheet }, SheetCase { "knobs", knobSheet },
                                             SheetCase { "menu", menuSheet }, SheetCase { "tooltips", tooltipSheet }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
