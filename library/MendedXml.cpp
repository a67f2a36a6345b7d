/*
 * Mends raw bytes into valid UTF-8 and only then hands them to JUCE's XML parser. The mending is
 * one forward pass that either copies a complete sequence or replaces a single byte.
 */
#include "library/MendedXml.h"

juce::String wellFormedUtf8 (const unsigned char* p, size_t size)
{
    juce::MemoryOutputStream out (size + 16);
    // The bound is tested before the byte is read, so a sequence cut off at the end fails instead
    // of reading past it.
    const auto continuation = [&] (size_t i, unsigned char lo, unsigned char hi) { return i < size && p[i] >= lo && p[i] <= hi; };
    for (size_t i = 0; i < size;)
    {
        const auto c = p[i];
        size_t length = 0;
        if (c < 0x80)
            length = 1;
        else if (c >= 0xc2 && c <= 0xdf)
            length = continuation (i + 1, 0x80, 0xbf) ? 2 : 0;
        else if (c >= 0xe0 && c <= 0xef)
        {
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would encode a surrogate.
            const unsigned char lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
            length = continuation (i + 1, lo, hi) && continuation (i + 2, 0x80, 0xbf) ? 3 : 0;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF.
            const unsigned char lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
            length = continuation (i + 1, lo, hi) && continuation (i + 2, 0x80, 0xbf) && continuation (i + 3, 0x80, 0xbf) ? 4 : 0;
        }
        if (length == 0)
        {
            out.write ("\xef\xbf\xbd", 3);
            // Steps one byte only, so a valid character after a broken sequence survives: E2 82 41
            // gives two U+FFFD and then "A".
            ++i;
        }
        else
        {
            out.write (p + i, length);
            i += length;
        }
    }
    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
}

std::unique_ptr<juce::XmlElement> parseMendedXml (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    return juce::parseXML (wellFormedUtf8 (static_cast<const unsigned char*> (bytes), size));
}
