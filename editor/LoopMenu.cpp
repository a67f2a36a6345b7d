/*
 * Builds the pop-up menu of loops, presets, starter loops and captures, and carries out the item
 * chosen from it. buildLoopMenu fills a LoopMenuContext while it lays out the items, and the
 * menu's callback shares that context, so a preset, capture or folder item leads back to the file
 * that was listed under its number. File choosers and question cards answer later, perhaps after
 * the editor has closed, so their callbacks hold a weak reference and look the editor up again.
 * Changes to the processor run inside the editor's act.
 */
#include "editor/LoopMenu.h"

#include "editor/KestovarEditor.h"
#include "engine/LoopData.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/PresetFiles.h"
#include "library/StarterLoops.h"
#include "platform/SpecialFolders.h"
#include "processor/KestovarProcessor.h"
#include "services/Question.h"

#include <memory>

namespace
{
// The item numbers of one list: from first up to (not including) end. A list never leaves its
// range, so a long one shows only its first items there, and no item can stand for another list's.
struct ItemRange
{
    // Half open: 100 to 1000 holds 900 items, numbered 100 to 999.
    int first, end;

    int size() const { return end - first; }
    // The index in a list of that many entries that the item stands for, or -1.
    int indexOf (int id, int listSize) const
    {
        // The tests run left to right, so the subtraction can't go below zero. With three presets,
        // 7002 gives index 2, while 7003 lies in the range but past the list and gives -1.
        return id >= first && id < end && id - first < listSize ? id - first : -1;
    }
};

// What a menu showed when it was built. A chosen item acts on these, not on whatever is loaded or
// lies on disk when the click arrives.
struct LoopMenuContext
{
    // The ranges may touch but not overlap, and they start above the fixed numbers of Item.
    // presetItems and trashPresetItems have the same size because both index the presets list.
    static constexpr ItemRange starterItems { 100, 1000 }, folderItems { 1000, 5000 }, captureItems { 5000, 7000 },
                               presetItems { 7000, 8000 }, trashPresetItems { 8000, 9000 };

