#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "ui/UiPalette.h"

// An icon for a button kind, drawn in a 12-unit square; filled or stroked.
struct ButtonIcon
{
    juce::Path path;
    bool filled = false;
};
ButtonIcon iconPath (int kind);

// The pips of a dice face (0..6; 0 shows three) as centres in the 12-unit icon square.
juce::Array<juce::Point<float>> dicePipCentres (int face);

// The full editor's button: a face with rounded corners, an icon and/or an upper-case tracked text,
// a press flash of 450 ms, and optional progress bar, marker dot, accent style and right-click.
// The icon kinds: 0 text only, 1 previous, 2 next, 3 dice, 4 play, 5 stop, 6 moon, 7 sun, 8 lock,
// 9 open lock, 10 record dot, 11 groove, 12 reverse, 13 pitch, 14 note, 15 pan, 16 filter,
// 17 stutter, 18 volume, 19 reverb, 20 delay, 21 drive.
class QmButton : public juce::Button, private juce::Timer
{
public:
    // Corner shapes: which corners of the face are rounded, to join buttons into rows and stacks.
    enum Corners
    {
        allCorners = 0, leftEnd, noCorners, rightEnd, topEnd, bottomEnd, topLeftOnly, topRightOnly,
        bottomLeftOnly, bottomRightOnly
    };

    QmButton (const juce::String& name, int kind, ThemeOwner* owner);
    ~QmButton() override;

    int cornerShape = allCorners;
    juce::String caption;                                    // beside the icon; empty: icon only
    std::function<void (const juce::MouseEvent&)> onRightClick; // replaces the press for the right button
    float textHeight = 11.0f;
    bool markerDot = false;                                  // text-only buttons: accent dot top right
    float progress = -1.0f;                                  // below 0: none; else 0..1 across the face
    bool accent = false;
    double flashStart = -1.0;                                // high-resolution milliseconds; below 0: none
    int diceFace = 0;
    int kind = 0;
    ThemeOwner* owner = nullptr;

    // Shows the press: a flash that fades over 450 ms; a dice shows a new face and spins.
    void startFlash();
    // The width the button wants in a layout.
    int idealWidth() const;
    // The flash level now, 1 at the start of a flash and 0 when none runs.
    float flashLevel() const;
    // Whether the pointer is over the button, from its enter, move and exit events.
    bool isHovered() const noexcept { return hovered; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;
    void setHovered (bool over);

    bool hovered = false;
};
