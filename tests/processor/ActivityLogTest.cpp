#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/LibraryFolders.h"
#include "platform/SpecialFolders.h"
#include "processor/ActivityLog.h"
#include "processor/KestovarProcessor.h"

namespace
{
juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addTokens (getLogFile().loadFileAsString(), "\n", "");
    lines.removeEmptyStrings();
    return lines;
}

class ActivityLog : public ::testing::Test
{
protected:
    void SetUp() override { getLogFile().deleteFile(); }
};

TEST_F (ActivityLog, LivesUnderTheMakersFolderWithTheEditionStem)
{
    KestovarProcessor p; // reduced edition sets the stem
#if JUCE_WINDOWS
    const auto roaming = platform::roamingAppDataFolder(); // the shell's, wherever the test machine has it
    ASSERT_NE (roaming, juce::File());
#else
    const auto roaming = zolttest::tempHome().getChildFile (".config");
#endif
    const auto maker = roaming.getChildFile ("Quillmore");
    EXPECT_EQ (getLogFile().getFullPathName(), maker.getChildFile ("Logs").getChildFile ("KESTOVAR ZOLT.log").getFullPathName());
    EXPECT_EQ (getAppDataFolder().getFullPathName(), maker.getFullPathName());
}

TEST_F (ActivityLog, OpeningLineAndLineFormat)
{
    KestovarProcessor p;
    appendToLog ("two\nlines");
    const auto text = getLogFile().loadFileAsString();
    // local time, two blanks, the message, CRLF; inner line feeds become CRLF too
    const auto first = text.upToFirstOccurrenceOf ("\r\n", false, false);
    EXPECT_TRUE (first.endsWith ("  ---- KESTOVAR ZOLT " ZOLT_VERSION " opened")) << first; // the project's version
    EXPECT_EQ (first.length(), 19 + 2 + juce::String ("---- KESTOVAR ZOLT " ZOLT_VERSION " opened").length());
    EXPECT_TRUE (juce::String (first.substring (0, 19)).matchesWildcard ("20??-??-?? ??:??:??", false)) << first;
    EXPECT_TRUE (text.contains ("  two\r\nlines\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
}

TEST_F (ActivityLog, TrimsToTheSecondHalfAtALineStart)
{
    KestovarProcessor p;
    auto log = getLogFile();
    log.getParentDirectory().createDirectory();
    log.deleteFile();
    {
        juce::FileOutputStream out (log);
        int n = 0;
        while (out.getPosition() < 1048577)
            out.writeText ("line " + juce::String (n++).paddedLeft ('0', 6) + " padding padding padding\r\n", false, false, nullptr);
    }
    ASSERT_GT (log.getSize(), 1048576);
    const auto before = log.loadFileAsString();
    appendToLog ("the new line");

    const auto after = log.loadFileAsString();
    EXPECT_LT (log.getSize(), 600000);
    EXPECT_TRUE (after.startsWith ("line ")) << after.substring (0, 40);
    EXPECT_TRUE (after.endsWith ("  the new line\r\n"));
    // The kept part is exactly what followed the first line feed after the middle.
    const auto half = before.substring (before.length() / 2);
    const auto kept = half.substring (half.indexOfChar ('\n') + 1);
    EXPECT_TRUE (after.startsWith (kept.substring (0, 200)));
    EXPECT_EQ (log.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.trim").size(), 0);
}

TEST_F (ActivityLog, FormatStringIsBoundedAndKeepsUtf8Whole)
{
    // 2046 ASCII bytes then a 3-byte character: cutting at 2047 bytes must drop the whole character.
    std::string big (2046, 'a');
    big += "\xE2\x82\xAC";
    const auto s = formatString ("%s", big.c_str());
    EXPECT_EQ (s.getNumBytesAsUTF8(), 2046u);
    EXPECT_TRUE (s.containsOnly ("a"));

    const auto e = formatString ("%s and %d", juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9").toRawUTF8(), 5);
    EXPECT_EQ (e, juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9 and 5"));
    // Outside text with format characters goes in as an argument and stays as it is.
    EXPECT_EQ (formatString ("%s", "100% %s %n"), "100% %s %n");
}

TEST_F (ActivityLog, Utf8SafeLengthTable)
{
    struct Case { const char* text; size_t max; size_t expected; };
    for (const auto& c : { Case { "abc", 2, 2 }, Case { "a\xC3\xA9", 2, 1 }, Case { "a\xC3\xA9", 3, 3 },
                           Case { "\xF0\x9F\x8E\xB5x", 3, 0 }, Case { "\xF0\x9F\x8E\xB5x", 4, 4 }, Case { "", 5, 0 } })
        EXPECT_EQ (activitylog::utf8SafeLength (c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST_F (ActivityLog, ConcurrentWritersNeverInterleaveWithinALine)
{
    KestovarProcessor p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t] {
            for (int i = 0; i < 50; ++i)
                appendToLog ("writer " + juce::String (t) + " line " + juce::String (i) + " end");
        });
    for (auto& th : threads)
        th.join();
    int count = 0;
    for (const auto& line : logLines())
        if (line.contains ("writer "))
        {
            ++count;
            EXPECT_TRUE (line.trimEnd().endsWith (" end")) << line;
        }
    EXPECT_EQ (count, 200);
}

TEST_F (ActivityLog, ParameterMovesAreLoggedOnceAfterRest)
{
    KestovarProcessor p;
    p.flushMoves (1000); // baseline
    getLogFile().deleteFile();

    // mix dragged from 40 to 60 over two seconds
    juce::uint32 t = 1000;
    for (int v = 41; v <= 60; ++v)
    {
        t += 100;
        p.setParameterByName ("mix", (float) v);
        p.flushMoves (t);
    }
    p.flushMoves (t + 300);
    EXPECT_FALSE (getLogFile().existsAsFile());
    p.flushMoves (t + 401);
    p.flushMoves (t + 2000);
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].trimEnd().endsWith ("  Move: Mix: 40% -> 60%")) << lines[0];
}

TEST_F (ActivityLog, PendingMovesKeepTheLastText)
{
    KestovarProcessor p;
    p.flushMoves();
    getLogFile().deleteFile();
    p.noteMove ("roll", "Roll: a new pattern now");
    p.noteMove ("roll", "Roll: a new pattern now");
    p.flushMoves (juce::Time::getMillisecondCounter() + 1000);
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].trimEnd().endsWith ("Move: Roll: a new pattern now"));
}

TEST_F (ActivityLog, StateRestoreLogsNoMove)
{
    KestovarProcessor a, b;
    a.setParameterByName ("chaos", 55.0f);
    juce::MemoryBlock state;
    a.getStateInformation (state);

    b.flushMoves (1000);
    getLogFile().deleteFile();
    b.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (*b.findParameterValue ("chaos"), 55.0f);
    for (juce::uint32 t = 1033; t < 3000; t += 33)
        b.flushMoves (t);
    EXPECT_FALSE (getLogFile().existsAsFile()) << getLogFile().loadFileAsString();
}

TEST_F (ActivityLog, PrepareLogsAudioStart)
{
    KestovarProcessor p;
    p.setPlayConfigDetails (2, 2, 44100.0, 256);
    p.prepareToPlay (44100.0, 256);
    const auto text = getLogFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("Audio starts: 44100 Hz, 256-sample blocks, 2 in / 2 out channels (")) << text;
    EXPECT_EQ (p.getDryBufferSize(), 512);
}
} // namespace