    // Weak, because the context lives on in the menu's callback and must not count on the editor
    // still being there.
    juce::WeakReference<juce::Component> editor;
    juce::Array<juce::File> folderFiles; // item 1000 + n
    juce::Array<juce::File> captures;    // item 5000 + j
    juce::Array<juce::File> presets;     // items 7000 + i and 8000 + i
    juce::File shownCapture;             // the loaded loop, when it was a capture
};

// The first entries of a list, as many as a range holds.
juce::Array<juce::File> firstOf (juce::Array<juce::File> list, int count)
{
    // The list came in by value, so cutting off its tail leaves the caller's own list whole.
    if (list.size() > count)
        list.removeRange (count, list.size() - count);
    return list;
}

// Fixed numbers stay below 100, where the starter range begins, and leave out 0, which a dismissed
// menu returns.
enum Item
{
    openLoopItem = 1,
    openFolderItem = 2,
    trashThisCaptureItem = 3,
    trashCapturesItem = 4,
    showCapturesItem = 5,
    savePresetItem = 6,
    showPresetsItem = 7,
    saveDefaultItem = 9,
    forgetDefaultItem = 10,
    trashAllPresetsItem = 11,
    returnToDefaultItem = 12,
};

juce::File fileOf (const juce::String& path)
{
    // juce::File expects an absolute path, so an empty or relative one becomes an empty File
    // instead. Callers compare with juce::File() to see that there is none.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

int starterItemCount (const juce::Array<juce::File>& starterFiles)
{
    // Starter files on disk take the place of the built-in loops rather than adding to them: three
    // files give three items, and the built-in count applies when there are none.
    const int files = juce::jmin (starterFiles.size(), LoopMenuContext::starterItems.size());
    return files > 0 ? files : builtInLoopCount;
}

// Lists the files anew. runLoopMenuItem uses it, so the limit for a starter item is the count at
// the click, not at the time the menu was built.
int starterItemCount() { return starterItemCount (listStarterFiles()); }

void refresh (KestovarEditor& editor) { editor.repaintAreas(); }

// Runs an action on the editor behind the reference while it still exists, as a click would.
template <typename Action>
void withEditor (const juce::WeakReference<juce::Component>& reference, Action&& action)
{
    // The action runs inside act, and some actions, such as saveDefaultAndReport, call act again
    // themselves, so act has to bear being nested.
    if (auto* editor = findKestovarEditor (reference))
        editor->act ([&] { action (*editor); });
}

void runLoopMenuItem (const LoopMenuContext& context, KestovarEditor& editor, int id);

// Runs a chosen item; nothing when the editor is gone or the menu was dismissed (0).
void handleLoopMenuResult (const LoopMenuContext& context, int itemId);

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

// Moving presets, or every capture, to the Trash, asked first.
void confirmTrashPreset (KestovarEditor& editor, const juce::File& presetFolder);
void confirmTrashAllPresets (KestovarEditor& editor);
void confirmTrashCaptures (KestovarEditor& editor);

juce::String countedText (int n, const char* one, const char* many)
{
    // The words bring their own leading space: 1 gives "1 capture", while 0 and 3 give "0
    // captures" and "3 captures".
    return juce::String (n) + (n == 1 ? one : many);
}

// True for a loop read from an existing file inside the captures folder.
bool isCaptureLoop (const LoopData& loop)
{
    const auto file = fileOf (loop.filePath);
    // A capture that has left its folder or the disk no longer counts, which greys out the item
    // that would move it to the Trash.
    return file != juce::File() && file.existsAsFile() && liesBelow (file, getCapturesFolder());
}

//==============================================================================
// Adds one folder's loops: a header with the folder's name, its own files, then a flat sub-menu for
// each sub-folder at any depth, in the order they first appear.
void addFolderLoopItems (juce::PopupMenu& menu, LoopMenuContext& context, const juce::File& folder,
                         const juce::Array<juce::File>& files, const juce::File& loadedFile)
{
    // Leaves before the separator and header are added, so a folder with nothing to show, or a
    // range already full, adds no empty heading.
    if (files.isEmpty() || ! folder.isDirectory() || context.folderFiles.size() >= LoopMenuContext::folderItems.size())
        return;
    menu.addSeparator();
    menu.addSectionHeader (folder.getFileName());

    // A block shows at most as many files as a folder listing holds, and never more than the range
    // of folder items has left.
    const auto& range = LoopMenuContext::folderItems;
    // With 3990 of the 4000 folder numbers taken by an earlier block, this one shows ten files at
    // most.
    const int shown = juce::jmin (files.size(), maxListedLoopFiles, range.size() - context.folderFiles.size());

    juce::StringArray subMenuNames;
    std::vector<juce::PopupMenu> subMenus;
    for (const auto& file : firstOf (files, shown))
    {
        // The number comes from the list's size just before the file is added, which ties item
        // 1000 + n to folderFiles[n]. A second folder's block carries on from there, so the add
        // must stay paired with the number and nothing may be taken out of the list.
        const int id = range.first + context.folderFiles.size();
        context.folderFiles.add (file);
        juce::PopupMenu::Item item (file.getFileNameWithoutExtension());
        item.setID (id).setTicked (file == loadedFile);

        const auto parent = file.getParentDirectory();
        // Files directly in the folder go straight into the menu; those further down wait in the
        // sub-menus, which are added after the loop and so stand below them.
        if (parent == folder)
        {
            menu.addItem (std::move (item));
            continue;
        }
        // The path from the folder, not just the last name, identifies a sub-menu. Two sub-folders
        // with the same name under different parents therefore keep separate entries.
        const auto name = parent.getRelativePathFrom (folder);
        int index = subMenuNames.indexOf (name);
        if (index < 0)
        {
            // subMenuNames and subMenus run in parallel: a new name and its menu are added
            // together, so one index serves both.
            index = subMenuNames.size();
            subMenuNames.add (name);
            subMenus.emplace_back();
        }
        subMenus[(size_t) index].addItem (std::move (item));
    }
    for (int i = 0; i < subMenuNames.size(); ++i)
        menu.addSubMenu (subMenuNames[i], subMenus[(size_t) i], true);
}

juce::PopupMenu makePresetMenu (const KestovarProcessor& processor, LoopMenuContext& context, bool hasLoop)
{
    const bool hasDefault = defaultPresetExists();
    // Cut to the range here, so each preset in the context has a number both for loading and for
    // deleting.
    context.presets = firstOf (listPresets(), LoopMenuContext::presetItems.size());
    const auto current = fileOf (processor.presetPath);

    juce::PopupMenu menu;
    menu.addItem (savePresetItem, "Save preset...", hasLoop);
    menu.addItem (returnToDefaultItem, hasDefault ? "Return to default" : "Return to default (start settings)");
    menu.addItem (saveDefaultItem, "Save as default", hasLoop);
    menu.addItem (forgetDefaultItem, "Forget the default", hasDefault);
    // Filled in the same loop as the list of presets, from the same index: preset 2 is item 7002
    // to load it and 8002 to delete it.
    juce::PopupMenu trashOne;
    if (! context.presets.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Your presets");
        for (int i = 0; i < context.presets.size(); ++i)
        {
            const auto& preset = context.presets.getReference (i);
            // Ticked when its folder is the one in presetPath; an empty path gives an empty File,
            // which ticks none.
            menu.addItem (LoopMenuContext::presetItems.first + i, preset.getFileName(), true, preset == current);
            trashOne.addItem (LoopMenuContext::trashPresetItems.first + i, preset.getFileName());
        }
    }
    menu.addSeparator();
    menu.addSubMenu ("Delete preset", trashOne, ! context.presets.isEmpty());
    // The default counts as well, so this stays enabled when it is the one thing saved.
    menu.addItem (trashAllPresetsItem, "Delete all presets...", hasDefault || ! context.presets.isEmpty());
    menu.addItem (showPresetsItem, "Show presets in Explorer", presetsFolder().isDirectory());
    return menu;
}

// The menu as data, filling the context it shows.
juce::PopupMenu makeLoopMenu (KestovarEditor& editor, LoopMenuContext& context)
{
    auto& processor = editor.processor;
    context.editor = &editor;
    // One snapshot serves all the ticks and enabled states, so they agree even if the loop is
    // replaced while the menu is being built.
    const auto loop = processor.loopSnapshot();
    const auto loadedFile = loop != nullptr ? fileOf (loop->filePath) : juce::File();
    const bool loadedCapture = loop != nullptr && isCaptureLoop (*loop);
    // Stays empty for any other loop, and the item that moves this capture is then disabled.
    if (loadedCapture)
        context.shownCapture = loadedFile;

    juce::PopupMenu menu;
    menu.addItem (openLoopItem, "Open loop...");
    menu.addItem (openFolderItem, "Open folder...");
    menu.addSubMenu ("Presets", makePresetMenu (processor, context, loop != nullptr), true);

    const auto loopFolder = fileOf (processor.loopFolder);
    // The folder the user opened comes first, with the list the processor holds for it.
    if (loopFolder != juce::File())
        addFolderLoopItems (menu, context, loopFolder, processor.loopFolderFiles, loadedFile);
    const bool fromAFile = loop != nullptr && loadedFile != juce::File() && loop->starterIndex < 0;
    // A second block shows the neighbours of a loop that came from elsewhere. Starter loops and
    // captures have sub-menus of their own, and a loop inside the opened folder is already listed
    // above, so those cases are left out to avoid duplicates.
    if (fromAFile && ! loadedCapture && (loopFolder == juce::File() || ! liesBelow (loadedFile, loopFolder)))
        addFolderLoopItems (menu, context, processor.currentLoopFolder(), processor.currentFolderLoops(), loadedFile);

    menu.addSeparator();

    juce::PopupMenu starters;
    // One listing for every item's text: a text of its own would read the folder again.
    const auto starterFiles = listStarterFiles();
    for (int i = 0, n = starterItemCount (starterFiles); i < n; ++i)
        starters.addItem (LoopMenuContext::starterItems.first + i, starterMenuText (i, starterFiles), true,
                          loop != nullptr && loop->starterIndex == i);
    menu.addSubMenu ("Starter loops", starters, true);

    juce::PopupMenu captures;
    // As with the presets, the list is cut before numbering, so capture j is item 5000 + j.
    context.captures = firstOf (listCaptureFiles(), LoopMenuContext::captureItems.size());
    for (int j = 0; j < context.captures.size(); ++j)
    {
        const auto& capture = context.captures.getReference (j);
        captures.addItem (LoopMenuContext::captureItems.first + j, capture.getFileNameWithoutExtension(), true,
                          capture == loadedFile);
    }
    if (! context.captures.isEmpty())
        captures.addSeparator();
    // Enabled on the same test that fills shownCapture, so the item has a file to act on whenever
    // it can be clicked.
    captures.addItem (trashThisCaptureItem, "Move this capture to the Trash", loadedCapture);
    captures.addItem (trashCapturesItem, "Move all captures to the Trash...", ! context.captures.isEmpty());
    captures.addItem (showCapturesItem, "Show captures in Explorer", getCapturesFolder().isDirectory());
    menu.addSubMenu ("Captures", captures, true);
    return menu;
}
} // namespace

void buildLoopMenu (KestovarEditor& editor)
{
    // Shared because the menu answers after this function has returned; the callback's copy keeps
    // the listed files alive until then.
    auto context = std::make_shared<LoopMenuContext>();
    // The loop folder and its list are what a restore from the host's thread rewrites.
    juce::PopupMenu menu;
    editor.act ([&] { menu = makeLoopMenu (editor, *context); });
    // The look takes on the editor's current colours before the menu is shown with it.
    editor.menuLook.applyPalette();
    menu.setLookAndFeel (&editor.menuLook);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&editor.loopName)
                             .withMinimumWidth (editor.loopName.getWidth());
    // Without a showMenu function the menu is built but not shown.
    if (editor.showMenu)
        editor.showMenu (menu, options, [context] (int id) { handleLoopMenuResult (*context, id); });
}

