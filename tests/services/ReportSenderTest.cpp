// Sending a report to the test's own server on 127.0.0.1: the request, the store's answers, no
// server, the key rules, redirects, and the fallback file.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "common/TestSupport.h"
#include "processor/ActivityLog.h"
#include "platform/SpecialFolders.h"
#include "services/ReportEndpoint.h"
#include "services/ReportSender.h"
#include "processor/WorkerThreads.h"

#include <set>
#include <thread>
#include <vector>

namespace
{
using servicetest::ReportServer;

// Each test hands a report to the sender and then compares two views of the outcome: the requests
// the server recorded and the ReportResult that came back. SetUp points the sender's endpoint at
// the fixture's own server, so answers have to be set before deliver() is called. A report that is
// not accepted ends up as a JSON file, and since SetUp removes the Desktop folder, that file lands
// beside the log. The endpoint override and these folders outlive a single test, which is why both
// SetUp and TearDown clear them.
class ReportSending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps a proxy named in the environment from catching the requests to the local server.
        servicetest::setEnv ("NO_PROXY", "127.0.0.1,localhost");
        // Both forms of this macro return from SetUp when the server is not running, so the lines
        // below are skipped. TearDown still runs then and must cope with an endpoint that was
        // never overridden.
        SERVICETEST_REQUIRE_SERVER (server);
        reporttesting::overrideEndpoint (server.endpoint(), servicetest::testApiKey());
        getLogFile().getParentDirectory().createDirectory();
        // With no Desktop the fallback file goes to the log folder, where the tests look for it
        // and clearReportFiles() can remove it.
        platform::desktopFolder().deleteRecursively();
        clearReportFiles();
    }

    void TearDown() override
    {
        reporttesting::restoreEndpoint();
        platform::desktopFolder().deleteRecursively();
        clearReportFiles();
    }

    // Removes only the *.json files directly in the log folder; subfolders are not searched.
    static void clearReportFiles()
    {
        for (const auto& f : getLogFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.json"))
            f.deleteFile();
    }

    // Calls deliverReport() on the test's own thread and returns its result, so no worker thread
    // or message loop is involved. The "\\n" in the default document reaches the sender as a
    // backslash and an n, a JSON escape, not as a real line feed.
    static ReportResult deliver (const juce::String& json = "{\"plugin\": \"KESTOVAR ZOLT\", \"log\": \"a\\nb\"}")
    {
        ReportJob job;
        job.json = json;
        job.productName = "KESTOVAR ZOLT";
        return deliverReport (job);
    }

    // GoogleTest builds a new fixture object for each test, so the list of received requests
    // starts out empty every time.
    ReportServer server;
};

TEST_F (ReportSending, PostsTheDocumentWithItsHeadersToTheReportPath)
{
    server.setAnswers ({ { 200, "{\"ok\": true, \"id\": \"R-17\"}" } });
    // The escape stays as six plain characters in the document. Comparing the body with this exact
    // text shows that it is posted as given, not parsed and written anew.
    const juce::String json = "{\"plugin\": \"KESTOVAR ZOLT\", \"message\": \"caf\\u00e9\"}";
    const auto result = deliver (json);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& r = requests.getReference (0);
    EXPECT_EQ (r["method"].toString(), "POST");
    EXPECT_EQ (r["path"].toString(), "/wp-json/quillmore/v1/plugin-report");
    EXPECT_EQ (r["headers"]["content-type"].toString(), "application/json");
    EXPECT_EQ (r["headers"]["x-quillmore-key"].toString(), servicetest::testApiKey());
    EXPECT_EQ (r["body"].toString(), json);

    EXPECT_TRUE (result.sent);
    EXPECT_EQ (result.reportId, "R-17");
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_EQ (result.savedFile, "");
}

