/*
 * Looks up the system's folders through JUCE and joins outside names to folders without letting
 * them be read as paths. childNamed holds the checks for a single name, and freshChildNamed sends
 * each numbered candidate through it, so numbering cannot bypass them. An empty juce::File is the
 * shared answer for a place that cannot be named, so callers test for it before use.
 */
#include "platform/SpecialFolders.h"

namespace platform
{
namespace
{
std::optional<juce::File>& roamingOverride()
{
    static std::optional<juce::File> folder;
    return folder;
}
} // namespace

void setRoamingAppDataFolderForTesting (std::optional<juce::File> folder) { roamingOverride() = std::move (folder); }

juce::File userMusicFolder()      { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File roamingAppDataFolder()
{
    // An override holding an empty File counts as set and is returned, which is how a system
    // without this folder is imitated; only nullopt falls through to JUCE.
    if (roamingOverride().has_value())
        return *roamingOverride();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
juce::File commonAppDataFolder()  { return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory); }
juce::File desktopFolder()        { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
juce::File userProfileFolder()    { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

juce::File childOf (const juce::File& base, const juce::String& relative)
{
    return base == juce::File() ? juce::File() : base.getChildFile (relative);
}

bool isWindowsDeviceName (const juce::String& name)
{
    // The extension goes first, then the blanks before it, then the case: "com1 .txt" becomes
    // "COM1".
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL" };
    if (reserved.contains (stem))
        return true;
    // The length must be exactly four, so "COM10" and "COMB" are ordinary names.
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && juce::CharacterFunctions::isDigit (stem[3]);
}

juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};
#if JUCE_WINDOWS
    if (name.containsAnyOf ("\\:") || name.endsWithChar ('.') || name.endsWithChar (' ') || isWindowsDeviceName (name))
        return {};
#endif
    // Joined as text behind the folder's full path, which getChildFile would not leave alone.
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    // Reading the parent and the name back catches a path that JUCE altered while building the
    // File; such a name is refused rather than landing somewhere else.
    return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
}

juce::File freshChildNamed (const juce::File& folder, const juce::String& stem, const juce::String& suffix)
{
    auto f = childNamed (folder, stem + suffix);
    if (f == juce::File() || ! f.exists())
        return f;

    // Numbered as JUCE numbers: a name ending in a bracketed number counts on in brackets.
    auto prefix = stem;
    int number = 1;
    bool brackets = false;
    // "Take (3)" leaves the prefix "Take " and the number 3, so "Take (4)" is tried first.
    // Brackets without a plain number stay part of the prefix: "Take (a)" goes on to "Take
    // (a)(2)".
    if (prefix.trim().endsWithChar (')'))
    {
        brackets = true;
        const int open = prefix.lastIndexOfChar ('('), close = prefix.lastIndexOfChar (')');
        if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue();
            prefix = prefix.substring (0, open);
        }
    }
    do
    {
        auto name = prefix;
        if (brackets)
            name << '(' << ++number << ')';
        else
        {
            // The underscore keeps the counter apart from the stem's own digits: "Roll 12" becomes
            // "Roll 12_2", not "Roll 122".
            if (juce::CharacterFunctions::isDigit (prefix.getLastCharacter()))
                name << '_';
            name << ++number;
        }
        // A refused name gives an empty File, which ends the loop and is returned as it is.
        f = childNamed (folder, name + suffix);
    } while (f != juce::File() && f.exists());
    return f;
}

juce::File fileAtFullPath (const juce::String& path)
{
#if JUCE_WINDOWS
    const bool full = (path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':'
                       && (path[2] == '\\' || path[2] == '/'))
                      || path.startsWith ("\\\\") || path.startsWith ("//");
#else
    const bool full = path.startsWithChar ('/');
#endif
    return full ? juce::File (path) : juce::File();
}

bool fileExists (const juce::File& f)   { return f != juce::File() && f.existsAsFile(); }
bool folderExists (const juce::File& f) { return f != juce::File() && f.isDirectory(); }
}
