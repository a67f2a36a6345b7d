#pragma once
#include "engine/FillRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// One entry of the pile of rolls. Step words hold the slice index in bits 0..8 and the step's
// effect word above them.
struct PlibRecord
{
    std::vector<std::uint32_t> steps;
    bool starred = false;
    std::int32_t number = 0;
    std::vector<FillRecord> fills;
};

// The recent rolls, oldest first. Message thread only.
class Pile
{
public:
    static constexpr int maxEntries = 24;
    static constexpr int maxFills = 8;

    // A new roll with these steps: selects an equal entry or appends a new one, then trims.
    void fileRoll (const std::vector<std::uint32_t>& steps);
    // The pattern playing now is `steps`: select its entry, or let the selected entry follow an edit.
    void sync (const std::vector<std::uint32_t>& steps);
    // Appends a heard fill to the selected entry (at most eight).
    void addFillToSelected (const FillRecord& fill);
    void toggleStar (int index);
    // Emptied when a loop is installed or cut anew (numbers restart) or cleared (numbers go on).
    void clear (bool restartNumbers);

    int indexOfNumber (int number) const;
    int indexOfSteps (const std::vector<std::uint32_t>& steps) const;
    bool isValidIndex (int index) const { return index >= 0 && index < (int) entries.size(); }

    // The "pile2" text of the starred entries ("7:3,1,2,0|0.4500/2.00/12345;...").
    juce::String starredText() const;
    // Appends the starred entries of a "pile2" text ("old:" for the older step format) that fit a
    // pattern of sliceCount steps; malformed pieces are skipped.
    void restoreText (const juce::String& text, int sliceCount);

    std::vector<PlibRecord> entries;
    int changeCount = 0;
    int lastNumber = 0;
    int selectedNumber = 0;
};
