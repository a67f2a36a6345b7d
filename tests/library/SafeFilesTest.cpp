// Files written whole through hidden temporary siblings, whatever the target is called.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "library/LibraryFixtures.h"
#include "library/SafeFiles.h"

namespace
{
// For each target the checks run in order: the temporary's name, a first write, a second write
// over it, then a delete, so the next name's folder listing starts empty.
TEST (SafeFiles, TemporarySiblingsHaveShortHiddenNamesWhateverTheTargetIsCalled)
{
    const auto folder = libtest::freshFolder ("Targets");
    const auto a = juce::String::fromUTF8 ("\xe3\x81\x82");                // 3 bytes
    const auto face = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");         // 4 bytes, two UTF-16 units
    // Several names already use the 255 bytes many file systems allow for one name, so a dot and a
    // suffix fit only if the name is cut. The leading "x" shifts every 4-byte character by one
    // byte, so a cut that falls between characters in one name falls inside one in the other.
    const juce::String names[] = {
        "kick.wav",
        "~",
        juce::String::repeatedString ("a", 251) + ".wav",                   // 255 bytes
        juce::String::repeatedString (a, 85),                               // 255 bytes
        juce::String::repeatedString (face, 63),                            // 252 bytes
        "x" + juce::String::repeatedString (face, 62),                      // whole characters only
    };
    for (const auto& name : names)
    {
        const auto target = folder.getChildFile ("./" + name);
        const auto temp = hiddenTemporarySibling (target);
        const auto tempName = temp.getFileName();
        SCOPED_TRACE (tempName.toStdString());
        EXPECT_EQ (temp.getParentDirectory(), folder);
        EXPECT_TRUE (tempName.startsWithChar ('.'));
        EXPECT_LE ((int) tempName.getNumBytesAsUTF8(), maxTemporaryNameBytes);
        EXPECT_EQ (juce::String::fromUTF8 (tempName.toRawUTF8()), tempName); // no character cut in two
        // The last "~" ends the part taken from the target's name, because the target "~" brings
        // one of its own.
        EXPECT_TRUE (name.startsWith (tempName.substring (1).upToLastOccurrenceOf ("~", false, false)));
        EXPECT_FALSE (temp.exists());
        // Nothing was created at the first path, so the names must differ without a file on disk
        // to avoid.
        EXPECT_NE (hiddenTemporarySibling (target), temp);

        // The longest names can be written through one.
        ASSERT_TRUE (replaceThroughHiddenSibling (target, "first"));
        ASSERT_TRUE (replaceThroughHiddenSibling (target, "second"));
        EXPECT_EQ (target.loadFileAsString(), "second");
        EXPECT_EQ (zolttest::entriesOf (folder), name);
        ASSERT_TRUE (target.deleteFile());
    }
    EXPECT_EQ (hiddenTemporarySibling (juce::File()), juce::File());
}
} // namespace