namespace
{
void handleLoopMenuResult (const LoopMenuContext& context, int id)
{
    // Capturing the context by reference is enough, since withEditor runs the action before it
    // returns.
    if (id != 0)
        withEditor (context.editor, [&context, id] (KestovarEditor& editor) { runLoopMenuItem (context, editor, id); });
}

void runLoopMenuItem (const LoopMenuContext& context, KestovarEditor& editor, int id)
{
    auto& processor = editor.processor;

    // Fixed items are finished in the switch, each with its own return. The numbers of list
    // entries fall through to the range tests below.
    switch (id)
    {
        case openLoopItem: chooseLoopFile (editor, false); return;
        case openFolderItem: chooseLoopFile (editor, true); return;
        // No question is asked for this single capture, unlike for all of them together.
        case trashThisCaptureItem:
            // The capture the menu showed, moved at once: the item says which one.
            if (context.shownCapture != juce::File())
                processor.moveCapturesToTrash (juce::StringArray (context.shownCapture.getFullPathName()));
            refresh (editor);
            return;
        case trashCapturesItem: confirmTrashCaptures (editor); return;
        case showCapturesItem:
            if (editor.revealFile)
                editor.revealFile (getCapturesFolder());
            return;
        case savePresetItem: openSavePresetCard (editor); return;
        case showPresetsItem:
            if (editor.revealFile)
                editor.revealFile (presetsFolder());
            return;
        case saveDefaultItem: saveDefaultAndReport (editor); return;
        case forgetDefaultItem: processor.clearSavedDefault(); return;
        case trashAllPresetsItem: confirmTrashAllPresets (editor); return;
        case returnToDefaultItem:
            processor.returnToDefault();
            refresh (editor);
            return;
        default: break;
    }

    using C = LoopMenuContext;
    // Deleting asks first, so it returns without the refresh; nothing has changed yet.
    if (const int i = C::trashPresetItems.indexOf (id, context.presets.size()); i >= 0)
    {
        confirmTrashPreset (editor, context.presets[i]);
        return;
    }
    // At most one range matches, as they don't overlap. A number that fits none, such as a starter
    // item past the present count, loads nothing and just refreshes.
    if (const int i = C::presetItems.indexOf (id, context.presets.size()); i >= 0)
        processor.loadPreset (context.presets[i]);
    else if (const int j = C::captureItems.indexOf (id, context.captures.size()); j >= 0)
        processor.loadLoopFile (context.captures[j]);
    else if (const int n = C::folderItems.indexOf (id, context.folderFiles.size()); n >= 0)
        processor.loadLoopFile (context.folderFiles[n]);
    else if (const int k = C::starterItems.indexOf (id, starterItemCount()); k >= 0)
        processor.loadStarterLoop (k);
    refresh (editor);
}

//==============================================================================
void chooseLoopFile (KestovarEditor& editor, bool folderWanted)
{
    const juce::String title (folderWanted ? "Choose a folder of loops" : "Choose a loop");
    // The editor owns the chooser because the dialog stays open after this function returns.
    // Opening another one replaces the earlier chooser, which is destroyed.
    editor.fileChooser = std::make_unique<juce::FileChooser> (title, initialBrowseFolder(),
                                                              folderWanted ? juce::String() : audioFileWildcard(), true,
                                                              false, &editor);
    // Files or directories, not both, so onLoopChosen can rely on folderWanted to know which kind
    // came back.
    const int flags = juce::FileBrowserComponent::openMode
                      | (folderWanted ? juce::FileBrowserComponent::canSelectDirectories
                                      : juce::FileBrowserComponent::canSelectFiles);
    // The choice may arrive after the editor has closed, so the callback holds a weak reference
    // instead of the editor itself.
    juce::WeakReference<juce::Component> reference (&editor);
    if (editor.launchChooser)
        editor.launchChooser (*editor.fileChooser, title, flags, [reference, folderWanted] (const juce::File& chosen)
                              { onLoopChosen (reference, folderWanted, chosen); });
}

void onLoopChosen (const juce::WeakReference<juce::Component>& reference, bool folderWanted, const juce::File& chosen)
{
    withEditor (reference, [&] (KestovarEditor& editor)
    {
        // An empty File means that nothing was chosen; the current loop stays.
        if (chosen == juce::File())
            return;
        if (folderWanted)
            editor.processor.loadFolder (chosen);
        else
            editor.processor.loadLoopFile (chosen);
        refresh (editor);
    });
}

} // namespace

