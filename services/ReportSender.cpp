#include "services/ReportSender.h"

#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"
#include "services/ReportEndpoint.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int connectionTimeoutMs = 20000;
constexpr int maxRedirects = 5;
constexpr int maxAnswerBytes = 1024 * 1024;
constexpr int senderWaitMs = 3000;

//==============================================================================
// The running senders and their open connections, so that the last plug-in instance can cancel
// and wait for them.
struct Senders
{
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    int holders = 0;
    bool closing = false;
    std::vector<juce::WebInputStream*> streams;
};

Senders& senders()
{
    static Senders s;
    return s;
}

// Registers a connection for cancelling; false when the library is going away.
bool registerStream (juce::WebInputStream& stream)
{
    auto& s = senders();
    std::lock_guard<std::mutex> guard (s.lock);
    if (s.closing)
        return false;
    s.streams.push_back (&stream);
    return true;
}

void unregisterStream (juce::WebInputStream& stream)
{
    auto& s = senders();
    std::lock_guard<std::mutex> guard (s.lock);
    s.streams.erase (std::remove (s.streams.begin(), s.streams.end(), &stream), s.streams.end());
}

//==============================================================================
struct Answer
{
    int status = 0;
    juce::String body;
    juce::String location; // of a redirect
};

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].trim().equalsIgnoreCase (name))
            return headers.getAllValues()[i].trim();
    return {};
}

// scheme://host[:port] of an address.
juce::String originOf (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto netStart = text.indexOf ("://");
    if (netStart < 0)
        return {};
    const auto slash = text.indexOfChar (netStart + 3, '/');
    return slash < 0 ? text : text.substring (0, slash);
}

juce::URL resolveLocation (const juce::URL& base, const juce::String& location)
{
    if (location.containsIgnoreCase ("://"))
        return juce::URL (location);
    if (location.startsWith ("//"))
        return juce::URL (base.getScheme() + ":" + location);
    if (location.startsWithChar ('/'))
        return juce::URL (originOf (base) + location);
    return base.getParentURL().getChildURL (location);
}

juce::String readAnswer (juce::WebInputStream& stream)
{
    juce::MemoryOutputStream out;
    char buffer[8192];
    while (out.getDataSize() < (size_t) maxAnswerBytes && ! stream.isExhausted())
    {
        const auto want = (int) juce::jmin ((size_t) sizeof (buffer), (size_t) maxAnswerBytes - out.getDataSize());
        const auto got = stream.read (buffer, want);
        if (got <= 0)
            break;
        out.write (buffer, (size_t) got);
    }
    return out.toString();
}

// One POST without following any redirect (the key header must not travel to another host).
Answer postOnce (const juce::URL& address, const juce::String& json, const juce::String& apiKey)
{
    Answer answer;
    juce::WebInputStream stream (address.withPOSTData (json), true);
    stream.withExtraHeaders ("Content-Type: application/json\r\nX-Quillmore-Key: " + apiKey + "\r\n");
    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (0);

    if (! registerStream (stream))
        return answer;
    const bool connected = stream.connect (nullptr) && ! stream.isError();
    answer.status = connected ? juce::jmax (0, stream.getStatusCode()) : 0;
    if (connected)
    {
        if (isRedirect (answer.status))
            answer.location = headerValue (stream.getResponseHeaders(), "Location");
        else
            answer.body = readAnswer (stream);
    }
    unregisterStream (stream);
    return answer;
}

// The POST with redirects followed only within the endpoint's own origin.
Answer post (const ReportEndpoint& endpoint, const juce::String& json)
{
    auto address = endpoint.address;
    for (int redirects = 0;; ++redirects)
    {
        auto answer = postOnce (address, json, endpoint.apiKey);
        if (! isRedirect (answer.status) || answer.location.isEmpty() || redirects >= maxRedirects)
            return answer;
        const auto next = resolveLocation (address, answer.location);
        if (! isSameOrigin (next, endpoint.address))
            return answer;
        address = next;
    }
}

bool writeThroughTemporary (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        if (! out.writeText (text, false, false, nullptr))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

void senderFinished()
{
    auto& s = senders();
    std::lock_guard<std::mutex> guard (s.lock);
    --s.running;
    s.idle.notify_all();
}
} // namespace

//==============================================================================
juce::String reportFileName (const juce::String& productName, juce::Time when)
{
    return productName + " report " + when.formatted ("%Y-%m-%d %H.%M.%S") + ".json";
}