// A report counts as taken only with status 200 and a JSON body whose "ok" is the boolean true. So
// 201 with "ok": true is refused, and so is 200 with "ok": "yes". The error text is the store's
// own "error" if the body has one, even with a 403; otherwise it names the status, as in "the
// store answered 500". A numeric id such as 4711 comes back as text.
TEST_F (ReportSending, StoreAnswersDecideWhetherItWasTaken)
{
    struct Case
    {
        int status;
        const char* body;
        bool sent;
        const char* id;
        const char* error;
    };
    const Case cases[] = {
        { 200, "{\"ok\": true}", true, "", "" },
        { 200, "{\"ok\": true, \"id\": 4711}", true, "4711", "" },
        { 200, "{\"ok\": false, \"error\": \"key refused\"}", false, "", "key refused" },
        { 200, "{\"ok\": \"yes\"}", false, "", "the store answered 200" },
        { 200, "not json", false, "", "the store answered 200" },
        { 500, "oops, not json", false, "", "the store answered 500" },
        { 403, "{\"ok\": false, \"error\": \"no such product\"}", false, "", "no such product" },
        { 201, "{\"ok\": true}", false, "", "the store answered 201" },
    };
    for (const auto& c : cases)
    {
        server.setAnswers ({ { c.status, c.body } });
        const auto result = deliver();
        SCOPED_TRACE (c.body);
        EXPECT_EQ (result.sent, c.sent);
        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.reportId, juce::String (c.id));
        if (! c.sent)
        {
            EXPECT_EQ (result.errorText, juce::String (c.error));
            EXPECT_TRUE (juce::File (result.savedFile).existsAsFile()) << result.savedFile;
        }
        // A file is kept exactly when the report was not taken, so a delivered report leaves no
        // path behind.
        EXPECT_EQ (result.savedFile.isEmpty(), c.sent);
        clearReportFiles();
    }
}

TEST_F (ReportSending, NoServerMeansNoConnectionAndAFile)
{
    // The endpoint still points at this server's port, which is now closed. No answer arrives, so
    // the status stays 0 instead of an HTTP code.
    server.stop();
    const auto result = deliver();
    EXPECT_FALSE (result.sent);
    EXPECT_EQ (result.httpStatus, 0);
    EXPECT_EQ (result.errorText, "no connection to the Quillmore store");
    EXPECT_TRUE (juce::File (result.savedFile).existsAsFile());
}