//==============================================================================
void askQuestion (KestovarEditor& editor, const juce::String& title, const juce::String& text,
                  const juce::String& okText, std::function<void (KestovarEditor&)> onYes)
{
    // The editor is looked up again when the card is answered, and onYes gets that one, so
    // callers' lambdas needn't hold an editor of their own. A null onYes makes the card a plain
    // message, as the save reports use it.
    juce::WeakReference<juce::Component> reference (&editor);
    showQuestionCard (editor.content, editor.palette(), title, text, okText,
                      [reference, yes = std::move (onYes)] (const juce::String&)
                      {
                          if (yes)
                              withEditor (reference, yes);
                      },
                      false, {}, {});
}

namespace
{
void confirmTrashCaptures (KestovarEditor& editor)
{
    // Listed afresh at the click rather than taken from the menu's context, so the number in the
    // question is up to date. If the captures have gone in the meantime, no card appears.
    const auto files = listCaptureFiles();
    if (files.isEmpty())
        return;
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());
    const auto text = countedText (files.size(), " capture", " captures")
                      + " in Music / KESTOVAR Captures go to the Trash. Projects that use them won't find them "
                        "until you put them back.";
    // The paths are copied into the answer, so exactly the files counted in the text are moved. A
    // capture recorded while the card is open stays where it is.
    askQuestion (editor, "Move all captures to the Trash?", text, "Move to Trash", [paths] (KestovarEditor& e)
    {
        e.processor.moveCapturesToTrash (paths);
        refresh (e);
    });
}

