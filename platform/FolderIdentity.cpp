/*
 * Turns a folder into its canonical path as text, so different routes to it compare equal.
 */
#include "platform/FolderIdentity.h"

#include <filesystem>
#include <system_error>

namespace platform
{
juce::String folderIdentity (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    // Passing ec makes canonical() report a missing folder or a link loop here instead of
    // throwing.
    std::error_code ec;
#if defined(_WIN32)
    const std::filesystem::path p (folder.getFullPathName().toWideCharPointer());
#else
    const std::filesystem::path p (folder.getFullPathName().toRawUTF8());
#endif
    const auto resolved = std::filesystem::canonical (p, ec);
    if (ec)
        return {};
#if defined(_WIN32)
    return juce::String (resolved.wstring().c_str());
#else
    return juce::String::fromUTF8 (resolved.string().c_str());
#endif
}
}
