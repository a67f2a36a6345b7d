#pragma once
#include <juce_core/juce_core.h>

namespace platform
{
// Asks the system to put the file's written bytes on the disk itself (fsync, FlushFileBuffers):
// closing a stream or flushing it only hands them to the system's cache, which a power cut loses
// while a rename done afterwards may already have reached the disk. False when the file cannot be
// opened for writing or the system reports the flush failed.
bool flushFileToDisk (const juce::File& file);

// Tests stand in for a disk that fails the next count flushes; 0 ends it.
void failDiskFlushesForTesting (int count);
}
