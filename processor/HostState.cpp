#include "processor/KestovarProcessor.h"
#include "processor/ParameterLayout.h"
#include "engine/HitAnalysis.h"
#include "engine/LoopData.h"
#include "engine/PatternText.h"
#include "engine/SliceMap.h"
#include "library/KeptSamples.h"
#include "library/LibraryFolders.h"
#include "library/LoopFile.h"
#include "library/LoopLists.h"
#include "library/MendedXml.h"
#include "library/StarterLoops.h"
#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"

#include <cmath>
#include <functional>
#include <cstring>

namespace
{
constexpr int maxStateBytes = 64 * 1024 * 1024;

// An attribute written twice on one element: every reader takes the first, but the tree built from
// the XML keeps both and saves whichever it updates, so the next save would differ from this one.
void dropRepeatedAttributes (juce::XmlElement& xml)
{
    // The two lists run in parallel and keep the first value seen for a name, so value="1"
    // followed by value="2" on one element keeps "1".
    juce::StringArray names, values;
    bool repeated = false;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto name = xml.getAttributeName (i);
        if (names.contains (name))
            repeated = true;
        else
        {
            names.add (name);
            values.add (xml.getAttributeValue (i));
        }
    }
    if (repeated)
    {
        // The element is emptied first because setAttribute updates the first match and would
        // leave the second copy in place.
        xml.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            xml.setAttribute (names[i], values[i]);
    }
    for (auto* child : xml.getChildIterator())
        dropRepeatedAttributes (*child);
}

// Parameter values in a saved state are what will play: non-finite ones fall back to their defaults
// and the others are held to their parameter's range, so the tree never keeps a value the
// parameter itself would refuse.
void sanitiseParameterValues (juce::XmlElement& xml, const std::function<juce::RangedAudioParameter* (const juce::String&)>& find)
{
    // Looks at direct children only, which is why setStateInformation calls it again for the trees
    // inside ZOLTHIDDEN.
    for (auto* child : xml.getChildIterator())
        if (child->hasTagName ("PARAM") && child->hasAttribute ("id"))
        {
            const auto id = child->getStringAttribute ("id");
            auto v = leadingDecimal (child->getStringAttribute ("value"));
            // Non-finite values are replaced before the snap, since clamping does not reliably
            // remove a NaN. An id that find does not know keeps its finite number unclamped.
            if (! std::isfinite (v))
                v = params::defaultValue (id);
            if (auto* prm = find (id))
                v = prm->getNormalisableRange().snapToLegalValue ((float) v);
            child->setAttribute ("value", v);
        }
}

// A saved tree that lacks a parameter (an older project, a hand-made state) gets it at its default,
// so every parameter keeps a value in the tree and is saved with it next time.
void completeParameters (juce::ValueTree tree, const juce::AudioProcessor& owner)
{
    for (auto* base : owner.getParameters())
        if (auto* prm = dynamic_cast<juce::RangedAudioParameter*> (base))
        {
            bool present = false;
            for (const auto& child : tree)
                present = present || (child.hasType ("PARAM") && child.getProperty ("id").toString() == prm->paramID);
            if (! present)
            {
                juce::ValueTree param ("PARAM");
                param.setProperty ("id", prm->paramID, nullptr);
                param.setProperty ("value", params::defaultValue (prm->paramID), nullptr);
                // A ValueTree passed by value still refers to the same shared node, so this append
                // reaches the caller's tree.
                tree.appendChild (param, nullptr);
            }
        }
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int size)
{
    // The header is 8 bytes, a 4-byte tag and a 4-byte length, so a blob needs at least 9 bytes to
    // hold any text.
    if (data == nullptr || size <= 8 || size > maxStateBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    // This is the tag that copyXmlToBinary writes at the front of its output.
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return nullptr;
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length with the top bit set would be negative as a signed int, so it is refused like zero.
    if (length == 0 || (length & 0x80000000u) != 0)
        return nullptr;
    // The declared length is not taken at its word: a 108-byte blob that claims 500 bytes of text
    // is read for 100.
    const auto textLength = juce::jmin (static_cast<size_t> (size - 8), static_cast<size_t> (length));
    // A path with a stray byte still restores everything else.
    auto xml = parseMendedXml (bytes + 8, textLength);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KESTOVAR"))
        return nullptr;
    return xml;
}

// A number from the state: finite, else the fallback; then clamped.
// Numbers and flags in a state arrive as text; they are read here, never by JUCE's own conversions
// (its decimal reader overflows on a huge exponent).
double finiteOr (const juce::var& v, double fallback)
{
    // A missing property gives the fallback directly; text goes through leadingDecimal, and other
    // types are cast. The check below catches a non-finite result from any of these.
    const double d = v.isVoid() ? fallback : v.isString() ? leadingDecimal (v.toString()) : (double) v;
    return std::isfinite (d) ? d : fallback;
}

bool flagOf (const juce::var& v, bool fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isString())
    {
        const auto text = v.toString().trim();
        // Any nonzero leading integer counts as true, so "2" is true as well as "1". The fallback
        // applies to a missing property, not to text that makes no sense.
        return leadingInteger (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }
    return (bool) v;
}

int clampedInt (const juce::ValueTree& t, const char* key, int fallback, int lo, int hi)
{
    const double d = finiteOr (t.getProperty (key), fallback);
    return (int) juce::jlimit ((double) lo, (double) hi, d);
}

// A preset's own copy of its sample goes when the preset is saved over, forgotten or moved to the
// Trash, so a loop from a preset plays from a kept copy that nothing removes, and the projects
// saved with it name that copy. When no copy can be kept it plays from the preset as before.
juce::File fileToPlay (const juce::File& file)
{
    if (! isPresetSampleCopy (file))
        return file;
    const auto kept = keepSampleCopy (file);
    if (kept != juce::File())
        return kept;
    appendToLog ("Can't keep a copy of " + file.getFileName() + " apart from its preset: it plays from the preset");
    return file;
}

// The status line after a loop was restored: empty, unless the loop plays from its preset's own
// copy because none could be kept, so the project loses it with the preset.
juce::String statusOfRestoredLoop (const LoopData& loop)
{
    const bool fromPreset = loop.starterIndex < 0 && isPresetSampleCopy (platform::fileAtFullPath (loop.filePath));
    return fromPreset ? "Kept only in its preset" : "";
}
} // namespace

