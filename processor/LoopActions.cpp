/*
 * Changes which loop plays: each way in (a file, a folder, a starter, a step, a random pick, a new
 * region or length) ends in installLoop, which cuts a slice map, swaps loop and map in together
 * and empties the pile. resliceLoop is the short route that keeps the loop and exchanges only its
 * map. The current loop is read through a snapshot, so its shared pointer keeps the data alive
 * while a replacement is made. Loaders switch KEEP off and set the loop kind before installing,
 * and tell the host and log afterwards. A file that does not open leaves the current loop playing.
 */
#include "processor/KestovarProcessor.h"

#include "engine/HitAnalysis.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/KeptSamples.h"
#include "library/LibraryFolders.h"
#include "library/LoopFile.h"
#include "library/LoopLists.h"
#include "library/StarterLoops.h"
#include "processor/ActivityLog.h"

#include <algorithm>
#include <vector>

namespace
{
// An absolute path gives its file; other text gives the empty File, which callers test for or
// compare with.
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

//==============================================================================
// Hand-offs to the pattern side.
void switchKeepOff (KestovarProcessor& p) { p.setKeep (false); }
void applyLoopKind (KestovarProcessor& p, int kind) { p.setLoopKind (kind); }
void restorePatternOrRoll (KestovarProcessor& p, const std::shared_ptr<SliceMap>& map, const juce::String& text)
{
    p.preparePatternForMap (map, text);
}

// Cuts the loop with the current "cut" and "sens", remembers what it was cut with and readies the
// players' pattern for the new map.
std::shared_ptr<SliceMap> cutForPlaying (KestovarProcessor& p, const LoopData& loop, const juce::String& patternText)
{
    // The cut is read once and then reused, so the map, slicedCut and cutInUse agree even if the
    // parameter moves meanwhile.
    p.slicedCut = p.getCutIndex();
    p.slicedSens = p.getSens();
    p.cutInUse = p.slicedCut;
    auto map = buildSliceMap (loop, p.slicedCut, p.sliceMapCounter++, p.slicedSens);
    restorePatternOrRoll (p, map, patternText);
    return map;
}

// The file of the current loop when it was opened from a file (not a starter loop). A loop from a
// preset plays from a kept copy, whose folder is no folder of loops to step through or list.
juce::File currentLoopFile (const KestovarProcessor& p)
{
    const auto current = p.loopSnapshot();
    if (current == nullptr || current->starterIndex >= 0)
        return {};
    const auto file = fileAt (current->filePath);
    return isKeptSample (file) ? juce::File() : file;
}
} // namespace

//==============================================================================
std::shared_ptr<LoopData> KestovarProcessor::loopSnapshot() const     { return copyLoopPointers().first; }
std::shared_ptr<SliceMap> KestovarProcessor::sliceMapSnapshot() const { return copyLoopPointers().second; }

// The old map goes to the retired list instead of being dropped, because the audio thread may hold
// the last other reference and would then free it. freeRetiredLoops does that on the message
// thread. The audio thread only tries this lock, so little may happen under it.
void KestovarProcessor::swapSliceMap (std::shared_ptr<SliceMap> newMap)
{
    const juce::SpinLock::ScopedLockType lock (loopLock);
    if (sliceMap != nullptr)
        retiredLoops.push_back (std::static_pointer_cast<void> (sliceMap));
    sliceMap = std::move (newMap);
}

void KestovarProcessor::installLoop (std::shared_ptr<LoopData> newLoop, const juce::String& patternText)
{
    if (newLoop == nullptr)
        return;
    // Cutting comes first, outside the loop lock and while newLoop is still valid: the swap moves
    // it away.
    auto map = cutForPlaying (*this, *newLoop, patternText);
    // The loop and its first map go over together; the old pair waits in the retired list.
    swapLoop (std::move (newLoop), std::move (map));
    emptyPile (true);
}

void KestovarProcessor::resliceLoop (const juce::String& patternText)
{
    const auto current = loopSnapshot();
    if (current == nullptr)
        return;
    swapSliceMap (cutForPlaying (*this, *current, patternText));
    emptyPile (true);
    ++changeCount;
}

