// The pile of rolls as the processor keeps it: the timer files new rolls and heard fills.
#include "processor/KestovarProcessor.h"
#include "processor/ActivityLog.h"

// Packs each step into one number: the slice in bits 0 to 8, the flags in bits 9 to 30. Slice 3
// with flags 5 gives 3 + 5 * 512 = 2563. The pile recognises patterns by comparing these lists,
// and bringBackPlib unpacks them, so both sides must keep the same layout.
std::vector<std::uint32_t> KestovarProcessor::currentSteps() const
{
    const int n = juce::jlimit (0, 256, (int) mainPlayer.sliceCount.load());
    std::vector<std::uint32_t> steps ((size_t) n);
    for (int i = 0; i < n; ++i)
        steps[(size_t) i] = ((std::uint32_t) mainPlayer.order[(size_t) i].load() & 0x1FFu)
                            | (((std::uint32_t) mainPlayer.stepFlags[(size_t) i].load() & 0x3FFFFFu) << 9);
    return steps;
}

// A changed roll serial means a new pattern to file. With the same serial the steps can still have
// been edited, so only the selection is matched again.
void KestovarProcessor::updatePlibPile()
{
    const int serial = mainPlayer.rollSerial.load();
    if (serial == seenRollSerial)
    {
        syncPlibSelection();
        return;
    }
    seenRollSerial = serial;
    pile.fileRoll (currentSteps());
}

void KestovarProcessor::drainFillQueue()
{
    const int ready = fillQueue.getNumReady();
    if (ready <= 0)
        return;
    // The read is finished when scope is destroyed, so it must live until both blocks are taken.
    // The second block holds what wraps round the end of the ring: in a ring of 8, four items from
    // slot 6 come as slots 6 to 7 and 0 to 1.
    const auto scope = fillQueue.read (ready);
    auto take = [this] (int start, int size) {
        for (int i = start; i < start + size; ++i)
        {
            const auto& item = fillSlots[(size_t) i];
            // A fill heard under another roll is still taken off the queue but not filed, as it
            // would land on the wrong entry. seenRollSerial is set by updatePlibPile, so that has
            // to see a new roll before its fills are drained.
            if (item.rollSerial == seenRollSerial)
                pile.addFillToSelected (item.fill);
        }
    };
    take (scope.startIndex1, scope.blockSize1);
    take (scope.startIndex2, scope.blockSize2);
}

void KestovarProcessor::syncPlibSelection()
{
    pile.sync (currentSteps());
}

bool KestovarProcessor::isPlibPlaying (int index) const
{
    return pile.isValidIndex (index) && pile.entries[(size_t) index].steps == currentSteps();
}

int KestovarProcessor::playingPlibIndex() const
{
    const auto steps = currentSteps();
    // Searched from the back, so of several entries with equal steps the one with the highest
    // index is found.
    for (int i = (int) pile.entries.size(); --i >= 0;)
        if (pile.entries[(size_t) i].steps == steps)
            return i;
    return -1;
}

void KestovarProcessor::togglePlibStar (int index)
{
    if (! pile.isValidIndex (index))
        return;
    const auto& e = pile.entries[(size_t) index];
    logMove (formatString ("Plib %d %s", e.number, e.starred ? "unstarred" : "starred"));
    pile.toggleStar (index);
    tellHostStateChanged();
}

void KestovarProcessor::bringBackPlib (int index)
{
    if (! pile.isValidIndex (index))
        return;
    // A copy, not a reference: the entry is still needed after the pile has been synced below.
    const auto entry = pile.entries[(size_t) index];
    logMove (formatString ("Plib %d brought back (held%s)", entry.number,
                           entry.fills.empty() ? "" : formatString (", its %d fills", (int) entry.fills.size()).toRawUTF8()));
    // An entry fits only the slice count it was rolled for: 16 steps are not laid over a loop cut
    // into 32.
    if ((int) entry.steps.size() != mainPlayer.sliceCount.load())
        return;
    // The pile is matched with the outgoing pattern while its steps are still in the player; the
    // loop below overwrites them.
    syncPlibSelection();
    setKeep (true);
    for (size_t i = 0; i < entry.steps.size() && i < 256; ++i)
    {
        mainPlayer.order[i] = (std::int32_t) (entry.steps[i] & 0x1FFu);
        mainPlayer.stepFlags[i] = (std::int32_t) ((entry.steps[i] >> 9) & 0x3FFFFFu);
    }
    pile.selectedNumber = entry.number;

    // The entry's fills come back in their order at the next fill bars.
    fillScheduler.replay.set (entry.fills.data(), std::min ((int) entry.fills.size(), FillReplay::capacity),
                              mainPlayer.rollSerial.load());
    ++pile.changeCount;
    tellHostStateChanged();
}

// Setting the seen serial one behind the player's makes the two differ, which is what
// updatePlibPile takes for a new roll. Without restartNumbers, the present pattern is not filed
// again until the serial moves.
void KestovarProcessor::emptyPile (bool restartNumbers)
{
    pile.clear (restartNumbers);
    // The pattern that the new loop starts with is filed as a new roll on the next tick.
    if (restartNumbers)
        seenRollSerial = mainPlayer.rollSerial.load() - 1;
}
