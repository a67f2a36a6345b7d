/*
 * Opens an existing file for writing, has the system push its cached bytes to the disk, closes it
 * and reports whether the flush worked. A counter that tests can arm makes the next calls fail
 * before the file is touched.
 */
#include "platform/DiskFlush.h"

#include <atomic>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace platform
{
namespace
{
std::atomic<int> flushesToFail { 0 };

bool failsForTesting()
{
    // A failed exchange reloads left, so threads calling at the same time each use up a separate
    // count and the counter stops at 0.
    for (int left = flushesToFail.load(); left > 0;)
        if (flushesToFail.compare_exchange_weak (left, left - 1))
            return true;
    return false;
}
} // namespace

void failDiskFlushesForTesting (int count) { flushesToFail = count; }

bool flushFileToDisk (const juce::File& file)
{
    // The empty path is tested first, so it uses up no armed failure.
    if (file == juce::File() || failsForTesting())
        return false;
#if defined(_WIN32)
    // FlushFileBuffers needs a handle with write access.
    const HANDLE h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers (h) != 0;
    CloseHandle (h);
    return flushed;
#else
    int fd;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    int result;
   #if JUCE_MAC
    // On macOS fsync stops at the drive's own cache; F_FULLFSYNC goes through it where supported.
    result = ::fcntl (fd, F_FULLFSYNC);
    // On macOS this condition makes the fsync loop a fallback for when F_FULLFSYNC fails;
    // elsewhere the loop runs unconditionally.
    if (result != 0)
   #endif
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    ::close (fd);
    return result == 0;
#endif
}
}
