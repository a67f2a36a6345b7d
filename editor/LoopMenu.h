#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KestovarEditor;
struct LoopData;

// The full editor's loop, preset and capture menu, opened from the loop name tag: open a loop file
// or a folder, the loops of the current folders, presets, the starter loops and the captures.

// What a menu showed when it was built. A chosen item acts on these, not on whatever is loaded or
// lies on disk when the click arrives.
struct LoopMenuContext
{
    static constexpr int folderFileBase = 1000, starterBase = 100, captureBase = 5000, presetBase = 7000,
                         trashPresetBase = 8000;

    juce::WeakReference<juce::Component> editor;
    juce::Array<juce::File> folderFiles; // item 1000 + n
    juce::Array<juce::File> captures;    // item 5000 + j
    juce::Array<juce::File> presets;     // items 7000 + i and 8000 + i
    juce::File shownCapture;             // the loaded loop, when it was a capture
};

// The menu as data, filling the context it shows.
juce::PopupMenu makeLoopMenu (KestovarEditor& editor, LoopMenuContext& context);
// Builds the menu and shows it under the loop name tag; the chosen item goes to handleLoopMenuResult.
void buildLoopMenu (KestovarEditor& editor);
// Runs a chosen item; nothing when the editor is gone or the menu was dismissed (0).
void handleLoopMenuResult (const LoopMenuContext& context, int itemId);

// Adds one folder's loops: a header with the folder's name, its own files, then a flat sub-menu for
// each sub-folder at any depth, in the order they first appear.
void addFolderLoopItems (juce::PopupMenu& menu, LoopMenuContext& context, const juce::File& folder,
                         const juce::Array<juce::File>& files, const juce::File& loadedFile);

// The system file chooser for a loop file or a folder of loops; the editor keeps it.
void chooseLoopFile (KestovarEditor& editor, bool folderWanted);
void onLoopChosen (const juce::WeakReference<juce::Component>& editor, bool folderWanted, const juce::File& chosen);

// The save card: a name, proposed from the current preset or the loop; a name that another preset
// folder already has asks before it is replaced (saving over the current preset asks nothing).
void openSavePresetCard (KestovarEditor& editor);
void savePresetNamed (const juce::WeakReference<juce::Component>& editor, const juce::String& typedName);
void confirmReplacePreset (KestovarEditor& editor, const juce::String& name, const juce::File& target);
void savePresetAndReport (KestovarEditor& editor, const juce::String& name);
void saveDefaultAndReport (KestovarEditor& editor);

// Moving presets to the Trash, asked first.
void confirmTrashPreset (KestovarEditor& editor, const juce::File& presetFolder);
void confirmTrashAllPresets (KestovarEditor& editor);

// A question card over the editor; the callback runs on a yes only while the editor still exists.
// An empty OK text makes a notice with a single "OK".
void askQuestion (KestovarEditor& editor, const juce::String& title, const juce::String& text,
                  const juce::String& okText, std::function<void()> onYes);

// Moving every capture to the Trash, asked first.
void confirmTrashCaptures (KestovarEditor& editor);

// True for a loop read from an existing file inside the captures folder.
bool isCaptureLoop (const LoopData& loop);
