// The loop view's mouse: region handles and selection, step locks and skips, the slices' number
// boxes, the effect bar's slice tops, the loop-length chip, zoom and pan.
#include "editor/LoopDisplay.h"
#include "editor/LoopDisplaySource.h"

#include "editor/KestovarEditor.h"
#include "processor/KestovarProcessor.h"

using namespace loopview;

namespace
{
// Tests the height alone, both ends included; a step edit also needs sliceAtX to name a slice for
// the x.
bool inStepRow (const juce::MouseEvent& e) { return e.y >= 184 && e.y <= 226; }

const juce::String& dot()
{
    // Built once. fromUTF8 is needed because the two escaped bytes form one character, and the hex
    // escape ends at the space that follows it.
    static const auto text = juce::String::fromUTF8 (" \xc2\xb7 ");
    return text;
}
} // namespace

// Two pointers share an owner when neither orders before the other, so this compares control
// blocks rather than addresses. The weak reference doesn't keep the old loop alive, yet it keeps
// its control block from being reused. No loop at all counts as changed.
bool LoopDisplay::loopChangedSinceGestureBegan() const
{
    const auto current = getProcessor().loopSnapshot();
    return current == nullptr || gestureLoop.owner_before (current) || current.owner_before (gestureLoop);
}

// Writes stepTarget to every step from the last one painted up to this one, so a fast drag that
// jumps from step 2 to step 6 also sets 3, 4 and 5. With lastStep at -1 just the given step is
// written. Either gesture passes false for the other flag.
void LoopDisplay::applyStepRange (int s)
{
    if (s < 0)
        return;
    const int from = lastStep < 0 ? s : juce::jmin (lastStep, s);
    const int to = lastStep < 0 ? s : juce::jmax (lastStep, s);
    auto& p = getProcessor();
    editor->act ([&]
    {
        for (int i = from; i <= to; ++i)
        {
            if (stepGesture == 2)
                p.setStepState (i, false, stepTarget);
            else
                p.setStepState (i, stepTarget, false);
        }
    });
    lastStep = s;
    repaint();
}

//==============================================================================
void LoopDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.position;
    const bool right = e.mods.isRightButtonDown();
    // A press on a slice top leaves the effect bar alone, since mouseUp decides there which slice
    // it shows.
    if (sliceTopAt (at) < 0)
        hideFxBar();
    regionGesture = 0;
    stepGesture = 0;
    // mouseUp tells a click on the waveform from a selection by this flag, so it has to start
    // false on each press.
    selectDragged = false;
    gestureLoop.reset();

    const auto s = takeSource();
    const bool onChip = lengthChipBounds().contains (e.getPosition().toFloat());
    auto& player = getProcessor().mainPlayer;

    if (inStepRow (e) && ! onChip)
    {
        const int step = s.sliceAtX ((float) e.x);
        if (step >= 0)
        {
            // The pressed step decides the value once, and the drag paints that same value over
            // the others instead of toggling them. Pressing unlocked step 2 and dragging over
            // locked step 3 leaves both locked. A left press on a skipped step gives false, which
            // clears its skip without locking it.
            stepGesture = right ? 2 : 1;
            if (right)
                stepTarget = ! tableAt (player.skippedSlices, step);
            else
                stepTarget = ! tableAt (player.lockedSteps, step) && ! tableAt (player.skippedSlices, step);
            // Forgets the previous drag, so the first call writes the pressed step alone and not a
            // range from an old one.
            lastStep = -1;
            applyStepRange (step);
            panning = false;
            return;
        }
    }

    pressedBox = -1;
    if (! right)
    {
        const auto hit = sliceBoxAt (at);
        if (hit.slice >= 0)
        {
            pressedBox = hit.slice;
            pressedHalf = hit.half;
            pressedWhich = hit.which;
            boxDragged = false;
            panning = false;
            return;
        }
    }

    if (! right && s.loop != nullptr)
    {
        if (const int part = regionPartAt (at); part != 0)
        {
            // The drag edits these copies; the processor hears of the new region in mouseUp.
            gestureStart = s.loop->regionStart;
            gestureEnd = s.loop->regionEnd;
            regionGesture = part;
            gestureLoop = s.loop;
            if (part == 3)
            {
                // Keeps the distance between the grabbed point and the region's start, so the part
                // doesn't jump to the pointer. With a beat of 22050 samples and a region starting
                // at 22050, a press at 50000 snaps to 44100 and gives an offset of 22050; dragging
                // to 70000 snaps to 66150 and puts the start at 44100.
                const int grab = e.mods.isAltDown() ? roundHalfAway (s.sampleAtX (at.x))
                                                    : s.snappedSampleAtX (at.x, e.mods.isShiftDown());
                grabOffset = grab - gestureStart;
            }
            panning = false;
            return;
        }
    }

    panStartOffset = viewOffset;
    // With the whole loop shown there is nothing to pan to, so a Ctrl press there goes on and
    // starts a selection.
    if (viewZoom < 0.999 && e.mods.isCtrlDown() && ! inStepRow (e) && ! onChip && ! right && e.y > 60)
    {
        panning = true;
        return;
    }
    panning = false;
    if (! right && isInWaveform (at) && s.loop != nullptr)
    {
        // The fixed end of the selection; the pointer moves the other one, to either side of it.
        selectAnchor = e.mods.isAltDown() ? s.freeSampleAtX (at.x) : s.snappedSampleAtX (at.x, e.mods.isShiftDown());
        gestureStart = s.loop->regionStart;
        gestureEnd = s.loop->regionEnd;
        regionGesture = 4;
        gestureLoop = s.loop;
    }
}

void LoopDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (stepGesture != 0)
    {
        // Holds the pointer inside the drawing area, so the first and last steps stay reachable
        // when the drag runs past the sides. sliceAtX refuses x from width - 24 on, hence 25. The
        // inner jmax keeps the limits in order in a very narrow view.
        const int x = juce::jlimit (24, juce::jmax (24, getWidth() - 25), e.x);
        const int s = sliceAtX ((float) x);
        if (s >= 0 && s != lastStep)
            applyStepRange (s);
        return;
    }

    if (pressedBox >= 0)
    {
        // More than 3 pixels up or down turns the press into a drag for good, and mouseUp then
        // leaves the number unchanged. Moving back doesn't undo it.
        if (std::abs (roundHalfAway (e.position.y - e.mouseDownPosition.y)) > 3)
            boxDragged = true;
        repaint();
        return;
    }

    if (regionGesture != 0)
    {
        // A capture or a restored project may have replaced the loop under the drag: the gesture
        // belonged to the old file and is dropped.
        if (loopChangedSinceGestureBegan())
        {
            regionGesture = 0;
            gestureLoop.reset();
            repaint();
            return;
        }
        const auto s = takeSource();
        const bool fine = e.mods.isShiftDown();
        const int a = e.mods.isAltDown() ? s.freeSampleAtX (e.position.x) : s.snappedSampleAtX (e.position.x, fine);
        const int u = s.snapUnit (fine);
        const int L = roundHalfAway (s.L);
        switch (regionGesture)
        {
            case 4:
            {
                // Below 4 pixels sideways the press may still be a click, so it returns before
                // selectDragged is set.
                if (! e.mouseWasDraggedSinceMouseDown() || std::abs (roundHalfAway (e.position.x - e.mouseDownPosition.x)) < 4)
                    return;
                selectDragged = true;
                int lo = juce::jmin (a, selectAnchor), hi = juce::jmax (a, selectAnchor);
                // A selection is at least one snap unit long and grows in the direction of the
                // drag. With a unit of 22050 and both ends at 44100 it becomes 44100 to 66150; if
                // the source ends at 50000 it becomes 27950 to 50000. Going left without room for
                // a unit gives 0 to one unit.
                if (hi - lo < u)
                {
                    if (a >= selectAnchor)
                    {
                        hi = juce::jmin (lo + u, L);
                        lo = hi - u;
                    }
                    else if (hi - u > 0)
                    {
                        lo = hi - u;
                    }
                    else
                    {
                        lo = 0;
                        hi = u;
                    }
                }
                // Matters when the source is shorter than a unit: 10000 samples with a unit of
                // 22050 give -12050 to 10000 above, held here to 0 to 10000.
                gestureStart = juce::jlimit (0, L, lo);
                gestureEnd = juce::jlimit (0, L, hi);
                break;
            }
            case 1:
                // The left handle stops one unit before the end: with the end at 44100 and a unit
                // of 22050 it gets no further than 22050. When the end lies within the first unit,
                // the start is held at 0.
                gestureStart = a < 0 ? 0 : juce::jmin (a, juce::jmax (gestureEnd - u, 0));
                break;
            case 2:
            {
                // The right handle stays at least one unit after the start, or at the source's end
                // where less than a unit is left.
                const int c = juce::jmin (gestureStart + u, L);
                gestureEnd = a < c ? c : juce::jmin (a, L);
                break;
            }
            case 3:
            {
                // Moving keeps the length: a part of 40000 samples in a source of 100000 can start
                // no later than 60000.
                const int n = s.loop->regionEnd - s.loop->regionStart;
                const int start = a - grabOffset;
                gestureStart = start < 0 ? 0 : juce::jmin (start, L - n);
                gestureEnd = gestureStart + n;
                break;
            }
            default: break;
        }
        repaint();
        return;
    }

    if (panning)
    {
        const double span = juce::jmax (1, getWidth() - 48);
        // viewOffset and viewZoom are fractions of the source: where the view begins and how much
        // it shows. With a span of 1000 pixels and a zoom of 0.25, dragging 200 pixels right moves
        // the offset back by 0.05. It is reckoned from the offset at the press, so rounding
        // doesn't add up.
        viewOffset = juce::jlimit (0.0, 1.0 - viewZoom,
                                   panStartOffset - roundHalfAway (e.position.x - e.mouseDownPosition.x) / span * viewZoom);
        repaint();
    }
}

