// The once-a-day update check against the test's own server on 127.0.0.1 and against local files:
// the cache decides when to fetch, only a usable entry is shown, and no answer, however bad or
// slow, changes anything or keeps a thread alive.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "common/TestSupport.h"
#include "library/LibraryFolders.h"
#include "processor/ActivityLog.h"
#include "services/UpdateCheck.h"
#include "processor/WorkerThreads.h"

namespace
{
using servicetest::ReportServer;

// Runs the update check from startUpdateCheck() to getLatestUpdate(), with the list coming from a
// local file or from a test server. A cached entry is shown at once; if the cache is stale, a
// worker thread fetches the list and its result arrives through the message loop, so tests call
// finish() before they look at it. The two JSON helpers build the entries and lists, and the
// version number in them tells which source an entry came from. The cache file, the log and the
// list address outlast a test, so the fixture resets them around each one.
juce::String entryJson (const juce::String& version, const juce::String& url = "https://www.quillmore.invalid/kestovar",
                        const juce::String& notes = "Faster dice.")
{
    return "{\"version\": \"" + version + "\", \"url\": \"" + url + "\", \"notes\": \"" + notes + "\"}";
}

// The other product comes first, shares the start of its name and has the higher version. If the
// wrong entry were picked, 9.0.0 would show up.
juce::String listJson (const juce::String& entry) { return "{\"KESTOVAR ZOLT\": " + entryJson ("9.0.0") + ", \"KESTOVAR\": " + entry + "}"; }

// The fixture has nearly the same name as the updatecheck namespace, which belongs to the code
// under test.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servicetest::setEnv ("NO_PROXY", "127.0.0.1,localhost");
        // A cache left by an earlier test could look fresh and stop the fetch a test waits for.
        // The log goes too, because some tests expect it to be empty.
        cache().deleteFile();
        getLogFile().deleteFile();
    }
    void TearDown() override
    {
        // Ends a running check before the list address is put back, so that no late result reaches
        // the next test.
        finish();
        updatetesting::restore();
    }

    static juce::File cache() { return updateCheckFile ("KESTOVAR"); }
    // Both values go into the JSON as they are, without added quotes. A caller can therefore write
    // a number, a quoted word or a number too long to read.
    static void writeCache (const juce::String& checked, const juce::String& entry)
    {
        cache().getParentDirectory().createDirectory();
        cache().replaceWithText ("{\"checked\": " + checked + ", \"entry\": " + entry + "}");
    }
    // A negative span gives a time in the future: ago (-3600000) is one hour ahead of now.
    static juce::String ago (juce::int64 ms) { return juce::String (juce::Time::currentTimeMillis() - ms); }

    // A list in a file, read through the "file" scheme.
    static juce::String listFile (const juce::String& text)
    {
        // Every call overwrites the same file, so only the latest list can be read.
        const auto file = zolttest::tempHome().getChildFile ("plugins.json");
        file.replaceWithText (text);
        return juce::URL (file).toString (false);
    }

    // Waits for a running check to end and for its result to reach the message thread.
    static bool finish()
    {
        // Returns false if the check has not ended within ten seconds. With no check running it
        // returns true at once, so true does not prove that one was started.
        const bool ended = servicetest::pumpMessagesUntil ([] { return ! updatecheck::isRunning(); }, 10000);
        // The result may still be queued when isRunning() turns false, so the waiting messages are
        // run as well.
        servicetest::pumpPendingMessages();
        return ended;
    }
    static juce::String log() { return getLogFile().loadFileAsString(); }
    static juce::String shownVersion() { return getLatestUpdate().version; }
};

