// Presets: the whole state with its own copy of the sample, one folder per preset (the files
// themselves are handled by library/PresetFiles). Message thread.
#include "processor/KestovarProcessor.h"

#include "engine/LoopData.h"
#include "library/LibraryFolders.h"
#include "library/LoopLists.h"
#include "library/PresetFiles.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"
#include "processor/ActivityLog.h"

namespace
{
bool isAbove (float value) { return value > 0.5f; }
} // namespace

PresetSave KestovarProcessor::writePreset (const juce::File& folder)
{
    const auto current = loopSnapshot();
    auto state = buildStateTree();
    // The interface scale and the folder belong to the user's setup, not to the sound, so a preset
    // does not carry them.
    state.removeProperty ("uiScale", nullptr);
    state.removeProperty ("folder", nullptr);
    auto xml = state.createXml();
    if (xml == nullptr)
        return { "Can't write the preset", false };

    // Three cases reach writePresetFolder: no value when there is no loop or it is a starter, the
    // file itself for an absolute path, and an empty File for a loop without a usable path. The
    // path is tested first because juce::File expects an absolute one.
    std::optional<juce::File> sample;
    if (current != nullptr && current->starterIndex < 0)
        sample = juce::File::isAbsolutePath (current->filePath) ? juce::File (current->filePath) : juce::File();
    return writePresetFolder (folder, *xml, sample);
}

juce::String KestovarProcessor::savePreset (const juce::File& folder)
{
    return writePreset (folder).message;
}

juce::String KestovarProcessor::savePresetAs (const juce::String& name)
{
    logMove ("Save preset: " + name.trim());
    const auto folderName = presetNameForFolder (name);
    if (folderName.isEmpty())
        return "Give the preset a name";
    const auto presets = presetsFolder();
    if (presets == juce::File())
        return writePreset ({}).message; // no Music folder: nothing is written anywhere
    const auto folder = platform::childNamed (presets, folderName);
    if (folder == juce::File())
        return "Give the preset a name";
    const auto saved = writePreset (folder);
    // presetPath follows the saved flag, not the message, so after a failed save the previously
    // chosen preset stays current.
    if (saved.saved)
        presetPath = folder.getFullPathName();
    return saved.message;
}

juce::String KestovarProcessor::saveAsDefault()
{
    logMove ("Save as default");
    return savePreset (defaultPresetFolder());
}

// Returns true only when the state was applied and left no status text. False does not mean that
// nothing changed: with a missing sample the settings are still applied and the preset becomes the
// current one.
bool KestovarProcessor::loadPreset (const juce::File& folder)
{
    rebaselineMoves = true;
    // Read before the state is applied, since that can overwrite bypass. The loading sits in a
    // lambda so that its early return also passes through restoreBypass.
    const auto bypassBefore = paramValue (Param::bypass);
    const auto loaded = [&] {
        auto xml = readPresetXml (folder);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KESTOVAR"))
        {
            statusText = "Can't read preset " + folder.getFileName();
            ++changeCount;
            return false;
        }

        // The stored sample path is outside input: only a file of that name in this preset folder
        // is opened, wherever the presets folder has moved since. The restore plays it from a
        // kept copy, so what later happens to this preset never takes the loop away.
        juce::String missingSample;
        const auto stored = xml->getStringAttribute ("loop");
        // A "starter:" name is no file path and goes to the restore unchanged.
        if (stored.isNotEmpty() && ! stored.startsWith ("starter:"))
        {
            const auto sample = presetSampleFile (folder, stored);
            if (sample == juce::File())
            {
                missingSample = lastPathComponent (stored);
                // Without the attribute the restore has no stale path to follow; the bare name is
                // kept for the message.
                xml->removeAttribute ("loop");
            }
            else
                xml->setAttribute ("loop", sample.getFullPathName());
        }

        // A preset never changes the view or the MIX choice.
        const auto keptScale = uiScale;
        // The values are copied before setStateInformation and written back after it, because the
        // restore may replace them.
        const auto keptView = advancedView;
        const bool keptMix = mixWithTrack.load(), keptPinned = mixWithPinned.load(), keptApplied = mixWithApplied.load();

        // Only what applying the state says counts: a preset without a loop has nothing to report.
        statusText.clear();
        juce::MemoryBlock blob;
        copyXmlToBinary (*xml, blob);
        setStateInformation (blob.getData(), (int) blob.getSize());
        // A message from the restore itself takes precedence over the missing sample.
        if (missingSample.isNotEmpty() && statusText.isEmpty())
            statusText = "Missing: " + missingSample;

        uiScale = keptScale;
        advancedView = keptView;
        mixWithTrack = keptMix;
        mixWithPinned = keptPinned;
        mixWithApplied = keptApplied;

        presetPath = folder.getFullPathName();
        appendToLog ("Loaded preset " + folder.getFileName());
        tellHostStateChanged();
        return statusText.isEmpty();
    }();
    // A preset never switches bypass, whichever way the load went.
    restoreBypass (bypassBefore);
    return loaded;
}

