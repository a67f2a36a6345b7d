/*
 * Plays a loop cut into slices through a step pattern, sample by sample. render turns the swung
 * play position back into straight beats, finds the step there, and reads the step's slice and
 * flag word from atomic tables that another thread may write. A rest, a reversed, pitched or
 * stuttered step, and a plain step then take separate branches; the last two start or continue
 * voices from a small pool. renderVoice reads the loop for a voice and adds it to the dry mix and
 * the send buses, which mixSends passes through the effects in blocks. prepare has to come before
 * render, and the map, source and rate members that the helpers read are set afresh by each render
 * that gets past its checks.
 */
#include "engine/SlicePlayer.h"

#include <cmath>
#include <limits>

namespace
{
// Stands for "no further hit in this step": a beat so far out that the comparison with the source
// position does not come true.
constexpr double noHit = 1e12;
constexpr double halfPi = 1.5707963267948966;
constexpr float volumeStepGain[4] = { 1.0f, 0.708f, 0.5f, 0.355f };
constexpr float lowPassHz[3] = { 2800.0f, 1100.0f, 450.0f };
constexpr float highPassHz[3] = { 350.0f, 900.0f, 2200.0f };
// Left out of a voice's stored flags, so that triggerHitVoice compares what shapes the sound (pan,
// filter, volume, sends) and checks the speed by itself.
constexpr StepFlags voiceOwnFields = StepBits::reverse | StepBits::pitchMask | StepBits::stutterMask;
// The sends' tail ends early once it has died away this far since the last send: 120 dB below what went
// in, with room for the effects' own gain (the tape's band-pass peak and its wet gain, the plate's wet
// gain) on top.
constexpr double quietTailDb = 140.0;

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Non-finite input gives 0, and the
// clamp keeps the cast within the range of int.
int roundAway (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    x = std::clamp (x, -2.0e9, 2.0e9);
    return (int) (x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5));
}

// Each entry is its own relaxed store, so a reader on another thread may see a table that is
// partly filled.
template <typename T>
void fillTable (SlicePlayer::Table<T>& t, T value) noexcept
{
    for (auto& e : t)
        e.store (value, std::memory_order_relaxed);
}
}

double sliceGridUnit (double loopBeats, int slices) noexcept
{
    // The mean slice length is rounded to a power of two on a log scale. 4 beats in 16 slices give
    // 0.25; 4 beats in 6 slices give a mean of 0.667, whose log2 of -0.585 rounds to -1, so 0.5.
    // The floor of 0.001 keeps the logarithm finite.
    const double mean = slices > 0 ? loopBeats / slices : loopBeats;
    const double e = std::round (std::log2 (std::max (std::isfinite (mean) ? mean : 1.0, 0.001)));
    return std::clamp (std::pow (2.0, e), 0.125, 1.0);
}

// Checks what render and its helpers index without looking, so a map that fails here is not played
// at all. sliceClass is not covered, which is why triggerHitVoice tests its size itself.
bool isPlayableMap (const SliceMap& m) noexcept
{
    const size_t n = m.sliceStartBeat.size();
    if (n == 0 || n > (size_t) SlicePlayer::tableSize || m.sliceStart.size() < n || m.sliceLength.size() < n
        || m.firstHit.size() != n + 1 || m.hitBeat.size() != m.hitSample.size())
        return false;
    if (! (std::isfinite (m.loopBeats) && m.loopBeats > 0.0))
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        // Equal starts pass, descending ones do not: a step's end is the next one's start, so the
        // starts must never run backwards.
        if (! std::isfinite (m.sliceStartBeat[i]) || (i > 0 && m.sliceStartBeat[i] < m.sliceStartBeat[i - 1]))
            return false;
        // Every slice owns at least its own start in the hit lists.
        if (m.firstHit[i] < 0 || m.firstHit[i] >= m.firstHit[i + 1])
            return false;
    }
    // The entries of firstHit rise strictly from a first one of at least 0, so checking the
    // closing entry bounds all those before it.
    return (size_t) m.firstHit[n] <= m.hitSample.size();
}

SlicePlayer::SlicePlayer()
{
    fillTable (order, 0);
    fillTable (fillOrder, 0);
    fillTable (fillFlags, 0);
    fillTable (fillStep, false);
    fillTable (lockedSteps, false);
    fillTable (skippedSlices, false);
    fillTable (stepFlags, 0);
    fillTable (slicePitch, 0);
    fillTable (sliceDb, 0);
    fillTable (neverMask, 0);
    fillTable (alwaysMask, 0);
    kernelPairs = sincPairs();
}