void LoopDisplay::mouseUp (const juce::MouseEvent& e)
{
    panning = false;
    auto& p = getProcessor();
    const bool right = e.mods.isRightButtonDown();

    // The press and the drag have already written the steps. Returning here keeps the toggle at
    // the end from changing the step again.
    if (stepGesture != 0)
    {
        stepGesture = 0;
        lastStep = -1;
        return;
    }

    if (pressedBox >= 0)
    {
        const int slice = pressedBox;
        // A half of 0 is the number itself, which a single click leaves alone; - and + move the
        // value by one.
        if (! boxDragged && pressedHalf != 0)
        {
            editor->act ([&]
            {
                if (pressedWhich == 1)
                    p.setSliceVolume (slice, tableAt (p.mainPlayer.sliceDb, slice) + pressedHalf);
                else
                    p.setSlicePitch (slice, tableAt (p.mainPlayer.slicePitch, slice) + pressedHalf);
            });
        }
        pressedBox = -1;
        repaint();
        return;
    }

    const bool dragged = e.mouseWasDraggedSinceMouseDown();
    if (regionGesture != 0)
    {
        // A press on the waveform that never became a selection is let through to the click
        // handling below. A handle or the bar ends here even without a drag.
        const bool click = regionGesture == 4 && ! selectDragged;
        // Must be asked before gestureLoop is reset, since an empty reference would make every
        // loop look changed.
        const bool stale = loopChangedSinceGestureBegan();
        regionGesture = 0;
        gestureLoop.reset();
        if (! click)
        {
            // A press without a drag, or one whose loop has been replaced, leaves the region as it
            // is.
            if (dragged && ! stale)
            {
                editor->act ([&] { p.setRegion (gestureStart, gestureEnd); });
                editor->repaint();
            }
            repaint();
            return;
        }
        repaint();
    }
    if (dragged)
        return;

    if (! right && lengthChipBounds().contains (e.getPosition().toFloat()))
    {
        editor->act ([&] { p.cycleLoopLength(); });
        repaint();
        return;
    }
    if (const int top = sliceTopAt (e.position); top >= 0)
    {
        showFxBarForSlice (top);
        return;
    }
    if (inStepRow (e))
    {
        if (const int s = sliceAtX ((float) e.x); s >= 0)
        {
            editor->act ([&]
            {
                if (right)
                    p.toggleSkip (s);
                else
                    p.toggleStepLock (s);
            });
            repaint();
        }
    }
}

void LoopDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    hideFxBar();
    auto& p = getProcessor();
    if (const auto hit = sliceBoxAt (e.position); hit.slice >= 0)
    {
        // Double-clicking - or + does nothing more, as its clicks have already stepped the value.
        // The return below also keeps the view from being reset.
        if (hit.half == 0)
        {
            editor->act ([&]
            {
                if (hit.which == 1)
                    p.setSliceVolume (hit.slice, 0);
                else
                    p.setSlicePitch (hit.slice, 0);
            });
            repaint();
        }
        return;
    }
    if (regionPartAt (e.position) != 0)
    {
        const auto s = takeSource();
        // A region that already covers the source is not set again.
        if (s.loop != nullptr && ! s.coversWholeSource())
        {
            editor->act ([&] { p.setRegion (0, roundHalfAway (s.L)); });
            editor->repaint();
        }
        return;
    }
    if (! inStepRow (e) && ! lengthChipBounds().contains (e.getPosition().toFloat()))
        resetView();
}

void LoopDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! advancedShown())
        return;
    double dx = wheel.deltaX, dy = wheel.deltaY;
    // Undoes the system's reversed scrolling, so the same wheel movement zooms the same way under
    // either setting.
    if (wheel.isReversed)
    {
        dx = -dx;
        dy = -dy;
    }
    if (std::abs (dx) > std::abs (dy))
    {
        viewOffset = juce::jlimit (0.0, 1.0 - viewZoom, viewOffset - dx * viewZoom);
    }
    else if (dy != 0.0)
    {
        // The exponential makes equal scrolls up and down cancel out, short of the limits. A dy of
        // 0.1 gives k of about 1.35, taking the zoom from 1 to about 0.74; the closest view shows
        // 1/32 of the source.
        const double k = std::exp (3.0 * dy);
        const double z = juce::jlimit (1.0 / 32.0, 1.0, viewZoom / k);
        const double f = juce::jlimit (0.0, 1.0, (e.x - 24.0) / juce::jmax (1.0, getWidth() - 48.0));
        // Keeps the spot under the pointer in place: offset + zoom * f is the same before and
        // after, unless the limits step in. Zooming from 1 to 0.5 with the pointer in the middle
        // gives 0.25, so the middle stays put. It needs the old viewZoom, which is replaced on the
        // next line.
        viewOffset = juce::jlimit (0.0, 1.0 - z, viewZoom * f + viewOffset - z * f);
        viewZoom = z;
    }
    repaint();
}

//==============================================================================
void LoopDisplay::mouseMove (const juce::MouseEvent& e)
{
    // -1 outside the band from 56 to 174 and during a region gesture, so no slice counts as
    // hovered there.
    const int h = regionGesture != 0 || e.position.y < 56.0f || e.position.y > 174.0f ? -1 : sliceAtX (e.position.x);
    if (h != hoveredSlice)
    {
        hoveredSlice = h;
        repaint();
    }
    updateHoverCursorAndTooltip (e);
}

// The first hit decides and returns, so number boxes win over the region, the region over the
// steps, and the steps over the chip.
void LoopDisplay::updateHoverCursorAndTooltip (const juce::MouseEvent& e)
{
    const auto at = e.position;
    if (const auto hit = sliceBoxAt (at); hit.slice >= 0)
    {
        // The number keeps the normal cursor because a single click on it does nothing.
        setMouseCursor (hit.half != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        const auto n = juce::String (hit.slice + 1);
        if (hit.which == 0)
            setTooltip ("Pitch of slice " + n + ": click - / +" + dot() + "double-click the number for 0");
        else
            setTooltip ("Volume of slice " + n + ": click - / + (1 dB, -24..+12)" + dot() + "double-click the number for 0 dB");
        return;
    }
    if (const int part = regionPartAt (at); part != 0)
    {
        setMouseCursor (part == 3 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::LeftRightResizeCursor);
        setTooltip ("Drag the handles to choose the part to dice (snaps to beats, Shift = 1/16, Alt = free)" + dot()
                    + "drag the bar between them to move the part" + dot()
                    + "drag across the waveform to set both at once" + dot()
                    + "double-click a handle for the whole sample");
        return;
    }
    if (inStepRow (e) && sliceAtX ((float) e.x) >= 0)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTooltip ("Click a step to lock it (always plays its slice)" + dot()
                    + "right-click to skip its slice (out of the loop, the next slice plays instead)" + dot()
                    + "hold and drag along the steps to do several at once");
        return;
    }
    if (lengthChipBounds().contains (e.getPosition().toFloat()))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTooltip ("How long the loop is taken to be, and so its tempo (the diced loop follows the song tempo). "
                    "Click to change: 1, 2, 4, 8 bars, the length it came with, twice that. Twice the length plays "
                    "it at half speed, half the length at double speed");
        return;
    }

    if (sliceTopAt (at) >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (isInWaveform (at) && viewZoom < 0.999 && e.mods.isCtrlDown())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (isInWaveform (at))
        setMouseCursor (juce::MouseCursor::IBeamCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    if (advancedShown())
        setTooltip ("Click the top of a slice for its CHAOS effects" + dot()
                    + "drag across the waveform to use part of the sample" + dot() + "scroll up / down to zoom, "
                    + "Ctrl" + "-drag to move along" + dot() + "double-click to see it all");
    else
        setTooltip ("Drag across the waveform (or drag the handles) to use part of the sample (ADVANCED: zoom, and "
                    "each slice's pitch, volume and effects)");
}

void LoopDisplay::mouseExit (const juce::MouseEvent&)
{
    // While a number box is held the hovered slice stays, even if the pointer leaves the view.
    if (hoveredSlice >= 0 && pressedBox < 0)
    {
        hoveredSlice = -1;
        repaint();
    }
}
