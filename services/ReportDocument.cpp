/*
 * Gathers what a problem report carries and turns it into one line of JSON. buildReportJson drives
 * the rest: it reads the end of the activity log, passes it through anonymiseText and then
 * hideLoopNames, adds the system facts and recent crash reports, and has toOneLineJson write the
 * result. The order of the two log steps matters, because the path search recognises the "~" that
 * the first one leaves behind. The file reads are bounded in bytes and give empty text when a file
 * can't be opened, so a missing log doesn't stop the report.
 */
#include "services/ReportDocument.h"

#include "platform/SpecialFolders.h"
#include "platform/SystemFacts.h"
#include "processor/ActivityLog.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const productWord = "KESTOVAR";
const char* const productVersion = ZOLT_VERSION;

bool isContinuationByte (juce::uint8 b) { return (b & 0xC0) == 0x80; }

// The length of data without a multi-byte UTF-8 sequence that was cut off at its end.
size_t withoutCutSequence (const juce::uint8* data, size_t size)
{
    // Walks back over at most three continuation bytes to the byte that should lead them. For text
    // ending in E2 82, the start of a three-byte character, back is 1 and need is 3; two bytes are
    // too few, so both are dropped. With the third byte present the size stays as it is.
    size_t start = size;
    size_t back = 0;
    while (start > 0 && back < 3 && isContinuationByte (data[start - 1]))
    {
        --start;
        ++back;
    }
    if (start == 0)
        return size;
    const auto lead = data[start - 1];
    size_t need = 1;
    if ((lead & 0xE0) == 0xC0)      need = 2;
    else if ((lead & 0xF0) == 0xE0) need = 3;
    else if ((lead & 0xF8) == 0xF0) need = 4;
    if (lead < 0x80 || back + 1 >= need)
        return size;
    return start - 1;
}

// At most maxBytes from the start of the file, as text (a byte-order mark is honoured).
juce::String readTextHead (const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxBytes);
    auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto size = data.getSize();
    // UTF-16 data is cut to whole two-byte units. Other data is trimmed only when the read filled
    // maxBytes, since a shorter read reached the end of the file and cut nothing.
    const bool utf16 = size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
    if (utf16)
        size &= ~(size_t) 1;
    else if ((juce::int64) size == maxBytes)
        size = withoutCutSequence (bytes, size);
    return juce::String::createStringFromData (bytes, (int) size);
}

// At most maxBytes from the end of the file, as UTF-8 text starting at a whole character.
juce::String readTextTail (const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    const auto start = juce::jmax ((juce::int64) 0, in.getTotalLength() - maxBytes);
    // The whole file fits, so it is read from its head, where a byte-order mark can still be seen.
    // Past this point the bytes are taken as UTF-8.
    if (start == 0)
        return readTextHead (file, maxBytes);
    if (! in.setPosition (start))
        return {};
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxBytes);
    auto* bytes = static_cast<const juce::uint8*> (data.getData());
    // The read may begin inside a character. A UTF-8 character has at most three continuation
    // bytes, so no more are skipped.
    size_t skip = 0;
    while (skip < 3 && skip < data.getSize() && isContinuationByte (bytes[skip]))
        ++skip;
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + skip), (int) (data.getSize() - skip));
}

//==============================================================================
// Names inside the log's own lines.

struct NamedPrefix
{
    const char* prefix;
    const char* placeholder;
};

// Lines whose text after a fixed start is a single name.
const NamedPrefix namedLines[] = {
    { "Loaded preset ", "<preset>" },
    { "Move: Save preset: ", "<preset>" },
    { "Move: Delete preset ", "<preset>" },
    { "Damaged kept copy, not played: ", "<file>" },
};

// Status texts (logged after "Shown: ") that name a file, folder or preset.
const NamedPrefix namedStatusStarts[] = {
    { "Can't open ", "<file>" },
    { "Can't read preset ", "<preset>" },
    { "Can't make ", "<path>" },
    { "No sounds open in ", "<folder>" },
    { "No sounds in ", "<folder>" },
    { "Missing: ", "<file>" },
    { "Damaged: ", "<file>" },
    { "The loop's file is missing: ", "<file>" },
};
const char* const namedStatusEnds[] = { " is empty", " is too short", " is silent" };

// "Loaded file: NAME (120.00 BPM, 8 beats, 4.00 s)" and its starter and capture kin.
const char* const loadedLoopStarts[] = { "Loaded file: ", "Loaded starter: ", "Loaded capture: " };

juce::String hideStatusName (const juce::String& status)
{
    for (const auto& s : namedStatusStarts)
        if (status.startsWith (s.prefix))
            return juce::String (s.prefix) + s.placeholder;
    for (const auto* end : namedStatusEnds)
        if (status.endsWith (end))
            return juce::String ("<file>") + end;
    return status;
}

