#pragma once
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace zoltfuzz
{
// Once per process: HOME at a fresh temporary folder (removed at exit), so nothing touches the
// user's settings, logs or folders, then JUCE started without a display.
void startProcess();

// A folder below that HOME for the files a target writes.
juce::File scratchFolder();

// A broken promise of the code under test: printed, then the process aborts so the fuzzer
// keeps the input.
[[noreturn]] void fail (const char* what, const char* file, int line);

// Little helpers for reading an input as a stream of choices.
struct Bytes
{
    const std::uint8_t* data;
    size_t size;

    bool empty() const noexcept { return size == 0; }
    std::uint8_t take() noexcept
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    // The rest as the text a juce::String read from a saved state holds: well-formed UTF-8 as it is,
    // anything else byte by byte as Latin-1 (malformed UTF-8 is the state reader's to refuse).
    juce::String restAsText() const
    {
        const auto* chars = reinterpret_cast<const char*> (data);
        if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
            return juce::String::fromUTF8 (chars, (int) size);
        juce::String text;
        text.preallocateBytes (size * 2);
        for (size_t i = 0; i < size; ++i)
            text += juce::String::charToString ((juce::juce_wchar) data[i]);
        return text;
    }
};
}

#define ZOLT_FUZZ_CHECK(condition) \
    do { if (! (condition)) ::zoltfuzz::fail (#condition, __FILE__, __LINE__); } while (false)