void SlicePlayer::prepare (double newRate)
{
    sampleRate = (std::isfinite (newRate) && newRate > 0.0) ? newRate : 48000.0;
    // Fade lengths in output samples: at 48000 Hz the short one is 34 and the long one 144. The
    // minimums keep a low rate from giving a zero-length ramp, which would be divided by.
    shortFade = std::max (8, roundAway (0.0007 * sampleRate));
    longFade = std::max (16, roundAway (0.003 * sampleRate));
    sends.prepare (sampleRate);
    kernelPairs = sincPairs();
    reset();
}

// Drops the sound and the play state but keeps the pattern, apart from the fill marks. A current
// step of -1 makes the next rendered sample count as a new step, and a last position of -1
// switches off the wrap test until there is one to compare with.
void SlicePlayer::reset() noexcept
{
    for (auto& v : voices)
        v = Voice {};
    currentVoice = 0;
    currentStep = -1;
    currentHit = -1;
    stutterRepeatsLeft = 0;
    fillTable (fillStep, false);
    sends.reset();
    sendTail = 0;
    sendTailDecayDb = 0.0;
    sendsQuietLeft = 0;
    busFill = 0;
    lastStraightPosition = -1.0;
    shownStep.store (-1, std::memory_order_relaxed);
    shownSlice.store (-1, std::memory_order_relaxed);
    shownPosition.store (-1.0, std::memory_order_relaxed);
}

void SlicePlayer::setStraight (bool on) noexcept
{
    // Setting the same value again must not reset, or it would cut the voices and the effects'
    // tail.
    if (on != straight)
    {
        straight = on;
        reset();
    }
}

void SlicePlayer::setSwing (double amount, double period) noexcept
{
    // 0.5 is even time and 0.75 splits a pair of periods 3 to 1. A period of zero or less is let
    // through here and turns swing off in swingMap.
    swingAmount = std::isfinite (amount) ? std::clamp (amount, 0.5, 0.75) : 0.5;
    swingPeriod = std::isfinite (period) ? period : 0.25;
}

void SlicePlayer::setSendSettings (float size, bool delayIntoReverb) noexcept
{
    sends.setSize (size);
    sends.setDelayIntoReverb (delayIntoReverb);
}

double SlicePlayer::unswing (double x) const noexcept
{
    return swingMap (x, false);
}

double SlicePlayer::swing (double x) const noexcept
{
    return swingMap (x, true);
}

// Each pair of periods P keeps its ends; inside it the straight point P sounds at 2P x S.
double SlicePlayer::swingMap (double x, bool toPlayed) const noexcept
{
    const double P = swingPeriod, S = swingAmount;
    // At or next to even time the map is the identity, so positions pass through without rounding.
    if (straight || S <= 0.5005 || P <= 0.0)
        return x;
    const double D = 2.0 * P;
    const double base = std::floor (x / D) * D;
    const double d = x - base;
    // With P = 0.25 and S = 0.75 the pair is 0.5 long and splits at 0.375: straight 0.125 is
    // played at 0.1875 and straight 0.25 at 0.375, and the other direction undoes both. As S is at
    // most 0.75, D - split stays above zero and can be divided by.
    const double split = D * S;
    if (toPlayed)
        return d < P ? base + split * d / P : base + split + (d - P) * (D - split) / P;
    return d < split ? base + P * d / split : base + P + (d - split) * P / (D - split);
}

double SlicePlayer::pitchRatio (int slice, double semitones, double ratio, int step) const noexcept
{
    // A fill step takes the fill's transposition in place of the normal one; a step of -1 gets the
    // normal one.
    const bool onFill = step >= 0 && step < tableSize && fillStep[(size_t) step].load (std::memory_order_relaxed);
    double t = onFill ? fillTranspose.load (std::memory_order_relaxed) : transpose.load (std::memory_order_relaxed);
    if (! std::isfinite (t))
        t = 0.0;
    const double own = (slice >= 0 && slice < tableSize) ? slicePitch[(size_t) slice].load (std::memory_order_relaxed) : 0;
    // Transposition, the slice's own pitch and the step's pitch add up before the clamp, so the
    // result lies between a quarter of the ratio and four times it. +12 in total doubles the
    // speed.
    const double s = std::clamp (t + own + (std::isfinite (semitones) ? semitones : 0.0), -24.0, 24.0);
    return s == 0.0 ? ratio : ratio * std::pow (2.0, s / 12.0);
}

int SlicePlayer::nextPlayableSlice (int i) const noexcept
{
    // Bounded by the table and the stored slice count alone, so it needs no map and can be asked
    // outside a render.
    return firstPlayable (i, tableSize);
}

// The tables may already hold the slice count of a map that has not reached this thread yet, so the
// render never looks beyond the map it plays.
int SlicePlayer::playable (int slice) const noexcept
{
    return firstPlayable (slice, mapSlices);
}

