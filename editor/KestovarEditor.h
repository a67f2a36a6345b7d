#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/Looks.h"
#include "editor/CoverWatch.h"
#include "editor/LoopDisplay.h"
#include "editor/PlibPile.h"
#include "processor/EditorSnapshot.h"
#include "ui/QmButton.h"
#include "ui/SliderControls.h"
#include "editor/StatusTags.h"
#include "ui/UiPalette.h"
#include "ui/ValueBox.h"
#include "services/UpdateCheck.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class KestovarProcessor;

// The window of the full edition: an 848 x 656 design scaled uniformly to the window. Its parts
// (loop view, pile strip, knobs, tags, menus) reach the processor and the palette through it. It
// only polls the processor, from its own 33 ms timer, and changes it through parameters and the
// processor's own actions.
class KestovarEditor : public juce::AudioProcessorEditor,
                       public juce::FileDragAndDropTarget,
                       public ThemeOwner,
                       private juce::Timer
{
public:
    static constexpr int designWidth = 848, designHeight = 656;
    static constexpr float bypassAlpha = 0.42f;
    // How long the window's size must stay put before the "scale" setting is written.
    static constexpr double scaleSettleMs = 300.0;

    class AboutHotspot;
    class AboutPanel;
    class TipsCheck;
    class TipWindow;

    explicit KestovarEditor (KestovarProcessor& processor);
    ~KestovarEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The tick; public so that tests can step it without a running message loop.
    void timerCallback() override;

    bool isDark() const override { return dark; }
    void drawLogo (juce::Graphics&, float x, float y, float size) override;

    // Repaints the editor with all it holds, the loop views among them; called after loop changes.
    void repaintAreas();
    void applyDarkMode (bool shouldBeDark);
    // Shows or hides the ADVANCED controls from the processor's advanced-view flag.
    void setAdvancedView();
    void refreshValueTexts();
    void updateTransportButtons();
    bool advancedSettingsInUse() const;

    // The clicks of the loop view's recording row.
    void clickPreview();
    void clickThru();
    void clickCapture (bool shiftHeld);
    void clickCaptureLength (int index);
    // UPDATE: opens the newest release's page, when it is on the maker's site.
    void clickUpdate();
    // Runs a processor action as every click does: under the processor's state lock, so that a host
    // saving or restoring the state from a thread of its own meanwhile waits for it. The snapshot
    // is taken again afterwards, so the action shows at once.
    void act (const std::function<void()>& action);

    // What the editor and its parts show of the processor's state that a host may rewrite from
    // another thread: copied at every tick and after every action, read by paints without a lock.
    const EditorSnapshot& snapshot() const noexcept { return shown; }
    void takeSnapshot();

    // The parameter behind an ID (host tree first, then the hidden tree), looked up once when the
    // editor was built; null when the processor has none of that name.
    juce::RangedAudioParameter* parameter (const juce::String& id) const;

    // What the editor would otherwise take from the system; tests replace them.
    std::function<double()> clock;                             // milliseconds
    std::function<void (const juce::URL&)> openUrl;            // the system's web browser
    std::function<void (const juce::File&)> revealFile;        // the system's file manager
    std::function<LatestUpdate()> latestUpdate;                // the newest release the update check knows
    std::function<void (juce::PopupMenu, const juce::PopupMenu::Options&, std::function<void (int)>)> showMenu;
    std::function<void (juce::FileChooser&, const juce::String& title, int flags, std::function<void (const juce::File&)>)>
        launchChooser;

    bool isBypassShown() const noexcept { return lastBypass; }
    double designScale() const noexcept { return shownScale; }

    KestovarProcessor& processor;

    // The one file chooser of the loop menu; a new one replaces the old.
    std::unique_ptr<juce::FileChooser> fileChooser;

    LoopName loopName { *this };
    KindTag kindTag { *this };
    MixWithTag mixWithTag { *this };
    FillTag fillTag { *this };

    bool dark = false;

    // The design surface: every other child lives in it, in design units.
    juce::Component content;

    KnobLook knobLook { this };
    MenuLook menuLook { this };
    TipLook tipLook { [this]() -> const UiPalette& { return palette(); } };

    QmButton previousButton { "Previous loop", 1, this };
    QmButton nextButton { "Next loop", 2, this };
    QmButton randomButton { "Random loop", 3, this };
    QmButton darkButton { "Dark mode", 6, this };

    LoopDisplay loopView { *this };
    PlibPile pileStrip { *this };

    juce::OwnedArray<QmButton> cutButtons;
    QmButton grooveButton { "Groove", 11, this };
    QmButton advancedButton { "Advanced", 0, this };
    QmButton updateButton { "Update", 0, this };

    juce::Slider chaosKnob, swingKnob, mixKnob, sensSlider;
    TrimSlider trimSlider;
    PitchKnob pitchKnob;
    ValueBox chaosBox, swingBox, mixBox, transposeBox, trimBox;

    std::array<QmButton, 9> effectButtons { {
        { "Rev", 12, this },
        { "Pitch", 13, this },
        { "Pan", 15, this },
        { "Filter", 16, this },
        { "Stutter", 17, this },
        { "Volume", 18, this },
        { "Reverb", 19, this },
        { "Delay", 20, this },
        { "Drive", 21, this },
    } };
    // The parameter of each effect button, in the same order.
    static const std::array<const char*, 9> effectIds;

    std::unique_ptr<AboutHotspot> aboutHotspot;
    std::unique_ptr<AboutPanel> aboutPanel;
    std::unique_ptr<TipsCheck> tipsCheck;
    std::unique_ptr<TipWindow> tipWindow;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    double now() const;
    void addKnob (juce::Slider& slider, ValueBox& box, const juce::String& id, double doubleClickValue,
                  std::function<std::optional<double> (const juce::String&)> parser);
    void attachSlider (juce::Slider& slider, const juce::String& id);
    void attachButton (QmButton& button, const juce::String& id);
    void layOut();
    void showPalette();
    void writeSettledScale (bool evenIfMoving);
    void showAbout();
    // The corner resizer, taken away while the About panel or a card covers the design.
    void showCornerResizer (bool visible);
    void refreshCornerResizer();
    void dimForBypass (bool bypassed);
    void refreshFillRings();
    void refreshUpdateNotice();
    void setFileDragHover (bool hovering);
    float value (const juce::String& id) const;
    bool fillStepNow() const;

    juce::AffineTransform designTransform;
    bool ready = false;
    EditorSnapshot shown;

    std::map<juce::String, juce::RangedAudioParameter*> parameters;
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> buttonAttachments;
    double shownScale = 1.0, settingScale = 1.0;
    double pendingScale = -1.0, pendingScaleSince = 0.0;

    bool transposeAccent = false;
    UiPalette transposePalette;
    float shownFillChaos = -1.0f;
    juce::String shownKeepText { "New every bar" };
    juce::String shownUpdateVersion;
    int lastChangeCount = -1, lastPlayingStep = -2, lastCut = -1, lastPileCount = -1, lastLoopKind = -1,
        lastMixWithTrack = -1;
    bool lastPlaying = false, lastPreview = false, lastKeep = false, lastThru = false;
    bool lastBypass = false;
    juce::String shownStatusText;
    double lastPlayPosition = -1.0;
    // Made when the editor is complete and gone before it takes its children away.
    std::unique_ptr<CoverWatch> coverWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovarEditor)
};

