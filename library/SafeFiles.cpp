/*
 * Swaps new text in for a file by way of a complete hidden file beside it.
 * replaceThroughHiddenSibling takes a free name from hiddenTemporarySibling, fills that file with
 * writeNewTextFile and lets it take the target's place only when the write succeeded. The line-end
 * conversion stands apart and works on text alone.
 */
#include "library/SafeFiles.h"

#include "platform/FileReplace.h"
#include "platform/SpecialFolders.h"

bool writeNewTextFile (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return false;
    if (! out.writeText (text, false, false, nullptr))
        return false;
    // Text may still sit in the stream's buffer, so a full disk can show only here; the status is
    // read after the flush.
    out.flush();
    return ! out.getStatus().failed();
}

juce::String leadingCharactersWithin (const juce::String& text, int maxBytes)
{
    int bytes = 0, kept = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++kept)
    {
        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        // The break skips ++kept, so the character that crosses the limit is left out: with 4
        // bytes allowed, "aéé" keeps two characters (3 bytes).
        if (bytes > maxBytes)
            break;
    }
    return text.substring (0, kept);
}

juce::File hiddenTemporarySibling (const juce::File& target)
{
    const auto name = target.getFileName();
    if (target == juce::File() || name.isEmpty())
        return {};
    const auto prefix = leadingCharactersWithin (name, 96);
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Going through uint32 keeps a negative random number from widening to sixteen hex digits.
        const auto hex = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt()).paddedLeft ('0', 8);
        const auto f = platform::childNamed (target.getParentDirectory(), "." + prefix + "~" + hex + ".tmp");
        if (f == juce::File())
            return {};
        if (! f.exists())
            return f;
    }
    return {};
}

bool replaceThroughHiddenSibling (const juce::File& target, const juce::String& text)
{
    // The temporary file is made fresh; it is removed again when it did not take over.
    const auto temp = hiddenTemporarySibling (target);
    if (temp == juce::File())
        return false;
    if (writeNewTextFile (temp, text) && platform::replaceFile (temp, target))
        return true;
    temp.deleteFile();
    return false;
}

juce::String withCrlfLineEnds (const juce::String& text)
{
    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8() + 64);
    const char* previous = nullptr;
    for (const char* p = text.toRawUTF8(); *p != 0; previous = p++)
    {
        // Comparing bytes is enough, since no byte of a multi-byte UTF-8 character equals CR or
        // LF.
        if (*p == '\n' && (previous == nullptr || *previous != '\r'))
            out.writeByte ('\r');
        out.writeByte (*p);
    }
    return out.toUTF8();
}