// Searches from i upwards and wraps round, looking at each slice once. With four slices and slice
// 3 skipped, i = 3 gives 0. An i out of range starts at the nearest end, and -1 means that there
// are no slices or that all are skipped.
int SlicePlayer::firstPlayable (int i, int limit) const noexcept
{
    const int n = std::min (std::clamp ((int) sliceCount.load (std::memory_order_relaxed), 0, tableSize), limit);
    if (n <= 0)
        return -1;
    int s = std::clamp (i, 0, n - 1);
    for (int k = 0; k < n; ++k)
    {
        if (! skippedSlices[(size_t) s].load (std::memory_order_relaxed))
            return s;
        if (++s == n)
            s = 0;
    }
    return -1;
}

// Returns how many pieces the step is cut into and sets their length in beats, or returns 0 for no
// stutter. Codes with the bit of value 2 set try four pieces and then two; the others try two.
int SlicePlayer::stutterDivision (int code, double length, double& pieceBeats) noexcept
{
    pieceBeats = 0.0;
    if (code == 0 || ! std::isfinite (length) || length <= 0.0)
        return 0;

    static constexpr double units[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 };
    const bool upper = (code & 2) != 0;
    const int counts[2] = { upper ? 4 : 2, 2 };
    for (int c = 0; c < (upper ? 2 : 1); ++c)
    {
        const double piece = length / counts[c];
        if (piece < 0.124999)
            continue;
        // A plain division counts only when its piece is one of the listed note lengths. One beat
        // with code 2 gives four pieces of 0.25.
        for (double u : units)
            if (std::abs (piece - u) <= 1e-4)
            {
                pieceBeats = piece;
                return counts[c];
            }
    }

    const double fallback[2] = { upper ? 0.125 : 0.25, 0.125 };
    // For lengths that do not divide evenly, fixed pieces are counted instead and an odd count
    // loses one. 0.75 beats with code 1 would need pieces of 0.375, so it gets three of 0.25, cut
    // to two; the last then has the rest of the step to itself.
    for (int c = 0; c < (upper ? 1 : 2); ++c)
    {
        // The added 0.02 lets a length just short of a whole count still reach it, and the upper
        // limit keeps the cast in range.
        int k = (int) std::floor (std::min (length / fallback[c] + 0.02, 1.0e6));
        if (k % 2 != 0)
            k -= 1;
        if (k > 1)
        {
            pieceBeats = fallback[c];
            return k;
        }
    }
    return 0;
}

double SlicePlayer::stepStart (int i) const noexcept
{
    return playMap->sliceStartBeat[(size_t) i];
}

double SlicePlayer::stepEnd (int i) const noexcept
{
    return i + 1 < mapSlices ? playMap->sliceStartBeat[(size_t) i + 1] : playLoopBeats;
}

StepFlags SlicePlayer::wordOf (int step) const noexcept
{
    // A step marked as a fill reads its word from the fill table, as orderOf does for its slice,
    // so the normal pattern stays untouched underneath.
    const auto& t = fillStep[(size_t) step].load (std::memory_order_relaxed) ? fillFlags : stepFlags;
    return (StepFlags) t[(size_t) step].load (std::memory_order_relaxed) & StepBits::wordMask;
}

int SlicePlayer::orderOf (int step) const noexcept
{
    const auto& t = fillStep[(size_t) step].load (std::memory_order_relaxed) ? fillOrder : order;
    return t[(size_t) step].load (std::memory_order_relaxed);
}

void SlicePlayer::startVoiceFade (Voice& v) noexcept
{
    // A voice that has not come up yet is silent already: it just ends.
    if (v.gain <= 0.0f)
    {
        v.active = false;
        return;
    }
    // The ramp starts from the gain the voice has now, so one that is still coming up fades
    // without a jump.
    v.rampLeft = longFade;
    v.gainStep = -v.gain / (float) longFade;
    // The mirror is where reading turns back if the fade goes past the end of the audio. A forward
    // voice turns at the last sample, or right where it is when it has already run on into the
    // loop's start; a reversed one turns at sample 0 or at its position below that.
    const double last = sourceLength - 1.0;
    if (v.speed > 0.0)
        v.mirror = (v.position > last && v.runOn) ? v.position : last;
    else
        v.mirror = std::min (0.0, v.position);
}

void SlicePlayer::fadeCurrentVoice() noexcept
{
    auto& cur = voices[(size_t) currentVoice];
    // A voice already fading is left alone, as a second call would start its ramp again and
    // stretch it. One still waiting out its delay has made no sound and can end at once.
    if (cur.active && ! cur.fadingOut())
    {
        if (cur.delay < 1)
            startVoiceFade (cur);
        else
            cur.active = false;
    }
}

void SlicePlayer::placeVoice (const Voice& v) noexcept
{
    int slot = -1;
    for (int i = 0; i < voiceCount && slot < 0; ++i)
        if (! voices[(size_t) i].active)
            slot = i;
    // With no slot free, the one after the current voice is overwritten even if it is still
    // sounding.
    if (slot < 0)
        slot = (currentVoice + 1) % voiceCount;
    voices[(size_t) slot] = v;
    currentVoice = slot;
}