// Compares only the on/off sides of 0.5, so 0.7 and 1.0 both count as on and the host gets no
// change. A real change is wrapped in a gesture, so that the host sees it as one complete edit.
void KestovarProcessor::restoreBypass (float savedValue)
{
    auto* bypass = getBypassParameter();
    if (bypass == nullptr || isAbove (bypass->getValue()) == isAbove (savedValue))
        return;
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (isAbove (savedValue) ? 1.0f : 0.0f);
    bypass->endChangeGesture();
}

void KestovarProcessor::returnToDefault()
{
    rebaselineMoves = true;
    if (defaultPresetExists())
    {
        loadPreset (defaultPresetFolder());
        // loadPreset has just made the default's folder the current preset; clearing it leaves no
        // named preset selected.
        presetPath.clear();
        appendToLog ("Returned to the saved default");
        return;
    }

    auto* bypass = getBypassParameter();
    for (auto* p : getParameters())
        if (p != bypass)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getDefaultValue());
            p->endChangeGesture();
        }
    // Recording is stopped before the loop is cleared, so it is no longer running when the loop
    // goes.
    stopRecording();
    preview = false;
    captureBars = 0;
    clearLoop();
    presetPath.clear();
    appendToLog ("Returned to the start settings");
}

void KestovarProcessor::clearSavedDefault()
{
    logMove ("Clear the saved default");
    const auto folder = defaultPresetFolder();
    // Without a saved default there is nothing to move, and the call ends without a message.
    if (folder.isDirectory() && ! platform::moveToTrash (folder))
    {
        statusText = "Can't move to the Trash: " + folder.getFileName();
        ++changeCount;
    }
}

bool KestovarProcessor::trashPreset (const juce::File& folder)
{
    logMove ("Delete preset " + folder.getFileName());
    // Both tests must hold before anything is moved: the folder lies below the presets folder and
    // has a preset file in it. A wrong path therefore returns false and leaves the disk alone.
    if (! liesBelow (folder, presetsFolder()) || ! getPresetFile (folder).existsAsFile())
        return false;
    if (! platform::moveToTrash (folder))
    {
        statusText = "Can't move to the Trash: " + folder.getFileName();
        ++changeCount;
        return false;
    }
    if (folder == juce::File (presetPath))
        presetPath.clear();
    return true;
}

void KestovarProcessor::trashAllPresets()
{
    logMove ("Delete all presets");
    const auto root = presetsFolder();
    auto folders = listPresets();
    // The two default folders are added by name to what listPresets returns, each only if it holds
    // a preset file.
    for (const auto* name : { ".Default", ".Default Instrument" })
        if (root != juce::File() && getPresetFile (root.getChildFile (name)).existsAsFile())
            folders.add (root.getChildFile (name));

    juce::StringArray kept;
    // One failure does not stop the rest. The names that stayed are gathered, so two failures end
    // in a single message such as "A, B".
    for (const auto& folder : folders)
        if (liesBelow (folder, root) && ! platform::moveToTrash (folder))
            kept.add (folder.getFileName());
    // Tested on disk after the moves, so a preset that could not be moved stays the current one.
    if (presetPath.isEmpty() || ! juce::File (presetPath).isDirectory())
        presetPath.clear();
    if (kept.isEmpty())
        return;
    statusText = "Can't move to the Trash: " + kept.joinIntoString (", ");
    ++changeCount;
}
