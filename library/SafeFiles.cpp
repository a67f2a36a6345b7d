/*
 * Writes text so that callers learn about every failure: writeNewTextFile() reports stream errors,
 * and replaceThroughHiddenSibling() renames only after it succeeded.
 */
#include "library/SafeFiles.h"

bool writeNewTextFile (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return false;
    if (! out.writeText (text, false, false, nullptr))
        return false;
    // The stream buffers, so a full disk may show only here; the status must be read after the
    // flush.
    out.flush();
    return ! out.getStatus().failed();
}

bool replaceThroughHiddenSibling (const juce::File& target, const juce::String& text)
{
    // The temporary file is made empty and fresh; it is removed again when it did not take over.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    // The stream inside writeNewTextFile() is closed on return, before the rename.
    return writeNewTextFile (temp.getFile(), text) && temp.overwriteTargetFileWithTemporary();
}

juce::String withCrlfLineEnds (const juce::String& text)
{
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 64);
    const char* previous = nullptr;
    for (const char* p = text.toRawUTF8(); *p != 0; previous = p++)
    {
        // "a\nb\r\n" becomes "a\r\nb\r\n".
        if (*p == '\n' && (previous == nullptr || *previous != '\r'))
            out.writeByte ('\r');
        out.writeByte (*p);
    }
    return out.toUTF8();
}
