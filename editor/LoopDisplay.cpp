// The loop view: its children and layout, the mapping between screen x and the loop, and painting.
// The mouse handling lives in LoopDisplayMouse.cpp, the effect bar in FxBar.cpp.
#include "editor/LoopDisplay.h"
#include "editor/LoopDisplaySource.h"

#include "editor/KestovarEditor.h"
#include "ui/UiText.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/StepFlags.h"
#include "processor/KestovarProcessor.h"

#include <cmath>
#include <tuple>

using namespace loopview;

//==============================================================================
juce::String speedRatioText (int a, int b)
{
    // Both arguments are raised to at least 1, so a zero count cannot divide by zero and r stays
    // above 0, which lets the reciprocal be taken below. For example 8 over 4 gives 2 and "double
    // speed", 4 over 12 gives "1/3 speed", and 3 over 4 matches no whole ratio and ends as 0.75
    // with two decimals.
    const double r = (double) juce::jmax (1, a) / (double) juce::jmax (1, b);
    // Ratios come from a division, so whole numbers are recognised within a millionth instead of
    // by exact comparison.
    const auto whole = [] (double v) { return std::abs (v - std::round (v)) < 1.0e-6; };
    const auto times = juce::String::fromUTF8 ("\xc3\x97 speed");
    if (whole (r) && std::round (r) == 1.0)
        return "normal speed";
    if (whole (r) && std::round (r) == 2.0)
        return "double speed";
    // Slower speeds are tested through the reciprocal: 0.5 is not whole itself, but 1 / 0.5 is.
    if (whole (1.0 / r) && std::round (1.0 / r) == 2.0)
        return "half speed";
    if (r > 1.0)
        return (whole (r) ? juce::String ((int) std::round (r)) : juce::String (r, 2)) + times;
    if (whole (1.0 / r))
        return "1/" + juce::String ((int) std::round (1.0 / r)) + " speed";
    return juce::String (r, 2) + times;
}

// The speed compares the beats the loop was loaded with to the beats it has now: 16 loaded beats
// squeezed into 8 read "2 bars" and "double speed". Lengths that are not a multiple of four stay
// in beats, so 6 gives "6 beats".
juce::String loopLengthText (const LoopData& loop)
{
    const int n = loop.beats;
    juce::String length;
    if (n % 4 == 0)
        length = juce::String (n / 4) + (n == 4 ? " bar" : " bars");
    else
        length = juce::String (n) + " beats";
    return length + juce::String::fromUTF8 (" \xc2\xb7 ") + speedRatioText (juce::jmax (loop.loadedBeats, 1), juce::jmax (n, 1));
}

//==============================================================================
LoopDisplay::LoopDisplay (KestovarEditor& e)
    : previewButton ("Preview", 4, &e),
      thruButton ("Thru", 0, &e),
      captureButton ("Capture", 10, &e),
      delayBox (e),
      editor (&e),
      fxBar (std::make_unique<FxBar> (*this))
{
    thruButton.setComponentID ("thru");
    captureButton.setComponentID ("capture");
    captureButton.caption = "Capture";

    // One button for each entry of captureLengths, where 0 stands for Auto and other values are a
    // number of bars. The loop count, the rounded corners at i == 4 and the wider first button in
    // resized() all rely on five entries with Auto first.
    for (int i = 0; i < 5; ++i)
    {
        const int n = captureLengths[(size_t) i];
        auto* b = barButtons.add (std::make_unique<QmButton> (n == 0 ? juce::String ("Auto") : juce::String (n), 0, &e));
        b->setComponentID (n == 0 ? juce::String ("bars:auto") : "bars:" + juce::String (n));
        b->textHeight = 11.0f;
        b->cornerShape = i == 0 ? QmButton::leftEnd : (i == 4 ? QmButton::rightEnd : QmButton::noCorners);
        if (n == 0)
            b->setTooltip ("AUTO: record until the DAW's loop comes round (the whole loop), the track goes silent for "
                           "a bar, or you click again (up to 8 bars)");
        else
            b->setTooltip ("Record the next " + juce::String (n) + (n == 1 ? " bar" : " bars"));
    }

    previewButton.setTooltip ("Hear the original loop, not shuffled: with the song while the DAW plays, on its own "
                              "when it is stopped. Press again for the shuffle");
    thruButton.setTooltip ("THRU: hear the track as it comes in while its next bars are recorded (from a bar line; "
                           "AUTO: until the DAW's loop comes round, the track goes silent or you click again). Then "
                           "it turns off by itself and the new sound is diced. Click again to finish the bar");
    captureButton.setTooltip ("CAPTURE: record the track's next bars while you keep hearing KESTOVAR; then the new "
                              "sound is diced. Click again to finish the bar. Shift-click: grab the bars that have "
                              "just played, at once (saved in Music / KESTOVAR Captures)");

    fxBar->setComponentID ("slicefx");
    // Added without being made visible: the bar stays hidden until showFxBarForSlice() places it
    // over a slice.
    addChildComponent (*fxBar);
    addAndMakeVisible (delayBox);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (thruButton);
    addAndMakeVisible (captureButton);
    for (auto* b : barButtons)
        addAndMakeVisible (b);
}

LoopDisplay::~LoopDisplay() = default;

KestovarProcessor& LoopDisplay::getProcessor() const { return editor->processor; }

bool LoopDisplay::advancedShown() const { return editor->snapshot().advancedView; }

const UiPalette& LoopDisplay::palette() const { return editor->palette(); }

void LoopDisplay::resized()
{
    previewButton.setBounds (12, 12, 26, 26);
    thruButton.setBounds (previewButton.getRight() + 16, 12, thruButton.idealWidth() + 8, 26);
    captureButton.setBounds (thruButton.getRight() + 8, 12, 92, 26);
    int x = captureButton.getRight() + 8;
    for (int i = 0; i < barButtons.size(); ++i)
    {
        const int w = i == 0 ? 46 : 26;
        barButtons[i]->setBounds (x, 12, w, 26);
        // Advancing by one pixel less than the width makes neighbouring buttons overlap by a
        // pixel, so the row reads as one joined control.
        x += w - 1;
    }
    // The "BARS" caption is not a component; drawBarsLabel() paints it 8 pixels right of the last
    // button. Its measured width is added here so that the delay box starts clear of it. Text,
    // font size and spacing must match the ones used there.
    x += juce::roundToInt (trackedTextWidth (uiFont (11.0f), "BARS", captionSpacing));
    delayBox.setBounds (x + 28, 12, 104, 26);
}

