/*
 * Keeps a short history of rolled patterns, each with its step words, number, star and fills, and
 * turns the starred ones into text and back. Edits and fills reach their entry through
 * selectedNumber rather than an index, because trimming shifts the indices. Calls that alter the
 * entries also raise changeCount, so a caller holding an older count can tell that there may be
 * something new.
 */
#include "engine/Pile.h"
#include "engine/PatternText.h"

#include <cmath>

int Pile::indexOfNumber (int number) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == number)
            return (int) i;
    return -1;
}

// Compares whole step words, so rolls with the same slices but different effects are different
// entries.
int Pile::indexOfSteps (const std::vector<std::uint32_t>& steps) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].steps == steps)
            return (int) i;
    return -1;
}

// A repeated roll adds nothing: the equal entry keeps its place, number, star and fills and
// becomes the selected one.
void Pile::fileRoll (const std::vector<std::uint32_t>& steps)
{
    if (steps.empty())
        return;
    const int existing = indexOfSteps (steps);
    if (existing >= 0)
        selectedNumber = entries[(size_t) existing].number;
    else
    {
        PlibRecord r;
        r.steps = steps;
        r.number = ++lastNumber;
        entries.push_back (std::move (r));
        selectedNumber = lastNumber;
    }

    // Trim: the oldest unstarred entry goes first; the roll just filed is never the one removed,
    // so when everything older is starred the oldest starred entry leaves.
    while ((int) entries.size() > maxEntries)
    {
        const size_t newest = entries.size() - 1;
        // Starting at newest doubles as the mark for "none found": the search stops before that
        // index, so victim still equals it only when every older entry is starred.
        size_t victim = newest;
        for (size_t i = 0; i < newest; ++i)
            if (! entries[i].starred)
            {
                victim = i;
                break;
            }
        if (victim == newest)
            victim = 0;
        entries.erase (entries.begin() + (std::ptrdiff_t) victim);
    }
    ++changeCount;
}

void Pile::sync (const std::vector<std::uint32_t>& steps)
{
    const int same = indexOfSteps (steps);
    if (same >= 0)
    {
        selectedNumber = entries[(size_t) same].number;
        return;
    }
    // An edit replaces the steps in place, so the entry keeps its number, star and fills. A
    // pattern of another length leaves it alone.
    const int sel = indexOfNumber (selectedNumber);
    if (sel >= 0 && entries[(size_t) sel].steps.size() == steps.size())
    {
        entries[(size_t) sel].steps = steps;
        ++changeCount;
    }
}

void Pile::addFillToSelected (const FillRecord& fill)
{
    const int sel = indexOfNumber (selectedNumber);
    if (sel >= 0 && (int) entries[(size_t) sel].fills.size() < maxFills)
        entries[(size_t) sel].fills.push_back (fill);
    ++changeCount;
}

void Pile::toggleStar (int index)
{
    if (! isValidIndex (index))
        return;
    entries[(size_t) index].starred = ! entries[(size_t) index].starred;
    ++changeCount;
}

void Pile::clear (bool restartNumbers)
{
    entries.clear();
    // After number 7 the next new roll is 1 with a restart and 8 without.
    if (restartNumbers)
        lastNumber = 0;
    ++changeCount;
}

// Fixed decimals round the fills: a chaos of 0.45678 is written as 0.4568. Step words and seeds
// are written unsigned, so a set top bit does not make them negative.
juce::String Pile::starredText() const
{
    juce::String out;
    for (const auto& e : entries)
    {
        if (! e.starred)
            continue;
        if (out.isNotEmpty())
            out << ";";
        out << juce::String (e.number) << ":";
        for (size_t i = 0; i < e.steps.size(); ++i)
            out << (i > 0 ? "," : "") << juce::String ((juce::uint32) e.steps[i]);
        for (const auto& f : e.fills)
            out << "|" << juce::String (f.chaos, 4) << "/" << juce::String (f.transpose, 2) << "/" << juce::String ((juce::uint32) f.seed);
    }
    return out;
}

namespace
{
// A decimal as the texts are written ("0.3500", "-12.00"); a huge exponent gives the fallback.
double readFinite (const juce::String& t, double fallback)
{
    const double v = leadingDecimal (t);
    // NaN has to be caught here, since the comparisons in jlimit would let it through.
    return std::isfinite (v) ? v : fallback;
}
} // namespace

void Pile::restoreText (const juce::String& textIn, int sliceCount)
{
    auto text = textIn;
    const bool oldFormat = text.startsWith ("old:");
    if (oldFormat)
        text = text.substring (4);
    if (sliceCount <= 0 || sliceCount > 256)
        return;

    juce::StringArray items;
    items.addTokens (text, ";", "");
    for (const auto& entry : items)
    {
        const auto head = entry.upToFirstOccurrenceOf ("|", false, false);
        const auto stepText = head.contains (":") ? head.fromFirstOccurrenceOf (":", false, false) : juce::String();
        juce::StringArray stepItems;
        stepItems.addTokens (stepText, ",", "");
        // The number of steps must match exactly: for 4 slices "7:3,1,2" is skipped and
        // "7:3,1,2,0" is kept.
        if (stepText.isEmpty() || stepItems.size() != sliceCount)
            continue;

        PlibRecord r;
        r.starred = true;
        const auto number = leadingInteger (head.upToFirstOccurrenceOf (":", false, false));
        // The ceiling of 2^30 leaves lastNumber plenty of room to count on within an int.
        r.number = (int) juce::jlimit<juce::int64> (0, 1 << 30, number);
        for (const auto& st : stepItems)
        {
            auto v = (juce::uint32) (leadingInteger (st) & 0xFFFFFFFF);
            // Moves the older format's bits 16..21 down to 9..14 and drops what lies above bit 15:
            // 0x10003 becomes 0x0203, slice 3 with bit 9 set.
            if (oldFormat)
                v = (v | ((v >> 7) & 0x7E00u)) & 0xFFFFu;
            // A slice past the end becomes the last one, so 20 in a pattern of 16 gives 15.
            const auto slice = juce::jmin<juce::uint32> (v & 0x1FFu, (juce::uint32) (sliceCount - 1));
            // keep the effect word within its 22 bits
            r.steps.push_back (slice | (v & (0x3FFFFFu << 9)));
        }
        if (entry.contains ("|"))
        {
            juce::StringArray fills;
            fills.addTokens (entry.fromFirstOccurrenceOf ("|", false, false), "|", "");
            for (const auto& f : fills)
            {
                juce::StringArray parts;
                parts.addTokens (f, "/", "");
                if (parts.size() != 3 || (int) r.fills.size() >= maxFills)
                    continue;
                FillRecord fr;
                // Numbers out of range are held, not refused: a chaos of 1.7 becomes 1.
                fr.chaos = (float) juce::jlimit (0.0, 1.0, readFinite (parts[0], 0.0));
                fr.transpose = (float) juce::jlimit (-24.0, 24.0, readFinite (parts[1], 0.0));
                fr.seed = (std::uint32_t) (leadingInteger (parts[2]) & 0xFFFFFFFF);
                r.fills.push_back (fr);
            }
        }
        // Keeps later numbers above the restored ones: with lastNumber at 5 and a restored 9, the
        // next new roll is 10.
        lastNumber = std::max (lastNumber, r.number);
        entries.push_back (std::move (r));
        // A saved pile holds at most the pile's own size; older entries beyond it are dropped.
        if ((int) entries.size() > maxEntries)
            entries.erase (entries.begin());
    }
    ++changeCount;
}