juce::String withCrlfLineEnds (const juce::String& text)
{
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 64);
    const char* previous = nullptr;
    for (const char* p = text.toRawUTF8(); *p != 0; previous = p++)
    {
        if (*p == '\n' && (previous == nullptr || *previous != '\r'))
            out.writeByte ('\r');
        out.writeByte (*p);
    }
    return out.toUTF8();
}

juce::Array<juce::File> reportFileFolders()
{
    juce::Array<juce::File> folders;
    if (const auto desktop = platform::desktopFolder(); desktop != juce::File())
        folders.add (desktop);
    if (const auto log = getLogFile(); log != juce::File())
        folders.add (log.getParentDirectory());
    return folders;
}

juce::String saveReportFile (const juce::String& json, const juce::String& productName,
                             const juce::Array<juce::File>& folders, juce::Time when)
{
    const auto text = withCrlfLineEnds (json);
    const auto name = reportFileName (productName, when);
    const auto stem = name.upToLastOccurrenceOf (".json", false, false);
    // Reports kept in the same second (from two cards, or two instances) each get a free name, as
    // captures do; choosing the name and writing it are one step for all senders of this process.
    static std::mutex naming;
    std::lock_guard<std::mutex> guard (naming);
    for (const auto& folder : folders)
    {
        if (folder == juce::File() || ! platform::folderExists (folder))
            continue;
        const auto target = folder.getNonexistentChildFile (stem, ".json", false);
        if (writeThroughTemporary (target, text))
            return target.getFullPathName();
    }
    return {};
}

ReportResult deliverReport (const ReportJob& job)
{
    ReportResult result;
    result.card = job.card;

    const auto endpoint = currentReportEndpoint();
    // Without a usable key and address nothing goes out; the report is kept as a file.
    Answer answer;
    if (canSendTo (endpoint))
        answer = post (endpoint, job.json);

    const auto reply = juce::JSON::parse (answer.body);
    result.httpStatus = answer.status;
    result.sent = answer.status == 200 && reply.getProperty ("ok", false).isBool()
               && (bool) reply.getProperty ("ok", false);
    result.reportId = reply.getProperty ("id", juce::var()).toString();

    if (answer.status != 0)
    {
        const auto error = reply.getProperty ("error", juce::var());
        result.errorText = error.isVoid() ? "the store answered " + juce::String (answer.status) : error.toString();
    }
    else
    {
        result.errorText = "no connection to the Quillmore store";
    }

    if (! result.sent)
        result.savedFile = saveReportFile (job.json, job.productName, reportFileFolders(), juce::Time::getCurrentTime());
    return result;
}

void sendProblemReport (std::unique_ptr<ReportJob> job)
{
    auto result = deliverReport (*job);
    job.reset();
    juce::MessageManager::callAsync ([result] { showReportResult (result); });
    senderFinished();
}

void startReportSender (std::unique_ptr<ReportJob> job)
{
    {
        auto& s = senders();
        std::lock_guard<std::mutex> guard (s.lock);
        ++s.running;
    }
    auto shared = std::shared_ptr<ReportJob> (std::move (job));
    try
    {
        std::thread ([shared] { sendProblemReport (std::make_unique<ReportJob> (std::move (*shared))); }).detach();
    }
    catch (...)
    {
        // No thread to be had: the report is kept as a file, and the card hears so as usual.
        ReportResult result;
        result.card = shared->card;
        result.errorText = "no connection to the Quillmore store";
        result.savedFile = saveReportFile (shared->json, shared->productName, reportFileFolders(), juce::Time::getCurrentTime());
        juce::MessageManager::callAsync ([result] { showReportResult (result); });
        senderFinished();
    }
}

void attachReportSenders()
{
    auto& s = senders();
    std::lock_guard<std::mutex> guard (s.lock);
    ++s.holders;
}

void waitForReportSenders()
{
    auto& s = senders();
    std::unique_lock<std::mutex> guard (s.lock);
    if (s.holders > 0 && --s.holders > 0)
        return;
    if (s.running == 0)
        return;

    s.closing = true;
    for (auto* stream : s.streams)
        stream->cancel();
    s.idle.wait_for (guard, std::chrono::milliseconds (senderWaitMs), [&s] { return s.running == 0; });
    s.closing = false;
}

int runningReportSenders()
{
    auto& s = senders();
    std::lock_guard<std::mutex> guard (s.lock);
    return s.running;
}