//==============================================================================
LoopDisplay::Source LoopDisplay::takeSource() const
{
    // Gathers everything the coordinate mapping needs into one value, so that a paint or a hit
    // test works on one loop, one map and one view from start to end even if the processor gets a
    // new loop meanwhile.
    Source s;
    auto& p = getProcessor();
    std::tie (s.loop, s.map) = p.copyLoopPointers();
    s.width = (float) getWidth();
    s.offset = viewOffset;
    s.zoom = viewZoom;
    if (s.loop != nullptr)
    {
        // L is the length of the whole source: the complete file when there is one, else the loop
        // audio itself. R is the length of the loop audio and is kept at 1 or more because
        // drawWaveform() divides by it.
        s.L = (double) (s.loop->fileAudio != nullptr ? s.loop->fileAudio->getNumSamples() : s.loop->audio.getNumSamples());
        s.R = (double) juce::jmax (1, s.loop->audio.getNumSamples());
        s.regionStart = (double) s.loop->regionStart;
        s.regionEnd = (double) s.loop->regionEnd;
        s.beatUnit = beatLengthInSamples (*s.loop);
    }
    // Without a map, or with a length that is not finite, B keeps its initial value. paint() draws
    // the loop only for B above 0.
    if (s.map != nullptr && std::isfinite (s.map->loopBeats))
        s.B = s.map->loopBeats;
    return s;
}

// Each of these wrappers takes a fresh Source, so two calls in a row may look at different loops.
// Code that needs several positions to agree should take one Source and ask it repeatedly, as
// regionPartAt() does.
float LoopDisplay::xForSample (double s) const { return takeSource().xForSample (s); }
double LoopDisplay::sampleAtX (float x) const { return takeSource().sampleAtX (x); }
float LoopDisplay::xForSliceTime (double t) const { return takeSource().xForSliceTime (t); }
int LoopDisplay::sliceAtX (float x) const { return takeSource().sliceAtX (x); }

int LoopDisplay::sliceTopAt (juce::Point<float> p) const
{
    // Just the upper half of the waveform counts: drawWaveform() mirrors its columns around y =
    // 116, and the band starts at 56 where the slice lines start.
    if (! advancedShown() || p.y < 56.0f || p.y >= 116.0f)
        return -1;
    return sliceAtX (p.x);
}

bool LoopDisplay::isInWaveform (juce::Point<float> p) const
{
    return p.y > 62.0f && p.y <= 172.0f && p.x >= 24.0f && p.x <= (float) getWidth() - 24.0f;
}

int LoopDisplay::regionPartAt (juce::Point<float> p) const
{
    const auto s = takeSource();
    // The result is 1 for the start handle, 2 for the end handle, 3 for the bar between them and 0
    // for nothing.
    if (s.loop == nullptr || p.y < 39.0f || p.y > 176.0f)
        return 0;
    const float xs = s.xForSample (s.regionStart), xe = s.xForSample (s.regionEnd);
    // The flag reaches inwards from the line, so the hit zone does too: with xs at 100, x from 95
    // to 118 hits near the top, but below y = 62 just the line itself does, within 6 pixels. The
    // start is tested before the end, so it wins where the two zones overlap on a very short
    // region.
    if (p.x >= xs - 5.0f && p.x <= xs + 18.0f && (p.y <= 62.0f || std::abs (p.x - xs) < 6.0f))
        return 1;
    if (p.x >= xe - 18.0f && p.x <= xe + 5.0f && (p.y <= 62.0f || std::abs (p.x - xe) < 6.0f))
        return 2;
    // The bar drags the region as a whole, which makes no sense when the region already fills the
    // source, so that case falls through to 0.
    if (p.y <= 62.0f && p.x > xs && p.x < xe && ! s.coversWholeSource())
        return 3;
    return 0;
}

juce::Rectangle<float> LoopDisplay::sliceBoxBounds (int i) const
{
    return takeSource().sliceBoxBounds (i, advancedShown());
}

LoopDisplay::BoxHit LoopDisplay::sliceBoxAt (juce::Point<float> p) const
{
    BoxHit hit;
    // Just the hovered slice has boxes that can be hit, matching drawNumberBoxes(), which opens
    // them for that slice.
    const auto pitchBox = sliceBoxBounds (hoveredSlice);
    if (pitchBox.isEmpty())
        return hit;
    auto box = pitchBox;
    if (! box.expanded (2.0f).contains (p))
    {
        hit.which = 1;
        // The volume box (which = 1) sits 19 pixels above the pitch box (which = 0).
        // drawNumberBoxes() uses the same shift, and the two have to change together.
        box = pitchBox.translated (0.0f, -19.0f);
        if (! box.expanded (2.0f).contains (p))
        {
            // A miss on both boxes resets which and leaves hit.slice at its initial value, so
            // callers see an untouched result.
            hit.which = 0;
            return hit;
        }
    }
    // In a box of 40 pixels or more the outer 13 pixels on each side act as minus (-1) and plus
    // (1). Narrower boxes have no such halves, and drawNumberBoxes() draws the signs from the same
    // width on.
    if (box.getWidth() >= 40.0f)
        hit.half = p.x < box.getX() + 13.0f ? -1 : (p.x > box.getRight() - 13.0f ? 1 : 0);
    hit.slice = hoveredSlice;
    return hit;
}

juce::Rectangle<float> LoopDisplay::lengthChipBounds() const
{
    const auto loop = getProcessor().loopSnapshot();
    if (loop == nullptr)
        return {};
    // Measured with the same font, upper-case text and spacing that drawChipOrStatus() draws with.
    // The right edge is fixed 12 pixels from the border, so a longer text grows to the left.
    const float t = trackedTextWidth (uiFont (11.0f), loopLengthText (*loop).toUpperCase(), captionSpacing) + captionSpacing;
    return { (float) getWidth() - 12.0f - t, 12.0f, t, 26.0f };
}

int LoopDisplay::snappedSampleAtX (float x, bool fine) const
{
    return takeSource().snappedSampleAtX (x, fine);
}

int LoopDisplay::snapUnit (bool fine) const { return takeSource().snapUnit (fine); }