void SlicePlayer::voiceParameters (Voice& v, StepFlags w, int slice) noexcept
{
    v.flags = (std::int32_t) (w & ~voiceOwnFields);
    const int db = (slice >= 0 && slice < tableSize) ? sliceDb[(size_t) slice].load (std::memory_order_relaxed) : 0;
    v.sliceDb = db;

    // Pan only turns down the far side. A pan of 4 gives c = 0.5, so the left gain is cos 45
    // degrees, 0.707, and the right one stays 1.
    const double c = std::clamp (stepPan (w) * 0.125, -1.0, 1.0);
    v.panLeft = c > 0.0 ? (float) std::cos (c * halfPi) : 1.0f;
    v.panRight = c < 0.0 ? (float) std::cos (-c * halfPi) : 1.0f;

    const bool dropped = stepDropped (w);
    // -100 dB and below count as silence rather than as a tiny gain.
    const float sliceGain = db == 0 ? 1.0f : (db > -100 ? (float) std::pow (10.0, db / 20.0) : 0.0f);
    // A dropped step still gets a voice, at level 0 and without sends, so it replaces the sound
    // before it as an audible step would.
    v.level = dropped ? 0.0f : sliceGain * volumeStepGain[stepVolumeStep (w)];
    v.reverbSend = (stepReverb (w) && ! dropped) ? 0.55f : 0.0f;
    v.delaySend = (stepDelay (w) && ! dropped) ? 0.5f : 0.0f;

    const int kind = stepFilterKind (w);
    v.filterOn = kind != 0;
    v.filterState[0] = v.filterState[1] = {};
    if (v.filterOn)
    {
        const int strength = std::clamp (stepFilterStrength (w), 1, 3) - 1;
        // Held below half the sample rate, where a filter can no longer be tuned.
        const double hz = std::min ((double) (kind == 1 ? lowPassHz : highPassHz)[strength], 0.45 * sampleRate);
        v.filter = biquadLowHigh (kind != 1, hz, 0.9, sampleRate);
    }
    else
    {
        v.filter = {};
    }
}

// Decides who ends the voice; start and end are source samples, available is in beats, and g is
// source samples per output sample. If the region runs out before the time does, the fade is
// placed to finish at its end: 1000 samples at g = 1 with 2000 available and a long fade of 144
// start fading at 856. Otherwise the point lies past the end, and the next trigger is left to fade
// the voice.
double SlicePlayer::fadePointFor (double start, double end, double available, double g) const noexcept
{
    if (available / beatsPerSample > (end - start) / g + 2.0)
        return std::max (end - longFade * g, start);
    return end + 2.0 * g;
}

void SlicePlayer::triggerVoice (int m, int o, StepFlags w, double p, bool first) noexcept
{
    currentStep = m;
    currentHit = -1;
    fadeCurrentVoice();
    // No playable slice: the old voice has been told to fade and nothing follows it.
    if (o < 0)
        return;

    const double h = pitchRatio (o, stepPitch (w), rateRatio, m);
    const double a = playMap->sliceStart[(size_t) o];
    const double b = a + playMap->sliceLength[(size_t) o];
    const double ps = swing (stepStart (m)), pe = swing (stepEnd (m));
    // When playback enters in the middle of a step, the voice starts as far into the slice as it
    // would have come by now. Stutter repeats pass first as false and so begin at the slice's
    // start.
    const double late = first ? std::max (0.0, (p - ps) / beatsPerSample) : 0.0;
    const double left = std::max (1.0, (pe - p) / beatsPerSample);

    Voice v;
    v.active = true;
    v.gain = 0.0f;
    v.mirror = 1e18;
    v.runOn = false;
    v.delay = 0;
    voiceParameters (v, w, o);

    if (! stepReverse (w))
    {
        const double position = a + h * late;
        // The slice would have ended before this point, so the rest of the step stays silent.
        if (position >= b)
            return;
        v.position = position;
        v.speed = h;
        v.end = b;
        // left * h is how much source the remaining time uses up. When the slice covers it, the
        // fade point goes past the end and the next trigger does the fading; otherwise the fade
        // finishes at the slice's end.
        v.fadeAt = left * h <= (b - position) + 2.0 ? b + 2.0 * h : std::max (b - longFade * h, position);
        v.rampLeft = shortFade;
        v.gainStep = 1.0f / (float) shortFade;
    }
    else
    {
        // Reversed playback is timed to arrive at the slice's start as the step ends, so it begins
        // as far in as the remaining time reaches. If that is beyond the slice, the voice waits
        // first: at h = 1, a slice of 1000 samples with 1500 left waits 500 and then starts from
        // the slice's end.
        double c = left * h + a;
        if (c > b)
        {
            v.delay = roundAway ((c - b) / h);
            c = b;
        }
        v.position = c;
        v.speed = -h;
        v.end = a;
        v.fadeAt = a + h * longFade;
        v.rampLeft = longFade;
        v.gainStep = 1.0f / (float) longFade;
    }
    placeVoice (v);
}