TEST_F (UpdateCheck, TheCacheLiesInTheProductsOwnFolderOrNowhere)
{
    const auto maker = getAppDataFolder();
    struct Case { juce::String product; bool kept; };
    // Here the product is the whole folder name, so ".." would mean the parent of the maker's
    // folder and is refused, although a report's file name may begin with it. "~" has to become a
    // folder of that name and not the home folder.
    const Case cases[] = {
        { "KESTOVAR", true }, { "~", true }, { "~x", true }, { "~/x", false }, { "..", false }, { "a/b", false },
#if JUCE_WINDOWS
        { "a\\b", false },
#else
        { "a\\b", true },
#endif
        { "", false },
    };
    for (const auto& c : cases)
    {
        const auto file = updateCheckFile (c.product);
        if (! c.kept)
        {
            EXPECT_EQ (file, juce::File()) << c.product;
            continue;
        }
        // The cache lies two levels below, as maker folder, product folder and update-check.json.
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), maker) << c.product;
        EXPECT_EQ (file.getParentDirectory().getFileName(), c.product) << c.product;
        EXPECT_EQ (file.getFileName(), "update-check.json") << c.product;
    }
}

TEST_F (UpdateCheck, VersionsCompareByTheirNumberedParts)
{
    struct Case { const char* candidate; const char* current; bool newer; };
    // Parts compare as numbers, so 10 is above 9, and missing parts count as 0, which makes "1.0"
    // and "1.0.0" equal. The long values show what wrapping would do: 18446744073709551617 is 2^64
    // + 1 and would turn into 1, below the 5 it is compared with, and 4294967296 would turn into 0
    // in 32 bits.
    const Case cases[] = {
        { "1.0.10", "1.0.9", true }, { "1.1", "1.0.9", true }, { "1.0.0", "1.0", false }, { "1.0", "1.0.0", false },
        { "2.0-beta", "1.9.9", true }, { " 1.0.1 ", "1.0.0", true }, { "1.0.0", " 1.0.1", false },
        { "", "1.0.0", false }, { "1.0.1", "", false }, { "   ", "0", false }, { "abc", "0.0.1", false },
        { "1..2", "1.0.1", true },                    // an empty part counts as 0
        // Parts far beyond 64 bits are held, never wrapped round into small or negative numbers.
        { "99999999999999999999999.0", "1.0", true }, { "1.0", "99999999999999999999999", false },
        { "1.18446744073709551617", "1.5", true }, { "4294967296", "4294967295", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST_F (UpdateCheck, OnlyANewerVersionWithAnHttpsAddressOnTheMakersDomainIsShown)
{
    struct Case { const char* url; bool shown; };
    // The host must be the maker's domain or end in a dot and that domain, so
    // evilquillmore.invalid fails. Text before an @ or after a # is not part of the host, however
    // much it looks like the domain. Capitals are accepted in the host but not in the scheme, and
    // an empty port, a space or a control character rules the address out.
    const Case cases[] = {
        { "https://www.quillmore.invalid/download/kestovar-1.1.zip", true },
        { "https://quillmore.invalid/kestovar?from=plugin#top", true },
        { "https://store.quillmore.invalid:8443/kestovar", true },
        { "https://STORE.Quillmore.Invalid/kestovar", true },
        { "http://www.quillmore.invalid/kestovar", false },
        { "HTTPS://www.quillmore.invalid/kestovar", false },
        { "https://evil.example/kestovar", false },
        { "https://quillmore.invalid.evil.example/", false },
        { "https://evilquillmore.invalid/", false },
        { "https://www.quillmore.invalid@evil.example/", false },
        { "https://evil.example#.quillmore.invalid/", false },
        { "https://evil.example\\.quillmore.invalid/", false },
        { "https://www.quillmore.invalid:/x", false },
        { "https://www.quillmore.invalid/a b", false },
        { "https://www.quillmore.invalid/\x01run", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        auto* entry = new juce::DynamicObject();
        // Newer than the 1.0.0 passed below, so only the address decides whether the entry is
        // shown.
        entry->setProperty ("version", "1.1.0");
        entry->setProperty ("url", c.url);
        // The var takes over the reference-counted object, so nothing has to be deleted here.
        applyUpdateEntry (juce::var (entry), "1.0.0");
        // The refused addresses follow accepted ones, so this also checks that a refused entry
        // clears the one shown before.
        EXPECT_EQ (getLatestUpdate().url.isNotEmpty(), c.shown) << c.url;
    }
    // The host is fine and the address has 1130 characters, so only its length can rule it out.
    const auto longUrl = "https://www.quillmore.invalid/" + juce::String::repeatedString ("a", 1100);
    EXPECT_FALSE (isAcceptableUpdateUrl (longUrl));

    // Not newer, or no entry at all: nothing is shown.
    for (const auto* json : { "{\"version\": \"1.0.0\", \"url\": \"https://www.quillmore.invalid/\"}", "null", "[1, 2]", "\"1.1\"" })
    {
        // Shows a valid entry first, so the empty version afterwards must come from the second
        // call.
        applyUpdateEntry (juce::JSON::parse (entryJson ("1.1.0")), "1.0.0");
        ASSERT_EQ (shownVersion(), "1.1.0");
        applyUpdateEntry (juce::JSON::parse (json), "1.0.0");
        EXPECT_EQ (shownVersion(), "") << json;
    }
}

TEST_F (UpdateCheck, VersionAndNotesAreCleanedAndShortBeforeTheyAreShown)
{
    auto* entry = new juce::DynamicObject();
    // The spaces in front are trimmed, and the hundred nines push the text past the limit, so the
    // cut length can be checked exactly.
    entry->setProperty ("version", juce::String ("  1.2.0\x07\x1b[31m  ") + juce::String::repeatedString ("9", 100));
    entry->setProperty ("url", "https://www.quillmore.invalid/k");
    entry->setProperty ("notes", "Line one\r\nLine\ttwo\x1b" + juce::String::repeatedString ("x", 5000));
    applyUpdateEntry (juce::var (entry), "1.0.0");
    const auto shown = getLatestUpdate();
    EXPECT_EQ (shown.version.length(), updatecheck::maxVersionLength);
    EXPECT_TRUE (shown.version.startsWith ("1.2.0")) << shown.version;
    EXPECT_EQ (shown.notes.length(), updatecheck::maxNotesLength);
    // The CRLF became one line feed and the tab a space. The space after "two" stands for the
    // escape character, so control characters are replaced here and not just dropped.
    EXPECT_TRUE (shown.notes.startsWith ("Line one\nLine two ")) << shown.notes.substring (0, 40);
    for (const auto& text : { shown.version, shown.notes })
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_TRUE (*p == '\n' || *p >= 0x20) << (int) *p;

    // A version turned round by a direction override, or with invisible characters, shows as it is.
    auto* turned = new juce::DynamicObject();
    // The literal is split because a digit straight after a \x escape would be read as part of it.
    // The special characters vanish without leaving a space, so "2.0", "1." and "3" join to
    // "2.01.3".
    turned->setProperty ("version", juce::String::fromUTF8 ("2.0\xe2\x80\xae" "1.\xe2\x80\x8b" "3"));
    turned->setProperty ("url", "https://www.quillmore.invalid/k");
    turned->setProperty ("notes", juce::String::fromUTF8 ("Fast\xef\xbb\xbf" "er"));
    applyUpdateEntry (juce::var (turned), "1.0.0");
    EXPECT_EQ (getLatestUpdate().version, "2.01.3");
    EXPECT_EQ (getLatestUpdate().notes, "Faster");
}

TEST_F (UpdateCheck, TheCacheDecidesWhetherToFetch)
{
    // The list offers 1.3.0 and the cache 1.1.0, so the version shown tells whether a fetch took
    // place.
    const auto list = listFile (listJson (entryJson ("1.3.0")));
    struct Case { juce::String checked; bool fetches; };
    // Five seconds on either side of the interval leave room for the time the test itself takes. A
    // time in the future or a value that is no usable time leads to a fetch, so a damaged cache
    // cannot block the check for good.
    const Case cases[] = {
        { ago (1000), false },
        { ago (updatecheck::checkIntervalMs - 5000), false },
        { ago (updatecheck::checkIntervalMs + 5000), true },
        { ago (-3600000), true },                             // in the future: the clock was set back
        { "0", true }, { "-5", true }, { "\"yesterday\"", true }, { "1e300", true },
        { "99999999999999999999999", true },                  // too long for the reader: the cache counts as broken
    };
    for (const auto& c : cases)
    {
        updatetesting::overrideList (list);
        writeCache (c.checked, entryJson ("1.1.0"));
        startUpdateCheck ("KESTOVAR", "1.0.0");
        // The cached entry shows at once, before any fetch.
        if (! c.fetches)
        {
            EXPECT_FALSE (updatecheck::isRunning()) << c.checked;
            EXPECT_EQ (shownVersion(), "1.1.0") << c.checked;
            continue;
        }
        ASSERT_TRUE (finish()) << c.checked;
        EXPECT_EQ (shownVersion(), "1.3.0") << c.checked;
        const auto written = juce::JSON::parse (cache().loadFileAsString());
        // The fetch must store the current time in place of the old one; a minute of tolerance
        // covers a slow run.
        EXPECT_NEAR ((double) (juce::int64) written["checked"], (double) juce::Time::currentTimeMillis(), 60000.0) << c.checked;
    }

    // No cache at all fetches too.
    cache().deleteFile();
    updatetesting::overrideList (list);
    startUpdateCheck ("KESTOVAR", "1.0.0");
    ASSERT_TRUE (finish());
    EXPECT_EQ (shownVersion(), "1.3.0");
}

TEST_F (UpdateCheck, AStaleCacheIsFetchedFromTheServerAndWrittenAgain)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    server.setAnswers ({ { 200, listJson (entryJson ("1.3.0", "https://www.quillmore.invalid/get", "Faster.")) } });
    updatetesting::overrideList (server.address ("/updates/plugins.json"));
    writeCache (ago (2 * updatecheck::checkIntervalMs), entryJson ("1.1.0"));

    const auto before = juce::Time::currentTimeMillis();
    startUpdateCheck ("KESTOVAR", "1.0.0");
    // Checked before any messages run, so the fetched result cannot have replaced the cached entry
    // yet.
    EXPECT_EQ (shownVersion(), "1.1.0"); // the cached entry while the fetch runs
    ASSERT_TRUE (finish());
    const auto after = juce::Time::currentTimeMillis();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "GET");
    EXPECT_EQ (requests[0]["path"].toString(), "/updates/plugins.json");

    const auto shown = getLatestUpdate();
    EXPECT_EQ (shown.version, "1.3.0");
    EXPECT_EQ (shown.url, "https://www.quillmore.invalid/get");
    EXPECT_EQ (shown.notes, "Faster.");
    EXPECT_TRUE (log().contains ("Update check: 1.3.0 is out")) << log();

    // The cache: the product's entry as received and the time of this fetch, on CRLF lines.
    const auto text = cache().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\r\n  \"checked\": ")) << text;
    // Once all CRLF pairs are removed, any line feed still there must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << text;
    const auto written = juce::JSON::parse (text);
    const auto checked = (juce::int64) written["checked"];
    EXPECT_GE (checked, before);
    EXPECT_LE (checked, after);
    // Both sides are parsed and printed on one line, so the layout of the cache file does not
    // affect the comparison.
    EXPECT_EQ (juce::JSON::toString (written["entry"], true), juce::JSON::toString (juce::JSON::parse (entryJson ("1.3.0", "https://www.quillmore.invalid/get", "Faster.")), true));

    // Fresh now: the next opening fetches nothing.
    startUpdateCheck ("KESTOVAR", "1.0.0");
    EXPECT_FALSE (updatecheck::isRunning());
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (UpdateCheck, AListWithoutTheProductMeansUpToDate)
{
    // The list has only the product with the longer name, so a match on the beginning of the name
    // would show 9.0.0.
    updatetesting::overrideList (listFile ("{\"KESTOVAR ZOLT\": " + entryJson ("9.0.0") + "}"));
    writeCache ("0", entryJson ("1.1.0"));
    startUpdateCheck ("KESTOVAR", "1.0.0");
    ASSERT_TRUE (finish());
    // The cached 1.1.0 was newer than 1.0.0 and had been shown; a valid list without the product
    // withdraws it.
    EXPECT_EQ (shownVersion(), "");
    EXPECT_TRUE (juce::JSON::parse (cache().loadFileAsString())["entry"].isVoid());
    EXPECT_TRUE (log().contains ("Update check: up to date")) << log();
}

TEST_F (UpdateCheck, BadAnswersChangeNothing)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    // The padding alone is as long as the limit, so with the JSON around it the answer is certain
    // to exceed it.
    const auto padding = juce::String::repeatedString ("x", updatecheck::maxAnswerBytes);
    struct Case { const char* what; int status; juce::String body; };
    // Each body contains a usable 1.3.0 entry, so a lenient reader would show it. The first lacks
    // its closing brace, and the 100000 open brackets could exhaust the stack of a parser that
    // calls itself for each level.
    const Case cases[] = {
        { "broken JSON", 200, "{\"KESTOVAR\": " + entryJson ("1.3.0") },
        { "not an object", 200, "[" + entryJson ("1.3.0") + "]" },
        { "an error status", 500, listJson (entryJson ("1.3.0")) },
        { "a huge answer", 200, "{\"KESTOVAR\": " + entryJson ("1.3.0") + ", \"pad\": \"" + padding + "\"}" },
        { "a number JUCE cannot hold", 200, "{\"KESTOVAR\": " + entryJson ("1.3.0") + ", \"n\": 123456789012345678901234567890}" },
        { "deep nesting", 200, "{\"KESTOVAR\": " + entryJson ("1.3.0") + ", \"n\": " + juce::String::repeatedString ("[", 100000) + "}" },
    };
    for (const auto& c : cases)
    {
        server.setAnswers ({ { c.status, c.body } });
        updatetesting::overrideList (server.address ("/updates/plugins.json"));
        writeCache ("0", entryJson ("1.1.0"));
        const auto cacheBefore = cache().loadFileAsString();
        startUpdateCheck ("KESTOVAR", "1.0.0");
        ASSERT_TRUE (finish()) << c.what;
        EXPECT_EQ (shownVersion(), "1.1.0") << c.what;
        // The whole text is compared, so the stored time stays 0 too and the next opening will try
        // again.
        EXPECT_EQ (cache().loadFileAsString(), cacheBefore) << c.what;
        EXPECT_FALSE (log().contains ("Update check")) << c.what;
    }
}

