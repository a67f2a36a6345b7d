/*
 * Plays the sliced loop in time with the song or, in preview, on its own clock, and renders an
 * unaltered counterpart into dryBuffer. renderDicedLoop turns the transport into a beat position,
 * detects jumps, splits the block where a pass may change, and then applies gain and drive. It
 * leaves its start beat and beats per sample in cleanStartBeat and cleanBeatsPerSample, from which
 * renderCleanLoop works. In both, a negative expected beat means there is no continuous playback
 * to carry on from.
 */
#include "processor/KestovarProcessor.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"

#include <cmath>

namespace
{
// The tempo at which the loop plays at its recorded speed: 8 beats in 192000 samples at 48000 Hz
// give 120 BPM. An empty loop falls back to 120.
double loopOwnTempo (const LoopData& loop)
{
    const int len = loop.audio.getNumSamples();
    if (len <= 0)
        return 120.0;
    return loop.beats * 60.0 * loop.sampleRate / (double) len;
}
} // namespace

void KestovarProcessor::onNewSliceMap()
{
    mainPlayer.reset();
}

void KestovarProcessor::onPlayerReset()
{
    mainPlayer.reset();
}

void KestovarProcessor::renderDicedLoop (juce::AudioBuffer<float>& buffer, bool playing, double beat, double hostBpm)
{
    const int n = buffer.getNumSamples();
    if (audioLoop == nullptr || audioMap == nullptr || audioMap->sliceCount() == 0)
        return;
    const auto& loopRef = *audioLoop;
    const auto& map = *audioMap;
    const double rate = currentSampleRate.load();

    // 2: a total bypass stops the player clean
    if (fullyBypassed)
    {
        if (playerActive.load())
        {
            mainPlayer.reset();
            playerActive = false;
        }
        // Makes the first block after the bypass count as a jump, so it starts from a reset
        // player.
        expectedBlockBeat = -1.0;
        return;
    }

    // 3: the tempo the players follow
    const bool previewOn = preview.load();
    double tempo = hostBpm;
    // A preview with the song stopped runs at the loop's own tempo. While the song plays, a usable
    // host tempo wins even in preview.
    if (tempo <= 0.0 || (previewOn && ! playing))
        tempo = loopOwnTempo (loopRef);
    if (! std::isfinite (tempo) || tempo <= 0.0)
        tempo = 120.0;
    tempo = juce::jlimit (1.0, 1000.0, tempo);
    tempoInUse = tempo;
    // Beats per sample, the unit for the position steps below; 120 BPM at 48000 Hz gives 1/24000.
    const double g = tempo / 60.0 / rate;

    // 4: the play button
    if (previewOn != lastPreview)
    {
        mainPlayer.reset();
        expectedBlockBeat = -1.0;
        lastPreview = previewOn;
    }
    mainPlayer.setStraight (previewOn);

    // 5: per-block settings
    mainPlayer.setSwing (juce::jlimit (0.5, 0.75, paramValue (Param::swing) / 100.0), cutInUse.load() < 2 ? 0.25 : 0.5);
    mainPlayer.transpose = juce::jlimit (-24.0f, 24.0f, paramValue (Param::transpose));
    // The send amount stays at 0 up to a chaos of 30 and then rises evenly: 65 gives 0.5 and 100
    // gives 1.
    mainPlayer.setSendSettings (juce::jlimit (0.0f, 1.0f, (paramValue (Param::chaos) / 100.0f - 0.3f) / 0.7f),
                                paramValue (Param::reverb) > 0.5f);

    // DRIVE runs only on two channels; only then does the pattern run ahead by its delay.
    const bool driveRuns = ! previewOn && buffer.getNumChannels() >= 2;
    const int latency = driveRuns ? drive.getLatencySamples() : 0;

    // 6: position
    double b = 0.0;
    if (playing)
    {
        // The delay is in milliseconds: 10 ms at 120 BPM moves the position back by 0.02 beats.
        b = beat - paramValue (Param::trackdelay) * 0.001 * tempo / 60.0;
        // Stored before the latency is added, because the clean loop doesn't pass through DRIVE.
        cleanStartBeat = b;
        if (! previewOn)
            b += latency * g;
        freeRunPosition = 0.0;
        playerActive = true;
        loopPlayed = true;
    }
    else if (! previewOn)
    {
        if (playerActive.load())
        {
            mainPlayer.reset();
            playerActive = false;
            expectedBlockBeat = -1.0;
        }
        freeRunPosition = 0.0;
        return;
    }
    else
    {
        b = freeRunPosition;
        cleanStartBeat = b;
        // The preview keeps its own beat count, which starts at 0 and moves on by one block at a
        // time.
        freeRunPosition += n * g;
        playerActive = true;
        loopPlayed = true;
    }
    cleanBeatsPerSample = g;

    const double loopBeats = map.loopBeats > 0.0 ? map.loopBeats : 4.0;

    // 7: a jump starts everything clean; DRIVE is primed with what precedes the new position
    if (expectedBlockBeat < 0.0 || std::abs (expectedBlockBeat - b) > 0.02)
    {
        mainPlayer.reset();
        drive.reset();
        forgetFills();
        // Set to the current pass so that the loop below doesn't take the jump itself for a
        // completed pass.
        passIndex = std::floor (b / loopBeats + 1.0e-9);
        if (latency > 0 && ! previewOn && preRoll.getNumSamples() >= latency)
        {
            preRoll.clear();
            // The lead-in starts one latency earlier and wraps at the loop start: 0.01 beats
            // before beat 0 of a 4-beat loop is 3.99. fmod keeps the sign, hence the correction.
            // Gain comes before drive here too, as in the main path.
            double start = std::fmod (b - latency * g, loopBeats);
            if (start < 0.0)
                start += loopBeats;
            mainPlayer.render (preRoll, 0, latency, start, g, loopRef, map);
            preRoll.applyGain (0, latency, trimGain.getTargetValue());
            drive.process (preRoll, latency, getDriveAmount());
        }
    }

    // 8: sub-blocks end at each pass of the loop and at every fourth song beat
    const double blockStart = b;
    int done = 0;
    while (done < n)
    {
        const double p = std::floor (b / loopBeats + 1.0e-9);
        // A new pass either counts and rolls or, with keep on or in the reduced edition, only
        // plans a fill. Within a pass just the fill is planned. Preview does neither.
        if (p != passIndex)
        {
            passIndex = p;
            if (! previewOn)
            {
                if (reducedEdition || paramValue (Param::keep) > 0.5f)
                    planFillForSubBlock (b, loopBeats);
                else
                    countPassAndRoll (b, loopBeats);
            }
        }
        else if (! previewOn)
            planFillForSubBlock (b, loopBeats);

        double pos = b - std::floor (b / loopBeats + 1.0e-9) * loopBeats;
        pos = std::max (0.0, pos);
        const int toPassEnd = (int) std::ceil ((loopBeats - pos) / g);
        // Samples to the next multiple of four beats. From beat 3.99 at 1/24000 beats per sample
        // that is 240, so in an 8-beat loop a 512-sample block splits into 240 and 272. The tiny
        // subtraction keeps rounding from adding a sample.
        const int toFour = std::max (1, (int) std::ceil (((std::floor (b * 0.25 + 1.0e-9) + 1.0) * 4.0 - b) / g - 1.0e-9));
        int length = std::min (toFour, toPassEnd);
        // At least one sample must be rendered, or the loop would never end.
        if (length <= 0)
            length = 1;
        length = std::min (length, n - done);

        mainPlayer.render (buffer, done, length, pos, g, loopRef, map);
        handOverPendingFill();

        done += length;
        // Worked out from the block start each time, so rounding errors don't add up over the
        // sub-blocks.
        b = blockStart + done * g;
    }

    // 9
    expectedBlockBeat = blockStart + n * g;

    // 10: TRIM
    trimGain.setTargetValue (getTrimGain());
    // A settled gain is applied in one go. While it moves, the smoother advances once per sample
    // and all channels share that value, otherwise the ramp would run too fast and differ between
    // channels.
    if (! trimGain.isSmoothing())
        buffer.applyGain (0, n, trimGain.getCurrentValue());
    else
        for (int i = 0; i < n; ++i)
        {
            const float t = trimGain.getNextValue();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * t);
        }

    // 11: DRIVE
    if (driveRuns)
        drive.process (buffer, n, getDriveAmount());
}