// Starts hit h of slice f, or carries on the voice that is already playing there. offset is how
// far past the hit playback is, remaining the time until the next hit or the step's end, and rests
// the length of the rests that follow, all in beats.
void SlicePlayer::triggerHitVoice (int m, int f, int h, double offset, double remaining, double rests, StepFlags w) noexcept
{
    currentStep = m;
    currentHit = h;
    if (f < 0)
    {
        fadeCurrentVoice();
        return;
    }

    const auto& mp = *playMap;
    const double g = pitchRatio (f, 0.0, rateRatio, straight ? -1 : m);
    const double sliceEndSample = (double) mp.sliceStart[(size_t) f] + mp.sliceLength[(size_t) f];
    const double hitStart = mp.hitSample[(size_t) h];
    double regionEnd = h + 1 < mp.firstHit[(size_t) f + 1] ? (double) mp.hitSample[(size_t) h + 1] : sliceEndSample;

    // Only the slice's last hit may ring on into rests, since an earlier one ends where the next
    // hit starts.
    if (rests > 0.0 && g > 0.0 && (int) mp.sliceClass.size() >= mapSlices && std::abs (regionEnd - sliceEndSample) <= 0.5)
    {
        double hitless = 0.0;
        for (int j = f + 1; j < mapSlices && mp.sliceClass[(size_t) j] == 0; ++j)
            hitless += mp.sliceLength[(size_t) j];
        // The extension is the least of the time the rests last, the audio up to the next slice
        // that has a hit class, and half of this slice. With 5000 samples of rests, 6000 free of
        // hits and a slice of 6000, it is 3000.
        regionEnd += std::min ({ rests / beatsPerSample * g, hitless, 0.5 * mp.sliceLength[(size_t) f] });
    }

    const double start = hitStart + offset / beatsPerSample * g;
    const double available = remaining + rests;
    const double fadeAt = fadePointFor (start, regionEnd, available, g);
    const auto flags = (std::int32_t) (w & ~voiceOwnFields);
    const int db = f < tableSize ? sliceDb[(size_t) f].load (std::memory_order_relaxed) : 0;

    // Slices that follow each other in the loop at the same speed and settings are played on by
    // one voice, without the dip of a fade out and in.
    auto& cur = voices[(size_t) currentVoice];
    if (cur.active && ! cur.fadingOut() && cur.delay < 1 && std::abs (cur.speed - g) <= 1e-9 && cur.flags == flags
        && cur.sliceDb == db)
    {
        double distance = std::abs (cur.position - start);
        if (sourceLength > 0)
        {
            // The distance is taken round the loop: in a source of 96000 samples, a voice at 96001
            // is 1 away from a start at 0, not 96001.
            distance = std::fmod (distance, (double) sourceLength);
            distance = std::min (distance, sourceLength - distance);
        }
        if (distance <= 4.0 * g + 1.0)
        {
            // Moving the voice onto the exact start keeps small timing differences from adding up
            // over many steps.
            cur.position = start;
            cur.end = regionEnd;
            cur.fadeAt = fadeAt;
            return;
        }
    }

    fadeCurrentVoice();
    // Playback came in after the region's end, so there is nothing left to play.
    if (regionEnd <= start)
        return;

    Voice v;
    v.active = true;
    v.position = start;
    v.end = regionEnd;
    v.speed = g;
    v.gain = 0.0f;
    v.rampLeft = shortFade;
    v.gainStep = 1.0f / (float) shortFade;
    v.mirror = 1e18;
    v.runOn = false;
    v.delay = 0;
    voiceParameters (v, w, f);
    v.fadeAt = fadeAt;
    placeVoice (v);
}

