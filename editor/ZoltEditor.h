#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/EditorSnapshot.h"
#include "ui/Looks.h"
#include "ui/UiPalette.h"
#include "ui/ValueBox.h"
#include "editor/CoverWatch.h"
#include "editor/WavDrag.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KestovarProcessor;

// One pose of the dice or of its rods: a time 0..1 of the roll, an offset, an angle in degrees
// (clockwise on screen) and a scale.
struct DiceKeyframe
{
    float time, x, y, angle, scale;
};

// The flight of the two rods and the toss of the dice over one roll, read in order.
extern const std::array<DiceKeyframe, 4> rodKeyframes;
extern const std::array<DiceKeyframe, 7> diceKeyframes;

// The pose at a progress p, eased (smoothstep) between the two rows around it; the first row up to
// its time, the last row past the end.
DiceKeyframe interpolateDiceKeyframe (const DiceKeyframe* rows, size_t count, float p);
template <size_t N>
DiceKeyframe interpolateDiceKeyframe (const std::array<DiceKeyframe, N>& rows, float p)
{
    return interpolateDiceKeyframe (rows.data(), N, p);
}
// The pose as a transform of the 200-unit dice square: turn and scale about its middle, then move.
juce::AffineTransform diceTransform (const DiceKeyframe& pose);
// Pip centres of a face (1..6) in a 100-unit square.
const std::vector<juce::Point<float>>& dicePips (int face);

// The rods and the dice drawn into a box, posed for a roll's progress (below 0: at rest).
void drawDice (juce::Graphics& g, juce::Rectangle<float> box, const UiPalette& palette, float progress, int face);

//==============================================================================
// The window of the reduced edition: a 440-unit square scaled to the window (330 to 880 pixels)
// with the dice stage, CUT, THRU, MIX and DRAG WAV. It only polls the processor, from its own
// timer, and changes it through the "mix" attachment, parameters and the processor's actions.
class ZoltEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    static constexpr int designSize = 440;
    static constexpr double rollMs = 950.0;
    static constexpr int idleInterval = 33, rollInterval = 16;
    static constexpr float bypassAlpha = 0.42f;

    using KnobLook = ZoltKnobLook;

    class Content;
    class Stage;
    class NameButton;
    class DragWav;
    class Original;
    class CutSwitch;
    class About;

    explicit ZoltEditor (KestovarProcessor& processor);
    ~ZoltEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The tick; public so that tests can step it without a running message loop.
    void timerCallback() override;

    // 0..1 while a roll animation runs, else -1.
    float rollProgress() const;
    void refreshMixText();
    void setTooltipDelay (int milliseconds);
    int getTooltipDelay() const noexcept { return tooltipDelay; }
    // Shows the About overlay, once it has a panel to show.
    void showAbout();

    // What the editor would otherwise take from the system; tests replace them.
    std::function<double()> clock;                                                  // milliseconds
    wavdrag::Render renderWav; // path or empty
    wavdrag::Start startFileDrag;

    KestovarProcessor& getProcessor() noexcept { return processor; }
    int getFaceShown() const noexcept { return faceShown; }
    int getTumblingFace() const noexcept { return tumblingFace; }
    bool isBypassShown() const noexcept { return seenBypass; }
    int getTimerIntervalMs() const noexcept { return getTimerInterval(); }

    Content& getContent() noexcept { return *content; }
    Stage& getStage() noexcept { return *stage; }
    NameButton& getNameButton() noexcept { return *nameButton; }
    DragWav& getDragWav() noexcept { return *dragChip; }
    Original& getThruButton() noexcept { return *thruButton; }
    CutSwitch& getCutSwitch() noexcept { return *cutSwitch; }
    About& getAbout() noexcept { return *about; }
    juce::Slider& getMixKnob() noexcept { return mixKnob; }
    ValueBox& getMixBox() noexcept { return mixBox; }

    // The texts of the status and transport lines as they are drawn now.
    juce::String statusLineText() const;
    juce::String transportLineText() const;

    // What the editor shows of the processor's state that a host may rewrite from another
    // thread: copied at every tick and after every click, read by paints without a lock.
    const EditorSnapshot& snapshot() const noexcept { return shown; }
    void takeSnapshot();