// The logo and title in the header: a click opens the About panel.
class KestovarEditor::AboutHotspot : public juce::Component,
                                     public juce::SettableTooltipClient
{
public:
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};

// The About panel over the whole design: a 400-unit card with the logo, the version, three link
// rows and the SHOW TIPS switch. Any click outside the rows closes it.
class KestovarEditor::AboutPanel : public juce::Component
{
public:
    static constexpr float cardSize = 400.0f;
    enum Row { websiteRow, manualRow, reportRow, rowCount };

    explicit AboutPanel (KestovarEditor& e) : editor (e) {}

    juce::Point<float> cardOrigin() const;
    // A link row's rectangle (280 x 28), in the panel's coordinates.
    juce::Rectangle<float> rowBounds (int row) const;
    // The row a point lies in (left and top inclusive), or -1.
    int rowAt (juce::Point<float> position) const;
    // The addresses of the web-site and manual rows.
    static juce::URL linkAddress (int row);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    KestovarEditor& editor;
    std::optional<juce::Point<float>> pointer;
};

// SHOW TIPS: switches the editor's tooltips on and off.
class KestovarEditor::TipsCheck : public juce::Component
{
public:
    explicit TipsCheck (KestovarEditor& e) : editor (e) {}

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    KestovarEditor& editor;
};

// The editor's tooltips, shown only while tips are on.
class KestovarEditor::TipWindow : public juce::TooltipWindow
{
public:
    TipWindow (juce::Component* parent, int delayMs) : juce::TooltipWindow (parent, delayMs) {}

    juce::String getTipFor (juce::Component&) override;

    bool tipsShown = true;
};

// The editor behind a weak reference, or null when it is gone or is another kind of component.
KestovarEditor* findKestovarEditor (const juce::WeakReference<juce::Component>& component);

// The plain value of a parameter (host tree first, then the hidden tree); 0 when there is none.
float editorParameterValue (const KestovarEditor& editor, const juce::String& parameterId);
