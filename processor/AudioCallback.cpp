#include "processor/KestovarProcessor.h"

#include <cmath>

namespace
{
// halves away from zero
int roundAway (double v) { return (int) std::lround (v); }

// Looks at two channels at most. A peak that isn't finite counts as silence, so it can't move the
// sound marks.
float inputPeak (const juce::AudioBuffer<float>& buffer, int inputChannels)
{
    const int chans = std::min ({ 2, inputChannels, buffer.getNumChannels() });
    float peak = 0.0f;
    for (int ch = 0; ch < chans; ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return std::isfinite (peak) ? peak : 0.0f;
}
} // namespace

void KestovarProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;
    // A host may call before prepareToPlay: the track passes untouched, and outputs it does not
    // feed (left holding whatever the host had there) are silenced.
    if (! prepared)
    {
        for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, total);
        return;
    }

    // Offline, the timer's work for the song time reached so far runs before this block plays.
    songTicks.beforeBlock (isNonRealtime(), currentSampleRate.load(), total);

    juce::AudioPlayHead::PositionInfo position;
    bool hasPosition = false;
    if (auto* head = getPlayHead())
        if (auto pos = head->getPosition())
        {
            position = *pos;
            hasPosition = true;
        }

    // Blocks longer than announced are processed in pieces of the size prepareToPlay gave the
    // buffers, so no buffer ever has to grow here.
    const int chunk = preparedBlockSize;
    for (int start = 0; start < total; start += chunk)
    {
        const int n = std::min (chunk, total - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        if (start > 0 && hasPosition)
        {
            const double bpm = position.getBpm().orFallback (0.0);
            const double rate = currentSampleRate.load();
            const double secondsOn = (double) chunk / rate;
            if (auto ppq = position.getPpqPosition())
                position.setPpqPosition (*ppq + secondsOn * (bpm > 0.0 ? bpm : 120.0) / 60.0);
            if (auto secs = position.getTimeInSeconds())
                position.setTimeInSeconds (*secs + secondsOn);
        }
        processChunk (piece, hasPosition ? &position : nullptr, hasPosition);
    }
}

void KestovarProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead::PositionInfo* position, bool)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // Stage 1: the bypass wrapper around the engine.
    const float target = isBypassed() ? 1.0f : 0.0f;
    // Comparing floats exactly works here because the ramp below is clamped to its target and so
    // lands on exactly 0 or 1.
    if (target == 0.0f && bypassRamp == 0.0f)
    {
        fullyBypassed = false;
        runEngine (buffer, position);
    }
    else
    {
        // The engine overwrites the buffer, so the input has to be saved before it runs.
        const int copyChannels = std::min (channels, bypassCopy.getNumChannels());
        for (int ch = 0; ch < copyChannels; ++ch)
        {
            if (buffer.hasBeenCleared())
                bypassCopy.clear (ch, 0, n);
            else
                bypassCopy.copyFrom (ch, 0, buffer, ch, 0, n);
        }
        // True only when the ramp had already reached 1 before this chunk, not while it is still
        // fading.
        fullyBypassed = target == 1.0f && bypassRamp == 1.0f;
        runEngine (buffer, position);
        // A full fade takes 20 ms, which is 960 steps at 48000 Hz. The lower bound of one sample
        // avoids a division by zero.
        const float step = 1.0f / (float) std::max (1.0, 0.02 * currentSampleRate.load());
        for (int i = 0; i < n; ++i)
        {
            bypassRamp = target > bypassRamp ? std::min (target, bypassRamp + step) : std::max (target, bypassRamp - step);
            for (int ch = 0; ch < copyChannels; ++ch)
            {
                const float out = buffer.getSample (ch, i);
                // At full bypass the copy is used alone: a NaN from the engine would stay NaN even
                // when multiplied by zero.
                buffer.setSample (ch, i, bypassRamp >= 1.0f ? bypassCopy.getSample (ch, i)
                                                            : (1.0f - bypassRamp) * out + bypassRamp * bypassCopy.getSample (ch, i));
            }
        }
    }

    // Stage 4: one bad sample silences the block and starts everything clean.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* d = buffer.getReadPointer (ch);
        bool bad = false;
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (d[i]))
            {
                bad = true;
                break;
            }
        if (bad)
        {
            buffer.clear();
            resetAfterBadBlock();
            nanSeen = true;
            break;
        }
    }
}

