// The loop view's effect bar: per slice, each CHAOS effect Auto, Always or Never.
#include "editor/LoopDisplay.h"
#include "editor/LoopDisplaySource.h"

#include "editor/KestovarEditor.h"
#include "ui/UiText.h"
#include "processor/KestovarProcessor.h"

using namespace loopview;

// A cell's index in this table is its place in the bar, left to right: cellAt() returns it, and
// stateOf(), the tooltip and paint() look the effect up with it.
const LoopDisplay::FxBar::Cell LoopDisplay::FxBar::cells[8] = {
    { "Pitch", EffectKind::pitch, 13 },     { "Reverse", EffectKind::reverse, 12 }, { "Pan", EffectKind::pan, 15 },
    { "Filter", EffectKind::filter, 16 },   { "Stutter", EffectKind::stutter, 17 }, { "Volume", EffectKind::volume, 18 },
    { "Delay", EffectKind::delay, 20 },     { "Reverb", EffectKind::reverb, 19 },
};

LoopDisplay::FxBar::FxBar (LoopDisplay& o) : owner (&o)
{
    setRepaintsOnMouseActivity (true);
}

// Stopped first, so no tick can run while the members go.
LoopDisplay::FxBar::~FxBar() { stopTimer(); }

// The effect under a point, or -1. The first 30 pixels hold the slice number, then come eight
// columns of 21: x = 51 gives (51 - 30) / 21 = 1, x = 197 still gives 7, and x = 198 gives 8,
// which is past the end.
int LoopDisplay::FxBar::cellAt (juce::Point<int> p)
{
    // The left edge has to be tested before the division: integer division rounds towards zero, so
    // x = 10 would give -20 / 21 = 0 and hit the first cell.
    if (p.x < 30 || p.y < 1 || p.y > 23)
        return -1;
    const int q = (p.x - 30) / 21;
    return q <= 7 ? q : -1;
}

// The order of the tests is the rule: an effect switched off for the whole loop is off here
// whatever the slice says, and Always wins over Never should both bits be set.
LoopDisplay::FxBar::State LoopDisplay::FxBar::stateOf (int cell) const
{
    auto& p = owner->getProcessor();
    const int m = cells[cell].mask;
    if ((p.getEffectMask() & m) == 0)
        return State::off;
    const int s = owner->fxSlice;
    if ((tableAt (p.mainPlayer.alwaysMask, s) & m) != 0)
        return State::always;
    if ((tableAt (p.mainPlayer.neverMask, s) & m) != 0)
        return State::never;
    return State::automatic;
}

// The effects of every step that now plays this slice, joined in one mask. With slice 3 open and
// the order 0, 3, 2, 3, the flags of steps 1 and 3 are combined.
int LoopDisplay::FxBar::activeEffectsNow() const
{
    const auto& player = owner->getProcessor().mainPlayer;
    // Held to the table size because it bounds the index into the order and stepFlags tables.
    const int count = juce::jlimit (0, SlicePlayer::tableSize, (int) player.sliceCount.load());
    int mask = 0;
    for (int i = 0; i < count; ++i)
        if (player.order[(size_t) i].load() == owner->fxSlice)
            mask |= effectSummary ((StepFlags) player.stepFlags[(size_t) i].load());
    return mask;
}

// The bar polls the player ten times a second, and just while it is shown.
void LoopDisplay::FxBar::visibilityChanged()
{
    if (isVisible())
        startTimer (100);
    else
        stopTimer();
}

void LoopDisplay::FxBar::timerCallback()
{
    // After a cut with fewer slices the bar would act on a slice that is gone: it closes instead.
    const auto map = owner->getProcessor().sliceMapSnapshot();
    if (owner->fxSlice < 0 || map == nullptr || owner->fxSlice >= map->sliceCount())
    {
        // Leaves at once, since the checks below would read the tables for a slice that no longer
        // exists.
        owner->hideFxBar();
        return;
    }
    const int a = activeEffectsNow();
    if (a != lastActiveEffects)
    {
        lastActiveEffects = a;
        repaint();
    }
}

// A click moves the effect one state on: Auto, Always, Never, Auto. The component also gets the
// release of a drag that ended outside it, hence the bounds test.
void LoopDisplay::FxBar::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const int cell = cellAt (at);
    const int slice = owner->fxSlice;
    if (cell < 0 || slice < 0 || ! getLocalBounds().contains (at))
        return;
    auto& p = owner->getProcessor();
    const auto map = p.sliceMapSnapshot();
    // Tested here as well as in the timer, because the loop can be cut anew between two ticks.
    if (map == nullptr || slice >= map->sliceCount())
    {
        owner->hideFxBar();
        return;
    }
    if (stateOf (cell) == State::off)
        return;

    const int m = cells[cell].mask;
    // Both masks are changed as copies and handed over together. Just the clicked effect's bit
    // moves: with m = 4, always = 5 and never = 0 become always = 1 and never = 4.
    int never = tableAt (p.mainPlayer.neverMask, slice);
    int always = tableAt (p.mainPlayer.alwaysMask, slice);
    if ((always & m) != 0)
    {
        always &= ~m;
        never |= m;
    }
    else if ((never & m) != 0)
    {
        never &= ~m;
    }
    else
    {
        always |= m;
    }
    // act() holds the state lock and runs the lambda before it returns, so capturing the locals by
    // reference is fine.
    owner->editor->act ([&] { p.setSliceEffects (slice, never, always); });
    repaint();
    owner->repaint();
}

