#include "library/PresetFiles.h"

#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/MendedXml.h"
#include "library/SafeFiles.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"

#include <vector>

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

int& failingMove()
{
    static int n = 0;
    return n;
}

// Counts the moves of one save; false for the one a test asked to fail.
struct MoveCount
{
    int made = 0;
    bool allowed() { return ++made != failingMove(); }
};

// The moves one save makes in its preset folder. A file the save replaces first waits in a hidden
// folder beside it, under its own name (so it also reaches the Trash under that name); until
// keep() every move is undone, newest first, so a save that fails at any step leaves the folder
// as it was.
class FolderMoves
{
public:
    FolderMoves (const juce::File& presetFolder, MoveCount& count) : folder (presetFolder), moves (count) {}
    ~FolderMoves()
    {
        if (! kept)
            for (auto m = done.rbegin(); m != done.rend(); ++m)
                if (! m->from.exists())
                    m->to.moveFileTo (m->from);
        if (waiting != juce::File())
            waiting.deleteFile(); // only once it is empty
    }

    // Moves from to to, which must not exist yet (nothing is written over).
    bool move (const juce::File& from, const juce::File& to)
    {
        if (to == juce::File() || to.exists() || ! moves.allowed() || ! from.moveFileTo (to))
            return false;
        done.push_back ({ from, to });
        return true;
    }

    // Takes an existing file out of the way into the waiting folder; the file there, or an empty
    // File when that failed.
    juce::File moveAside (const juce::File& file)
    {
        if (waiting == juce::File())
        {
            const auto made = folder.getNonexistentChildFile (".replaced", {}, false);
            if (! made.createDirectory().wasOk())
                return {};
            waiting = made;
        }
        const auto aside = platform::childNamed (waiting, file.getFileName());
        return move (file, aside) ? aside : juce::File();
    }

    // The replaced sample goes to the Trash; false (and still waiting) when it cannot.
    bool trash (const juce::File& aside) { return moves.allowed() && platform::moveToTrash (aside); }

    // Every move stays; what still waits (the replaced preset file) is no longer wanted.
    void keep (const juce::File& replacedPresetFile)
    {
        kept = true;
        if (replacedPresetFile != juce::File())
            replacedPresetFile.deleteFile();
    }

private:
    struct Move { juce::File from, to; };
    juce::File folder, waiting;
    MoveCount& moves;
    std::vector<Move> done;
    bool kept = false;
};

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

PresetSave writePresetFolder (const juce::File& presetFolder, juce::XmlElement& state, std::optional<juce::File> sample)
{
    PresetSave result;
    MoveCount moves;
    // Without a Music folder there is no presets folder; a preset is never written at the root.
    if (presetFolder == juce::File())
    {
        result.message = "There is no Music folder to keep presets in";
        return result;
    }
    if (! presetFolder.createDirectory().wasOk() || ! presetFolder.isDirectory())
    {
        result.message = "Can't make " + presetFolder.getFullPathName();
        return result;
    }
    const auto presetFile = getPresetFile (presetFolder);
    if (presetFile == juce::File())
    {
        result.message = "Can't write the preset";
        return result;
    }
    const auto olderSample = ownSampleOf (presetFolder);

    // The loop's copy, made beside its place under a hidden name.
    std::unique_ptr<juce::TemporaryFile> sampleCopy;
    juce::File target;
    if (sample.has_value())
    {
        if (! platform::fileExists (*sample))
        {
            result.message = "The loop's file is missing: " + sample->getFileName();
            return result;
        }
        // Where a load of the preset will look for it; a name it would not find there is refused.
        target = presetSampleFile (presetFolder, sample->getFileName());
        if (target.getFileName() != sample->getFileName())
        {
            result.message = "Can't copy the sample into the preset";
            return result;
        }
        const bool inPlace = target == *sample || (platform::fileExists (target) && target.hasIdenticalContentTo (*sample));
        if (! inPlace)
        {
            sampleCopy = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
            if (! copyWhole (*sample, sampleCopy->getFile()))
            {
                result.message = "Can't copy the sample into the preset";
                return result;
            }
        }
        state.setAttribute ("loop", target.getFullPathName());
    }

    juce::TemporaryFile presetText (presetFile, juce::TemporaryFile::useHiddenFile);
    if (! writeNewTextFile (presetText.getFile(), state.toString()))
    {
        result.message = "Can't write the preset";
        return result;
    }

    // Made after the temporary files, so its undoing runs before they clean up after themselves.
    FolderMoves folder (presetFolder, moves);
    juce::File replacedSample, replacedPresetFile;
    if (sampleCopy != nullptr)
    {
        // A file of that name already there (the older sample, or audio in a folder that was no
        // preset) is never written over: it waits aside until the new copy is in its place.
        if (target.exists() && (replacedSample = folder.moveAside (target)) == juce::File())
        {
            result.message = "Can't copy the sample into the preset";
            return result;
        }
        if (! folder.move (sampleCopy->getFile(), target))
        {
            result.message = "Can't copy the sample into the preset";
            return result;
        }
    }
    if (presetFile.exists() && (replacedPresetFile = folder.moveAside (presetFile)) == juce::File())
    {
        result.message = "Can't write the preset";
        return result;
    }
    if (! folder.move (presetText.getFile(), presetFile))
    {
        result.message = "Can't write the preset";
        return result;
    }
    if (replacedSample != juce::File() && ! folder.trash (replacedSample))
    {
        result.message = "Can't move to the Trash: " + target.getFileName();
        return result;
    }
    folder.keep (replacedPresetFile);
    result.saved = true;

    // The older preset's own sample is no longer played by it.
    if (olderSample != juce::File() && olderSample != target && olderSample.existsAsFile() && ! platform::moveToTrash (olderSample))
        result.message = "Saved, but the older sample can't go to the Trash: " + olderSample.getFileName();
    return result;
}

void failPresetSaveMoveForTesting (int n) { failingMove() = n; }
