#pragma once
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The one typeface of the interface (Fira Sans Condensed SemiBold, embedded), at a size: the size
// is the em square, so the line is 1.2 x size high (ascent 0.935, descent 0.265 of the size).
juce::Font uiFont (float size);

// Tracked text: drawn one code point at a time, each glyph at a whole-pixel position, with a fixed
// extra spacing after every glyph but the last. No kerning acts between letters. Code points the
// typeface lacks ("⤓", "♥") are drawn as shapes of the same size in their place.
float trackedTextWidth (const juce::Font& font, const juce::String& text, float spacing);
void drawTrackedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline,
                      float spacing);
void drawTrackedTextCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX,
                             float baseline, float spacing);

// The letter spacing of tracked captions.
constexpr float captionSpacing = 1.54f;

// A string from UTF-8 bytes written in the source.
juce::String utf8 (const char* text);

// True when a mouse event lies inside the component: a click counts only where it is released.
bool releasedInside (const juce::Component& component, const juce::MouseEvent& e);

// The baseline that centres one line of the font on the middle of the box (top, height).
float centredBaseline (const juce::Font& font, float top, float height);

// The caption style: upper case, size 11, the caption spacing, centred on centreX counting one trailing
// spacing, on the centred baseline of the box (top, height). In the current colour.
void drawCaptionCentred (juce::Graphics& g, const juce::String& text, float centreX, float top, float height);

// One line naming the supported platforms with their logos: prefix, Apple logo, "Mac", " · ",
// Windows logo, "Windows", centred on centreX, in the current colour.
void drawPlatformLine (juce::Graphics& g, const juce::Font& font, const juce::String& prefix, float centreX,
                       float baseline);
