/*
 * Pins the colours and bar proportions of both palettes, then checks the two ways of choosing one:
 * the stored "dark" setting and an owner's flag. The lookups return references and the tests
 * compare addresses, so a copy with equal colours would fail.
 */
#include "ui/UiFixtures.h"

#include "ui/UiPalette.h"
#include "ui/UiSettings.h"
#include "library/SettingsFile.h"

namespace
{
struct PaletteEntry
{
    int entry;
    juce::uint32 light, dark;
};

// Each row holds the index, then the light and the dark colour as ARGB; a colour changed in a
// palette must be changed here too.
const PaletteEntry paletteTable[] = {
    { 0, 0xFFFCF0ED, 0xFF222226 },  { 1, 0xFFF9DDD5, 0xFF2B2B30 },  { 2, 0xFFE5C3BC, 0xFF414148 },
    { 3, 0xFFFCF0ED, 0xFF2B2B30 },  { 4, 0xFF2E201C, 0xFFCDC7BC },  { 5, 0xFF4A2F29, 0xFF8F897F },
    { 6, 0xFFD9775F, 0xFFF0A35E },  { 7, 0xFF4A2F29, 0xFFF0A35E },  { 8, 0xFFFFFFFF, 0xFF222226 },
    { 9, 0xFF4A2F29, 0xFFCDC7BC },  { 10, 0xFFFCF0ED, 0xFF2B2B30 }, { 11, 0xFFA8553F, 0xFFB9773C },
    { 12, 0xFFFFFFFF, 0xFF222226 }, { 13, 0xFFDEDAD9, 0xFF35353B }, { 14, 0xFFA39D9B, 0xFF67635C },
};

TEST (Palette, EveryEntryOfBothInstances)
{
    for (const auto& row : paletteTable)
    {
        SCOPED_TRACE (row.entry);
        EXPECT_EQ (lightPalette()[row.entry].getARGB(), row.light);
        EXPECT_EQ (darkPalette()[row.entry].getARGB(), row.dark);
    }
    EXPECT_FLOAT_EQ (lightPalette().barOffset, 0.32f);
    EXPECT_FLOAT_EQ (lightPalette().barWidth, 0.36f);
    EXPECT_FLOAT_EQ (darkPalette().barOffset, 0.20f);
    EXPECT_FLOAT_EQ (darkPalette().barWidth, 0.60f);
}

TEST (Palette, FollowsTheDarkSettingAtEveryLookup)
{
    // Without the file no value is stored, and the lookup falls back to light.
    SettingsFile::location().deleteFile();
    EXPECT_EQ (&paletteFromSettings(), &lightPalette());
    {
        edtest::ScopedDarkSetting dark (true);
        EXPECT_EQ (&paletteFromSettings(), &darkPalette());
        // Another instance switches back; the next lookup follows.
        SettingsFile::set ("dark", false);
        // The scoped setting is still alive here, so the light result comes from the newly stored
        // value.
        EXPECT_EQ (&paletteFromSettings(), &lightPalette());
    }
    EXPECT_EQ (&paletteFromSettings(), &lightPalette());
}

TEST (Palette, OwnersChooseByTheirOwnFlag)
{
    edtest::Owner owner;
    EXPECT_EQ (&paletteOf (&owner), &lightPalette());
    owner.dark = true;
    EXPECT_EQ (&paletteOf (&owner), &darkPalette());
    // A null owner is allowed and gets the light palette.
    EXPECT_EQ (&paletteOf (nullptr), &lightPalette());
}
} // namespace
