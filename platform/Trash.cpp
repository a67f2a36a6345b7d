#include "platform/Trash.h"
#include "platform/SpecialFolders.h"

#include <cstdlib>
#include <utility>
#include <vector>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shellapi.h>
 #include <cwchar>
#endif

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

    // A free name in files/ whose .trashinfo does not exist yet either. The item's own name may be
    // "~" or "~x", which getChildFile would read as a path.
    const auto stem = item.getFileNameWithoutExtension(), ext = item.getFileExtension();
    juce::String name = item.getFileName();
    for (int n = 2; childNamed (files, name).exists() || childNamed (info, name + ".trashinfo").exists(); ++n)
        name = stem + "." + juce::String (n) + ext;

    const auto infoFile = childNamed (info, name + ".trashinfo");
    const auto target = childNamed (files, name);
    if (infoFile == juce::File() || target == juce::File())
        return false;
    const juce::String text = "[Trash Info]\nPath=" + encodePath (item.getFullPathName())
                              + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    if (! infoFile.replaceWithText (text, false, false, "\n"))
        return false;

    if (item.moveFileTo (target))
        return true;
    // Another file system: a plain file is copied, and the original goes only once the copy is whole.
    if (item.existsAsFile() && item.copyFileTo (target) && target.getSize() == item.getSize() && item.deleteFile())
        return true;
    target.deleteFile();
    infoFile.deleteFile();
    return false;
}
#elif defined(_WIN32)
namespace
{
// How many names (hard links) a file has; 0 when that cannot be read.
DWORD nameCount (const juce::File& f)
{
    const HANDLE h = CreateFileW (f.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle (h, &info) != 0;
    CloseHandle (h);
    return ok ? info.nNumberOfLinks : 0;
}

// Where the shell's Recycle Bin refuses an item (too large for it, a drive without one) its delete
// removes the item for good and still reports success. So while the shell moves an item, every
// file of it keeps a second name in a hidden folder beside it: a file whose second name is then
// its only one was deleted, not recycled, and is put back where it was.
class SecondNames
{
public:
    explicit SecondNames (const juce::File& itemToKeep) : item (itemToKeep) {}
    ~SecondNames() { drop(); }

    // False when some file cannot have a second name (a drive without hard links has no bin either).
    bool make()
    {
        folder = item.getParentDirectory().getNonexistentChildFile ("." + item.getFileName() + ".kept", "", false);
        if (! folder.createDirectory().wasOk())
            return false;
        SetFileAttributesW (folder.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_HIDDEN);
        if (item.existsAsFile())
            return add (item, childNamed (folder, item.getFileName()));
        for (const auto& entry : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto f = entry.getFile();
            const auto second = folder.getChildFile (f.getRelativePathFrom (item));
            if (entry.isDirectory())
                folders.add (f);
            else if (! second.getParentDirectory().createDirectory().wasOk() || ! add (f, second))
                return false;
        }
        return true;
    }

    // Puts back every file the shell deleted instead of recycling; true when there was one.
    bool putBackDeleted()
    {
        bool any = false;
        for (const auto& [original, second] : names)
            if (! original.exists() && nameCount (second) == 1)
            {
                original.getParentDirectory().createDirectory();
                any = MoveFileW (second.getFullPathName().toWideCharPointer(), original.getFullPathName().toWideCharPointer()) != 0
                      || any;
            }
        if (any)
            for (const auto& f : folders)
                f.createDirectory();
        return any;
    }

private:
    bool add (const juce::File& original, const juce::File& second)
    {
        if (CreateHardLinkW (second.getFullPathName().toWideCharPointer(), original.getFullPathName().toWideCharPointer(), nullptr) == 0)
            return false;
        names.push_back ({ original, second });
        return true;
    }

    // Removes the second names that are not the last name of their file, then the folders left empty.
    void drop()
    {
        if (folder == juce::File())
            return;
        for (const auto& [original, second] : names)
            if (nameCount (second) > 1)
                second.deleteFile();
        juce::Array<juce::File> dirs;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
            dirs.add (entry.getFile());
        for (int i = dirs.size(); --i >= 0;) // deepest first
            RemoveDirectoryW (dirs[i].getFullPathName().toWideCharPointer());
        RemoveDirectoryW (folder.getFullPathName().toWideCharPointer());
        folder = juce::File();
    }

    juce::File item, folder;
    std::vector<std::pair<juce::File, juce::File>> names;
    juce::Array<juce::File> folders;
};
} // namespace

bool moveToTrash (const juce::File& item)
{
    if (! item.exists() || item == juce::File() || item.isRoot())
        return false;
    SecondNames kept (item);
    if (! kept.make())
        return false;

    // The shell wants a list of paths ending in two zeros.
    const auto fullPath = item.getFullPathName();
    const wchar_t* const path = fullPath.toWideCharPointer();
    std::vector<wchar_t> from (path, path + wcslen (path));
    from.resize (from.size() + 2, 0);
    SHFILEOPSTRUCTW op {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    const bool done = SHFileOperationW (&op) == 0 && ! op.fAnyOperationsAborted;
    const bool putBack = kept.putBackDeleted();
    return done && ! putBack && ! item.exists();
}
#else
bool moveToTrash (const juce::File& item)
{
    return item.exists() && item.moveToTrash();
}
#endif
}