TEST_F (UpdateCheck, ASlowAnswerIsGivenUpAtTheDeadline)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    // The answer would come after 8 s; the check gives up after 300 ms.
    server.setAnswers ({ { 200, listJson (entryJson ("1.3.0")), {}, 8.0 } });
    updatetesting::overrideList (server.address ("/updates/plugins.json"), 300);
    startUpdateCheck ("KESTOVAR", "1.0.0");
    EXPECT_TRUE (updatecheck::isRunning());
    // Six seconds is less than the eight the answer takes, so the check can only have ended by
    // giving up.
    EXPECT_TRUE (servicetest::pumpMessagesUntil ([] { return ! updatecheck::isRunning(); }, 6000));
    // Given up, its thread ends soon after, on its own.
    EXPECT_TRUE (servicetest::pumpMessagesUntil ([] { return runningWorkerThreads() == 0; }, 2000));
    // Nothing was cached beforehand and the late answer is dropped, so there is no version to show
    // and no cache file.
    EXPECT_EQ (shownVersion(), "");
    EXPECT_FALSE (cache().exists());
}

TEST_F (UpdateCheck, NoServerChangesNothing)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    // Taken before the stop, while the server still has its port.
    const auto address = server.address ("/updates/plugins.json");
    server.stop(); // its port is closed now
    updatetesting::overrideList (address);
    startUpdateCheck ("KESTOVAR", "1.0.0");
    ASSERT_TRUE (finish());
    EXPECT_FALSE (cache().exists());
    EXPECT_EQ (shownVersion(), "");
    EXPECT_EQ (log(), "");
}

