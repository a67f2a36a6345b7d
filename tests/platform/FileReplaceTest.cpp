// Replacing a file by renaming another over it: one step, the target never missing.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/FileReplace.h"

namespace
{
TEST (FileReplace, TheNewFileTakesTheOldOnesPlaceOrNothingMoves)
{
    const auto folder = zolttest::tempHome().getChildFile ("Replace");
    struct Case
    {
        const char* what;
        bool fromExists, toExists, toIsFolder, replaced;
    };
    // A row sets toExists or toIsFolder but not both, since the two would be made at the same
    // path.
    const Case cases[] = {
        { "over an existing file", true, true, false, true },
        { "where no file was", true, false, false, true },
        { "from nothing", false, true, false, false },
        { "over a folder", true, false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts from an empty folder; the target left by the first would otherwise turn
        // "where no file was" into another overwrite.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto from = folder.getChildFile (".new"), to = folder.getChildFile ("preset.kestovar");
        if (c.fromExists)
            ASSERT_TRUE (from.replaceWithText ("new"));
        if (c.toExists)
            ASSERT_TRUE (to.replaceWithText ("old"));
        if (c.toIsFolder)
            ASSERT_TRUE (to.createDirectory());

        EXPECT_EQ (platform::replaceFile (from, to), c.replaced);
        if (c.replaced)
        {
            EXPECT_EQ (to.loadFileAsString(), "new");
            // Only the target is listed, so the source was moved and not copied.
            EXPECT_EQ (zolttest::entriesOf (folder), "preset.kestovar");
        }
        else
        {
            // After a refusal both sides must be as they were set up: "from nothing" still has no
            // source and keeps "old", and "over a folder" keeps both the source and the folder.
            EXPECT_EQ (from.existsAsFile(), c.fromExists);
            EXPECT_EQ (to.isDirectory(), c.toIsFolder);
            if (c.toExists)
                EXPECT_EQ (to.loadFileAsString(), "old");
        }
    }
    EXPECT_FALSE (platform::replaceFile (juce::File(), folder.getChildFile ("x")));
}
} // namespace