// A path counts only at the start of the text or after one of these characters, so the slash in
// "and/or" doesn't begin one.
bool isPathLead (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c) || c == '"' || c == '\'' || c == '(' || c == '[' || c == '=';
}

// Codes from 128 up count, so a folder name that starts with an accented letter is seen. The slash
// in "4 / 4" is followed by a space and begins no path.
bool isPathChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '_' || c == '-' || c == '~' || c >= 128;
}

// Where the first absolute path in the text begins (a drive path, a network path, a POSIX path or
// a path below "~"), in characters, or -1.
int findPathStart (const juce::String& text)
{
    // The UTF-32 copy is indexed by code point, which is also how String::substring counts, so the
    // caller can cut at the returned index. at() gives 0 past the end, so looking ahead needs no
    // bounds checks.
    const auto utf32 = text.toUTF32();
    const juce::juce_wchar* s = utf32.getAddress();
    const int n = (int) utf32.length();
    auto at = [&] (int i) { return i < n ? s[i] : (juce::juce_wchar) 0; };

    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && ! isPathLead (s[i - 1]))
            continue;
        const auto c = s[i];
        const bool slashNext = at (i + 1) == '\\' || at (i + 1) == '/';
        if (juce::CharacterFunctions::isLetter (c) && at (i + 1) == ':' && (at (i + 2) == '\\' || at (i + 2) == '/'))
            return i;
        if (c == '\\' && at (i + 1) == '\\' && isPathChar (at (i + 2)))
            return i;
        if (c == '/' && isPathChar (at (i + 1)))
            return i;
        if (c == '~' && slashNext)
            return i;
    }
    return -1;
}

juce::String hideNamesInMessage (juce::String message)
{
    for (const auto* start : loadedLoopStarts)
    {
        if (message.startsWith (start))
        {
            const auto rest = message.substring ((int) strlen (start));
            // The last " (" is taken because the name may hold one too: "Loaded file: Kick (old)
            // (120.00 BPM, 8 beats, 4.00 s)" becomes "Loaded file: <loop> (120.00 BPM, 8 beats,
            // 4.00 s)". Without any " (" the whole rest goes.
            const auto facts = rest.lastIndexOf (" (");
            message = juce::String (start) + "<loop>" + (facts >= 0 ? rest.substring (facts) : juce::String());
            break;
        }
    }
    for (const auto& line : namedLines)
        if (message.startsWith (line.prefix))
            message = juce::String (line.prefix) + line.placeholder;

    if (message.startsWith ("CAPTURE done: "))
        if (const auto saved = message.lastIndexOf (", saved "); saved >= 0)
            message = message.substring (0, saved) + ", saved <capture>";

    if (message.startsWith ("Shown: "))
        message = "Shown: " + hideStatusName (message.substring (7));

    // A path may contain spaces, so its end can't be told. Everything from the first path to the
    // end of the line is replaced.
    if (const auto path = findPathStart (message); path >= 0)
        message = message.substring (0, path) + "<path>";
    return message;
}

// "2024-05-01 12:00:00  " at the start of a log line: its length, or 0.
int timeStampLength (const juce::String& line)
{
    static const char* const shape = "dddd-dd-dd dd:dd:dd  ";
    // The shape is 21 characters long with its two closing spaces; d stands for any digit and the
    // rest must match exactly.
    const int n = (int) strlen (shape);
    if (line.length() < n)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        const auto c = line[i];
        if (shape[i] == 'd' ? ! juce::CharacterFunctions::isDigit (c) : c != (juce::juce_wchar) shape[i])
            return 0;
    }
    return n;
}
} // namespace

//==============================================================================
juce::String readLogTail (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    if (! platform::fileExists (file))
        return {};
    // Four bytes are the most one character takes in UTF-8.
    auto text = readTextTail (file, (juce::int64) reportlimits::logChars * 4);
    const auto length = text.length();
    return length > reportlimits::logChars ? text.substring (length - reportlimits::logChars) : text;
}

juce::String anonymiseText (const juce::String& text, const juce::String& profilePath, const juce::String& userName)
{
    auto result = text;
    // The profile path goes first because it usually contains the user name. With "/Users/abc" and
    // "abc", "/Users/abc/Music" becomes "~/Music"; replacing the name first would leave
    // "/Users/<user>/Music", where the profile path no longer matches.
    if (profilePath.isNotEmpty())
        result = result.replace (profilePath, "~");
    // A name of one or two letters would also turn up inside ordinary words.
    if (userName.length() > 2)
        result = result.replace (userName, "<user>");
    return result;
}

juce::String anonymiseText (const juce::String& text)
{
    const auto profile = platform::userProfileFolder();
    return anonymiseText (text, profile == juce::File() ? juce::String() : profile.getFullPathName(), platform::userName());
}