TEST_F (UpdateCheck, AMissingListFileOrAnotherSchemeChangesNothing)
{
    // A missing file, a scheme other than http, https or file, and plain http to a host that is
    // not this machine all end the same way: no cache, no entry and no line in the log.
    for (const auto& list : { juce::URL (zolttest::tempHome().getChildFile ("missing.json")).toString (false),
                              juce::String ("ftp://www.quillmore.invalid/updates/plugins.json"),
                              juce::String ("http://www.quillmore.invalid/updates/plugins.json") })
    {
        updatetesting::overrideList (list);
        startUpdateCheck ("KESTOVAR", "1.0.0");
        ASSERT_TRUE (finish()) << list;
        EXPECT_FALSE (cache().exists()) << list;
        EXPECT_EQ (shownVersion(), "") << list;
    }
    EXPECT_EQ (log(), "");
}

TEST_F (UpdateCheck, WithoutAListAddressNothingHappensAtAll)
{
    updatetesting::overrideList ("");
    // The cache is stale and holds a newer version, so this entry would be shown and a fetch
    // started if the list had an address.
    writeCache ("0", entryJson ("1.1.0"));
    startUpdateCheck ("KESTOVAR", "1.0.0");
    EXPECT_FALSE (updatecheck::isRunning());
    EXPECT_EQ (shownVersion(), "");
}