// Adds one output sample of the voice to the sums, then moves its position and ramp on. The gain
// is used before it is stepped, so a new voice's first sample is at zero.
void SlicePlayer::renderVoice (Voice& v, Sums& sums) noexcept
{
    if (v.delay >= 1)
    {
        --v.delay;
        return;
    }

    if (! v.fadingOut() && (v.speed > 0.0 ? v.position >= v.fadeAt : v.position <= v.fadeAt))
    {
        startVoiceFade (v);
        if (! v.active)
            return;
    }

    const double last = sourceLength - 1.0;
    double r = v.position;
    if (v.fadingOut() && r != v.mirror && (v.speed > 0.0 ? r >= v.mirror : r <= v.mirror))
    {
        // Reads backwards from the turning point, so the fade has audio to use without a jump:
        // with the last sample at 999, position 1002 reads 996.
        r = 2.0 * v.mirror - r;
    }
    else if (v.speed > 0.0 && r > last)
    {
        if (straight)
        {
            v.runOn = true;
        }
        else
        {
            // Reading on into the loop's start is seamless only when the next step plays it plainly.
            const int j = currentStep < 0 ? 0 : (currentStep + 1) % mapSlices;
            v.runOn = playable (order[(size_t) j].load (std::memory_order_relaxed)) == 0
                      && (stepFlags[(size_t) j].load (std::memory_order_relaxed) & (std::int32_t) StepBits::wordMask) == 0
                      && v.flags == 0;
        }
        if (! v.runOn)
            r = 2.0 * last - r;
    }

    double x = r;
    if (! (x >= 0.0 && x < sourceLength))
    {
        // Brings a position that ran on past the end round into the loop's start. Adding the
        // length to a tiny negative remainder can round up to the length itself, hence the second
        // test.
        x = std::fmod (r, (double) sourceLength);
        if (x < 0.0)
            x += sourceLength;
        if (! (x >= 0.0 && x < sourceLength))
            x = 0.0;
    }

    float l, rv;
    readInterpolated (kernelPairs, sourceLeft, sourceRight, sourceLength, x, v.speed, l, rv, &v.weightCache);

    if (v.filterOn)
    {
        l = v.filterState[0].process (v.filter, l);
        rv = v.filterState[1].process (v.filter, rv);
    }

    // The sends are taken after level, pan and fade, so they die away with the voice instead of
    // being cut off.
    const float amp = v.gain * v.level;
    const float outL = amp * v.panLeft * l;
    const float outR = amp * v.panRight * rv;
    sums.mixLeft += outL;
    sums.mixRight += outR;
    if (v.reverbSend > 0.0f)
    {
        sums.reverbLeft += v.reverbSend * outL;
        sums.reverbRight += v.reverbSend * outR;
    }
    if (v.delaySend > 0.0f)
    {
        sums.delayLeft += v.delaySend * outL;
        sums.delayRight += v.delaySend * outR;
    }

    v.position += v.speed;

    if (v.rampLeft >= 1)
    {
        v.gain = std::clamp (v.gain + v.gainStep, 0.0f, 1.0f);
        // The counter ends the ramp, not the gain's value, so rounding in the steps cannot leave a
        // voice running just above silence; a finished fade-in is set to exactly 1.
        if (--v.rampLeft == 0)
        {
            if (v.gainStep < 0.0f)
            {
                v.active = false;
            }
            else
            {
                v.gain = 1.0f;
                v.gainStep = 0.0f;
            }
        }
    }
}

// Buses 4 and 5 already hold the dry mix and the effects add their wet sound to them, so dry and
// wet reach the buffer together. firstSample is where the first bus sample belongs in the buffer.
void SlicePlayer::mixSends (juce::AudioBuffer<float>& buffer, int firstSample, int channels, double delayTime) noexcept
{
    if (sendsRun != nullptr)
        sendsRun (sends, buses[0], buses[1], buses[2], buses[3], buses[4], buses[5], busFill, delayTime, delayTime);
    else
        sends.process (buses[0], buses[1], buses[2], buses[3], buses[4], buses[5], busFill, delayTime, delayTime);
    buffer.addFrom (0, firstSample, buses[4], busFill);
    if (channels > 1)
        buffer.addFrom (1, firstSample, buses[5], busFill);
    busFill = 0;
}

