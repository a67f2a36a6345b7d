// The report document: its keys and cuts, the log tail, the blanking of the user's profile, name,
// loop names and paths, and the choice of crash reports.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "common/TestSupport.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemFacts.h"
#include "processor/ActivityLog.h"
#include "services/ReportDocument.h"


namespace
{

// Checks the report's JSON and the functions that cut and blank its parts. document() builds a
// report from the log file and the crash folder on disk, so both are cleared before and after a
// test, and a test fills them first when it needs content.
class ReportDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before userName is read, so that on Linux the tests know the name they look
        // for.
        servicetest::setEnv ("USER", "zoltuser"); // the logon name on Linux
        userName = platform::userName();
        getLogFile().deleteFile();
        crashReportFolder().deleteRecursively();
    }

    void TearDown() override
    {
        getLogFile().deleteFile();
        crashReportFolder().deleteRecursively();
    }

    // May be the real logon name outside Linux. Names of one or two characters are not blanked, so
    // the tests ask for its length before they expect a replacement.
    juce::String userName;

    static juce::String home() { return zolttest::tempHome().getFullPathName(); }
    // The profile folder the report blanks: the test HOME on Linux, the shell's profile on Windows.
    static juce::String profile() { return platform::userProfileFolder().getFullPathName(); }

    // Builds a report, checks that it is a single line and parses it back, so the tests compare
    // real values and not escaped text. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    static juce::var document (const juce::String& message = "It stopped")
    {
        const auto json = buildReportJson ("KESTOVAR ZOLT", "VST3", message);
        EXPECT_FALSE (json.containsChar ('\n'));
        EXPECT_FALSE (json.containsChar ('\r'));
        return juce::JSON::parse (json);
    }

    // JUCE objects keep their properties in the order they were added, so the list shows the order
    // of the keys in the JSON text. Anything but an object gives an empty list.
    static juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());
        return keys;
    }

    static juce::String repeated (const juce::String& piece, int times)
    {
        return juce::String::repeatedString (piece, times);
    }
};

TEST_F (ReportDocument, HasTheKeysInOrderAndTheSystemFacts)
{
    const auto doc = document();
    EXPECT_EQ (keysOf (doc), (juce::StringArray { "plugin", "version", "message", "system", "log", "crashes" }));
    EXPECT_EQ (doc["plugin"].toString(), "KESTOVAR ZOLT");
    EXPECT_EQ (doc["version"].toString(), ZOLT_VERSION); // the project's version
    EXPECT_EQ (doc["message"].toString(), "It stopped");

    const auto system = doc["system"];
    EXPECT_EQ (keysOf (system), (juce::StringArray { "host", "format", "os", "model", "cpu", "memoryMB" }));
    EXPECT_EQ (system["format"].toString(), "VST3");
    EXPECT_EQ (system["host"].toString(), juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension());
    EXPECT_EQ (system["os"].toString(), juce::SystemStats::getOperatingSystemName());
    // The type is checked before the cast, because a number sent as a string would convert to int
    // as well.
    EXPECT_TRUE (system["memoryMB"].isInt() || system["memoryMB"].isInt64());
    EXPECT_GT ((int) system["memoryMB"], 0);

    EXPECT_EQ (doc["log"].toString(), "");
    // size() is 0 for a value that is no array too, so the type has to be checked separately: an
    // empty list must still be sent as a list.
    ASSERT_TRUE (doc["crashes"].isArray());
    EXPECT_EQ (doc["crashes"].size(), 0);
}

TEST_F (ReportDocument, CutsTheMessageToItsFirst8000Characters)
{
    // Two-byte characters: the cut counts characters, not bytes.
    const auto message = repeated (juce::String::fromUTF8 ("\xc3\xa9"), 8999) + "!";
    // The message has 9000 characters but 17999 bytes. A cut at 8000 bytes would leave only 4000
    // characters.
    const auto sent = document (message)["message"].toString();
    EXPECT_EQ (sent.length(), 8000);
    EXPECT_EQ (sent, message.substring (0, 8000));
}