//==============================================================================
void LoopDisplay::showFxBarForSlice (int i)
{
    const auto s = takeSource();
    // An index outside the current map closes the bar instead, so fxSlice is not set to a slice
    // that does not exist.
    if (s.map == nullptr || i < 0 || i >= s.map->sliceCount())
    {
        hideFxBar();
        return;
    }
    fxSlice = i;
    const float x1 = s.xForSliceTime (s.map->sliceStartBeat[(size_t) i]);
    const float x2 = s.xForSliceTime (s.map->sliceEnd (i));
    // Centres the 222 pixel wide bar on the slice; 111 is half its width. A slice from x = 400 to
    // 500 puts the left edge at 339.
    const int d = roundHalfAway ((x1 + x2) / 2.0f - 111.0f);
    // Keeps a 24 pixel margin on both sides: 246 is the bar's 222 plus 24. A slice from 0 to 60
    // gives d = -81 and so lands at 24, while in an 800 pixel wide view the left edge stops at
    // 554.
    const int left = d <= 23 ? 24 : juce::jmin (getWidth() - 246, d);
    fxBar->setBounds (left, 39, 222, 24);
    fxBar->setVisible (true);
    // Passing false brings the bar to the front without taking the keyboard focus.
    fxBar->toFront (false);
    fxBar->repaint();
    repaint();
}

void LoopDisplay::hideFxBar()
{
    // Both conditions matter: fxSlice also drives the outline that drawSliceLabels() paints, so it
    // has to be cleared even when the bar itself is already hidden. With nothing to close, the
    // repaint is saved.
    if (! fxBar->isVisible() && fxSlice < 0)
        return;
    fxBar->setVisible (false);
    fxSlice = -1;
    repaint();
}

void LoopDisplay::resetView()
{
    // Offset and zoom are fractions of the whole source, so 0 and 1 show all of it.
    viewOffset = 0.0;
    viewZoom = 1.0;
    repaint();
}

void LoopDisplay::leaveAdvancedView()
{
    // The bar, the zoom and the hovered slice are all dropped, so none of them lingers in the
    // simple view.
    hideFxBar();
    resetView();
    hoveredSlice = -1;
}

//==============================================================================
void LoopDisplay::followLoop (const Source& s)
{
    // Remembers which audio the view belongs to. A weak pointer does not keep that audio alive,
    // and comparing owners stays valid after it is gone, whereas a bare address could be reused by
    // a later loop.
    std::weak_ptr<const void> key;
    if (s.loop != nullptr)
    {
        // Keying on the file audio keeps zoom and scroll when a different loop object shares the
        // same file, for instance with a moved region. Without file audio each loop object counts
        // as its own source.
        if (s.loop->fileAudio != nullptr)
            key = std::static_pointer_cast<const void> (s.loop->fileAudio);
        else
            key = std::static_pointer_cast<const void> (s.loop);
    }
    // Two weak pointers have the same owner when neither orders before the other. Two empty ones
    // compare equal too, so staying without a loop is no change.
    const bool sameSource = ! key.owner_before (viewKey) && ! viewKey.owner_before (key);
    // A cut with fewer slices leaves the bar's slice behind; it closes like it does for a new file.
    const bool sliceGone = fxSlice >= 0 && (s.map == nullptr || fxSlice >= s.map->sliceCount());
    if (! sameSource)
    {
        viewKey = key;
        viewOffset = 0.0;
        viewZoom = 1.0;
    }
    // This runs from inside paint(), where changing a child's visibility is out of place, so the
    // closing is posted to the message loop. The view may be destroyed before the message arrives,
    // hence the safe pointer.
    if (fxBar->isVisible() && (! sameSource || sliceGone))
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<LoopDisplay> (this)]
        {
            if (safe != nullptr)
                safe->hideFxBar();
        });
}

