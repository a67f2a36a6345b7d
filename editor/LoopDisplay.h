#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/DelayBox.h"
#include "ui/QmButton.h"

#include <array>
#include <memory>
#include <optional>

class KestovarEditor;
class KestovarProcessor;
struct LoopData;
struct SliceMap;
struct UiPalette;

// "2 bars · normal speed", "6 beats · 1.33× speed": how long the loop is taken to be and how fast
// that plays it compared with the length it came with.
juce::String loopLengthText (const LoopData& loop);
// The speed ratio a / b as words or a factor: "double speed", "1/4 speed", "1.50× speed".
juce::String speedRatioText (int a, int b);

// The full editor's large panel: the waveform of the loop's source file with the region being diced,
// the slices of the cut and the pattern's steps under them; in the ADVANCED view each slice's pitch,
// volume and effect settings. The top row holds the recording controls and the loop-length chip.
// It keeps no copy of the loop: every paint and hit test takes fresh snapshots from the processor.
class LoopDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    class FxBar;

    explicit LoopDisplay (KestovarEditor& editor);
    ~LoopDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Geometry, in the view's coordinates. The drawing area spans x 24 .. width - 24.
    float xForSample (double sourceSample) const;
    double sampleAtX (float x) const;
    float xForSliceTime (double beats) const;
    int sliceAtX (float x) const;
    int sliceTopAt (juce::Point<float> p) const;   // where a click opens the effect bar (ADVANCED)
    bool isInWaveform (juce::Point<float> p) const;
    int regionPartAt (juce::Point<float> p) const; // 0 none, 1 left handle, 2 right handle, 3 the bar between
    juce::Rectangle<float> sliceBoxBounds (int slice) const; // the pitch box; the volume box is 19 higher

    struct BoxHit
    {
        int slice = -1;
        int half = 0;  // -1 minus, 0 the number, +1 plus
        int which = 0; // 0 pitch, 1 volume
    };
    BoxHit sliceBoxAt (juce::Point<float> p) const;
    juce::Rectangle<float> lengthChipBounds() const;
    int snappedSampleAtX (float x, bool fine) const;
    // The snap unit in source samples: one beat, a quarter beat when fine; always at least one sample.
    int snapUnit (bool fine) const;

    //==============================================================================
    void showFxBarForSlice (int slice);
    void hideFxBar();
    void resetView();
    // What the simple view asks of the loop view: the effect bar closed, the whole loop shown.
    void leaveAdvancedView();

    KestovarProcessor& getProcessor() const;
    const UiPalette& palette() const;
    // The ADVANCED view as the editor last saw it (its snapshot of the processor).
    bool advancedShown() const;

    //==============================================================================
    bool fileDragHover = false;
    QmButton previewButton, thruButton, captureButton;
    DelayBox delayBox;
    juce::OwnedArray<QmButton> barButtons;
    double viewOffset = 0.0;
    double viewZoom = 1.0;
    int hoveredSlice = -1;
    KestovarEditor* editor = nullptr;
    double panStartOffset = 0.0;
    bool panning = false;
    int regionGesture = 0; // 0 none, 1 left handle, 2 right handle, 3 move, 4 select
    int gestureStart = 0, gestureEnd = 0;
    int grabOffset = 0;
    int selectAnchor = 0;
    int pressedBox = -1;
    int pressedHalf = 0;
    int pressedWhich = 0;
    bool boxDragged = false;
    std::unique_ptr<FxBar> fxBar;
    int stepGesture = 0; // 0 none, 1 lock drag, 2 skip drag
    int lastStep = -1;
    bool stepTarget = false;
    int fxSlice = -1;

    static constexpr std::array<int, 5> captureLengths { 0, 1, 2, 4, 8 };

private:
    struct Source;
    Source takeSource() const;

    void applyStepRange (int step);
    void followLoop (const Source&);
    bool loopChangedSinceGestureBegan() const;

    void drawBarsLabel (juce::Graphics&) const;
    void drawRegionBar (juce::Graphics&, const Source&, double shownStart, double shownEnd, float width) const;
    void drawStepCell (juce::Graphics&, int step, float x, float width, bool current, const juce::Font&) const;
    void drawWaveform (juce::Graphics&, const Source&, double shownStart, double shownEnd, int playingSlice) const;
    void drawSliceLabels (juce::Graphics&, const Source&) const;
    void drawHitLetters (juce::Graphics&, const Source&) const;
    void drawNumberBoxes (juce::Graphics&, const Source&) const;
    void drawChipOrStatus (juce::Graphics&, const Source&) const;
    void drawRecordingStatus (juce::Graphics&) const;
    void drawEmptyState (juce::Graphics&) const;
    juce::String recordingStatusLine() const;
    void updateHoverCursorAndTooltip (const juce::MouseEvent&);

    // Identities that a later buffer cannot take over: the source shown last, and the loop a region
    // gesture began on.
    std::weak_ptr<const void> viewKey;
    std::weak_ptr<const LoopData> gestureLoop;
    bool selectDragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopDisplay)
};

//==============================================================================
// The effect bar over one slice: per CHAOS effect Auto (the roll decides), Always or Never, and
// which of them the slice's steps are using now.
class LoopDisplay::FxBar : public juce::Component,
                           public juce::TooltipClient,
                           private juce::Timer
{
public:
    struct Cell
    {
        const char* name;
        int mask;
        int icon;
    };
    static const Cell cells[8];

    enum class State { off, automatic, always, never };

    explicit FxBar (LoopDisplay& owner);
    ~FxBar() override;

    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    juce::String tooltipAt (juce::Point<int> position) const;

    // The cell under a whole-number position, or -1.
    static int cellAt (juce::Point<int> position);
    State stateOf (int cell) const;
    int activeEffectsNow() const;
    // The timer's step: closes the bar when its slice is gone, repaints when the active effects moved.
    void timerCallback() override;

    int lastActiveEffects = -1;
    LoopDisplay* owner;

private:
    std::optional<juce::Point<int>> pointer;
};