TEST_F (ReportDocument, LogTailIsTheLast614400CharactersOfTheFile)
{
    // A path that is empty, missing or a folder gives an empty text and no error.
    EXPECT_EQ (readLogTail (""), "");
    EXPECT_EQ (readLogTail (getLogFile().getFullPathName()), "");        // missing
    EXPECT_EQ (readLogTail (zolttest::tempHome().getFullPathName()), ""); // a folder

    // 700000 characters of one to three bytes each; the tail must start on a whole character.
    const auto text = repeated (juce::String::fromUTF8 ("a\xc3\xa9\xe2\x86\x92\r\n"), 140000);
    // One piece is 5 characters in 8 bytes, so 140000 pieces give 700000 characters in 1120000
    // bytes. Counting the tail in bytes would return only 384000 characters.
    ASSERT_EQ (text.length(), 700000);
    auto log = getLogFile();
    log.getParentDirectory().createDirectory();
    // Written as UTF-8 without a byte order mark, and the null line ending leaves the text's own
    // line ends alone, so the file holds exactly this text.
    ASSERT_TRUE (log.replaceWithText (text, false, false, nullptr));

    const auto tail = readLogTail (log.getFullPathName());
    EXPECT_EQ (tail.length(), 614400);
    // The first 85600 characters are dropped, which is 17120 whole pieces, so the tail begins with
    // "a".
    EXPECT_EQ (tail, text.substring (700000 - 614400));

    ASSERT_TRUE (log.replaceWithText ("short log\r\n", false, false, nullptr));
    EXPECT_EQ (readLogTail (log.getFullPathName()), "short log\r\n");
}

