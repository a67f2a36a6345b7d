/*
 * Appends time-stamped lines to a log file in the application-data folder and formats text for it.
 * appendToLog does its file work under one mutex: it makes the folder, cuts an oversized log to
 * its newer half, then opens the file and writes. A step that fails drops the message silently, so
 * callers never learn of it.
 */
#include "processor/ActivityLog.h"
#include "library/LibraryFolders.h"
#include "platform/SpecialFolders.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

// Every line end as CRLF, in one linear pass (String::replace copies the text per occurrence).
juce::String withCrlf (const juce::String& text)
{
    // The scan may look at p[1] because the text ends in a zero. "a\nb\r\nc\r" comes out with
    // three CRLFs, and text already in CRLF is unchanged.
    const char* p = text.toRawUTF8();
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 64);
    for (; *p != 0; ++p)
    {
        if (*p == '\r')
        {
            if (p[1] == '\n')
                ++p;
            out.write ("\r\n", 2);
        }
        else if (*p == '\n')
            out.write ("\r\n", 2);
        else
            out.writeByte (*p);
    }
    return out.toUTF8();
}

// Call with logMutex held: the temporary file has a fixed name, and the log is replaced under it.
void trimIfTooLarge (const juce::File& log)
{
    if (! log.existsAsFile() || log.getSize() <= activitylog::sizeLimit)
        return;

    const auto whole = log.loadFileAsString();
    const auto half = whole.substring (whole.length() / 2);
    // The halfway cut usually falls inside a line, so everything up to the next line end is
    // dropped and the kept text starts with a whole line. With no line end in that half, nothing
    // is kept.
    const auto lf = half.indexOfChar ('\n');
    const auto kept = lf >= 0 ? half.substring (lf + 1) : juce::String();

    auto temp = log.getSiblingFile ("." + log.getFileName() + ".trim");
    // FileOutputStream writes on at the end of an existing file, so a leftover from an earlier run
    // has to go first.
    temp.deleteFile();
    {
        // The block closes the stream before the move, since Windows will not normally move a file
        // that is still open.
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return;
        out.writeText (withCrlf (kept), false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return;
        }
    }
    if (! temp.moveFileTo (log))
        temp.deleteFile();
}
} // namespace

juce::String getLogStem()
{
    return isReducedEditionProcessWide() ? "KESTOVAR ZOLT" : "KESTOVAR";
}

juce::File getLogFile()
{
    return platform::childOf (getAppDataFolder(), "Logs/" + getLogStem() + ".log");
}

void appendToLog (const juce::String& message)
{
    // The mutex is not recursive, so nothing called from here on may log.
    std::lock_guard<std::mutex> lock (logMutex());

    const auto log = getLogFile();
    if (log.getFullPathName().isEmpty() || ! log.getParentDirectory().createDirectory().wasOk())
        return;

    trimIfTooLarge (log);

    // An existing log is opened at its end, so earlier entries stay.
    juce::FileOutputStream out (log, 16384);
    if (! out.openedOk())
        return;

    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  " + withCrlf (message) + "\r\n";
    out.writeText (line, false, false, nullptr);
    out.flush();
}

void logMove (const juce::String& text)
{
    appendToLog ("Move: " + text);
}

// Returns how many bytes, up to maxBytes, can be kept without splitting a UTF-8 character at the
// end. With "abc" followed by C3 A9 and a limit of 4, the last byte C3 needs two bytes but has
// one, so the result is 3; with a limit of 5 it is 5.
size_t activitylog::utf8SafeLength (const char* text, size_t maxBytes)
{
    size_t n = 0;
    while (n < maxBytes && text[n] != 0)
        ++n;
    if (n == 0)
        return 0;
    // Step back over a trailing sequence that does not fit whole.
    size_t start = n;
    size_t back = 0;
    while (start > 0 && back < 4 && (static_cast<unsigned char> (text[start - 1]) & 0xC0) == 0x80)
    {
        --start;
        ++back;
    }
    if (start == 0)
        return n;
    const auto lead = static_cast<unsigned char> (text[start - 1]);
    size_t need = 1;
    if ((lead & 0xE0) == 0xC0)      need = 2;
    else if ((lead & 0xF0) == 0xE0) need = 3;
    else if ((lead & 0xF8) == 0xF0) need = 4;
    if (lead < 0x80)
        return n;
    return (back + 1 >= need) ? n : start - 1;
}

juce::String formatString (const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start (args, format);
    const int written = std::vsnprintf (buffer, sizeof (buffer), format, args);
    va_end (args);
    if (written < 0)
        return {};
    // vsnprintf cuts long output at 2047 bytes, possibly inside a character, so the length is
    // taken from the buffer and not from written, which counts the uncut text.
    const auto length = activitylog::utf8SafeLength (buffer, sizeof (buffer) - 1);
    return juce::String::fromUTF8 (buffer, static_cast<int> (length));
}
