/*
 * Sends a finished report to the store on a worker thread and tries to keep it as a file when that
 * fails. startReportSender hands the job to a worker, where sendProblemReport calls deliverReport,
 * which posts the JSON, judges the answer and saves the file if needed. With or without a worker,
 * the outcome is posted to the message thread for showReportResult. A status of 0 means that no
 * answer came from the store.
 */
#include "services/ReportSender.h"

#include "library/SafeFiles.h"
#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"
#include "services/ReportEndpoint.h"
#include "processor/WorkerThreads.h"

#include <juce_events/juce_events.h>


namespace
{
constexpr int connectionTimeoutMs = 20000;
// Counts redirects followed, so one report makes at most six POSTs.
constexpr int maxRedirects = 5;
constexpr int maxAnswerBytes = 1024 * 1024;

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
    // This test must come before the next one, since "//host/path" also starts with a slash. The
    // scheme is that of the address that redirected.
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
        // The last read is shortened so that the body never exceeds maxAnswerBytes; the rest of a
        // longer answer is not read.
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

    // From here to unwatchConnection the stream is being watched, and it is a local object, so no
    // return may be added between the two. When watching is refused nothing is sent and the status
    // stays 0.
    if (! watchConnection (stream))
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
    unwatchConnection (stream);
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
        // The comparison is with the configured endpoint, not the previous hop. For a target
        // elsewhere the redirect itself becomes the answer: a 302 reaches deliverReport with an
        // empty body and counts as not sent.
        if (! isSameOrigin (next, endpoint.address))
            return answer;
        address = next;
    }
}

} // namespace

//==============================================================================
juce::String reportFileName (const juce::String& productName, juce::Time when)
{
    // Dots separate hours, minutes and seconds because Windows allows no colon in a file name.
    return productName + " report " + when.formatted ("%Y-%m-%d %H.%M.%S") + ".json";
}

juce::Array<juce::File> reportFileFolders()
{
    // This is the order of preference: saveReportFile stops at the first folder that takes the
    // file.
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
        // A folder that yields no name or can't be written is passed over for the next one. An
        // empty result means that no folder took the report.
        const auto target = platform::freshChildNamed (folder, stem, ".json");
        if (target != juce::File() && replaceThroughHiddenSibling (target, text))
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
    // isBool is needed because a var holding the number 1 would also convert to true. An answer
    // that isn't JSON parses to a void var, for which getProperty gives the defaults, so it counts
    // as not sent.
    result.sent = answer.status == 200 && reply.getProperty ("ok", false).isBool()
               && (bool) reply.getProperty ("ok", false);
    result.reportId = reply.getProperty ("id", juce::var()).toString();

    if (answer.status != 0)
    {
        const auto error = reply.getProperty ("error", juce::var());
        // This is filled even for a report that was sent: a 200 without "error" gives "the store
        // answered 200". Check sent before using errorText.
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
}

void startReportSender (std::unique_ptr<ReportJob> job)
{
    // Both lambdas below need the job, and a shared pointer can be copied into them, where a
    // unique_ptr would make them move-only.
    auto shared = std::shared_ptr<ReportJob> (std::move (job));
    // No thread to be had (or the library is going away): the report is kept as a file, and the
    // card hears so as usual.
    const auto keepAsFile = [shared] {
        // Runs on the caller's thread, and only when no worker started, because a worker moves the
        // contents out of the shared job. The result is still posted rather than passed on
        // directly, so the card gets it through the message queue as it does from a worker.
        ReportResult result;
        result.card = shared->card;
        result.errorText = "no connection to the Quillmore store";
        result.savedFile = saveReportFile (shared->json, shared->productName, reportFileFolders(), juce::Time::getCurrentTime());
        juce::MessageManager::callAsync ([result] { showReportResult (result); });
    };
    // The library owns the thread: it cancels the connection and joins the thread before it goes.
    if (! startWorkerThread ([shared] { sendProblemReport (std::make_unique<ReportJob> (std::move (*shared))); }))
        keepAsFile();
}
