#include "library/PresetFiles.h"

#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/MendedXml.h"
#include "library/SafeFiles.h"
#include "platform/DiskFlush.h"
#include "platform/FileReplace.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"


namespace
{
bool hasControlCharacter (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// The loop file the preset now in the folder plays from, when it is one of its own.
juce::File ownSampleOf (const juce::File& presetFolder)
{
    const auto old = readPresetXml (presetFolder);
    if (old == nullptr)
        return {};
    const auto stored = old->getStringAttribute ("loop");
    if (stored.isEmpty() || stored.startsWith ("starter:"))
        return {};
    const auto file = presetSampleFile (presetFolder, stored);
    return isAudioFile (file) && platform::fileExists (file) ? file : juce::File();
}

struct TestMoves
{
    int failing = 0, killing = 0;
};
TestMoves& testMoves()
{
    static TestMoves t;
    return t;
}

// Counts the steps of one save. A test can make one move fail, as a file system refusing it
// would, or stop the save dead before one, as a host that died there would leave the folder.
struct MoveCount
{
    int made = 0;
    bool dead = false;
    // The next step is reached: false from the one the save is stopped at on.
    bool reached()
    {
        if (! dead && ++made == testMoves().killing)
            dead = true;
        return ! dead;
    }
    // The next move may go.
    bool allowed() { return reached() && made != testMoves().failing; }
};

// A save works in one hidden folder inside the preset folder, which is also the record of how far
// it got: the new preset file and the new sample copy are written there first, and every file the
// save replaces waits there under its own name. The new preset file taking the old one's place
// (one rename) is the point after which the new preset counts; while the new file is still in the
// work folder the save had not got that far.
const juce::String workFolderName (".replaced");
const juce::String newPresetName (".new-preset"); // the new preset file, until it takes over
const juce::String newSampleName (".new-sample"); // the new copy of the sample, until it is in place
const juce::String placedName (".placed");        // the copy's name, when it went where no file was
const juce::String madeName (".made");            // the save made the preset folder

bool isOwnEntry (const juce::String& name)
{
    return name == newPresetName || name == newSampleName || name == placedName || name == madeName;
}

juce::File workFolderOf (const juce::File& presetFolder) { return platform::childNamed (presetFolder, workFolderName); }

// The files a save replaced, waiting in its work folder.
juce::Array<juce::File> waitingFiles (const juce::File& work)
{
    juce::Array<juce::File> files;
    for (const auto& f : work.findChildFiles (juce::File::findFiles, false, "*"))
        if (! isOwnEntry (f.getFileName()))
            files.add (f);
    return files;
}

// Removes the emptied work folder and, when the save made the preset folder and it is left empty,
// that folder too. True when the work folder is gone.
bool closeWork (const juce::File& presetFolder, const juce::File& work)
{
    const auto made = platform::childNamed (work, madeName);
    const bool madeFolder = platform::fileExists (made);
    made.deleteFile();
    work.deleteFile(); // only once it is empty
    if (madeFolder && ! work.exists())
        presetFolder.deleteFile(); // only while empty
    return ! work.exists();
}

// Back to the preset as it was before the save: every replaced file returns to its name (over the
// copy that took it), a copy that went where no file was is removed, and the new preset file goes
// last. Each step can be made again, so a rollback cut short is finished by the next one.
bool rollBack (const juce::File& presetFolder, const juce::File& work)
{
    for (const auto& f : waitingFiles (work))
    {
        const auto home = platform::childNamed (presetFolder, f.getFileName());
        if (home != juce::File() && ! home.isDirectory())
            platform::replaceFile (f, home);
    }
    const auto placed = platform::childNamed (work, placedName);
    if (platform::fileExists (placed))
    {
        // Only a record written whole names the copy.
        const auto text = placed.loadFileAsString();
        const auto copy = text.endsWithChar ('\n') ? platform::childNamed (presetFolder, text.dropLastCharacters (1)) : juce::File();
        if (platform::fileExists (copy))
            copy.deleteFile();
        placed.deleteFile();
    }
    platform::childNamed (work, newSampleName).deleteFile();
    platform::childNamed (work, newPresetName).deleteFile();
    return closeWork (presetFolder, work);
}

// On from the new preset in place: what it replaced goes to the Trash. A file the Trash refuses
// goes back under its own name where that is free (the older preset's sample of another name),
// else it waits on; its name is added to refused. True when nothing of the save is left.
bool rollForward (const juce::File& presetFolder, const juce::File& work, juce::StringArray& refused, MoveCount* moves)
{
    platform::childNamed (work, newSampleName).deleteFile(); // the unfinished copy of a save that never began
    for (const auto& f : waitingFiles (work))
    {
        const bool allowed = moves == nullptr || moves->allowed();
        if (moves != nullptr && moves->dead)
            return false;
        if (allowed && platform::moveToTrash (f))
            continue;
        refused.add (f.getFileName());
        const auto home = platform::childNamed (presetFolder, f.getFileName());
        if (home != juce::File() && ! home.exists())
            f.moveFileTo (home);
    }
    if (moves != nullptr && ! moves->reached())
        return false;
    platform::childNamed (work, placedName).deleteFile();
    return closeWork (presetFolder, work);
}

// Finishes a save into the folder that was cut short; the names of replaced files still waiting
// when that cannot be done.
bool finishSave (const juce::File& presetFolder, juce::StringArray& refused)
{
    const auto work = workFolderOf (presetFolder);
    if (! platform::folderExists (work))
        return true;
    if (platform::fileExists (platform::childNamed (work, newPresetName)))
        return rollBack (presetFolder, work);
    return rollForward (presetFolder, work, refused, nullptr);
}

bool copyWhole (const juce::File& from, const juce::File& to)
{
    return from.copyFileTo (to) && to.getSize() == from.getSize();
}
} // namespace

juce::File getPresetFile (const juce::File& presetFolder)
{
    return platform::childNamed (presetFolder, presetFolder.getFileName() + ".kestovar");
}

bool defaultPresetExists()
{
    finishPresetSave (defaultPresetFolder());
    return platform::fileExists (getPresetFile (defaultPresetFolder()));
}

juce::String presetNameForFolder (const juce::String& typedName)
{
    const auto name = juce::File::createLegalFileName (typedName.trim());
    if (name.isEmpty() || name.startsWithChar ('.') || name.endsWithChar ('.') || name.endsWithChar (' ')
        || hasControlCharacter (name) || platform::isWindowsDeviceName (name))
        return {};
    return name;
}

juce::File presetSampleFile (const juce::File& presetFolder, const juce::String& storedPath)
{
    return platform::childNamed (presetFolder, lastPathComponent (storedPath));
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& presetFolder)
{
    finishPresetSave (presetFolder);
    const auto file = getPresetFile (presetFolder);
    if (! platform::fileExists (file) || file.getSize() > maxPresetFileBytes)
        return nullptr;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;
    juce::MemoryBlock bytes;
    // The file may have grown since its size was looked at: one byte past the cap is refused too.
    if (in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
        return nullptr;
    return parseMendedXml (bytes.getData(), bytes.getSize());
}

bool finishPresetSave (const juce::File& presetFolder)
{
    juce::StringArray refused;
    return presetFolder == juce::File() || finishSave (presetFolder, refused);
}

PresetSave writePresetFolder (const juce::File& presetFolder, juce::XmlElement& state, std::optional<juce::File> sample)
{
    PresetSave result;
    // Without a Music folder there is no presets folder; a preset is never written at the root.
    if (presetFolder == juce::File())
    {
        result.message = "There is no Music folder to keep presets in";
        return result;
    }
    const bool madeFolder = ! platform::folderExists (presetFolder);
    if (! presetFolder.createDirectory().wasOk() || ! presetFolder.isDirectory())
    {
        result.message = "Can't make " + presetFolder.getFullPathName();
        return result;
    }
    // A failed save leaves no folder of its own behind (removed only while empty).
    const auto fail = [&] (const juce::String& message) {
        if (madeFolder)
            presetFolder.deleteFile();
        result.message = message;
        return result;
    };

    // An earlier save that was cut short is finished first; one whose replaced files cannot go
    // to the Trash yet keeps the folder as it is.
    const auto work = workFolderOf (presetFolder);
    juce::StringArray refused;
    if (! finishSave (presetFolder, refused))
        return fail (refused.isEmpty() ? juce::String ("Can't write the preset") : "Can't move to the Trash: " + refused.joinIntoString (", "));
    const auto presetFile = getPresetFile (presetFolder);
    if (presetFile == juce::File() || work == juce::File())
        return fail ("Can't write the preset");
    const auto olderSample = ownSampleOf (presetFolder);

    juce::File target;
    bool inPlace = true;
    if (sample.has_value())
    {
        if (! platform::fileExists (*sample))
            return fail ("The loop's file is missing: " + sample->getFileName());
        // Where a load of the preset will look for it; a name it would not find there is refused,
        // and so is one the save keeps for its own files.
        target = presetSampleFile (presetFolder, sample->getFileName());
        if (target.getFileName() != sample->getFileName() || target.isDirectory() || target == work || isOwnEntry (target.getFileName()))
            return fail ("Can't copy the sample into the preset");
        inPlace = target == *sample || (platform::fileExists (target) && target.hasIdenticalContentTo (*sample));
        state.setAttribute ("loop", target.getFullPathName());
    }

    // From here on the work folder is the record of how far the save got: whatever cuts it short
    // (a failure here, or the host dying) is put right from it, here or by the next look at the
    // folder (finishPresetSave).
    MoveCount moves;
    const auto undo = [&] (const juce::String& message) {
        if (! moves.dead)
        {
            rollBack (presetFolder, work);
            if (madeFolder)
                presetFolder.deleteFile();
        }
        result.message = message;
        return result;
    };
    if (! work.createDirectory().wasOk() || ! work.isDirectory())
        return undo ("Can't write the preset");
    if (madeFolder && ! writeNewTextFile (platform::childNamed (work, madeName), {}))
        return undo ("Can't write the preset");
    const auto newSample = platform::childNamed (work, newSampleName);
    const auto newPreset = platform::childNamed (work, newPresetName);
    // Both are on the disk before anything of the older preset moves, so even a power cut after
    // the commit leaves the whole new preset, not a short file under its name.
    if (! inPlace && (! copyWhole (*sample, newSample) || ! platform::flushFileToDisk (newSample)))
        return undo ("Can't copy the sample into the preset");
    if (! writeNewTextFile (newPreset, state.toString()) || ! platform::flushFileToDisk (newPreset))
        return undo ("Can't write the preset");

    if (! inPlace)
    {
        // A file of that name already there (the older sample, or audio in a folder that was no
        // preset) is never written over: it waits aside until the new preset is in place.
        if (target.exists())
        {
            if (! moves.allowed() || ! target.moveFileTo (platform::childNamed (work, target.getFileName())))
                return undo ("Can't copy the sample into the preset");
        }
        else if (! writeNewTextFile (platform::childNamed (work, placedName), target.getFileName() + "\n"))
            return undo ("Can't copy the sample into the preset");
        if (! moves.allowed() || ! newSample.moveFileTo (target))
            return undo ("Can't copy the sample into the preset");
    }
    // The older preset's own sample of another name is no longer played: it waits aside as well.
    if (olderSample != juce::File() && olderSample != target && platform::fileExists (olderSample) && ! isOwnEntry (olderSample.getFileName()))
        if (! moves.allowed() || ! olderSample.moveFileTo (platform::childNamed (work, olderSample.getFileName())))
            return undo ("Can't write the preset");

    // The one step that makes the new preset count.
    if (! moves.allowed() || ! platform::replaceFile (newPreset, presetFile))
        return undo ("Can't write the preset");
    result.saved = true;

    refused.clear();
    rollForward (presetFolder, work, refused, &moves);
    if (! refused.isEmpty())
        result.message = "Saved, but the older sample can't go to the Trash: " + refused.joinIntoString (", ");
    return result;
}

void killPresetSaveAtMoveForTesting (int n) { testMoves().killing = n; }

void failPresetSaveMoveForTesting (int n) { testMoves().failing = n; }
