#pragma once
#include "editor/WavDrag.h"

class KestovarEditor;
class KestovarProcessor;

// The strip of recent rolls under the loop view: one numbered cell per roll (playing, starred, with
// fills), "HELD" while KEEP holds the playing roll, and the DRAG WAV chip. A click brings a roll
// back, a right-click stars it, and dragging a cell or the chip renders that pattern to a WAV file
// and drags the file into the host.
class PlibPile : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    static constexpr int chipItem = -1, noItem = -2;

    explicit PlibPile (KestovarEditor& editor);
    ~PlibPile() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // A cell index, the chip (-1) or nothing (-2).
    int itemAt (juce::Point<float> position) const;

    // What the strip would otherwise hand to the processor and the system; tests replace them.
    // The render runs on the message thread: the file must exist before the drag starts.
    wavdrag::Render renderWav; // path or empty
    wavdrag::Start startFileDrag;

    KestovarEditor* editor;
    int hoveredItem = noItem;
    int pressedItem = noItem;
    bool dragStarted = false;

private:
    KestovarProcessor& processor() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlibPile)
};
