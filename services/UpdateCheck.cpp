#include "services/UpdateCheck.h"

#include "engine/PatternText.h"
#include "library/SafeFiles.h"
#include "platform/SpecialFolders.h"
#include "library/LibraryFolders.h"
#include "processor/ActivityLog.h"
#include "processor/WorkerThreads.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#ifndef ZOLT_UPDATE_LIST
 #define ZOLT_UPDATE_LIST "https://www.quillmore.invalid/updates/plugins.json"
#endif
#ifndef ZOLT_MAKER_DOMAIN
 #define ZOLT_MAKER_DOMAIN "quillmore.invalid"
#endif

namespace
{
constexpr int maxRedirects = 5;
constexpr int maxJsonDepth = 64;

struct Shared
{
    std::mutex lock; // the record and the test's list
    LatestUpdate record;
    bool overridden = false;
    juce::String listAddress;
    int deadlineMs = updatecheck::deadlineMs;
};

// Neither dies before the process does: a worker that the last instance's wait let go may still
// record its result and clear the running flag while the process exits, after static objects are
// destroyed. The record is made once and never deleted; the flag's destructor does nothing.
Shared& shared()
{
    static auto* s = new Shared();
    return *s;
}

std::atomic<bool>& runningFlag()
{
    static std::atomic<bool> running { false };
    static_assert (std::is_trivially_destructible_v<std::atomic<bool>>);
    return running;
}

std::pair<juce::String, int> currentList()
{
    auto& s = shared();
    std::lock_guard<std::mutex> guard (s.lock);
    if (s.overridden)
        return { s.listAddress, s.deadlineMs };
    return { ZOLT_UPDATE_LIST, updatecheck::deadlineMs };
}

//==============================================================================
// JUCE's JSON reader overflows a 64-bit integer on a number of 19 digits or more (and, built for
// Windows, an int on an exponent of 10 digits), and recurses once per nesting level: outside text
// that could do any of that is not handed to it.
bool isSafeForJuceJson (const juce::String& text)
{
    int depth = 0;
    bool inString = false;
    // Takes p by reference and leaves it on the first character after the digits, so the number
    // branch goes on without another step.
    const auto digitRun = [] (juce::String::CharPointerType& p) {
        int n = 0;
        for (; p.isDigit(); ++p)
            ++n;
        return n;
    };
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote doesn't end the
            // string. Digits and brackets within strings count for nothing.
            if (c == '\\')
            {
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
                inString = false;
            ++p;
            continue;
        }
        if (juce::CharacterFunctions::isDigit (c))
        {
            // 18 digits always fit in 64 bits. Digits after the point aren't limited, and an
            // exponent may have four: 1e1234 passes, 1e12345 does not.
            if (digitRun (p) > 18)
                return false;
            if (*p == '.')
                digitRun (++p);
            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '-' || *p == '+')
                    ++p;
                if (digitRun (p) > 4)
                    return false;
            }
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > maxJsonDepth)
            return false;
        else if (c == ']' || c == '}')
            --depth;
        ++p;
    }
    return true;
}

// A JSON object (JUCE's var counts an array as an object too).
bool isJsonObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

juce::var parseOutsideJson (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeForJuceJson (text))
        return {};
    return juce::JSON::parse (text);
}

