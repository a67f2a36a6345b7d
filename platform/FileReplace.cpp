/*
 * Replaces one file by another with the system's own rename, after turning away empty paths, a
 * missing source and a folder as the target.
 */
#include "platform/FileReplace.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <cstdio>
#endif

namespace platform
{
bool replaceFile (const juce::File& from, const juce::File& to)
{
    if (from == juce::File() || to == juce::File() || ! from.existsAsFile() || to.isDirectory())
        return false;
#if JUCE_WINDOWS
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    return MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}
}
