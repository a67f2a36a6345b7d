#include "platform/Trash.h"

#include <cstdlib>

namespace platform
{
juce::File freedesktopTrashFolder()
{
    const char* xdg = std::getenv ("XDG_DATA_HOME");
    juce::File base;
    if (xdg != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (xdg)))
        base = juce::File (juce::String::fromUTF8 (xdg));
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Trash");
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Percent-encodes a path for the .trashinfo "Path=" key (RFC 2396 style, "/" kept).
juce::String encodePath (const juce::String& path)
{
    juce::String out;
    const char* p = path.toRawUTF8();
    for (; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~')
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}
} // namespace

bool moveToTrash (const juce::File& item)
{
    if (! item.exists() || item == juce::File() || item.isRoot())
        return false;
    const auto trash = freedesktopTrashFolder();
    const auto files = trash.getChildFile ("files"), info = trash.getChildFile ("info");
    if (! files.createDirectory().wasOk() || ! info.createDirectory().wasOk())
        return false;

    // A free name in files/ whose .trashinfo does not exist yet either.
    const auto stem = item.getFileNameWithoutExtension(), ext = item.getFileExtension();
    juce::String name = item.getFileName();
    for (int n = 2; files.getChildFile (name).exists() || info.getChildFile (name + ".trashinfo").exists(); ++n)
        name = stem + "." + juce::String (n) + ext;

    const auto infoFile = info.getChildFile (name + ".trashinfo");
    const juce::String text = "[Trash Info]\nPath=" + encodePath (item.getFullPathName())
                              + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    if (! infoFile.replaceWithText (text, false, false, "\n"))
        return false;

    const auto target = files.getChildFile (name);
    if (item.moveFileTo (target))
        return true;
    // Another file system: a plain file is copied, and the original goes only once the copy is whole.
    if (item.existsAsFile() && item.copyFileTo (target) && target.getSize() == item.getSize() && item.deleteFile())
        return true;
    target.deleteFile();
    infoFile.deleteFile();
    return false;
}
#else
bool moveToTrash (const juce::File& item)
{
    return item.exists() && item.moveToTrash();
}
#endif
}