void LoopDisplay::paint (juce::Graphics& g)
{
    auto s = takeSource();
    followLoop (s);
    // followLoop() may just have reset the view for a new source, after s was filled. Copying the
    // two values again keeps the first frame of a new file from using the old zoom.
    s.offset = viewOffset;
    s.zoom = viewZoom;
    const auto& pal = palette();
    auto& proc = getProcessor();
    const float W = (float) getWidth(), H = (float) getHeight();

    g.setColour (pal[1]);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);

    // Everything below that dereferences the loop or the map, or divides by B, relies on this
    // test. The draw helpers do not repeat it.
    const bool drawable = s.loop != nullptr && s.map != nullptr && s.B > 0.0;
    if (drawable)
    {
        const auto& map = *s.map;
        const auto& player = proc.mainPlayer;
        // While a region edge or the bar is being dragged, the pending bounds are shown instead of
        // those stored in the loop.
        const double shownStart = regionGesture != 0 ? (double) gestureStart : s.regionStart;
        const double shownEnd = regionGesture != 0 ? (double) gestureEnd : s.regionEnd;
        const int count = map.sliceCount();

        g.saveState();
        // A zoomed view has slices that run past the edges; the clip keeps them out of the side
        // margins. It is undone before drawRegionBar(), which does its own edge handling.
        g.reduceClipRegion (23, 0, juce::jmax (0, getWidth() - 46), getHeight());
        const bool playing = proc.playerActive.load();
        const int shownStep = playing ? player.shownStep.load() : -1;
        const int shownSlice = playing ? player.shownSlice.load() : -1;
        // The player's slice number is read separately from the map, so it is checked against this
        // map's count before it is used as an index.
        const int playingSlice = shownSlice >= 0 && shownSlice < count ? shownSlice : -1;

        g.setColour (pal[2]);
        // Starts at 1 because the first slice begins at the loop's own edge, which needs no
        // dividing line.
        for (int i = 1; i < count; ++i)
        {
            const int x = roundHalfAway (s.xForSliceTime (map.sliceStartBeat[(size_t) i]));
            if (x >= 23 && (float) x <= W - 23.0f)
                g.fillRect ((float) x, 56.0f, 1.0f, 120.0f);
        }

        // The tint goes down before the waveform so that the columns stay readable on top of it.
        if (playingSlice >= 0)
        {
            const float x1 = s.xForSliceTime (map.sliceStartBeat[(size_t) playingSlice]);
            const float x2 = s.xForSliceTime (map.sliceEnd (playingSlice));
            g.setColour (atAlpha (pal[6], 34));
            g.fillRect (x1, 56.0f, x2 - x1, 120.0f);
        }

        drawWaveform (g, s, shownStart, shownEnd, playingSlice);
        if (advancedShown())
            drawSliceLabels (g, s);
        drawHitLetters (g, s);
        drawNumberBoxes (g, s);

        const double position = player.shownPosition.load();
        if (playing && position >= 0.0)
        {
            g.setColour (pal[6]);
            // The mark is 1.5 pixels wide, so half of that is subtracted to centre it on the
            // position.
            g.fillRect (s.xForSliceTime (position) - 0.75f, 56.0f, 1.5f, 120.0f);
        }

        const auto stepFont = uiFont (11.0f);
        g.setFont (stepFont);
        // Step i is drawn under slice i and takes that slice's width, although the number in it
        // tells which slice the step plays.
        for (int i = 0; i < count; ++i)
        {
            const float x1 = s.xForSliceTime (map.sliceStartBeat[(size_t) i]);
            const float x2 = s.xForSliceTime (map.sliceEnd (i));
            // One pixel is left free on each side of the cell, so neighbours stay two pixels
            // apart.
            const float w = x2 - x1 - 2.0f;
            if (x2 >= 22.0f && x1 <= W - 22.0f && w > 0.5f)
                drawStepCell (g, i, x1 + 1.0f, w, i == shownStep, stepFont);
        }
        g.restoreState();

        drawRegionBar (g, s, shownStart, shownEnd, W);

        // A thin position bar appears once the view is zoomed in; the margin below 1 absorbs
        // rounding. With a span of 800, a zoom of 0.25 and an offset of 0.5, the marker is 200
        // pixels wide and starts at x = 424. It does not shrink below 4 pixels.
        if (viewZoom < 0.999)
        {
            const float span = W - 48.0f;
            g.setColour (pal[2]);
            g.fillRoundedRectangle (24.0f, H - 9.0f, span, 2.0f, 1.0f);
            g.setColour (pal[5]);
            g.fillRoundedRectangle (24.0f + (float) viewOffset * span, H - 9.5f,
                                    juce::jmax ((float) viewZoom * span, 4.0f), 3.0f, 1.5f);
        }
        drawBarsLabel (g);
        drawChipOrStatus (g, s);
    }

    juce::Path corners;
    // With even-odd filling the rounded rectangle becomes a hole in the larger one, so just the
    // four corners get the surrounding colour. This has to come after the content, whose square
    // edges it covers.
    corners.setUsingNonZeroWinding (false);
    corners.addRectangle (-2.0f, -2.0f, W + 4.0f, H + 4.0f);
    corners.addRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
    g.setColour (pal[0]);
    g.fillPath (corners);
    g.setColour (pal[2]);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 10.0f, 1.0f);

    if (s.loop == nullptr)
    {
        drawEmptyState (g);
        drawBarsLabel (g);
    }

    if (fileDragHover)
    {
        juce::Path outline;
        outline.addRoundedRectangle (6.0f, 6.0f, W - 12.0f, H - 12.0f, 6.0f);
        g.setColour (pal[6]);
        g.fillPath (dashedStroke (outline, 3.0f, 3.0f, 1.0f));
    }
}

//==============================================================================
void LoopDisplay::drawWaveform (juce::Graphics& g, const Source& s, double shownStart, double shownEnd,
                                int playingSlice) const
{
    const auto& loop = *s.loop;
    const auto& map = *s.map;
    // The overview of the whole file is preferred because the columns span the whole source; the
    // loop's own overview serves when there is no file overview.
    const auto& P = loop.fileOverview.empty() ? loop.overview : loop.fileOverview;
    if (P.empty())
        return;
    const auto& pal = palette();
    const auto& player = getProcessor().mainPlayer;
    const double N = (double) P.size();
    const double B = s.B, R = s.R, L = s.L, rs = s.regionStart;
    const float cw = (s.width - 48.0f) / 192.0f;
    const double playStart = playingSlice >= 0 ? map.sliceStartBeat[(size_t) playingSlice] : 0.0;
    // With no playing slice the range runs from 0 to -1 and is empty, so no column can match it
    // further down.
    const double playEnd = playingSlice >= 0 ? map.sliceEnd (playingSlice) : -1.0;

    for (int j = 0; j < 192; ++j)
    {
        // a and b are the column's edges as fractions of the source. With a zoom of 0.5 and an
        // offset of 0.25, the 192 columns cover the range from 0.25 to 0.75.
        double a = viewZoom * j / 192.0 + viewOffset;
        double b = viewZoom * (j + 1) / 192.0 + viewOffset;
        const double c = (a + b) / 2.0 * L;
        // Converts the column's centre from source samples to loop beats. With the region starting
        // at 100000, R = 200000 and B = 8, sample 150000 lies at beat 2. Values below 0 or from B
        // upwards are outside the loop and get no slice.
        const double t = (c - rs) / R * B;
        const bool inLoop = t >= 0.0 && t < B;
        const int k = inLoop ? map.sliceAt (t) : -1;

        double gain = 1.0;
        bool silent = false;
        if (k >= 0 && k < 256)
        {
            const int pitch = tableAt (player.slicePitch, k);
            const int db = tableAt (player.sliceDb, k);
            if (pitch != 0 && k < map.sliceCount())
            {
                // The column shows what is heard: the slice plays faster or slower from its start.
                const double r = std::pow (2.0, pitch / 12.0);
                const double s0 = map.sliceStartBeat[(size_t) k], s1 = map.sliceEnd (k);
                const double Ls = juce::jmax (L, 1.0);
                // F takes a source fraction to beats, stretches its distance from the slice start
                // s0 by r and converts back. For a slice from beat 2 to 3 at +12, the column at
                // beat 2.25 shows the audio of beat 2.5.
                const auto F = [&] (double f) { return ((((f * L - rs) / R * B - s0) * r + s0) / B * R + rs) / Ls; };
                a = F (a);
                b = F (b);
                // e is the slice's end as a source fraction. In the same example the column at
                // beat 2.5 already maps to beat 3, so the rest of the slice is drawn as silent. A
                // column that straddles the end is cut off there, so the next slice's audio does
                // not leak in.
                const double e = (s1 / B * R + rs) / Ls;
                if (e <= a)
                    silent = true;
                else
                    b = juce::jmin (e, b);
            }
            if (db != 0)
                gain = db <= -100 ? 0.0 : std::pow (10.0, db / 20.0);
        }

        float peak = 0.0f;
        if (! silent)
        {
            // The products are limited before the cast because converting a double that does not
            // fit an int is undefined behaviour. The start index is then kept inside the overview.
            const int i0 = juce::jlimit (0, (int) N - 1, (int) juce::jlimit (-1.0e9, 1.0e9, std::trunc (N * a)));
            int i1 = (int) juce::jlimit (-1.0e9, 1.0e9, std::ceil (N * b));
            // At least one entry is read even when the column is narrower than one overview entry,
            // as in a deep zoom. Since i0 is at most N - 1, i0 + 1 still stays in range.
            i1 = i1 < i0 + 1 ? i0 + 1 : juce::jmin ((int) N, i1);
            for (int i = i0; i < i1; ++i)
                peak = juce::jmax (peak, P[(size_t) i]);
        }
        // The power of 1.5 pushes quiet parts down so that hits stand out: a peak of 0.25 becomes
        // 0.125. The small amount added next leaves a thin centre line in silent places.
        double v = std::pow (juce::jmin ((double) peak * gain, 1.0), 1.5);
        v = juce::jmin (v + 0.02, 1.0);
        const float h = juce::jmax (52.0f * (float) v, 1.0f);

        juce::Colour colour = pal[2];
        // Columns outside the shown region keep the dim colour, and so do skipped slices inside
        // it. The playing highlight is held back during a region drag, when the shown bounds
        // differ from the loop being played.
        if (c >= shownStart && c < shownEnd)
        {
            if (inLoop && k < 256 && tableAt (player.skippedSlices, k))
                colour = pal[2];
            else if (regionGesture == 0 && t >= playStart && t < playEnd)
                colour = pal[6];
            else
                colour = pal[9];
        }
        g.setColour (colour);
        // The column is mirrored around y = 116. Its width and its offset within the column are
        // fractions taken from the palette, with at least one pixel left visible.
        g.fillRect (24.0f + (float) j * cw + cw * pal.barOffset, 116.0f - h, juce::jmax (cw * pal.barWidth, 1.0f), 2.0f * h);
    }
}