void LoopDisplay::FxBar::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }

void LoopDisplay::FxBar::mouseMove (const juce::MouseEvent& e)
{
    if (pointer != e.getPosition())
    {
        pointer = e.getPosition();
        repaint();
    }
}

void LoopDisplay::FxBar::mouseExit (const juce::MouseEvent&)
{
    pointer.reset();
    repaint();
}

juce::String LoopDisplay::FxBar::getTooltip() { return tooltipAt (getMouseXYRelative()); }

// Names the state and what the next click does, so the texts have to follow the cycle in
// mouseUp().
juce::String LoopDisplay::FxBar::tooltipAt (juce::Point<int> at) const
{
    const int cell = cellAt (at);
    if (cell < 0)
        return "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never";
    const juce::String name (cells[cell].name);
    switch (stateOf (cell))
    {
        case State::off: return name + ": off for the whole loop (the icons left of CHAOS)";
        case State::always: return name + ": Always in this slice (click: Never)";
        case State::never: return name + ": Never in this slice (click: Auto)";
        case State::automatic:
        default:
            return name + ": Auto, CHAOS decides"
                   + ((activeEffectsNow() & cells[cell].mask) != 0 ? " (on in this slice now)" : " (not on now)")
                   + " - click: Always";
    }
}

void LoopDisplay::FxBar::paint (juce::Graphics& g)
{
    const auto& pal = owner->palette();
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> frame (0.5f, 0.5f, W - 1.0f, H - 1.0f);
    g.setColour (pal[0]);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (pal[6]);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);

    g.setColour (pal[4]);
    g.setFont (uiFont (11.0f));
    g.drawText (juce::String (owner->fxSlice + 1), juce::Rectangle<float> (2.0f, 0.0f, 26.0f, 24.0f),
                juce::Justification::centred, false);

    const int hovered = pointer.has_value() ? cellAt (*pointer) : -1;
    const int active = activeEffectsNow();
    const juce::PathStrokeType iconStroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (int c = 0; c < 8; ++c)
    {
        // The same 30 and 21 as in cellAt(); drawing and hit test must be changed together.
        const float x0 = 30.0f + 21.0f * (float) c;
        const auto state = stateOf (c);
        const bool activeNow = (active & cells[c].mask) != 0;
        // Auto has two looks: with the effect playing in this slice now it gets the accent ring
        // and a dot, otherwise a plain ring that brightens under the pointer.
        const bool autoActive = state == State::automatic && activeNow;
        const juce::Rectangle<float> ring (x0 + 1.5f, 2.5f, 19.0f, 19.0f);

        if (state == State::always)
        {
            g.setColour (pal[7]);
            g.fillRoundedRectangle (x0 + 1.0f, 2.0f, 20.0f, 20.0f, 4.0f);
        }
        else if (autoActive)
        {
            g.setColour (pal[6]);
            g.drawRoundedRectangle (ring, 4.0f, 1.0f);
        }
        else if (state == State::automatic)
        {
            g.setColour (c == hovered ? pal[5] : pal[2]);
            g.drawRoundedRectangle (ring, 4.0f, 1.0f);
        }
        else if (state == State::never && c == hovered)
        {
            g.setColour (pal[2]);
            g.drawRoundedRectangle (ring, 4.0f, 1.0f);
        }

        juce::Colour iconColour;
        // Whatever is neither Always nor active now is dimmed in three steps: 0.3 for off, 0.45
        // for Never and 0.75 for an idle Auto.
        if (state == State::always)
            iconColour = pal[8];
        else if (autoActive)
            iconColour = pal[6];
        else
            iconColour = timesAlpha (pal[5], state == State::off ? 0.3f : (state == State::never ? 0.45f : 0.75f));
        const auto icon = iconPath (cells[c].icon);
        const auto place = juce::AffineTransform::translation (x0 + 5.0f, 5.5f);
        g.setColour (iconColour);
        if (icon.filled)
            g.fillPath (icon.path, place);
        else
            g.strokePath (icon.path, iconStroke, place);
        if (autoActive)
        {
            g.setColour (pal[6]);
            g.fillEllipse (x0 + 9.5f, 18.0f, 3.0f, 3.0f);
        }
        if (state == State::never)
        {
            g.setColour (pal[6]);
            g.drawLine (x0 + 6.0f, 17.0f, x0 + 16.0f, 7.0f, 1.5f);
        }
    }
}