float KestovarProcessor::mixGainTarget() const
{
    // Turns the percentage into a gain from 0 to 1. The full edition needs no such case for THRU,
    // because runEngine returns before the mix.
    return (reducedEdition && recordArmed.load()) ? 0.0f : paramValue (Param::mix) / 100.0f;
}

void KestovarProcessor::resetAfterBadBlock()
{
    // Every stage that holds audio is cleared, so one bad block cannot keep the plug-in silent.
    mainPlayer.reset();
    cleanPlayer.reset();
    forgetFills();
    drive.reset();
    expectedBlockBeat = -1.0;
    cleanNextBeat = -1.0;
    bypassRamp = isBypassed() ? 1.0f : 0.0f;
    // Both gains jump to their targets, so no half-finished fade carries on after the reset.
    mixGain.setCurrentAndTargetValue (mixGain.getTargetValue());
    trimGain.setCurrentAndTargetValue (trimGain.getTargetValue());
    playerActive = false;
}

void KestovarProcessor::runEngine (juce::AudioBuffer<float>& buffer, const juce::AudioPlayHead::PositionInfo* position)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int inputChannels = getTotalNumInputChannels();
    const double rate = currentSampleRate.load();

    // 1: take over new loop pointers when the message thread is not holding them. Offline the
    // block waits for them, so a render never depends on when the message thread held the lock.
    if (songTicks.isOffline() ? (loopLock.enter(), true) : loopLock.tryEnter())
    {
        if (audioLoop != loop)
            audioLoop = loop;
        if (audioMap != sliceMap)
        {
            audioMap = sliceMap;
            expectedBlockBeat = -1.0;
            onNewSliceMap();
        }
        loopLock.exit();
    }

    // 2: the host transport, with its fallbacks.
    double tempo = 0.0, beat = 0.0, barBeats = 4.0;
    bool playing = false;
    if (position != nullptr)
    {
        const double bpm = position->getBpm().orFallback (0.0);
        tempo = (std::isfinite (bpm) && bpm > 0.0) ? bpm : 0.0;
        if (auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
            beat = *ppq;
        else if (auto secs = position->getTimeInSeconds(); secs && std::isfinite (*secs))
            beat = *secs * (tempo > 0.0 ? tempo : 120.0) / 60.0;
        playing = position->getIsPlaying();
        if (auto sig = position->getTimeSignature(); sig && sig->numerator >= 1 && sig->denominator >= 1)
            barBeats = sig->numerator * 4.0 / sig->denominator;
    }
    if (! std::isfinite (barBeats) || barBeats <= 0.0)
        barBeats = 4.0;

    // 3: publish
    audioBlockCount.fetch_add (1, std::memory_order_relaxed);
    songPlaying = playing;
    songBeat = beat;
    hostTempo = tempo;
    beatsPerBar = barBeats;

    const float peak = inputPeak (buffer, inputChannels);

    // 4: the played-beats clock and the marks recording needs
    if (playing)
    {
        const double w = tempo > 0.0 ? tempo : 120.0;
        const double blockBeats = n * w / 60.0 / rate;
        const double clockAtStart = playedBeats.load();
        playedBeats = clockAtStart + blockBeats;
        songBeatAtBlockEnd = beat + blockBeats;
        if (wasPlaying && expectedSongBeat >= 0.0)
        {
            const double diff = expectedSongBeat - beat;
            if (diff > 0.1)
            {
                const int bars = roundAway (diff / barBeats);
                if (bars >= 1 && std::abs (diff - bars * barBeats) < 0.1)
                {
                    const double barStart = std::floor (beat / barBeats + 1.0e-9) * barBeats;
                    double offset = beat - barStart;
                    if (offset < 0.1 || offset > barBeats - 0.1)
                        offset = 0.0;
                    wrapBars = bars;
                    wrapClock = clockAtStart;
                    wrapOffset = offset;
                    ++wrapCount;
                }
            }
            // Also for a cycle a little off whole bars: the recorder starts a new segment on it, so
            // the bars before it are what can be taken.
            const double jump = beat - expectedSongBeat;
            const double inBars = jump / barBeats;
            if (std::abs (jump) > 0.02 && std::abs (jump - std::round (inBars) * barBeats) > 0.02)
            {
                jumpClock = clockAtStart;
                jumpOffset = expectedSongBeat - std::floor (expectedSongBeat / barBeats + 1.0e-9) * barBeats;
                ++jumpCount;
            }
        }
        if (! wasPlaying)
            playStartClock = clockAtStart;
        expectedSongBeat = beat + blockBeats;
        if (peak > 0.00316f)
        {
            if (lastSoundClock.load() < clockAtStart - 1.0)
                soundStartClock = clockAtStart;
            lastSoundClock = clockAtStart + blockBeats;
        }
    }
    else
    {
        songBeatAtBlockEnd = beat;
        expectedSongBeat = -1.0;
    }

    // 5: switch MIX WITH TRACK on once the track has carried sound
    if (! mixWithTrack.load() && ! mixWithPinned.load() && inputChannels > 0)
    {
        if (peak > 0.001f)
            soundSeconds += (double) n / rate;
        if (soundSeconds >= 0.1)
            mixWithTrack = true;
    }

    // 6
    if (wasPlaying && ! playing)
        preview = false;
    wasPlaying = playing;

    // 7: feed the capture recorder with the untouched input
    captureRecorder.trackDelay = roundAway (paramValue (Param::trackdelay) * 0.001 * rate);
    captureRecorder.pushBlock (buffer, inputChannels, playing, beat, tempo > 0.0 ? tempo : 120.0, barBeats);

    // 8: the full edition's THRU passes the track through untouched
    if (thruOn.load())
    {
        preview = false;
        if (playerActive.load())
        {
            onPlayerReset();
            playerActive = false;
        }
        expectedBlockBeat = -1.0;
        return;
    }

    // 9: the dry signal
    const int dryChannels = std::min (2, channels);
    for (int ch = 0; ch < dryChannels; ++ch)
    {
        if (buffer.hasBeenCleared() || ch >= inputChannels)
            dryBuffer.clear (ch, 0, n);
        else
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);
    }
    for (int ch = 0; ch < channels; ++ch)
        buffer.clear (ch, 0, n);
    loopPlayed = false;

    // 10
    renderDicedLoop (buffer, playing, beat, tempo);

    // 11: the mix gain; the diced sound is held back while the reduced edition records
    mixGain.setTargetValue (mixGainTarget());

    // 12: the clean loop under MIX WITH LOOP
    const bool mixing = mixGain.isSmoothing() || mixGain.getTargetValue() < 0.9999f;
    if (mixing && ! mixWithTrack.load())
    {
        for (int ch = 0; ch < dryChannels; ++ch)
            dryBuffer.clear (ch, 0, n);
        renderCleanLoop (n);
    }
    else
        cleanNextBeat = -1.0;

    // 13: the sine/cosine mix
    if (mixing)
    {
        const auto gainsAt = [] (float g) {
            const float halfPi = juce::MathConstants<float>::halfPi;
            const float wet = g >= 1.0f ? 1.0f : std::pow (std::max (0.0f, std::sin (g * halfPi)), 1.5f);
            const float dry = g <= 0.0f ? 1.0f : (g >= 1.0f ? 0.0f : std::pow (std::max (0.0f, std::cos (g * halfPi)), 1.5f));
            return std::pair<float, float> { wet, dry };
        };
        if (! mixGain.isSmoothing())
        {
            // A resting gain: its curve once for the block.
            const auto [wet, dry] = gainsAt (juce::jlimit (0.0f, 1.0f, mixGain.getTargetValue()));
            for (int ch = 0; ch < dryChannels; ++ch)
            {
                auto* out = buffer.getWritePointer (ch);
                const auto* under = dryBuffer.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                    out[i] = dry * under[i] + wet * out[i];
            }
        }
        else
            for (int i = 0; i < n; ++i)
            {
                const auto [wet, dry] = gainsAt (juce::jlimit (0.0f, 1.0f, mixGain.getNextValue()));
                for (int ch = 0; ch < dryChannels; ++ch)
                    buffer.setSample (ch, i, dry * dryBuffer.getSample (ch, i) + wet * buffer.getSample (ch, i));
            }
    }
}