void LoopDisplay::drawSliceLabels (juce::Graphics& g, const Source& s) const
{
    const auto& pal = palette();
    const auto& player = getProcessor().mainPlayer;
    const auto& map = *s.map;
    g.setFont (uiFont (9.0f));
    for (int i = 0; i < map.sliceCount(); ++i)
    {
        const float x1 = s.xForSliceTime (map.sliceStartBeat[(size_t) i]);
        const float x2 = s.xForSliceTime (map.sliceEnd (i));
        if (x2 < 24.0f || x1 > s.width - 24.0f)
            continue;
        g.setColour (pal[6]);
        if (i == fxSlice)
            g.drawRect (juce::Rectangle<float> (x1, 56.0f, x2 - x1, 120.0f), 1.5f);
        // Each set bit in a mask is one effect, so counting bits gives the numbers for the label:
        // two always bits and one never bit read "+2 / -1 FX".
        const int n = juce::countNumberOfBits ((juce::uint32) tableAt (player.neverMask, i));
        const int a = juce::countNumberOfBits ((juce::uint32) tableAt (player.alwaysMask, i));
        if (n == 0 && a == 0)
            continue;
        juce::String text;
        // Nine set bits in the never mask are written as "NO FX" instead of a count.
        if (n == 9)
            text = "NO FX";
        else
        {
            if (a > 0)
                text << "+" << a;
            if (a > 0 && n > 0)
                text << " / ";
            if (n > 0)
                text << "-" << n;
            text << " FX";
        }
        // The text with both counts needs 50 pixels, the shorter forms 34. Below that a dot still
        // shows that the slice has settings of its own.
        if (x2 - x1 >= (a > 0 && n > 0 ? 50.0f : 34.0f))
            g.drawText (text, juce::Rectangle<float> (x1 + 3.0f, 57.0f, x2 - x1 - 6.0f, 10.0f),
                        juce::Justification::centredLeft, false);
        else
            g.fillEllipse (x1 + 3.0f, 59.0f, 4.0f, 4.0f);
    }
}

void LoopDisplay::drawHitLetters (juce::Graphics& g, const Source& s) const
{
    const auto& pal = palette();
    const auto& map = *s.map;
    g.setFont (uiFont (9.5f));
    // The class list may be shorter than the slice list, so both lengths bound the loop.
    for (int i = 0; i < map.sliceCount() && i < (int) map.sliceClass.size(); ++i)
    {
        const int cls = map.sliceClass[(size_t) i];
        // Classes 1, 2 and 3 are drawn as K, S and H; other values get no letter.
        if (cls < 1 || cls > 3)
            continue;
        const float x1 = s.xForSliceTime (map.sliceStartBeat[(size_t) i]);
        const float x2 = s.xForSliceTime (map.sliceEnd (i));
        if (x2 - x1 < 9.0f || x2 < 24.0f || x1 > s.width - 24.0f)
            continue;
        g.setColour (cls == 3 ? timesAlpha (pal[5], 0.6f) : pal[5]);
        g.drawText (cls == 1 ? "K" : (cls == 2 ? "S" : "H"),
                    juce::Rectangle<float> (x1, 175.0f, juce::jmin (x2 - x1, 16.0f), 12.0f),
                    juce::Justification::centred, false);
    }
}