TEST_F (UpdateCheck, TwoEditorsOpeningAtOnceStartOneCheck)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    // The half second keeps the first check running while the second call comes in.
    server.setAnswers ({ { 200, listJson (entryJson ("1.3.0")), {}, 0.5 } });
    updatetesting::overrideList (server.address ("/updates/plugins.json"));
    startUpdateCheck ("KESTOVAR", "1.0.0");
    startUpdateCheck ("KESTOVAR", "1.0.0");
    EXPECT_EQ (runningWorkerThreads(), 1);
    ASSERT_TRUE (finish());
    // One thread and one request: the second call joined the running check and did not queue
    // another.
    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_EQ (shownVersion(), "1.3.0");
}

TEST_F (UpdateCheck, TheLibraryGoingAwayCancelsARunningCheck)
{
    ReportServer server;
    SERVICETEST_REQUIRE_SERVER (server);
    server.setAnswers ({ { 200, listJson (entryJson ("1.3.0")), {}, 8.0 } });
    updatetesting::overrideList (server.address ("/updates/plugins.json"));
    // A single attach, so the one waitForWorkerThreads() below is already the last and cancels the
    // check.
    attachWorkerThreads();
    startUpdateCheck ("KESTOVAR", "1.0.0");
    ASSERT_TRUE (servicetest::pumpMessagesUntil ([&] { return server.requests().size() == 1; }, 3000));

    waitForWorkerThreads(); // the last plug-in instance goes
    // No messages are pumped in between: the wait returns only after the thread has ended, long
    // before the eight-second answer.
    EXPECT_EQ (runningWorkerThreads(), 0);
    EXPECT_FALSE (updatecheck::isRunning());
    EXPECT_EQ (shownVersion(), "");
    EXPECT_FALSE (cache().exists());
}
} // namespace