// A whole file as text, or empty when it is missing or larger than the cap.
juce::String readCapped (const juce::File& file, juce::int64 cap)
{
    if (file == juce::File() || ! platform::fileExists (file) || file.getSize() > cap)
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    // One byte more than the cap is asked for, so a file that grew after the size check shows
    // itself and is refused.
    if (in.readIntoMemoryBlock (bytes, (ssize_t) cap + 1) > (size_t) cap)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// A time in milliseconds from the cache: a number held in the 64-bit range, else 0.
juce::int64 timeValue (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    // A double outside the 64-bit range can't be converted, so large ones become the maximum.
    // startUpdateCheck then sees a time in the future and counts the cache as stale; 0 has the
    // same effect.
    if (v.isDouble())
    {
        const double d = (double) v;
        if (! std::isfinite (d) || d <= 0.0)
            return 0;
        return d >= 9.0e18 ? std::numeric_limits<juce::int64>::max() : (juce::int64) d;
    }
    return 0;
}

// Characters that show nothing or turn the text around, which could make one version read as another.
bool isInvisibleOrTurning (juce::juce_wchar c)
{
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// Control characters out (line breaks kept where asked), invisible and direction-changing ones
// dropped, blanks trimmed, at most maxLength.
juce::String cleanText (const juce::String& text, bool keepLineBreaks, int maxLength)
{
    juce::String out;
    out.preallocateBytes ((size_t) juce::jmin (text.getNumBytesAsUTF8(), (size_t) maxLength * 4 + 8));
    int kept = 0;
    // Reads a little past maxLength, as the trim may still take blanks off; dropped characters do
    // not count. The second trim removes a blank that the cut left at the end.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && kept <= maxLength + 64; ++p)
    {
        auto c = *p;
        // A carriage return becomes a line feed, and where breaks are kept, repeated ones fold
        // into one: "a\r\n\r\nb" gives a and b on neighbouring lines, without the blank line.
        if (c == '\r')
            c = '\n';
        if (c == '\n' && keepLineBreaks)
        {
            if (! out.endsWithChar ('\n'))
                out += '\n';
        }
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += ' ';
        else if (isInvisibleOrTurning (c))
            continue;
        else
            out += juce::String::charToString (c);
        ++kept;
    }
    return out.trim().substring (0, maxLength).trim();
}

bool isLoopbackHost (const juce::String& host) { return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost"); }

//==============================================================================
struct Fetched
{
    int status = 0;
    juce::String text;
};

// Reads the answer whole, unless it grows past the cap or the deadline passes.
bool readAnswer (juce::InputStream& in, juce::MemoryOutputStream& out, juce::uint32 deadline)
{
    char buffer[8192];
    while (! in.isExhausted())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        const auto got = in.read (buffer, (int) sizeof (buffer));
        if (got <= 0)
            break;
        out.write (buffer, (size_t) got);
        if (out.getDataSize() > (size_t) updatecheck::maxAnswerBytes)
            return false;
    }
    return true;
}

Fetched fetchOverHttp (const juce::URL& address, int deadlineMs)
{
    Fetched fetched;
    juce::WebInputStream stream (address, false);
    stream.withConnectionTimeout (updatecheck::connectionTimeoutMs);
    stream.withNumRedirectsToFollow (maxRedirects);
    if (! watchConnection (stream))
        return fetched;

    // The deadline holds however the server behaves: past it the connection is cancelled.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<std::thread> watchdog;
    try
    {
        // wait_for returns false only when the time ran out with done still unset, and then the
        // connection is cancelled. Testing done also covers an answer that finished before this
        // thread began to wait.
        watchdog.emplace ([&] {
            std::unique_lock<std::mutex> guard (lock);
            if (! finished.wait_for (guard, std::chrono::milliseconds (deadlineMs), [&] { return done; }))
                stream.cancel();
        });
    }
    catch (...)
    {
        // no thread to be had: the connection's own timeouts and the read loop's deadline remain
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    if (stream.connect (nullptr) && ! stream.isError())
    {
        const int status = stream.getStatusCode();
        juce::MemoryOutputStream out;
        if (readAnswer (stream, out, deadline) && ! stream.isError())
        {
            // Set only for an answer read whole: a failure, an answer over the cap or a passed
            // deadline leaves status 0, so runUpdateCheck never parses part of a list.
            fetched.status = status;
            fetched.text = out.toUTF8();
        }
    }

    {
        std::lock_guard<std::mutex> guard (lock);
        done = true;
    }
    finished.notify_all();
    // The watchdog uses stream and the locals above by reference, so it must have ended before any
    // of them goes.
    if (watchdog.has_value())
        watchdog->join();
    unwatchConnection (stream);
    return fetched;
}

Fetched fetchList (const juce::String& listAddress, int deadlineMs)
{
    const juce::URL address (listAddress);
    const auto scheme = address.getScheme();
    if (scheme == "file")
    {
        Fetched fetched;
        fetched.text = readCapped (address.getLocalFile(), updatecheck::maxAnswerBytes);
        // A file gives the statuses a server would, so runUpdateCheck needs one test for both; an
        // empty, missing or oversized file counts as 404.
        fetched.status = fetched.text.isNotEmpty() ? 200 : 404;
        return fetched;
    }
    // Plain http only ever reaches this machine (a test's own server).
    if (scheme == "https" || (scheme == "http" && isLoopbackHost (address.getDomain())))
        return fetchOverHttp (address, deadlineMs);
    return {};
}

// Ends a worker: the next check may start.
struct WorkerEnd
{
    ~WorkerEnd() { runningFlag() = false; }
};
} // namespace

//==============================================================================
LatestUpdate getLatestUpdate()
{
    auto& s = shared();
    std::lock_guard<std::mutex> guard (s.lock);
    return s.record;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = candidate.trim(), b = current.trim();
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Split at every "." with empty parts kept ("1..2" is 1, 0, 2).
    const auto parts = [] (const juce::String& text) {
        juce::StringArray list;
        int start = 0;
        for (int dot; (dot = text.indexOfChar (start, '.')) >= 0; start = dot + 1)
            list.add (text.substring (start, dot));
        list.add (text.substring (start));
        return list;
    };
    const auto pa = parts (a), pb = parts (b);
    // Parts are compared as numbers from the left, and a missing one counts as 0: 1.10 is newer
    // than 1.9 because 10 is above 9, while 1.2.0 isn't newer than 1.2.
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        // Each part by its leading digits as atol reads them, but held at a limit instead of overflowing.
        const auto va = i < pa.size() ? leadingInteger (pa[i]) : 0;
        const auto vb = i < pb.size() ? leadingInteger (pb[i]) : 0;
        if (va != vb)
            return va > vb;
    }
    return false;
}

bool isAcceptableUpdateUrl (const juce::String& url)
{
    if (url.length() > updatecheck::maxUrlLength || ! url.startsWith ("https://"))
        return false;
    // Only printable ASCII from 0x21 to 0x7e passes, so no blank, control character or look-alike
    // letter gets into the address.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f)
            return false;

    const auto rest = url.substring (8);
    int end = rest.length();
    for (const juce::juce_wchar stop : { '/', '?', '#' })
        if (const int at = rest.indexOfChar (stop); at >= 0)
            end = juce::jmin (end, at);
    const auto authority = rest.substring (0, end);
    // In an address the part before an @ is a user name, so the maker's domain there would only
    // pose as the host.
    if (authority.containsChar ('@'))
        return false;
    const auto host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if (authority.containsChar (':'))
    {
        const auto port = authority.fromFirstOccurrenceOf (":", false, false);
        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789"))
            return false;
    }
    if (host.isEmpty() || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return false;
    const juce::String domain = juce::String (ZOLT_MAKER_DOMAIN).toLowerCase();
    // The dot keeps out names that merely end in the same letters: with the domain d.e, the host
    // x.d.e passes and xd.e does not.
    return host == domain || host.endsWith ("." + domain);
}

void applyUpdateEntry (const juce::var& entry, const juce::String& currentVersion)
{
    // Starts empty and stays so for an entry that isn't an object. An empty version is never
    // newer, so such an entry clears the record, as does one for the installed version or with a
    // refused address. The address is not cleaned, only accepted or refused as it stands.
    LatestUpdate found;
    if (isJsonObject (entry))
    {
        found.version = cleanText (entry.getProperty ("version", {}).toString(), false, updatecheck::maxVersionLength);
        found.url = entry.getProperty ("url", {}).toString();
        found.notes = cleanText (entry.getProperty ("notes", {}).toString(), true, updatecheck::maxNotesLength);
    }
    const bool usable = isNewerVersion (found.version, currentVersion) && isAcceptableUpdateUrl (found.url);

    auto& s = shared();
    std::lock_guard<std::mutex> guard (s.lock);
    s.record = usable ? found : LatestUpdate();
}

void logUpdateResult (const juce::String& version, const juce::String&, const juce::String&)
{
    appendToLog (version.isNotEmpty() ? "Update check: " + version + " is out" : juce::String ("Update check: up to date"));
}

juce::File updateCheckFile (const juce::String& productName)
{
    return platform::childNamed (platform::childNamed (getAppDataFolder(), productName), "update-check.json");
}

void startUpdateCheck (const juce::String& productName, const juce::String& currentVersion)
{
    const auto [listAddress, deadlineMs] = currentList();
    if (listAddress.isEmpty())
        return;

    const auto cacheFile = updateCheckFile (productName);
    const auto cache = parseOutsideJson (readCapped (cacheFile, 2 * updatecheck::maxAnswerBytes));
    juce::int64 checked = 0;
    if (isJsonObject (cache))
    {
        applyUpdateEntry (cache.getProperty ("entry", {}), currentVersion);
        checked = timeValue (cache.getProperty ("checked", {}));
    }
    // A time in the future (a clock set back, a damaged cache) cannot be trusted: it counts as stale.
    const auto now = juce::Time::currentTimeMillis();
    if (checked > 0 && checked <= now && now - checked <= updatecheck::checkIntervalMs)
        return;

    if (runningFlag().exchange (true))
        return;
    auto job = std::make_shared<UpdateCheckJob> (UpdateCheckJob { listAddress, productName, currentVersion, cacheFile, deadlineMs });
    // The library owns the thread: it cancels the connection and joins the thread before it goes.
    if (! startWorkerThread ([job] { runUpdateCheck (std::make_unique<UpdateCheckJob> (std::move (*job))); }))
        runningFlag() = false;
}

void runUpdateCheck (std::unique_ptr<UpdateCheckJob> job)
{
    // Declared first and so destroyed after the locals below, on every return.
    const WorkerEnd end;
    const auto fetched = fetchList (job->listAddress, job->deadlineMs);
    // A failed fetch or a body that isn't an object leaves the record and the cache as they were,
    // so the next start tries again.
    if (fetched.status != 200)
        return;
    const auto list = parseOutsideJson (fetched.text);
    if (! isJsonObject (list))
        return;

    // A product that isn't in the list gives a void entry: the record is cleared, and the cache
    // still notes the check as done.
    const auto entry = list.getProperty (juce::Identifier (job->productName), {});
    applyUpdateEntry (entry, job->currentVersion);

    auto* cache = new juce::DynamicObject();
    cache->setProperty ("checked", juce::Time::currentTimeMillis());
    cache->setProperty ("entry", entry);
    if (job->cacheFile != juce::File() && job->cacheFile.getParentDirectory().createDirectory().wasOk())
        replaceThroughHiddenSibling (job->cacheFile, withCrlfLineEnds (juce::JSON::toString (juce::var (cache))));

    const auto latest = getLatestUpdate();
    juce::MessageManager::callAsync ([latest] { logUpdateResult (latest.version, latest.url, latest.notes); });
}

bool updatecheck::isRunning() { return runningFlag().load(); }

void updatetesting::overrideList (const juce::String& listAddress, int deadlineMs)
{
    auto& s = shared();
    std::lock_guard<std::mutex> guard (s.lock);
    s.overridden = true;
    s.listAddress = listAddress;
    s.deadlineMs = deadlineMs;
    // The record is cleared as well, so a result from the former list can't pass for one from the
    // new.
    s.record = {};
}

void updatetesting::restore()
{
    auto& s = shared();
    std::lock_guard<std::mutex> guard (s.lock);
    s.overridden = false;
    s.listAddress.clear();
    s.deadlineMs = updatecheck::deadlineMs;
    s.record = {};
}