void KestovarProcessor::clearLoop()
{
    logMove ("Loop cleared");
    swapLoop (nullptr, nullptr);
    emptyPile (false);
    preview = false;
    statusText.clear();
    tellHostStateChanged();
}

bool KestovarProcessor::loadLoopFile (const juce::File& file)
{
    juce::String error;
    auto newLoop = readLoopFile (file, error);
    if (newLoop == nullptr)
    {
        statusText = error;
        return false;
    }
    statusText.clear();
    // Stepping inside the opened folder, or loading a capture, leaves the remembered folder as it
    // is.
    if (! liesBelow (file, fileAt (loopFolder)) && ! liesBelow (file, getCapturesFolder()))
        rememberLastFolder (file.getParentDirectory());
    switchKeepOff (*this);
    // The kind goes in before installLoop, which reads "cut" and "sens" as they stand then, so any
    // value the kind sets counts in the first cut.
    applyLoopKind (*this, analyseLoopKind (*newLoop).kind);
    installLoop (std::move (newLoop), {});
    tellHostStateChanged();
    logLoopLoaded ("Loaded file");
    return true;
}

bool KestovarProcessor::loadFolder (const juce::File& folder)
{
    const auto files = listLoopFiles (folder);
    if (files.isEmpty())
    {
        statusText = "No sounds in " + folder.getFileName();
        return false;
    }
    // Set before the files are tried, since loadLoopFile compares each file with loopFolder. Both
    // members stay set even when no file opens.
    loopFolder = folder.getFullPathName();
    loopFolderFiles = files;
    tellHostStateChanged();
    rememberLastFolder (folder);
    for (const auto& f : files)
        if (loadLoopFile (f))
            return true;
    statusText = "No sounds open in " + folder.getFileName();
    return false;
}

void KestovarProcessor::loadStarterLoop (int n)
{
    statusText.clear();
    switchKeepOff (*this);
    auto starter = makeStarterLoop (n);
    applyLoopKind (*this, starter->kind == "Percussion" ? 1 : 0);
    installLoop (std::move (starter), {});
    tellHostStateChanged();
    logLoopLoaded ("Loaded starter");
}

juce::File KestovarProcessor::currentLoopFolder() const
{
    const auto file = currentLoopFile (*this);
    if (file == juce::File())
        return {};
    const auto folder = fileAt (loopFolder);
    // A file in a subfolder still counts as the opened folder: with /loops opened, /loops/a/x.wav
    // gives /loops.
    return liesBelow (file, folder) ? folder : file.getParentDirectory();
}

juce::Array<juce::File> KestovarProcessor::currentFolderLoops() const
{
    const auto file = currentLoopFile (*this);
    if (file == juce::File())
        return {};
    // Inside the opened folder this is the list made by loadFolder, not a fresh look at the disk.
    return liesBelow (file, fileAt (loopFolder)) ? loopFolderFiles : listSiblingLoopFiles (file);
}

void KestovarProcessor::stepLoop (int direction)
{
    logMove (direction < 0 ? "Previous loop (<)" : "Next loop (>)");
    const auto current = loopSnapshot();
    if (current == nullptr)
    {
        loadStarterLoop (direction < 1 ? starterLoopCount() - 1 : 0);
        return;
    }
    if (current->starterIndex >= 0)
    {
        loadStarterLoop (current->starterIndex + direction);
        return;
    }

    // Empty for a loop playing from a kept copy, so stepping then does nothing.
    const auto list = currentFolderLoops();
    const int n = list.size();
    if (n == 0)
        return;
    const auto currentFile = fileAt (current->filePath);
    int index = list.indexOf (currentFile);
    for (int attempt = 0; attempt < n; ++attempt)
    {
        // A current file that is not in the list starts the search at entry 0, whichever the
        // direction. Otherwise the index wraps both ways: with 5 files, 4 + 1 gives 0, and 0 - 1
        // gives (5 + -1) % 5 = 4. A file that fails to open is stepped over, as index has already
        // moved to it.
        const int k = index < 0 ? 0 : index + direction;
        index = (n + (k % n)) % n;
        if (list[index] == currentFile)
            return; // full circle: nothing else would load
        if (loadLoopFile (list[index]))
            return;
    }
}

