// The saved text of the starred rolls comes back from a project file: whatever it holds, the pile
// it restores stays within its limits and fits the pattern, and saves to a text that restores the same.
// Input: one byte for the slice count (1..256), then the text.
#include "fuzz/FuzzSupport.h"
#include "engine/Pile.h"

#include <cmath>

namespace
{
void checkFits (const Pile& pile, int sliceCount)
{
    ZOLT_FUZZ_CHECK ((int) pile.entries.size() <= Pile::maxEntries);
    for (const auto& e : pile.entries)
    {
        ZOLT_FUZZ_CHECK (e.starred);
        ZOLT_FUZZ_CHECK ((int) e.steps.size() == sliceCount);
        ZOLT_FUZZ_CHECK (e.number >= 0 && e.number <= pile.lastNumber);
        for (auto word : e.steps)
            ZOLT_FUZZ_CHECK ((int) (word & 0x1FFu) < sliceCount);
        ZOLT_FUZZ_CHECK ((int) e.fills.size() <= Pile::maxFills);
        for (const auto& f : e.fills)
        {
            ZOLT_FUZZ_CHECK (std::isfinite (f.chaos) && f.chaos >= 0.0f && f.chaos <= 1.0f);
            ZOLT_FUZZ_CHECK (std::isfinite (f.transpose) && f.transpose >= -24.0f && f.transpose <= 24.0f);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zoltfuzz::startProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    zoltfuzz::Bytes in { data, size };
    const int sliceCount = in.take() + 1;
    const auto text = in.restAsText();

    Pile pile;
    pile.restoreText (text, sliceCount);
    checkFits (pile, sliceCount);

    const auto saved = pile.starredText();
    Pile again;
    again.restoreText (saved, sliceCount);
    checkFits (again, sliceCount);
    ZOLT_FUZZ_CHECK (again.starredText() == saved);

    // A second restore on top never grows the pile past its size.
    pile.restoreText (text, sliceCount);
    checkFits (pile, sliceCount);
    return 0;
}
