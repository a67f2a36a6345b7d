#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KestovarEditor;

// The full editor's loop, preset and capture menu, opened from the loop name tag: open a loop file
// or a folder, the loops of the current folders, presets, the starter loops and the captures.

// Builds the menu and shows it under the loop name tag; a chosen item acts on what the menu showed.
void buildLoopMenu (KestovarEditor& editor);

// A question card over the editor; the callback runs on a yes only while the editor still exists,
// as a click would. An empty OK text makes a notice with a single "OK".
void askQuestion (KestovarEditor& editor, const juce::String& title, const juce::String& text,
                  const juce::String& okText, std::function<void (KestovarEditor&)> onYes);