void LoopDisplay::drawNumberBoxes (juce::Graphics& g, const Source& s) const
{
    const auto& pal = palette();
    const auto& player = getProcessor().mainPlayer;
    const bool advanced = advancedShown();
    const auto font = uiFont (10.5f);
    g.setFont (font);
    for (int i = 0; i < s.map->sliceCount(); ++i)
    {
        for (int which = 0; which < 2; ++which)
        {
            const int v = which == 0 ? tableAt (player.slicePitch, i) : tableAt (player.sliceDb, i);
            // The hovered slice shows both boxes even at 0, so there is something to click. The
            // other slices show just values that differ from 0, and during a region drag no box is
            // open.
            const bool open = i == hoveredSlice && regionGesture == 0;
            if (! open && v == 0)
                continue;
            auto box = s.sliceBoxBounds (i, advanced);
            if (box.isEmpty())
                continue;
            if (which == 1)
                box = box.translated (0.0f, -19.0f);

            // A closed volume carries its unit to tell it from a pitch; an open box adds one when
            // it is at least 54 pixels wide. So +3 semitones reads "+3" closed and "+3 st" in a
            // wide open box.
            juce::String unit;
            if (! open)
                unit = which == 0 ? "" : " dB";
            else if (box.getWidth() >= 54.0f)
                unit = which == 0 ? " st" : " dB";
            const auto text = (v == 0 ? juce::String ("0") : juce::String (v > 0 ? "+" : "-") + juce::String (std::abs (v))) + unit;

            const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
            if (open)
            {
                g.setColour (atAlpha (pal[1], 235));
                g.fillRoundedRectangle (box, 4.0f);
                g.setColour (v != 0 ? pal[6] : pal[2]);
                g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
                // The minus and the plus, the latter made of two crossing bars, sit inside the 13
                // pixel zones that sliceBoxAt() treats as buttons.
                if (w >= 40.0f)
                {
                    g.setColour (pal[5]);
                    g.fillRect (x + 3.5f, y + h / 2.0f - 0.75f, 6.0f, 1.5f);
                    g.fillRect (x + w - 9.5f, y + h / 2.0f - 0.75f, 6.0f, 1.5f);
                    g.fillRect (x + w - 7.25f, y + h / 2.0f - 3.0f, 1.5f, 6.0f);
                }
                g.setColour (v != 0 ? pal[6] : pal[4]);
                drawSqueezedText (g, font, text, { x, y + 1.0f, w, h }, juce::Justification::centred);
            }
            else
            {
                // Narrow slices squeeze the text rather than cut it.
                g.setColour (pal[6]);
                drawSqueezedText (g, font, text, { x, y + 1.0f, w - 2.0f, h }, juce::Justification::centredRight);
            }
        }
    }
}

