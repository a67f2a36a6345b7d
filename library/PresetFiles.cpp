#include "library/PresetFiles.h"

#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/MendedXml.h"
#include "library/SafeFiles.h"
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

    if (sampleCopy != nullptr)
    {
        // A file of that name already there (the older sample, or audio in a folder that was no
        // preset) goes to the Trash rather than being written over.
        if (target.exists() && ! platform::moveToTrash (target))
        {
            result.message = "Can't move to the Trash: " + target.getFileName();
            return result;
        }
        if (! sampleCopy->overwriteTargetFileWithTemporary())
        {
            result.message = "Can't copy the sample into the preset";
            return result;
        }
    }
    if (! presetText.overwriteTargetFileWithTemporary())
    {
        result.message = "Can't write the preset";
        return result;
    }
    result.saved = true;

    // The older preset's own sample is no longer played by it.
    if (olderSample != juce::File() && olderSample != target && olderSample.existsAsFile() && ! platform::moveToTrash (olderSample))
        result.message = "Saved, but the older sample can't go to the Trash: " + olderSample.getFileName();
    return result;
}
