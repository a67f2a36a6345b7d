/*
 * Checks that a flush reports success for an existing file and failure for a missing file, a
 * folder or an empty path, that it leaves the content alone, and that a simulated disk failure is
 * reported too.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/DiskFlush.h"

TEST (DiskFlush, FlushesAWrittenFileAndNothingElse)
{
    const auto folder = zolttest::tempHome().getChildFile ("flushed");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("bytes"));
    struct Case { const char* what; juce::File file; bool flushed; };
    const Case cases[] = {
        { "a written file", file, true },
        { "a missing file", folder.getChildFile ("none.wav"), false },
        { "a folder", folder, false },
        { "no file", juce::File(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::flushFileToDisk (c.file), c.flushed) << c.what;
    EXPECT_EQ (file.loadFileAsString(), "bytes");

    // A disk that fails the next flush, then works again.
    platform::failDiskFlushesForTesting (1);
    // The same file flushed a moment ago, so this refusal can come only from the count of 1, which
    // this call uses up.
    EXPECT_FALSE (platform::flushFileToDisk (file));
    EXPECT_TRUE (platform::flushFileToDisk (file));
}