juce::ValueTree KestovarProcessor::buildStateTree()
{
    auto state = hostTree.copyState();
    if (hiddenSettings != nullptr)
    {
        juce::ValueTree holder ("ZOLTHIDDEN");
        holder.appendChild (hiddenSettings->tree.copyState(), nullptr);
        state.appendChild (holder, nullptr);
    }
    const auto current = copyLoopPointers().first;
    if (current != nullptr)
    {
        juce::String ref = current->filePath;
        if (current->starterIndex >= 0 && current->filePath.isEmpty())
            ref = "starter:" + juce::String (current->starterIndex);
        else if (current->starterIndex >= 0)
        {
            const auto name = juce::File (current->filePath).getFileName();
            ref = "starter:" + (name.isNotEmpty() ? name : juce::String (current->starterIndex));
        }
        state.setProperty ("loop", ref, nullptr);
        state.setProperty ("loopName", current->name, nullptr);
        state.setProperty ("beats", (int) current->beats, nullptr);
        const int fileLength = current->fileAudio != nullptr ? current->fileAudio->getNumSamples() : current->regionEnd;
        const bool whole = current->regionStart == 0 && current->regionEnd >= fileLength;
        state.setProperty ("regionStart", (int) current->regionStart, nullptr);
        state.setProperty ("regionEnd", whole ? -1 : (int) current->regionEnd, nullptr);
    }
    state.setProperty ("pattern", patternTextOfMainPlayer(), nullptr);
    // The reduced edition seeds each fill from the roll serial, so the project keeps it: reopened,
    // the pattern plays the fills it played before.
    state.setProperty ("rollSerial", (int) mainPlayer.rollSerial.load(), nullptr);
    state.setProperty ("folder", loopFolder, nullptr);
    state.setProperty ("captureBars", captureBars, nullptr);
    state.setProperty ("pile2", pile.starredText(), nullptr);
    state.setProperty ("thru", thruOn.load(), nullptr);
    if (uiScale > 0.0)
        state.setProperty ("uiScale", uiScale, nullptr);
    state.setProperty ("advanced", advancedView, nullptr);
    state.setProperty ("loopKind", loopKind.load(), nullptr);
    state.setProperty ("mixWithTrack", mixWithTrack.load(), nullptr);
    state.setProperty ("mixWithPinned", mixWithPinned.load(), nullptr);
    return state;
}

void KestovarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    if (auto xml = buildStateTree().createXml())
        copyXmlToBinary (*xml, destData);
}

juce::String KestovarProcessor::getPileText() const
{
    return pile.starredText();
}

void KestovarProcessor::restorePile (const juce::String& text)
{
    // The slice count comes from the pattern now in mainPlayer, so the loop must be in place
    // before this is called.
    pile.restoreText (text, mainPlayer.sliceCount.load());
}

std::shared_ptr<LoopData> KestovarProcessor::loopFromReference (const juce::String& ref)
{
    if (ref.startsWith ("starter:"))
    {
        const auto name = ref.fromFirstOccurrenceOf (":", false, false);
        int index = starterIndexOf (name);
        if (index < 0)
            index = (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), leadingInteger (name));
        return makeStarterLoop (index); // a fresh loop of its own, free to change
    }
    if (ref.isEmpty())
        return nullptr;
    // Only a local audio file this machine has is opened; a path from another machine, or one
    // JUCE would read against the home or the working folder ("~x"), is "Missing".
    const auto file = platform::fileAtFullPath (ref);
    juce::String error;
    std::shared_ptr<LoopData> result;
    if (platform::fileExists (file) && isAudioFile (file))
    {
        // A kept copy is named by its content: one whose bytes no longer give it (cut short by a
        // power cut) is not played as if whole, and goes as an unreadable file goes.
        if (isKeptSample (file) && keptSampleIsDamaged (file))
        {
            statusText = "Damaged: " + lastPathComponent (ref);
            appendToLog ("Damaged kept copy, not played: " + lastPathComponent (ref));
            return nullptr;
        }
        result = readLoopFile (fileToPlay (file), error);
    }
    if (result == nullptr)
        statusText = "Missing: " + lastPathComponent (ref);
    return result;
}

void KestovarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    rebaselineMoves = true;
    auto xml = parseStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    dropRepeatedAttributes (*xml);
    const auto find = [this] (const juce::String& id) { return findParameter (id); };
    sanitiseParameterValues (*xml, find);
    if (auto* holder = xml->getChildByName ("ZOLTHIDDEN"))
        for (auto* c : holder->getChildIterator())
            sanitiseParameterValues (*c, find);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const juce::String loopRef = tree.getProperty ("loop").toString();
    const int beats = clampedInt (tree, "beats", 0, 0, 4096);
    const juce::String pattern = tree.getProperty ("pattern").toString();
    const juce::String pileText = tree.hasProperty ("pile2") ? tree.getProperty ("pile2").toString()
                                                             : "old:" + tree.getProperty ("pile").toString();
    const juce::String folderPath = tree.getProperty ("folder").toString();

    captureBars = clampedInt (tree, "captureBars", 1, 0, 8);
    thruOn = false;
    captureOn = false;
    const double scale = finiteOr (tree.getProperty ("uiScale"), 0.0);
    uiScale = scale > 0.0 ? juce::jlimit (0.25, 4.0, scale) : 0.0;
    advancedView = flagOf (tree.getProperty ("advanced"), false);
    loopKind = clampedInt (tree, "loopKind", 0, 0, 1);

    if (tree.hasProperty ("mixWithTrack"))
    {
        mixWithTrack = flagOf (tree.getProperty ("mixWithTrack"), false);
        mixWithPinned = flagOf (tree.getProperty ("mixWithPinned"), false);
    }
    else if (tree.hasProperty ("loop"))
        mixWithTrack = true;
    mixWithApplied = mixWithTrack.load();

    loopFolder.clear();
    loopFolderFiles.clear();
    if (const auto folder = platform::fileAtFullPath (folderPath); platform::folderExists (folder))
    {
        loopFolder = folder.getFullPathName();
        loopFolderFiles = listLoopFiles (folder);
    }

    if (hiddenSettings != nullptr)
    {
        auto holder = tree.getChildWithName ("ZOLTHIDDEN");
        auto hidden = (holder.isValid() && holder.getNumChildren() > 0) ? holder.getChild (0).createCopy() : tree.createCopy();
        completeParameters (hidden, *hiddenSettings);
        hiddenSettings->tree.replaceState (hidden);
        if (holder.isValid())
            tree.removeChild (holder, nullptr);
    }
    completeParameters (tree, *this);
    hostTree.replaceState (tree);
    refreshRolledSettings();

    auto restored = loopFromReference (loopRef);
    if (restored != nullptr)
    {
        statusText = statusOfRestoredLoop (*restored);
        const int start = clampedInt (tree, "regionStart", 0, 0, std::numeric_limits<int>::max());
        const int end = clampedInt (tree, "regionEnd", -1, -1, std::numeric_limits<int>::max());
        const int fileLength = restored->fileAudio != nullptr ? restored->fileAudio->getNumSamples() : restored->audio.getNumSamples();
        if (end >= 0 && start < end && end <= fileLength && (start > 0 || end < fileLength))
            if (auto region = makeRegionLoop (*restored, start, end))
                restored = region;
        if (beats > 0)
            restored->beats = beats;
        if (! tree.hasProperty ("loopKind"))
            loopKind = restored->starterIndex >= 0 ? (isPercussionKind (*restored) ? 1 : 0) : analyseLoopKind (*restored).kind;
        installLoop (restored, pattern);
        restorePile (pileText);
        if (reducedEdition)
            recordArmed = false;
    }
    else
    {
        resliceLoop (pattern);
        restorePile (pileText);
    }
    if (tree.hasProperty ("rollSerial"))
        restoreRollSerial (clampedInt (tree, "rollSerial", 0, 0, std::numeric_limits<int>::max()));
    // The restore is the new baseline: it triggers no roll and no cut of its own.
    refreshRolledSettings();
}

void KestovarProcessor::restoreRollSerial (int serial)
{
    // The pile still files the restored pattern as a new roll when it was going to.
    const bool fileAsNew = seenRollSerial != mainPlayer.rollSerial.load();
    mainPlayer.rollSerial = serial;
    seenRollSerial = fileAsNew ? serial - 1 : serial;
}