void LoopDisplay::drawStepCell (juce::Graphics& g, int i, float x, float c, bool current, const juce::Font& font) const
{
    const auto& pal = palette();
    const auto& player = getProcessor().mainPlayer;
    // The order table gives the slice for this step, and nextPlayableSlice() turns it into the one
    // that is shown. A negative result falls back to slice 0, so the number in the cell is at
    // least 1.
    const int o = juce::jmax (player.nextPlayableSlice (tableAt (player.order, i)), 0);
    const bool locked = tableAt (player.lockedSteps, i);
    const bool skipped = tableAt (player.skippedSlices, i);
    const bool marked = locked || skipped;
    const auto w = (StepFlags) tableAt (player.stepFlags, i);
    // The corner radius is at most half the cell's width, so very narrow cells keep a valid shape.
    const float m = juce::jmin (c / 2.0f, 4.0f);
    const juce::Rectangle<float> face (x, 188.0f, c, 28.0f);
    const juce::Rectangle<float> edge (x + 0.5f, 188.5f, juce::jmax (c - 1.0f, 0.0f), 27.0f);

    // A rest is an outline with a short dash and nothing else. A locked or skipped step goes on to
    // the normal drawing, so its mark is not lost.
    if (stepRest (w) && ! marked)
    {
        g.setColour (current ? pal[6] : timesAlpha (pal[2], 0.6f));
        g.drawRoundedRectangle (edge, m, current ? 1.5f : 1.0f);
        g.fillRoundedRectangle (x + c / 2.0f - juce::jmin (c / 4.0f, 4.0f), 202.0f, juce::jmin (c / 2.0f, 8.0f), 1.5f, 0.75f);
        return;
    }

    // T colours the number and M the small marks. The branches go by priority: the current step
    // first, then skipped, locked, unmoved and moved. A step that is both locked and skipped gets
    // the skipped face but still receives the lock bar further down.
    juce::Colour T, M;
    if (current)
    {
        g.setColour (pal[6]);
        g.fillRoundedRectangle (face, m);
        T = M = pal[8];
    }
    else if (skipped)
    {
        g.setColour (atAlpha (pal[14], 41));
        g.fillRoundedRectangle (face, m);
        g.setColour (atAlpha (pal[14], 128));
        g.drawRoundedRectangle (edge, m, 1.0f);
        T = M = pal[14];
    }
    else if (locked)
    {
        g.setColour (pal[11]);
        g.fillRoundedRectangle (face, m);
        T = M = pal[12];
    }
    else if (i == o)
    {
        g.setColour (pal[2]);
        g.drawRoundedRectangle (edge, m, 1.0f);
        T = pal[9];
        M = pal[6];
    }
    else
    {
        g.setColour (pal[9]);
        g.fillRoundedRectangle (face, m);
        T = M = pal[1];
    }

    const auto number = juce::String (o + 1);
    if (c > 12.0f)
    {
        // A dropped step keeps its number, but the number is traced as an outline inside a dashed
        // frame instead of being filled in.
        if (stepDropped (w))
        {
            juce::Path frame;
            frame.addRoundedRectangle (x + 1.5f, 189.5f, juce::jmax (c - 3.0f, 0.0f), 25.0f, juce::jmax (m - 1.0f, 0.0f));
            g.setColour (timesAlpha (T, 0.7f));
            g.fillPath (dashedStroke (frame, 2.5f, 2.0f, 1.0f));
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, number, x, 189.0f, c, 28.0f, juce::Justification::centred, 1);
            juce::Path outline;
            glyphs.createPath (outline);
            g.setColour (T);
            g.strokePath (outline, juce::PathStrokeType (0.8f));
        }
        else
        {
            // Each volume step takes 22 percent off the opacity, so step 2 draws the number at
            // 0.56.
            g.setColour (timesAlpha (T, 1.0f - 0.22f * (float) stepVolumeStep (w)));
            g.setFont (font);
            g.drawText (number, juce::Rectangle<float> (x, 189.0f, c, 28.0f), juce::Justification::centred, false);
        }
    }

    if (w != 0 && c > 8.0f)
    {
        g.setColour (atAlpha (M, 230));
        // Bit 9 of the flags decides the side of the pan dot: left when set, right when clear.
        if (stepPan (w) != 0)
            g.fillEllipse ((w & (1u << 9)) != 0 ? x + 2.5f : x + c - 5.5f, 200.5f, 3.0f, 3.0f);
        if (stepFilterKind (w) != 0)
        {
            // The filter bar grows with the strength, 12 pixels at strength 2, but stays 3 pixels
            // clear of the cell's sides. Kinds from 2 up are drawn at the top of the cell, kind 1
            // at the bottom.
            const float e = juce::jmin (4.0f * (float) juce::jmax (stepFilterStrength (w), 1) + 4.0f, c - 6.0f);
            g.fillRoundedRectangle (x + c / 2.0f - e / 2.0f, stepFilterKind (w) >= 2 ? 190.0f : 212.5f, e, 1.5f, 0.75f);
        }
        if (stepStutter (w) != 0)
        {
            // Bit 15 of the flags chooses between four strokes and two.
            const int bars = (w & (1u << 15)) != 0 ? 4 : 2;
            for (int k = 0; k < bars; ++k)
                g.fillRect (x + 2.5f + 2.5f * (float) k, 190.5f, 1.2f, 3.5f);
        }
        // z is the free right edge in the top corner. The reverb curve takes the corner and moves
        // z 8 pixels left, so the delay dots land beside it, or in the corner when there is no
        // reverb. Cells between 16 and 20 pixels have room for the curve alone.
        float z = x + c - 3.0f;
        if (stepReverb (w) && c > 16.0f)
        {
            juce::Path curve;
            curve.startNewSubPath (z - 6.0f, 190.5f);
            curve.quadraticTo (z - 4.5f, 194.5f, z, 194.5f);
            g.strokePath (curve, juce::PathStrokeType (1.2f));
            z -= 8.0f;
        }
        if (stepDelay (w) && c > 20.0f)
        {
            g.fillEllipse (z - 2.0f, 191.0f, 2.0f, 2.0f);
            g.fillEllipse (z - 5.2f, 190.6f, 2.6f, 2.6f);
        }
    }

    const int pitch = stepPitch (w);
    if (stepReverse (w) || pitch != 0)
    {
        const auto small = uiFont (9.5f);
        // The lock bar and the skip cross start at y = 219, so the pitch and reverse marks move 6
        // pixels down when either is present.
        const float y0 = marked ? 225.0f : 219.0f;
        const auto text = pitch == 0 ? juce::String() : juce::String (pitch > 0 ? "+" : "-") + juce::String (std::abs (pitch));
        const float tw = text.isEmpty() ? 0.0f : trackedTextWidth (small, text, 0.0f);
        // The arrow takes 8 pixels, plus a 3 pixel gap when a pitch follows.
        const float aw = stepReverse (w) ? 8.0f + (text.isEmpty() ? 0.0f : 3.0f) : 0.0f;
        g.setColour (pal[6]);
        // The marks may stick out of the cell by 4 pixels in total. With an arrow and a 12 pixel
        // wide number the sum is 23, so a 19 pixel cell still shows them; a narrower one gets a
        // dot.
        if (aw + tw <= c + 4.0f)
        {
            const float start = x + c / 2.0f - (aw + tw) / 2.0f;
            if (stepReverse (w))
            {
                juce::Path arrow;
                arrow.startNewSubPath (start + 8.0f, y0 + 5.0f);
                arrow.lineTo (start + 1.0f, y0 + 5.0f);
                arrow.startNewSubPath (start + 3.5f, y0 + 2.5f);
                arrow.lineTo (start + 1.0f, y0 + 5.0f);
                arrow.lineTo (start + 3.5f, y0 + 7.5f);
                g.strokePath (arrow, juce::PathStrokeType (1.4f));
            }
            if (text.isNotEmpty())
            {
                g.setFont (small);
                g.drawText (text, juce::Rectangle<float> (start + aw, y0, tw + 2.0f, 10.0f),
                            juce::Justification::centredLeft, false);
            }
        }
        else
        {
            g.fillEllipse (x + c / 2.0f - 1.5f, y0 + 3.5f, 3.0f, 3.0f);
        }
    }

    if (locked)
    {
        const float e = juce::jmin (0.2f * c, 3.0f);
        g.setColour (pal[6]);
        g.fillRoundedRectangle (x + e, 219.0f, juce::jmax (c - 2.0f * e, 1.0f), 3.0f, 1.5f);
    }
    if (skipped)
    {
        const float e = juce::jlimit (1.5f, 3.5f, 0.3f * c);
        const float cx = x + c / 2.0f, cy = 219.0f + e;
        g.setColour (pal[14]);
        g.drawLine (cx - e, cy - e, cx + e, cy + e, 1.5f);
        g.drawLine (cx - e, cy + e, cx + e, cy - e, 1.5f);
    }
}