// The profile path has to be replaced before the name. In the first case the other order would
// already have changed "Ann Lee" inside the path, and the profile would no longer be found there.
// An empty profile replaces nothing.
TEST_F (ReportDocument, AnonymiseBlanksTheProfileAndTheUserName)
{
    struct Case
    {
        const char* text;
        const char* profile;
        const char* user;
        const char* expected;
    };
    const Case cases[] = {
        { "C:\\Users\\Ann Lee\\Music\\x.wav by Ann Lee", "C:\\Users\\Ann Lee", "Ann Lee", "~\\Music\\x.wav by <user>" },
        { "/home/jo/beat.wav by jo", "/home/jo", "jo", "~/beat.wav by jo" }, // 2 characters stay
        { "Jo and jo", "", "Jo", "Jo and jo" },
        { "ANN and ann", "", "ann", "ANN and <user>" },                     // case counts
        { "no names here", "/home/ann", "ann", "no names here" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (anonymiseText (c.text, c.profile, c.user), juce::String (c.expected)) << c.text;

    // The same rule with this machine's own profile and name, where a short name stays readable.
    EXPECT_EQ (anonymiseText (profile() + "/Music by " + userName),
               "~/Music by " + (userName.length() > 2 ? juce::String ("<user>") : userName));
}

// A name is found by the fixed words around it, so a changed log message needs its case here as
// well, or the name in it may be sent.
TEST_F (ReportDocument, LogCopyHidesLoopPresetAndCaptureNamesAndPaths)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    // A loop name may hold brackets itself: in "Night (Take 2) (120.00 BPM" only the last bracket,
    // with the tempo, ends it. A path is hidden up to the end of the line because file names hold
    // spaces, and so a closing quote goes with it. The lines at the end contain slashes, colons
    // and a web address that must not be taken for paths.
    const Case cases[] = {
        { "2024-05-01 12:00:00  Loaded file: Night (Take 2) (120.00 BPM, 8 beats, 4.00 s)",
          "2024-05-01 12:00:00  Loaded file: <loop> (120.00 BPM, 8 beats, 4.00 s)" },
        { "Loaded starter: Dusty Break (96.00 BPM, 8 beats, 5.00 s)", "Loaded starter: <loop> (96.00 BPM, 8 beats, 5.00 s)" },
        { "Loaded capture: Capture 2024-05-01 12.00.00 120 BPM (120.00 BPM, 8 beats, 4.00 s)",
          "Loaded capture: <loop> (120.00 BPM, 8 beats, 4.00 s)" },
        { "Loaded preset Night Drive", "Loaded preset <preset>" },
        { "2024-05-01 12:00:00  Move: Save preset: Night Drive", "2024-05-01 12:00:00  Move: Save preset: <preset>" },
        { "Move: Delete preset Night Drive", "Move: Delete preset <preset>" },
        { "CAPTURE done: 8 beats, lineup moved 1.2 ms, DELAY now 0.0 ms, level -6.0 dB, saved Capture 1 120 BPM.wav",
          "CAPTURE done: 8 beats, lineup moved 1.2 ms, DELAY now 0.0 ms, level -6.0 dB, saved <capture>" },
        { "Shown: Can't open kick, snare.wav", "Shown: Can't open <file>" },
        { "Shown: My Loop is silent", "Shown: <file> is silent" },
        { "Shown: My Loop is too short", "Shown: <file> is too short" },
        { "Shown: No sounds in Drums", "Shown: No sounds in <folder>" },
        { "Shown: No sounds open in Drums", "Shown: No sounds open in <folder>" },
        { "Shown: Missing: beat.wav", "Shown: Missing: <file>" },
        { "Shown: Damaged: beat.wav", "Shown: Damaged: <file>" },
        { "Damaged kept copy, not played: beat.wav", "Damaged kept copy, not played: <file>" },
        { "Shown: Can't read preset Night", "Shown: Can't read preset <preset>" },
        { "Shown: The loop's file is missing: beat.wav", "Shown: The loop's file is missing: <file>" },
        { "Shown: Can't make C:\\Users\\ann\\Music\\KESTOVAR Presets\\Night", "Shown: Can't make <path>" },
        { "read C:\\Users\\ann\\Music\\My Beat.wav", "read <path>" },
        { "read d:/Loops/My Beat.wav", "read <path>" },
        { "read /home/ann/Music/My Beat.wav", "read <path>" },
        { "read \\\\nas\\share\\My Beat.wav", "read <path>" },
        { "read ~/Music/My Beat.wav", "read <path>" },
        { "read \"~\\Music\\My Beat.wav\"", "read \"<path>" },
        // Lines without names stay as they are.
        { "Audio starts: 48000 Hz, 256-sample blocks, 2 in / 2 out channels (VST3)",
          "Audio starts: 48000 Hz, 256-sample blocks, 2 in / 2 out channels (VST3)" },
        { "Move: Cut: 1/8 -> 1/16", "Move: Cut: 1/8 -> 1/16" },
        { "Update check: KESTOVAR 1.1.0 at https://www.quillmore.invalid/kestovar/",
          "Update check: KESTOVAR 1.1.0 at https://www.quillmore.invalid/kestovar/" },
        { "Shown: KESTOVAR gets no sound from the DAW: play the song, then capture",
          "Shown: KESTOVAR gets no sound from the DAW: play the song, then capture" },
    };
    // The input line is printed on a failure, which tells which case it was.
    for (const auto& c : cases)
        EXPECT_EQ (hideLoopNames (c.line), juce::String (c.expected)) << c.line;

    // Line ends stay as they were.
    EXPECT_EQ (hideLoopNames ("Loaded preset A\r\nTHRU on\nLoaded preset B\r\n\r\n"),
               "Loaded preset <preset>\r\nTHRU on\nLoaded preset <preset>\r\n\r\n");
}

TEST_F (ReportDocument, SentLogKeepsTheCardsPromise)
{
    // Only the path's text matters; the file is not created.
    const auto sample = zolttest::tempHome().getChildFile ("Music/Secret Song Stems/Secret Song.wav");
    appendToLog ("Loaded file: Secret Song (120.00 BPM, 8 beats, 4.00 s)");
    appendToLog ("Shown: Missing: Secret Song.wav");
    appendToLog ("Move: Save preset: Secret Song Remix");
    appendToLog ("Reading " + sample.getFullPathName());
    appendToLog ("Move: Cut: 1/8 -> 1/16");

    // Follows the whole way from appendToLog() through the log file to the finished report, so it
    // also fails if the report leaves out one of the blanking steps.
    const auto log = document()["log"].toString();
    EXPECT_FALSE (log.contains ("Secret")) << log;
    // The sample's path lies below the home folder, so this covers the line that names the file in
    // full.
    EXPECT_FALSE (log.contains (home())) << log;
    if (userName.length() > 2)
        EXPECT_FALSE (log.contains (userName)) << log;
    EXPECT_TRUE (log.contains ("  Loaded file: <loop> (120.00 BPM, 8 beats, 4.00 s)\r\n"));
    EXPECT_TRUE (log.contains ("  Reading <path>\r\n"));
    // A line without names must come through unchanged; an empty log would pass the checks above
    // but not this one.
    EXPECT_TRUE (log.contains ("  Move: Cut: 1/8 -> 1/16\r\n"));
}

TEST_F (ReportDocument, CrashesAreTheNewestThreeOfTheLastTwoWeeksThatNameTheProduct)
{
    const auto folder = crashReportFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto now = juce::Time::getCurrentTime();
    const auto hours = [] (double h) { return juce::RelativeTime::hours (h); };

    // The table gives the age in hours and says whether the text names the product; the file name
    // alone does not count.
    struct Crash
    {
        const char* name;
        double hoursAgo;
        bool mentionsProduct;
    };
    // Of the seven files, one does not name the product, one is 360 hours old where 14 days are
    // 336, and one has another extension. Four are left, and the newest three of them are taken.
    const Crash crashes[] = {
        { "newest.ips", 1, false },      // newest, but not ours: skipped
        { "second.ips", 2, true },
        { "third.crash", 3, true },
        { "fourth.ips", 4, true },
        { "fifth.ips", 5, true },        // a fourth match: not taken
        { "old.ips", 15 * 24, true },    // older than 14 days
        { "notes.txt", 1, true },        // not a crash report
    };
    for (const auto& c : crashes)
    {
        const auto f = folder.getChildFile (c.name);
        const auto text = juce::String (c.name) + (c.mentionsProduct ? " in KESTOVAR.so at " : " elsewhere at ") + profile() + "/x";
        ASSERT_TRUE (f.replaceWithText (text));
        // Age and order go by the modification time, so it is set after the text, since writing
        // the file would renew it.
        ASSERT_TRUE (f.setLastModificationTime (now - hours (c.hoursAgo)));
    }
    // A fresh folder with a fitting extension must not be taken for a report.
    ASSERT_TRUE (folder.getChildFile ("sub.ips").createDirectory());

    const auto list = readCrashReports (folder, now);
    // Stops here on a wrong count, before the entries are read by index.
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0]["file"].toString(), "second.ips");
    EXPECT_EQ (list[1]["file"].toString(), "third.crash");
    EXPECT_EQ (list[2]["file"].toString(), "fourth.ips");
    // The profile path is blanked in crash texts as well, not only in the log.
    EXPECT_EQ (list[0]["text"].toString(), "second.ips in KESTOVAR.so at ~/x");

    // The document takes the same list from the profile's folder.
    const auto doc = document();
    ASSERT_EQ (doc["crashes"].size(), 3);
    EXPECT_EQ (doc["crashes"][1]["file"].toString(), "third.crash");
}