juce::String hideLoopNames (const juce::String& logText)
{
    juce::String out;
    out.preallocateBytes (logText.getNumBytesAsUTF8() + 16);
    // hideNamesInMessage tests how a message begins, so the text is taken line by line with the
    // time stamp split off. A line without a stamp is treated as message from its first character.
    for (auto p = logText.getCharPointer(); ! p.isEmpty();)
    {
        // One line, without its line end.
        const auto lineStart = p;
        size_t lineLength = 0;
        while (! p.isEmpty() && *p != '\n' && *p != '\r')
        {
            ++p;
            ++lineLength;
        }
        const juce::String line (lineStart, lineLength);
        const auto stamp = timeStampLength (line);
        out << line.substring (0, stamp) << hideNamesInMessage (line.substring (stamp));

        // Line ends are copied unchanged, so blank lines and CR LF pairs survive.
        for (; ! p.isEmpty() && (*p == '\n' || *p == '\r'); ++p)
            out << *p;
    }
    return out;
}

bool isNewerFile (const juce::File& a, const juce::File& b)
{
    // Strictly newer, as std::sort requires: two files with the same time must compare false both
    // ways.
    return a.getLastModificationTime().toMilliseconds() > b.getLastModificationTime().toMilliseconds();
}

void sortNewestFirst (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), isNewerFile);
}

juce::File crashReportFolder()
{
    const auto profile = platform::userProfileFolder();
    if (profile == juce::File())
        return {};
    return profile.getChildFile ("Library").getChildFile ("Logs").getChildFile ("DiagnosticReports");
}

juce::Array<juce::var> readCrashReports (const juce::File& folder, juce::Time now)
{
    juce::Array<juce::var> entries;
    if (folder == juce::File() || ! platform::folderExists (folder))
        return entries;

    const auto oldest = now.toMilliseconds() - reportlimits::crashAgeMs;
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.ips;*.crash");
    files.removeIf ([oldest] (const juce::File& f) { return f.getLastModificationTime().toMilliseconds() <= oldest; });
    sortNewestFirst (files);

    for (const auto& file : files)
    {
        // The limit counts reports that mention the product word, so files of other programs don't
        // use up the places.
        if (entries.size() >= reportlimits::crashReports)
            break;
        const auto text = readTextHead (file, reportlimits::crashScanBytes);
        if (! text.contains (productWord))
            continue;
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("file", file.getFileName());
        // The word may have been found beyond the part that is sent. The cut comes before the
        // replacement, so the text can end up longer than crashChars when "<user>" replaces a
        // shorter name.
        entry->setProperty ("text", anonymiseText (text.substring (0, reportlimits::crashChars)));
        entries.add (juce::var (entry));
    }
    return entries;
}

juce::var reportSystemFacts (const juce::String& formatName)
{
    auto* facts = new juce::DynamicObject();
    facts->setProperty ("host", platform::hostProgramName());
    facts->setProperty ("format", formatName);
    facts->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    facts->setProperty ("model", juce::SystemStats::getDeviceDescription());
    facts->setProperty ("cpu", platform::processorBrand());
    facts->setProperty ("memoryMB", platform::physicalMemoryMegabytes());
    return juce::var (facts);
}

juce::String toOneLineJson (const juce::var& value)
{
    const auto json = juce::JSON::toString (value, true);
    // An escaped backslash followed by a plain letter a also contains this pair, so a hit only
    // means that the escapes must be walked one by one.
    if (! json.contains ("\\a"))
        return json;

    // Outside strings the writer puts no backslash, so every backslash starts an escape.
    juce::String out;
    out.preallocateBytes (json.getNumBytesAsUTF8() + 64);
    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '\\')
        {
            out << *p;
            continue;
        }
        // Each escape is taken as a pair. The text C:\abc is written as C:\\abc; its two
        // backslashes are copied together and the a after them is left alone, where a plain search
        // and replace would damage it.
        auto next = p + 1;
        if (*next == 'a')
            out << "\\u0007";
        else
            out << '\\' << *next;
        p = next;
        if (p.isEmpty())
            break;
    }
    return out;
}

juce::String buildReportJson (const juce::String& productName, const juce::String& formatName,
                              const juce::String& message)
{
    auto* doc = new juce::DynamicObject();
    // The var holds a reference to the object, which keeps it alive until the JSON is written and
    // frees it on return.
    const juce::var keep (doc);
    doc->setProperty ("plugin", productName);
    doc->setProperty ("version", productVersion);
    doc->setProperty ("message", message.substring (0, reportlimits::messageChars));
    doc->setProperty ("system", reportSystemFacts (formatName));
    doc->setProperty ("log", hideLoopNames (anonymiseText (readLogTail (getLogFile().getFullPathName()))));
    doc->setProperty ("crashes", readCrashReports (crashReportFolder(), juce::Time::getCurrentTime()));
    return toOneLineJson (keep);
}
