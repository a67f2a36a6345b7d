// The processor's side of fills and passes: settings read from the parameters, the scheduler run
// per sub-block on the audio thread, heard fills handed to the pile through the fill queue.
#include "processor/KestovarProcessor.h"
#include "engine/SliceMap.h"

FillSettings KestovarProcessor::fillSettings() const
{
    FillSettings s;
    s.everyBars = fillEveryBars();
    // The stored float is rounded and held to 0..2 before fillLengthBeatsForChoice sees it, so a
    // value of 1.6 picks choice 2.
    s.lengthBeats = fillLengthBeatsForChoice (juce::jlimit (0, 2, juce::roundToInt (paramValue (Param::filllength))));
    s.chaos = paramValue (Param::chaos) / 100.0;
    s.transpose = paramValue (Param::transpose);
    s.pitchSwitch = paramValue (Param::pitch) > 0.5f;
    s.effects = getEffectSet();
    return s;
}

int KestovarProcessor::fillEveryBars() const
{
    return fillEveryBarsForChoice (juce::jlimit (0, 4, juce::roundToInt (paramValue (Param::fillevery))));
}

FillPlan KestovarProcessor::planFill (juce::int64 bar, double loopBeats, juce::Random& generator) const
{
    return planFillForBar (bar, loopBeats, fillSettings(), generator);
}

void KestovarProcessor::writeFillInto (SlicePlayer& player, const FillPlan& plan, const FillRecord& fill, const SliceMap& map) const
{
    player.writeFill (plan.start, plan.end, plan.barStart, fill.chaos, fill.seed, &map, getEffectSet(), fill.transpose);
}

void KestovarProcessor::forgetFills()
{
    fillScheduler.forget();
}

void KestovarProcessor::updateFillForBar (double songPosition, double loopBeats)
{
    fillScheduler.updateForBar (songPosition, loopBeats, mainPlayer, audioMap.get(), fillSettings(), reducedEdition);
}

void KestovarProcessor::planFillForSubBlock (double position, double loopBeats)
{
    updateFillForBar (position, loopBeats);
}

void KestovarProcessor::countPassAndRoll (double position, double loopBeats)
{
    // The count goes through a local copy. A pass that ends the pattern stores 0 and rolls; any
    // other pass stores what countPassEndsPattern leaves in the copy.
    int passes = passesSinceRoll.load();
    if (countPassEndsPattern (passes, getChaos(), loopBeats))
    {
        passesSinceRoll = 0;
        rollMainPlayer (audioMap);
        ++changeCount;
    }
    else
        passesSinceRoll = passes;
    // Comes after the possible roll, because the scheduler is handed mainPlayer and should work on
    // the new pattern, not the one just replaced.
    updateFillForBar (position, loopBeats);
}

void KestovarProcessor::handOverPendingFill()
{
    HeardFill heard;
    if (! fillScheduler.takeHeardFill (mainPlayer, heard))
        return;
    // The slot is published when scope is destroyed, so the fill must be copied in before this
    // method returns.
    const auto scope = fillQueue.write (1);
    if (scope.blockSize1 > 0)
        fillSlots[(size_t) scope.startIndex1] = heard; // a full queue drops the fill
}

juce::String KestovarProcessor::keepStatusText() const
{
    // The copied pointer keeps the map alive while loopBeats is read, even if swapLoop replaces it
    // meanwhile. Without a map, 4 beats stand in.
    const auto map = copyLoopPointers().second;
    return keepStatusTextFor (paramValue (Param::keep) > 0.5f, map != nullptr, getChaos(), map != nullptr ? map->loopBeats : 4.0);
}

EffectSet KestovarProcessor::getEffectSet() const
{
    return EffectSet::fromMask (getEffectMask());
}

void KestovarProcessor::rollMainPlayer (const std::shared_ptr<SliceMap>& map)
{
    const auto set = getEffectSet();
    const bool groove = paramValue (Param::groove) > 0.5f;
    // Multiplying by an odd constant modulo 2^32 gives different counts different seeds: k = 1
    // gives 2654435761 and k = 2 wraps to 1013904226.
    const juce::uint32 k = rollSeedCounter.fetch_add (1) + 1;
    mainPlayer.roll (getChaos(), k * 2654435761u, map.get(), groove, set);
}

void KestovarProcessor::rollPattern (std::shared_ptr<SliceMap> map)
{
    // This lock is why countPassAndRoll calls rollMainPlayer directly: the audio thread must not
    // wait for a state save or restore.
    const juce::ScopedLock lock (stateLock);
    rollMainPlayer (map);
    // This roll used the CHAOS of now: the timer must not roll again for a change it already heard.
    rolledChaos = getChaos();
}

void KestovarProcessor::preparePatternForMap (const std::shared_ptr<SliceMap>& map, const juce::String& patternText)
{
    const int n = map != nullptr ? map->sliceCount() : 0;
    mainPlayer.resetPattern (n);
    cleanPlayer.resetPattern (n);
    // A roll happens when no saved text was applied and KEEP is off. With KEEP on, the pattern
    // stays as the reset left it.
    const bool applied = patternText.isNotEmpty() && mainPlayer.applyPatternText (patternText, n);
    if (! applied && paramValue (Param::keep) <= 0.5f)
        rollPattern (map);
}

juce::String KestovarProcessor::patternTextOfMainPlayer() const
{
    return mainPlayer.patternText();
}