TEST_F (ReportSending, WithoutAWellFormedKeyNothingIsSent)
{
    // The second key has the length and digits of the valid test key and differs only in its
    // capital letters. The third holds a line break, which would start another header line if it
    // were put into a request. A refused key gives the same status 0 and error text as a missing
    // connection.
    for (const auto* key : { "", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef\r\nX-Other: 1234567890", "12345" })
    {
        reporttesting::overrideEndpoint (server.endpoint(), key);
        const auto result = deliver();
        EXPECT_FALSE (result.sent);
        EXPECT_EQ (result.httpStatus, 0);
        EXPECT_EQ (result.errorText, "no connection to the Quillmore store");
        EXPECT_TRUE (juce::File (result.savedFile).existsAsFile());
        clearReportFiles();
    }
    // The server was running all along, so an empty list means the sender turned the keys down
    // before making a request.
    EXPECT_EQ (server.requests().size(), 0);
}

TEST_F (ReportSending, OnlyHttpsOrThisMachineAreAcceptedAsEndpoints)
{
    const juce::String key = servicetest::testApiKey();
    struct Case
    {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        { "https://store.example.invalid/wp-json/quillmore/v1/plugin-report", true },
        { "http://store.example.invalid/wp-json/quillmore/v1/plugin-report", false },
        { "http://127.0.0.1:8080/x", true },
        { "http://localhost:8080/x", true },
        { "http://127.0.0.1@evil.invalid/x", false },
        { "ftp://store.example.invalid/x", false },
        { "store.example.invalid/x", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (canSendTo ({ juce::URL (c.address), key, {} }), c.accepted) << c.address;

    // The build's own settings: an https address with the report path, and no key by default.
    reporttesting::restoreEndpoint();
    // Read after the override is gone, so these are the values built into the program. TearDown
    // restores the endpoint a second time, which has to be harmless.
    const auto built = currentReportEndpoint();
    EXPECT_EQ (built.address.getScheme(), "https");
    EXPECT_EQ (built.address.getSubPath(), "wp-json/quillmore/v1/plugin-report");
    EXPECT_EQ (juce::URL (built.contactPage).getSubPath(), "contact");
    // A build that was given a key skips this check; the address checks above apply to both kinds.
    if (built.apiKey.isEmpty())
        EXPECT_FALSE (canSendTo (built));
}

TEST_F (ReportSending, RedirectsAreFollowedOnlyWithinTheSameHost)
{
    ReportServer other;
    SERVICETEST_REQUIRE_SERVER (other);

    juce::StringPairArray elsewhere;
    elsewhere.set ("Location", other.endpoint());
    server.setAnswers ({ { 302, "", elsewhere } });
    auto result = deliver();
    EXPECT_EQ (other.requests().size(), 0); // the key never reaches the other host
    EXPECT_FALSE (result.sent);
    // A redirect that is not followed counts as the store's final answer, so its own status
    // appears in the error text.
    EXPECT_EQ (result.errorText, "the store answered 302");

    juce::StringPairArray moved;
    moved.set ("Location", "/wp-json/quillmore/v2/plugin-report");
    // 307 asks the client to repeat the request with the same method and body, so the second
    // answer should meet a POST again.
    server.setAnswers ({ { 307, "", moved }, { 200, "{\"ok\": true, \"id\": \"R-2\"}" } });
    result = deliver();
    EXPECT_TRUE (result.sent);
    EXPECT_EQ (result.reportId, "R-2");
    const auto requests = server.requests();
    // The list keeps growing across deliveries: index 0 is the refused 302 round, 1 the POST
    // answered with 307, and 2 the same POST at the new path.
    ASSERT_EQ (requests.size(), 3);
    EXPECT_EQ (requests[2]["path"].toString(), "/wp-json/quillmore/v2/plugin-report");
    EXPECT_EQ (requests[2]["method"].toString(), "POST");
    EXPECT_EQ (requests[2]["body"].toString(), requests[1]["body"].toString());
}

TEST_F (ReportSending, EndlessRedirectsStopAfterFive)
{
    juce::StringPairArray again;
    again.set ("Location", "/wp-json/quillmore/v1/plugin-report");
    // The only answer repeats for every request and points back to the same path, so the chain
    // would never end by itself.
    server.setAnswers ({ { 308, "", again } });
    const auto result = deliver();
    // One original request plus five followed redirects. The sixth 308 is no longer followed and
    // becomes the result.
    EXPECT_EQ (server.requests().size(), 6);
    EXPECT_FALSE (result.sent);
    EXPECT_EQ (result.errorText, "the store answered 308");
}

TEST_F (ReportSending, FallbackFileGoesToTheDesktopOrElseTheLogFolder)
{
    const auto when = juce::Time (2024, 4, 1, 12, 34, 56); // months count from 0
    // Month 4 appears as 05 in the name. The time uses dots because Windows does not allow colons
    // in file names.
    EXPECT_EQ (reportFileName ("KESTOVAR ZOLT", when), "KESTOVAR ZOLT report 2024-05-01 12.34.56.json");
    EXPECT_EQ (reportFileName ("KESTOVAR", when), "KESTOVAR report 2024-05-01 12.34.56.json");

    const auto logFolder = getLogFile().getParentDirectory();
    const juce::String json = "{\"a\": 1}\n{\"b\": \"x\"}\r\n\n";
    // The "\r\n" pairs already present stay as they are and only the lone line feeds gain a
    // carriage return, so the ending "\r\n\n" becomes "\r\n\r\n".
    const auto expected = "{\"a\": 1}\r\n{\"b\": \"x\"}\r\n\r\n";

    // No Desktop: the log folder.
    auto folders = reportFileFolders();
    // The log folder is the last resort and so comes last. If the list has two folders, the
    // Desktop is the first, and saving passes over it while it does not exist.
    EXPECT_EQ (folders.getLast(), logFolder);
    if (folders.size() == 2)
        EXPECT_EQ (folders[0], platform::desktopFolder());
    auto saved = juce::File (saveReportFile (json, "KESTOVAR ZOLT", reportFileFolders(), when));
    EXPECT_EQ (saved, logFolder.getChildFile ("KESTOVAR ZOLT report 2024-05-01 12.34.56.json"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);

    // With a Desktop: there, and nothing left beside it.
    ASSERT_TRUE (platform::desktopFolder().createDirectory());
    saved = juce::File (saveReportFile (json, "KESTOVAR", reportFileFolders(), when));
    EXPECT_EQ (saved, platform::desktopFolder().getChildFile ("KESTOVAR report 2024-05-01 12.34.56.json"));
    EXPECT_EQ (platform::desktopFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, unlike the one above, so a hidden temporary file would
    // show up here.
    EXPECT_EQ (platform::desktopFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // Nowhere to write: empty.
    EXPECT_EQ (saveReportFile (json, "KESTOVAR", { zolttest::tempHome().getChildFile ("missing") }, when), "");
}

TEST_F (ReportSending, AProductNamedLikeAPathKeepsItsReportInTheFolderOrNowhere)
{
    zolttest::FreshWorkingFolder working;
    const auto when = juce::Time (2024, 4, 1, 12, 34, 56);
    const auto folder = zolttest::tempHome().getChildFile ("Reports");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    // Taken after Reports was created, so that folder is in both listings and any other difference
    // means a file went astray.
    const auto homeBefore = zolttest::entriesOf (zolttest::tempHome());
    struct Case { juce::String product; bool kept; };
    // The product is only the start of the file name, so ".." gives ".. report 2024-05-01
    // 12.34.56.json", an ordinary name inside the folder. A separator would lead out of it or into
    // a subfolder, so such names are refused. The backslash is a separator only on Windows.
    const Case cases[] = {
        { "~", true }, { "~x", true }, { "~/x", false }, { "..", true }, { "a/b", false },
#if JUCE_WINDOWS
        { "a\\b", false },
#else
        { "a\\b", true },
#endif
    };
    for (const auto& c : cases)
    {
        const juce::File saved (saveReportFile ("{}", c.product, { folder }, when));
        if (! c.kept)
        {
            // A refused name yields no path, which makes the default File.
            EXPECT_EQ (saved, juce::File()) << c.product;
            continue;
        }
        EXPECT_EQ (saved.getParentDirectory(), folder) << c.product;
        EXPECT_EQ (saved.getFileName(), reportFileName (c.product, when)) << c.product;
        EXPECT_EQ (saved.loadFileAsString(), "{}") << c.product;
    }
    EXPECT_EQ (zolttest::entriesOf (working.folder), "");
    EXPECT_EQ (zolttest::entriesOf (zolttest::tempHome()), homeBefore);
}

TEST_F (ReportSending, ReportsKeptInTheSameSecondEachGetTheirOwnFile)
{
    // One after the other, and four senders at once: no report overwrites another.
    const auto when = juce::Time (2024, 4, 1, 12, 34, 56);
    const auto folder = zolttest::tempHome().getChildFile ("Reports");
    ASSERT_TRUE (folder.createDirectory());
    const auto first = juce::File (saveReportFile ("{\"n\": 0}", "KESTOVAR ZOLT", { folder }, when));
    const auto second = juce::File (saveReportFile ("{\"n\": 1}", "KESTOVAR ZOLT", { folder }, when));
    EXPECT_EQ (first, folder.getChildFile ("KESTOVAR ZOLT report 2024-05-01 12.34.56.json"));
    // The name is already taken, so a number goes in before the extension, starting with 2.
    EXPECT_EQ (second, folder.getChildFile ("KESTOVAR ZOLT report 2024-05-01 12.34.56_2.json"));

    std::vector<std::thread> senders;
    // Sized before the threads start, so the vector never moves its elements, and each thread
    // writes only its own one. That makes a lock unnecessary here; the joins below must come
    // before the paths are read.
    std::vector<juce::String> paths (4);
    // The index is captured by value because it changes while the threads run. Texts 2 to 5 follow
    // the 0 and 1 saved above.
    for (int i = 0; i < 4; ++i)
        senders.emplace_back ([&, i] { paths[(size_t) i] = saveReportFile ("{\"n\": " + juce::String (i + 2) + "}", "KESTOVAR ZOLT", { folder }, when); });
    for (auto& t : senders)
        t.join();

    // Every report is there, each in its own file with its own text.
    std::set<juce::String> texts;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
        texts.insert (f.loadFileAsString());
    // Two saved in turn plus four at once. The set merges equal texts, so a lost or doubled report
    // would make it smaller than 6.
    EXPECT_EQ (texts.size(), 6u);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (texts.count ("{\"n\": " + juce::String (n) + "}"), 1u) << n;
    for (const auto& p : paths)
        EXPECT_TRUE (juce::File (p).existsAsFile()) << p;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 6); // no temporary left behind
}

TEST_F (ReportSending, LoneLineFeedsBecomeCrlf)
{
    // A line feed gains a carriage return only if none stands right before it, so "\r\r\n" stays
    // unchanged. A carriage return on its own is not treated as a line end.
    const std::pair<const char*, const char*> cases[] = {
        { "a\nb", "a\r\nb" }, { "a\r\nb", "a\r\nb" }, { "a\rb", "a\rb" }, { "\n\n", "\r\n\r\n" }, { "\r\r\n", "\r\r\n" }, { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (withCrlfLineEnds (in), juce::String (out)) << juce::String (in).replace ("\r", "\\r").replace ("\n", "\\n");
}

TEST_F (ReportSending, SavedReportIsTheDocumentAndNeverTheKey)
{
    server.setAnswers ({ { 500, "" } });
    const juce::String json = "{\"plugin\": \"KESTOVAR ZOLT\", \"message\": \"x\"}";
    const auto result = deliver (json);
    const juce::File saved (result.savedFile);
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (saved.getParentDirectory(), getLogFile().getParentDirectory());
    EXPECT_TRUE (saved.getFileName().startsWith ("KESTOVAR ZOLT report "));
    // The document has no line feeds, so the CRLF conversion changes nothing and the file can be
    // compared with it directly.
    EXPECT_EQ (saved.loadFileAsString(), json);
    EXPECT_FALSE (saved.loadFileAsString().contains (servicetest::testApiKey()));
    EXPECT_FALSE (getLogFile().loadFileAsString().contains (servicetest::testApiKey()));
}

TEST_F (ReportSending, LastInstanceCancelsAndWaitsForRunningSenders)
{
    // The store holds its answer back far longer than the wait allows.
    server.setAnswers ({ { 200, "{\"ok\": true}", {}, 8.0 } });
    // Two attaches stand for two plug-in instances. Each waitForWorkerThreads() below gives one
    // back, and only the one that brings the count to zero cancels and waits.
    attachWorkerThreads();
    attachWorkerThreads();

    auto job = std::make_unique<ReportJob>();
    job->json = "{}";
    job->productName = "KESTOVAR ZOLT";
    startReportSender (std::move (job));
    EXPECT_EQ (runningWorkerThreads(), 1);
    // Waits until the request has reached the server, so the cancel meets a sender that is waiting
    // for its answer and not one that has yet to connect.
    ASSERT_TRUE (servicetest::pumpMessagesUntil ([&] { return server.requests().size() == 1; }, 2000));

    waitForWorkerThreads(); // another instance still lives: no wait
    EXPECT_EQ (runningWorkerThreads(), 1);

    waitForWorkerThreads(); // the last one
    EXPECT_EQ (runningWorkerThreads(), 0);
    // The cancelled report was kept as a file, and its result still arrives.
    EXPECT_EQ (getLogFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.json").size(), 1);
    // The sender's result comes back as a message to this thread, so the waiting messages have to
    // run before the log is read.
    servicetest::pumpPendingMessages();
    EXPECT_TRUE (getLogFile().loadFileAsString().contains ("Report not sent (status 0), saved as a file")) << getLogFile().loadFileAsString();
}
} // namespace