void KestovarProcessor::renderCleanLoop (int n)
{
    if (loopPlayed && audioLoop != nullptr && audioMap != nullptr && audioMap->sliceCount() > 0)
    {
        // The clean loop repeats over loadedBeats, and scale converts those beats to the map's.
        // With 8 loaded beats and a map of 4, position 6 becomes 3, and the step per sample is
        // halved as well.
        const double cycle = std::max (1, audioLoop->loadedBeats);
        const double scale = audioMap->loopBeats / cycle;
        // Continuity is tracked separately from the main player, since this position has no
        // latency added.
        if (cleanNextBeat < 0.0 || std::abs (cleanNextBeat - cleanStartBeat) > 0.02)
            cleanPlayer.reset();
        cleanPlayer.transpose = 0.0f;
        const double g = cleanBeatsPerSample;
        int i = 0;
        while (i < n && g > 0.0)
        {
            double position = std::fmod (cleanStartBeat + i * g, cycle);
            if (position < 0.0)
                position += cycle;
            // Each chunk ends where the cycle wraps, and is at least one sample long so the loop
            // moves on.
            const int chunk = juce::jlimit (1, n - i, (int) std::ceil ((cycle - position) / g));
            cleanPlayer.render (dryBuffer, i, chunk, position * scale, g * scale, *audioLoop, *audioMap);
            i += chunk;
        }
        cleanNextBeat = cleanStartBeat + n * g;
    }
    else
    {
        // Resets the player once when clean playback ends; the -1 below keeps later idle blocks
        // from repeating it.
        if (cleanNextBeat >= 0.0)
            cleanPlayer.reset();
        cleanNextBeat = -1.0;
    }
}