void KestovarProcessor::loadRandomLoop()
{
    logMove ("Dice: a random loop");
    const auto current = loopSnapshot();
    auto& random = juce::Random::getSystemRandom();

    if (current != nullptr && current->starterIndex < 0)
    {
        // A copy, so the removals below leave loopFolderFiles whole. The current file goes first
        // so that it cannot be drawn, and failed files go so that they are not drawn twice.
        auto list = currentFolderLoops();
        list.removeFirstMatchingValue (fileAt (current->filePath));
        for (int attempt = 0; attempt < 8 && ! list.isEmpty(); ++attempt)
        {
            const int i = random.nextInt (list.size());
            if (loadLoopFile (list[i]))
                return;
            list.remove (i);
        }
        return;
    }

    const int count = starterLoopCount();
    const int from = current != nullptr ? current->starterIndex : 0;
    // With one starter there is nothing else to pick (and no range to pick from).
    const int pick = count > 1 ? random.nextInt (count - 1) : 0;
    // The added 1 skips the current starter: with 5 starters and from = 3, picks 0 to 3 give 4, 0,
    // 1 and 2.
    loadStarterLoop ((pick + from + 1) % count);
}

void KestovarProcessor::setRegion (int start, int end)
{
    const auto current = loopSnapshot();
    const double rate = juce::jmax (1.0, current != nullptr ? current->sampleRate : 1.0);
    noteMove ("region", formatString ("Region: %.2f-%.2f s of the file", start / rate, end / rate));
    // An unchanged region stops here, since installing again would empty the pile for nothing.
    if (current != nullptr && (start != current->regionStart || end != current->regionEnd))
    {
        installLoop (makeRegionLoop (*current, start, end), {});
        tellHostStateChanged();
    }
}

void KestovarProcessor::cycleLoopLength()
{
    const auto current = loopSnapshot();
    if (current == nullptr)
        return;
    const int loaded = current->loadedBeats;
    std::vector<int> lengths { 4, 8, 16, 32, loaded, 2 * loaded };
    // Sorted first because unique drops only neighbouring repeats. A loop loaded with 6 beats
    // cycles through 4, 6, 8, 12, 16, 32; one with 8 through 4, 8, 16, 32.
    std::sort (lengths.begin(), lengths.end());
    lengths.erase (std::unique (lengths.begin(), lengths.end()), lengths.end());

    const auto at = std::find (lengths.begin(), lengths.end(), current->beats);
    // The next longer length; after the longest, or from a length not in the list, the shortest.
    const int beats = at == lengths.end() ? lengths.front() : (at + 1 == lengths.end() ? lengths.front() : *(at + 1));

    // Changed in a copy, as the audio thread may be playing the current one.
    auto copy = makeSharedLoopCopy (*current);
    copy->beats = beats;
    const int frames = copy->audio.getNumSamples();
    // The same audio counted as more beats means a higher file tempo and slower play: 4 seconds
    // loaded as 8 beats is 120 BPM; set to 16 beats it counts as 240 BPM and plays at 0.50x.
    const double tempo = frames < 1 ? 120.0 : beats * 60.0 * copy->sampleRate / frames;
    const double speed = (double) juce::jmax (loaded, 1) / (double) juce::jmax (beats, 1);
    logMove (formatString ("Loop length: %d beats (%g bars) = %.2fx speed (it came as %d beats; the file now counts as %.2f BPM)",
                           beats, beats * 0.25, speed, loaded, tempo));
    installLoop (std::move (copy), {});
    tellHostStateChanged();
}

// Reads the loop back from the processor, so it must be called after installLoop to report the new
// one.
void KestovarProcessor::logLoopLoaded (const juce::String& what)
{
    const auto current = loopSnapshot();
    if (current == nullptr)
        return;
    const int frames = current->audio.getNumSamples();
    const double tempo = frames > 0 ? current->beats * 60.0 * current->sampleRate / frames : 120.0;
    const double seconds = frames / juce::jmax (current->sampleRate, 1.0);
    appendToLog (what + ": " + current->name + formatString (" (%.2f BPM, %d beats, %.2f s)", tempo, current->beats, seconds));
}