// Adds numSamples to what the buffer already holds, starting from a played position in beats and
// moving bps beats per sample. Input that cannot be played returns early, with the buffer and the
// player's state unchanged.
void SlicePlayer::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double position,
                          double bps, const LoopData& loop, const SliceMap& sliceMap) noexcept
{
    const int n = sliceMap.sliceCount();
    const int length = loop.audio.getNumSamples();
    if (n <= 0 || length <= 0 || loop.audio.getNumChannels() <= 0 || ! (bps > 0.0) || ! std::isfinite (bps)
        || ! std::isfinite (position) || ! isPlayableMap (sliceMap))
        return;
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels <= 0)
        return;
    startSample = std::clamp (startSample, 0, buffer.getNumSamples());
    numSamples = std::clamp (numSamples, 0, buffer.getNumSamples() - startSample);

    juce::ScopedNoDenormals noDenormals;

    // Taken after the early returns, so a render that plays nothing does not use up the request;
    // the exchange clears it in the same step as reading it.
    if (freshStart.exchange (false, std::memory_order_acquire))
        currentStep = -1;
    playMap = &sliceMap;
    mapSlices = n;
    playLoopBeats = sliceMap.loopBeats;
    beatsPerSample = bps;
    sourceLength = length;
    sourceLeft = loop.audio.getReadPointer (0);
    sourceRight = loop.audio.getReadPointer (loop.audio.getNumChannels() > 1 ? 1 : 0);
    rateRatio = (std::isfinite (loop.sampleRate) && loop.sampleRate > 0.0) ? loop.sampleRate / sampleRate : 1.0;

    const double L = playLoopBeats;
    // The largest value below the loop's length: unswing may round up to L, which no step
    // contains.
    const double lastBeat = std::nextafter (L, 0.0);
    double p = std::fmod (position, L);
    if (p < 0.0)
        p += L;
    // A tiny negative remainder plus L can round to L itself, which is the loop's start again.
    if (! (p >= 0.0 && p < L))
        p = 0.0;

    // Beats divided by beats per sample: a grid unit of 0.25 at 120 beats a minute and 48000 Hz,
    // where bps is 1/24000, is a delay of 6000 samples.
    const double delayTime = sliceGridUnit (L, n) / bps;
    double tailDecay = -1.0;   // worked out once the sends run
    int skipped = 0;           // samples the stopped sends' modulation has yet to be moved over
    busFill = 0;
    float* out0 = buffer.getWritePointer (0);
    float* out1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    double s = std::min (unswing (p), lastBeat);

    // The step's slice and word, read once per step in a render: a pattern written meanwhile from
    // another thread is heard from the next step or render on.
    int heldStep = -1, heldSlice = -1;
    StepFlags heldWord = 0;
    for (int k = 0; k < numSamples; ++k)
    {
        // p runs in played time, which bps moves on, while steps and hits are laid out in straight
        // time, so they are compared with s.
        s = std::min (unswing (p), lastBeat);

        // A new step, or the same step again after the play position wrapped (a one-step pattern).
        const bool wrapped = lastStraightPosition >= 0.0 && s < lastStraightPosition - 0.5 * L;
        lastStraightPosition = s;
        const bool isNew = currentStep < 0 || currentStep >= n || s < stepStart (currentStep)
                           || s >= stepEnd (currentStep) || wrapped;
        const int m = isNew ? sliceMap.sliceAt (s) : currentStep;
        if (m != heldStep)
        {
            heldStep = m;
            heldSlice = straight ? m : playable (orderOf (m));
            heldWord = straight ? 0u : wordOf (m);
        }
        const int o = heldSlice;
        const StepFlags w = heldWord;

        if (stepRest (w))
        {
            if (isNew)
            {
                currentStep = m;
                currentHit = -1;
                stutterRepeatsLeft = 0;
                // No new trigger comes to fade voices that were left to the next step, so their
                // fade is moved to finish at their end, though never to a point already passed.
                // Voices with a fade planned inside their region keep it.
                for (auto& v : voices)
                    if (v.active && ! v.fadingOut() && v.speed > 0.0 && v.fadeAt > v.end)
                        v.fadeAt = std::max (v.end - longFade * v.speed, v.position);
            }
            nextHitBeat = noHit;
        }
        else if (stepReverse (w) || stepPitch (w) != 0 || stepStutter (w) != 0)
        {
            if (isNew)
            {
                triggerVoice (m, o, w, p, true);
                double u = 0.0;
                const int pieces = stepStutter (w) != 0 ? stutterDivision (stepStutter (w), stepEnd (m) - stepStart (m), u) : 0;
                stutterPieceBeats = u;
                stutterRepeatsLeft = std::max (0, pieces - 1);
                nextRepeatBeat = stepStart (m) + u;
                // Entering more than a quarter of a piece late drops the repeats, and the slice
                // plays on from where it would have been.
                if (pieces >= 2 && s >= stepStart (m) + u / 4.0)
                    stutterRepeatsLeft = 0;
            }
            else if (stutterRepeatsLeft >= 1 && s >= nextRepeatBeat)
            {
                --stutterRepeatsLeft;
                nextRepeatBeat += stutterPieceBeats;
                triggerVoice (m, o, w, p, false);
            }
            nextHitBeat = noHit;
        }
        else
        {
            const int played = o >= 0 ? o : m;
            // The same distance into the slice as s is into the step, in the slice's own beats,
            // since that is how its hits are listed. With no playable slice the step's own one
            // merely supplies the indices, and triggerHitVoice gets the -1.
            const double src = s - stepStart (m) + stepStart (played);
            if (isNew || src >= nextHitBeat)
            {
                const int firstIndex = sliceMap.firstHit[(size_t) played];
                const int endIndex = sliceMap.firstHit[(size_t) played + 1];
                int h = firstIndex;
                // Finds the last hit at or before the position, so that playback starting inside a
                // slice picks up the hit that would be sounding.
                for (int i = firstIndex + 1; i < endIndex && sliceMap.hitBeat[(size_t) i] <= src; ++i)
                    h = i;
                nextHitBeat = h + 1 < endIndex ? sliceMap.hitBeat[(size_t) h + 1] : noHit;

                bool starts = true;
                if (isNew)
                    stutterRepeatsLeft = 0;
                else if (h == currentHit)
                    starts = false;

                if (starts)
                {
                    const double remaining = std::min (stepEnd (m) - s, nextHitBeat - src);
                    double rests = 0.0;
                    // Adds up the run of rests directly after this step, going round the pattern's
                    // end and stopping before it comes back to this step.
                    if (h == endIndex - 1 && ! straight)
                    {
                        const int c = std::min ((int) sliceCount.load (std::memory_order_relaxed), n);
                        for (int j = 1; j < c; ++j)
                        {
                            const int step = (m + j) % c;
                            if (! stepRest (wordOf (step)))
                                break;
                            rests += stepEnd (step) - stepStart (step);
                        }
                    }
                    triggerHitVoice (m, o, h, src - sliceMap.hitBeat[(size_t) h], remaining, rests, w);
                }
            }
        }

        Sums sums;
        for (auto& v : voices)
            if (v.active)
                renderVoice (v, sums);

        if (sums.reverbLeft != 0.0f || sums.reverbRight != 0.0f || sums.delayLeft != 0.0f || sums.delayRight != 0.0f)
        {
            // The modulation has to catch up before new sound goes in, or it would be behind where
            // uninterrupted running would have taken it.
            if (skipped > 0)
            {
                sends.advanceModulation (skipped);
                skipped = 0;
            }
            // Any send starts the five seconds afresh and clears the decay counted so far.
            sendTail = (std::int32_t) (5.0 * sampleRate);
            sendTailDecayDb = 0.0;
            sendsQuietLeft = 0;
        }

        const int at = startSample + k;
        // With the sends at rest the dry mix goes straight to the buffer. After an early stop the
        // remainder of the five seconds is still counted down, and then comes the full reset that
        // a complete tail ends with.
        if (sendTail <= 0)
        {
            out0[at] += sums.mixLeft;
            if (out1 != nullptr)
                out1[at] += sums.mixRight;
            if (sendsQuietLeft > 0)
            {
                ++skipped;
                if (--sendsQuietLeft == 0)
                {
                    sends.reset();
                    skipped = 0;
                }
            }
        }
        else
        {
            buses[0][busFill] = sums.reverbLeft;
            buses[1][busFill] = sums.reverbRight;
            buses[2][busFill] = sums.delayLeft;
            buses[3][busFill] = sums.delayRight;
            buses[4][busFill] = sums.mixLeft;
            buses[5][busFill] = sums.mixRight;
            if (++busFill == busSize)
                mixSends (buffer, at - busSize + 1, channels, delayTime);
            if (tailDecay < 0.0)
                tailDecay = sends.tailDecayPerSample (delayTime);
            sendTailDecayDb += tailDecay;
            // At 0.001 dB a sample the 140 dB are reached after 140000 samples, well inside the
            // 240000 of five seconds at 48000 Hz. A decay of 0 never gets there, so such a tail
            // runs its full time.
            if (--sendTail == 0 || (stopsEarly && sendTailDecayDb >= quietTailDb))
            {
                // The partly filled bus still holds dry sound as well as sends, so it has to go
                // out before the lines are cleared.
                if (busFill > 0)
                    mixSends (buffer, at - busFill + 1, channels, delayTime);
                // Stopped early, the sends hold nothing worth hearing any more, but the next send within
                // the five seconds has to find their modulation where running on would have left it.
                if (sendTail > 0)
                    sends.clearLines();
                else
                    sends.reset();
                sendsQuietLeft = sendTail;
                sendTail = 0;
            }
        }

        p += bps;
        if (p >= L)
        {
            p -= L;
            // For a step longer than the whole loop, where taking L off once is not enough.
            if (p >= L)
                p = std::fmod (p, L);
        }
    }

    // The bus holds samples of this buffer, so it is emptied here and none are carried into the
    // next render.
    if (busFill > 0)
        mixSends (buffer, startSample + numSamples - busFill, channels, delayTime);
    // The count is local to this call, so what is left of it must be applied before returning.
    if (skipped > 0)
        sends.advanceModulation (skipped);

    shownStep.store (currentStep, std::memory_order_relaxed);
    if (currentStep < 0 || currentStep >= n)
    {
        shownSlice.store (-1, std::memory_order_relaxed);
        shownPosition.store (-1.0, std::memory_order_relaxed);
    }
    else
    {
        const int shown = straight ? currentStep : playable (order[(size_t) currentStep].load (std::memory_order_relaxed));
        shownSlice.store (shown, std::memory_order_relaxed);
        // The position shown is in the beats of the slice that sounds: a step at 1.0 playing the
        // slice at 3.0 shows 3.1 when s is 1.1. It is -1 when no slice is playable.
        shownPosition.store (shown < 0 ? -1.0 : s - stepStart (currentStep) + stepStart (shown), std::memory_order_relaxed);
    }
    // The map belongs to the caller and need not outlive the call, so stepStart and stepEnd may be
    // used only during a render.
    playMap = nullptr;
}