//==============================================================================
// A save can succeed and still have something to say ("Saved, but ...").
bool savedDespite (const juce::String& message) { return message.isEmpty() || message.startsWith ("Saved"); }

void openSavePresetCard (KestovarEditor& editor)
{
    auto& processor = editor.processor;
    juce::String proposed;
    // The current preset's folder name comes first, so confirming it unchanged saves over that
    // preset. Otherwise the loop's name is proposed, and without a loop the field starts empty.
    if (processor.presetPath.isNotEmpty())
        proposed = lastPathComponent (processor.presetPath);
    else if (const auto loop = processor.loopSnapshot())
        proposed = loop->name;

    juce::WeakReference<juce::Component> reference (&editor);
    showQuestionCard (editor.content, editor.palette(), "Save preset",
                      "The settings and the sample, together (in Music / KESTOVAR Presets).", "Save",
                      [reference] (const juce::String& text) { savePresetNamed (reference, text); }, true, proposed,
                      "Name");
}

void savePresetNamed (const juce::WeakReference<juce::Component>& reference, const juce::String& text)
{
    auto* editor = findKestovarEditor (reference);
    const auto name = text.trim();
    // A name of nothing but spaces counts as empty and saves nothing.
    if (editor == nullptr || name.isEmpty())
        return;

    // Any folder of that name counts, a preset or not: saving into it would mix with what is there.
    const auto folderName = presetNameForFolder (name);
    const auto target = platform::childNamed (presetsFolder(), folderName);
    // The current preset's own folder is left out of the question, as saving over it is the normal
    // case. An empty target also goes straight to saving, and savePresetAs reports how that went.
    if (target != juce::File() && target.isDirectory() && target != fileOf (editor->processor.presetPath))
        confirmReplacePreset (*editor, name, target);
    else
        savePresetAndReport (*editor, name);
}