private:
    friend class Content;
    friend class Stage;
    friend class DragWav;
    friend class Original;
    friend class CutSwitch;

    double now() const;
    void startRollAnimation();
    bool loopPresent() const;
    juce::String stateSignature() const;
    void placeChildren();
    // The corner resizer, taken away while the About overlay or a card covers the window.
    void showCornerResizer (bool visible);
    void refreshCornerResizer();

    KestovarProcessor& processor;
    double rollStart = -1.0;
    int faceShown = 5;
    int tumblingFace = 5;
    KnobLook knobLook;
    TipLook tipLook { [] () -> const UiPalette& { return paletteFromSettings(); } };
    std::unique_ptr<Content> content;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<NameButton> nameButton;
    std::unique_ptr<DragWav> dragChip;
    std::unique_ptr<Original> thruButton;
    std::unique_ptr<CutSwitch> cutSwitch;
    std::unique_ptr<About> about;
    juce::Slider mixKnob;
    ValueBox mixBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    int seenCaptureCount = 0;
    int tooltipDelay = 600;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::ComponentBoundsConstrainer sizeLimits;
    int seenRollSerial = 0;
    juce::String signature;
    bool seenBypass = false;
    EditorSnapshot shown;
    // Made when the editor is complete and gone before it takes its children away.
    std::unique_ptr<CoverWatch> coverWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoltEditor)
};

//==============================================================================
// Holds every other component; paints the background, the status, MIX and transport lines.
class ZoltEditor::Content : public juce::Component
{
public:
    explicit Content (ZoltEditor& e) : editor (e) {}
    void paint (juce::Graphics&) override;

private:
    ZoltEditor& editor;
};

// The dice: a click rolls, or ends or starts a THRU recording.
class ZoltEditor::Stage : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    static constexpr float diceX = 120.0f, diceY = 13.0f, diceSize = 200.0f;

    explicit Stage (ZoltEditor& e) : editor (e) {}
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    ZoltEditor& editor;
};

// The product name with the edition badge; opens the About overlay.
class ZoltEditor::NameButton : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    explicit NameButton (ZoltEditor& e) : editor (e) {}
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    ZoltEditor& editor;
};

// DRAG WAV: renders the pattern playing now and drags the file out, once per gesture.
class ZoltEditor::DragWav : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    explicit DragWav (ZoltEditor& e) : editor (e) {}
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    bool dragStarted = false;

private:
    ZoltEditor& editor;
};

// THRU: arms a recording from the track, or finishes the bar being recorded.
class ZoltEditor::Original : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    explicit Original (ZoltEditor& e) : editor (e) {}
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    ZoltEditor& editor;
};

// CUT: four segments for the choices of "cut".
class ZoltEditor::CutSwitch : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    static constexpr float captionWidth = 36.0f;
    static constexpr const char* labels[4] = { "Hits", "1/16", "1/8", "1/4" };

    explicit CutSwitch (ZoltEditor& e) : editor (e) {}
    juce::Rectangle<float> segmentBounds (int n) const;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    float segmentWidth() const { return ((float) getWidth() - captionWidth) / 4.0f; }
    ZoltEditor& editor;
};

// The About overlay over the whole content: a centred panel with the dice, the name, the version,
// links to the maker's pages, the problem report and the SHOW TIPS and DARK MODE switches. A click
// anywhere but on an item closes it.
class ZoltEditor::About : public juce::Component
{
public:
    // Numbered as itemBounds numbers them.
    enum Item
    {
        donateRow,
        websiteRow,
        fullEditionRow,
        tipsSwitch,
        darkSwitch,
        manualButton,
        reportButton,
        itemCount
    };

    explicit About (ZoltEditor& e);
    static bool hasPanel() noexcept { return true; }

    // The panel (320 by 366, centred) and each item's rectangle, in the overlay's coordinates.
    juce::Rectangle<float> panelBounds() const;
    juce::Rectangle<float> itemBounds (int item) const;
    // The item under a point (left and top inclusive, right and bottom exclusive), or -1.
    int itemAt (juce::Point<float> position) const;

    // The page each link item opens (empty for the switches and the report button), all on the
    // maker's web site, which is the host of the report contact page.
    static juce::URL linkAddress (int item);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;

    // Opens an address in the system's web browser; tests replace it.
    std::function<void (const juce::URL&)> openUrl;

private:
    // Where the mouse was last seen over the overlay, for the hover marks.
    std::optional<juce::Point<float>> pointer;
    ZoltEditor& editor;
};