TEST_F (ReportDocument, CrashTextIsCutTo153600Characters)
{
    const auto folder = crashReportFolder();
    ASSERT_TRUE (folder.createDirectory());
    // The text has 9 + 160000 characters, so the cut keeps the 9 at the start and 153591 arrows.
    // It begins with the product's name, without which the file would be skipped.
    const auto text = "KESTOVAR " + repeated (juce::String::fromUTF8 ("\xe2\x86\x92"), 160000);
    ASSERT_TRUE (folder.getChildFile ("big.ips").replaceWithText (text, false, false, nullptr));

    const auto list = readCrashReports (folder, juce::Time::getCurrentTime());
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0]["text"].toString(), text.substring (0, 153600));

    // A missing folder and an empty File both give an empty list.
    EXPECT_EQ (readCrashReports (folder.getChildFile ("missing"), juce::Time::getCurrentTime()).size(), 0);
    EXPECT_EQ (readCrashReports (juce::File(), juce::Time::getCurrentTime()).size(), 0);
}

TEST_F (ReportDocument, JsonNeverCarriesEscapesThatJsonLacks)
{
    // JUCE writes a bell as "\a"; a backslash followed by "a" in the text must stay as it is.
    auto* o = new juce::DynamicObject();
    // The object is reference counted and v keeps it alive, so o may be used as long as v exists.
    const juce::var v (o);
    o->setProperty ("t", juce::String ("ring") + juce::String::charToString (7) + " C:\\alpha");
    const auto json = toOneLineJson (v);
    // The backslash of the path is written as two, so the text holds a backslash and an "a" side
    // by side there too. Replacing that pair blindly would turn "alpha" into an escape followed by
    // "lpha"; only a backslash that is not itself escaped may count.
    EXPECT_EQ (json, "{\"t\": \"ring\\u0007 C:\\\\alpha\"}");
    // Reading the JSON back must give the same text, bell and backslash included.
    EXPECT_EQ (juce::JSON::parse (json)["t"].toString(), o->getProperty ("t").toString());
}
} // namespace
