/*
 * Supplies minimal bodies for the fill, roll and pattern methods: no fill is planned, a roll
 * changes nothing, and slices keep their natural order. preparePatternForMap writes that order
 * into both players and patternTextOfMainPlayer turns it back into text. processor/Fills.cpp
 * defines the same methods, so a program can link just one of the two.
 */
#include "processor/KestovarProcessor.h"
void KestovarProcessor::forgetFills() { lastFillBar = -1; pendingFillFlag = false; }
void KestovarProcessor::planFillForSubBlock (double, double) {}
void KestovarProcessor::countPassAndRoll (double, double) {}
void KestovarProcessor::handOverPendingFill() {}
EffectSet KestovarProcessor::getEffectSet() const { return EffectSet::fromMask (getEffectMask()); }
void KestovarProcessor::writeFillInto (SlicePlayer&, const FillPlan&, const FillRecord&, const SliceMap&) const {}
KestovarProcessor::FillPlan KestovarProcessor::planFill (juce::int64, double, juce::Random&) const { return {}; }
int KestovarProcessor::fillEveryBars() const { return 0; }
void KestovarProcessor::rollPattern (std::shared_ptr<SliceMap>) {}
void KestovarProcessor::preparePatternForMap (const std::shared_ptr<SliceMap>& map, const juce::String&)
{
    const int n = map != nullptr ? map->sliceCount() : 0;
    for (auto* player : { &mainPlayer, &cleanPlayer })
    {
        for (int i = 0; i < 256; ++i)
        {
            // With 4 slices the order becomes 0, 1, 2, 3 and then 0 up to entry 255, which clears
            // what a longer loop left.
            player->order[(size_t) i] = i < n ? i : 0;
            player->stepFlags[(size_t) i] = 0;
        }
        player->sliceCount = n;
    }
}
juce::String KestovarProcessor::patternTextOfMainPlayer() const
{
    const int n = mainPlayer.sliceCount.load();
    juce::StringArray order;
    for (int i = 0; i < n; ++i)
        order.add (juce::String (mainPlayer.order[(size_t) i].load()));
    // Three slices in natural order give "3|0,1,2||||||".
    return juce::String (n) + "|" + order.joinIntoString (",") + "||||||";
}