void confirmReplacePreset (KestovarEditor& editor, const juce::String& name, const juce::File& target)
{
    // The name is copied into the answer, since the text from the first card is gone by then.
    askQuestion (editor, "Replace preset?", "There is already a preset called " + target.getFileName() + ".", "Replace",
                 [name] (KestovarEditor& e) { savePresetAndReport (e, name); });
}

void savePresetAndReport (KestovarEditor& editor, const juce::String& name)
{
    juce::String message;
    editor.act ([&] { message = editor.processor.savePresetAs (name); });
    // An ordinary success shows no card. A card appears for a failure or for a success with a
    // remark, and savedDespite picks its title. The null answer makes it a message without an
    // action.
    if (message.isNotEmpty())
        askQuestion (editor, savedDespite (message) ? "Preset saved" : "Preset not saved", message, {}, nullptr);
    editor.repaint();
}

void saveDefaultAndReport (KestovarEditor& editor)
{
    juce::String message;
    editor.act ([&] { message = editor.processor.saveAsDefault(); });
    // Unlike a preset, the default confirms a plain success too, because nothing in the open
    // editor shows what a saved default changes.
    if (message.isEmpty())
        askQuestion (editor, "Saved as the default",
                     "A new KESTOVAR now opens with these settings and this sample. Projects you already made keep "
                     "their own.",
                     {}, nullptr);
    else
        askQuestion (editor, savedDespite (message) ? "Saved as the default" : "Default not saved", message, {}, nullptr);
}

void confirmTrashPreset (KestovarEditor& editor, const juce::File& presetFolder)
{
    // The folder itself is copied into the answer, so the preset named in the question is the one
    // moved, even if the list of presets changes while the card is open.
    askQuestion (editor, "Move preset to the Trash?",
                 presetFolder.getFileName()
                     + " (its settings and its copy of the sample) goes to the Trash. The loop playing now stays.",
                 "Move to Trash", [presetFolder] (KestovarEditor& e)
                 {
                     e.processor.trashPreset (presetFolder);
                     e.repaint();
                 });
}

void confirmTrashAllPresets (KestovarEditor& editor)
{
    const int n = listPresets().size();
    const bool hasDefault = defaultPresetExists();
    // With no presets the text speaks of the default alone, since the menu item is enabled when at
    // least one of the two exists. Two presets and a default give "2 presets and the default go to
    // the Trash".
    juce::String text = n == 0 ? juce::String ("The default")
                               : countedText (n, " preset", " presets") + (hasDefault ? " and the default" : "");
    text << " go to the Trash, with their copies of the samples (in Music / KESTOVAR Presets). The loop playing now "
            "stays, and you can put them back from the Trash.";
    askQuestion (editor, "Move all presets to the Trash?", text, "Move to Trash", [] (KestovarEditor& e)
    {
        // No list is handed over here, unlike with the captures, so the count in the question
        // describes the moment it was asked.
        e.processor.trashAllPresets();
        e.repaint();
    });
}
} // namespace