void LoopDisplay::drawRegionBar (juce::Graphics& g, const Source& s, double S, double E, float W) const
{
    const auto& pal = palette();
    const float xs = s.xForSample (S), xe = s.xForSample (E);
    // During a drag the region is drawn in the accent colour even if it covers the whole source,
    // so the user sees what is being moved.
    const bool whole = regionGesture == 0 && s.coversWholeSource();
    const auto K = whole ? pal[5] : pal[6];

    if (! whole)
    {
        // The line stops 15 pixels short of each handle, where the flags are, and is held inside
        // the view's margins. When the handles are too close together nothing is left and it is
        // not drawn.
        const float u = juce::jmax (xs + 15.0f, 24.0f), v = juce::jmin (xe - 15.0f, W - 24.0f);
        if (v > u)
        {
            g.setColour (atAlpha (K, 115));
            g.fillRect (u, 50.0f, v - u, 2.0f);
        }
    }

    for (int handle = 0; handle < 2; ++handle)
    {
        const float x = handle == 0 ? xs : xe;
        // A handle scrolled out of view is left out instead of being pinned to the edge, where it
        // would show a wrong position.
        if (x < 22.0f || x > W - 22.0f)
            continue;
        g.setColour (K);
        g.fillRect (x - 1.25f, 42.0f, 2.5f, 134.0f);
        // Both flags point into the region, and regionPartAt() has its wider hit zones on the same
        // sides.
        const float flagX = handle == 0 ? x - 1.25f : x - 14.75f;
        g.fillRoundedRectangle (flagX, 42.0f, 16.0f, 18.0f, 3.0f);
        g.setColour (atAlpha (pal[1], 204));
        g.fillRect (flagX + 5.5f, 47.0f, 1.0f, 8.0f);
        g.fillRect (flagX + 9.5f, 47.0f, 1.0f, 8.0f);
    }

    // The length is written just while the region is being dragged; otherwise the chip in the top
    // row tells it.
    if (regionGesture == 0)
        return;
    const double n = (E - S) / s.beatUnit;
    juce::String text;
    const double bars = n / 4.0;
    // Lengths within a hundredth of a bar of a whole number of bars are given in bars, from one
    // bar up: 8 beats read "2 BARS". 6 beats are 1.5 bars and read "6 BEATS", and 2.5 beats read
    // "2.50 BEATS".
    if (n >= 3.99 && std::abs (bars - std::round (bars)) <= 0.01)
    {
        const int k = (int) std::round (bars);
        text = juce::String (k) + (k == 1 ? " BAR" : " BARS");
    }
    else
    {
        text = (std::abs (n - std::round (n)) < 1.0e-9 ? juce::String ((int) std::round (n)) : juce::String (n, 2)) + " BEATS";
    }
    const auto font = uiFont (11.0f);
    const float tw = trackedTextWidth (font, text, captionSpacing);
    // The text is centred on the visible part of the region, not on the whole of it, so it stays
    // readable when one handle is scrolled away.
    float x = (juce::jmax (xs, 24.0f) + juce::jmin (xe, W - 24.0f) - tw) / 2.0f;
    x = x < 24.0f ? 24.0f : juce::jmin (W - 24.0f - tw, x);
    // Clears a strip behind the text so that the region line does not run through it.
    g.setColour (pal[1]);
    g.fillRect (x - 6.0f, 42.0f, tw + 12.0f, 18.0f);
    g.setColour (pal[6]);
    drawTrackedText (g, font, text, x, centredBaseline (font, 42.0f, 18.0f), captionSpacing);
}

void LoopDisplay::drawBarsLabel (juce::Graphics& g) const
{
    const auto font = uiFont (11.0f);
    g.setColour (palette()[5]);
    // resized() leaves room for this caption between the last button and the delay box.
    drawTrackedText (g, font, "BARS", (float) barButtons.getLast()->getRight() + 8.0f, centredBaseline (font, 12.0f, 26.0f),
                     captionSpacing);
}

juce::String LoopDisplay::recordingStatusLine() const
{
    return (getProcessor().thruOn.load() ? "THRU: " : "CAPTURE: ") + editor->snapshot().recordingStatusText;
}

void LoopDisplay::drawChipOrStatus (juce::Graphics& g, const Source& s) const
{
    const auto& pal = palette();
    const auto font = uiFont (11.0f);
    const auto chip = lengthChipBounds();
    const float baseline = centredBaseline (font, chip.getY(), chip.getHeight());
    // While a recording is armed its status takes the place of the length chip, since both are
    // right-aligned in the same row.
    if (getProcessor().isRecordArmed())
    {
        drawRecordingStatus (g);
    }
    else
    {
        g.setColour (pal[5]);
        drawTrackedText (g, font, loopLengthText (*s.loop).toUpperCase(), chip.getX(), baseline, captionSpacing);
    }
}

void LoopDisplay::drawRecordingStatus (juce::Graphics& g) const
{
    // Right-aligned in the room the top row leaves: right of the DELAY box when it shows, else right
    // of the "BARS" caption.
    const float right = (float) getWidth() - 12.0f;
    const float left = delayBox.isVisible()
                           ? (float) delayBox.getRight() + 12.0f
                           : (float) barButtons.getLast()->getRight() + 8.0f
                                 + trackedTextWidth (uiFont (11.0f), "BARS", captionSpacing) + 12.0f;
    const float room = right - left;

    // Where it does not fit as a caption, it goes without "THRU: " or "CAPTURE: " (the lit button
    // says which one records), then with tighter letters, then smaller, down to a size still read.
    float size = 11.0f, spacing = captionSpacing;
    auto text = recordingStatusLine();
    // Captures by reference, so each call measures the text, size and spacing as they are at that
    // moment. The steps below rely on this, and so does the final position.
    const auto widthNow = [&] { return trackedTextWidth (uiFont (size), text, spacing); };
    if (widthNow() > room)
        text = editor->snapshot().recordingStatusText;
    // The excess is shared out over the gaps between letters: 20 pixels too much in 41 characters
    // takes 0.5 off each gap. The spacing is not reduced below 0.4 here.
    if (const float over = widthNow() - room; over > 0.0f && text.length() > 1)
        spacing = juce::jmax (0.4f, spacing - over / (float) (text.length() - 1));
    while (widthNow() > room && size > 8.0f)
    {
        // The spacing shrinks in proportion to the letters, so the look stays the same from 11
        // down to 8.
        spacing *= (size - 0.25f) / size;
        size -= 0.25f;
    }

    const auto font = uiFont (size);
    juce::Graphics::ScopedSaveState saved (g);
    // Text that is still too wide at the smallest size is cut at its left end, because it is
    // aligned to the right, and does not run over the controls. A negative room becomes an empty
    // clip.
    g.reduceClipRegion (juce::Rectangle<float> (left, 12.0f, juce::jmax (0.0f, room), 26.0f).getSmallestIntegerContainer());
    g.setColour (palette()[6]);
    drawTrackedText (g, font, text, right - widthNow(), centredBaseline (font, 12.0f, 26.0f), spacing);
}

void LoopDisplay::drawEmptyState (juce::Graphics& g) const
{
    const auto& pal = palette();
    const float W = (float) getWidth();
    // Recording can start without a loop, when the length chip is not drawn at all, so the status
    // takes the place of the hint here.
    if (getProcessor().isRecordArmed())
    {
        g.setColour (pal[6]);
        drawCaptionCentred (g, recordingStatusLine(), W / 2.0f, 140.0f, 16.0f);
        return;
    }
    g.setColour (pal[4]);
    g.setFont (uiFont (22.0f));
    g.drawText ("Drop a loop or folder here", juce::Rectangle<float> (24.0f, 110.0f, W - 48.0f, 30.0f),
                juce::Justification::centred, false);
    g.setColour (pal[5]);
    drawCaptionCentred (g, "or capture what plays on this track", W / 2.0f, 146.0f, 16.0f);
}
