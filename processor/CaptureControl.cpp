// Recording a loop from the track: arming, deciding each tick which bars to take, and turning a
// finished capture into a file that becomes the loop.
#include "processor/KestovarProcessor.h"
#include "processor/ActivityLog.h"
#include "engine/HitAnalysis.h"
#include "engine/LoopData.h"
#include "engine/WavWriter.h"
#include "library/LibraryFolders.h"
#include "library/LoopFile.h"
#include "library/LoopLists.h"
#include "platform/Clock.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"

#include <cmath>
#include <cstring>

namespace
{
// lround rounds halves away from zero whatever the floating-point rounding mode: 1.5 gives 2 and
// -1.5 gives -2.
int nearestAway (double x) { return (int) std::lround (x); }
juce::String barsWord (int n) { return n == 1 ? " bar" : " bars"; }

// A 64-bit FNV-1a mix of the samples' bits.
juce::int64 seedOfAudio (const juce::AudioBuffer<float>& audio)
{
    juce::uint64 h = 0xcbf29ce484222325ull;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* d = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            // Copying the bits avoids reading a float through an integer pointer, which C++ does
            // not allow. Equal values with different bits, such as 0.0 and -0.0, give different
            // seeds.
            std::memcpy (&bits, d + i, sizeof bits);
            // Folds in a whole 32-bit sample per step, not single bytes. The xor comes before the
            // multiply, so the order of samples and channels counts, and the unsigned product
            // simply wraps.
            h = (h ^ bits) * 0x100000001b3ull;
        }
    }
    return (juce::int64) h;
}
} // namespace

bool KestovarProcessor::isWholeLoopMode() const
{
    // With captureBars at 0 the full edition has no fixed length either, so the host's cycle, a
    // silence or the longest allowed take decides where the recording ends.
    return reducedEdition || captureBars == 0;
}

int KestovarProcessor::getMaxCaptureBars() const
{
    const double tempo = getHostTempo();
    const double bar = getBeatsPerBar();
    // tempo * 43 / 60 is the number of beats in 43 seconds, so slow songs get fewer bars. At 40
    // BPM in 4/4 that is 28.67 beats, or 7 whole bars; at 120 BPM it is 21.5 bars, held to 8. Very
    // long bars still give 1.
    return juce::jlimit (1, 8, (int) std::floor (tempo * 43.0 / 60.0 / bar));
}

// The recording has not begun (or starts over): no bar line taken, no end fixed.
void KestovarProcessor::restartRecordingMarks()
{
    recordStart = -1.0;
    recordEnd = -1.0;
    finishingBar = false;
}

// Clearing grabPending matters as much as withdrawing the request: a result that still arrives is
// then dropped by takeCaptureResult.
void KestovarProcessor::withdrawGrab()
{
    captureRecorder.withdrawRequest();
    grabPending = false;
}

// Arms the recording without choosing a start; advanceCapture picks the bar line on a later tick.
// The reduced edition has its own flag, while in the full edition THRU and CAPTURE exclude each
// other, so one is set as the other is cleared.
void KestovarProcessor::startRecording (bool thru)
{
    if (reducedEdition)
        recordArmed = true;
    else
    {
        thruOn = thru;
        captureOn = ! thru;
        if (thru)
            preview = false;
    }
    restartRecordingMarks();
    pendingLoopTake = -1.0;
    waitingForSound = false;
    // Everything is measured from here on the played-beats clock. Sound heard up to this point
    // does not count as sound since arming, and a cycle that wrapped earlier is marked as seen, so
    // it cannot trigger a take.
    armClock = playedBeats.load();
    seenLoopCount = wrapCount.load();
    withdrawGrab();

    juce::String text = thru ? "THRU on: the track" : "CAPTURE on: KESTOVAR plays on";
    text << ", recording from the next bar line";
    if (! reducedEdition && captureBars > 0)
        text << " (" << captureBars << barsWord (captureBars) << ")";
    logMove (text);
}

void KestovarProcessor::stopRecording()
{
    // Read before the flags are cleared, so that stopping an idle recorder writes no log line.
    const bool wasArmed = isRecordArmed();
    recordArmed = false;
    thruOn = false;
    captureOn = false;
    restartRecordingMarks();
    pendingLoopTake = -1.0;
    waitingForSound = false;
    withdrawGrab();
    if (wasArmed)
        logMove (reducedEdition ? "THRU off (the dice)" : "Recording stopped (nothing taken)");
}

void KestovarProcessor::finishRecordingBar()
{
    // A second click while the bar is being finished, or while a grab is on its way, changes
    // nothing.
    if (! isRecordArmed() || finishingBar.load() || grabPending)
        return;
    // Brings the marks up to date first, because the click may come between two ticks. If that
    // already asks for a grab, the take is settled; if no bar line has been taken even now, there
    // is nothing to finish and the recording stops.
    advanceCapture();
    if (grabPending || ! isRecordArmed())
        return;
    if (recordStart.load() < 0.0)
    {
        stopRecording();
        return;
    }
    const double bar = beatsPerBar.load();
    const double clock = playedBeats.load();
    // Counts the bar being played as the last one. With a start at 8, a bar of 4 and the clock at
    // 13, floor (1.25) + 1 gives 2, so the end is 16. A start still ahead of the clock gives one
    // bar. The small addition keeps a clock a hair below a bar line from counting as the bar
    // before.
    int n = recordStart.load() > clock ? 1 : (int) std::floor ((clock - recordStart.load()) / bar + 1.0e-6) + 1;
    n = juce::jlimit (1, getMaxCaptureBars(), n);
    recordEnd = recordStart.load() + n * bar;
    finishingBar = true;
    logMove ("THRU clicked off: finishing bar " + juce::String (n));
}

void KestovarProcessor::clickThru()
{
    const juce::ScopedLock lock (stateLock);
    if (isRecordArmed())
    {
        logMove ("THRU clicked: finish the bar");
        finishRecordingBar();
    }
    else
        startRecording (true);
}

void KestovarProcessor::clickCapture (bool shift)
{
    if (shift)
    {
        // Must come before grabCapture: stopRecording withdraws any grab, so in the other order it
        // would cancel the one just asked for.
        stopRecording();
        logMove ("CAPTURE (Shift): the bars that have just played");
        grabCapture (0, captureBars > 0 ? captureBars : 4);
        return;
    }
    if (isRecordArmed())
    {
        logMove ("CAPTURE clicked: finish the bar");
        finishRecordingBar();
    }
    else
        startRecording (false);
}

void KestovarProcessor::togglePreview()
{
    // runEngine switches the preview off in each block while THRU is on, so THRU has to end before
    // the preview can start. This gives up the recording and any grab under way.
    if (! preview.load() && thruOn.load())
        stopRecording();
    preview = ! preview.load();
}

// back is the number of whole bars between the end of the take and the latest bar line; 0 means
// the take ends at that line.
void KestovarProcessor::takeBars (int bars, int back, const juce::String& reason)
{
    const int n = juce::jlimit (1, 8, bars);
    waitingForSound = false;
    logMove (juce::String ((reducedEdition || thruOn.load()) ? "THRU: " : "CAPTURE: ") + reason + " - taking "
             + juce::String (n) + barsWord (n));
    grabCapture (back, n);
}

// Call this after placeRequest, since it notes the recorder's current request generation, which
// takeCaptureResult compares with the result. It also stores the wall clock, the song time and the
// block count that captureWatchdog measures from.
void KestovarProcessor::markGrabPending (int bars, int back)
{
    const double tempo = getHostTempo();
    // The length of the bars in milliseconds plus six seconds of grace. Four bars of 4/4 at 120
    // BPM are 16 beats or 8000 ms, so the limit is 14000 ms.
    captureTimeoutMs = (back + bars) * beatsPerBar.load() * 60000.0 / tempo + 6000.0;
    grabPending = true;
    pressTime = platform::hiResMilliseconds();
    pressAudioMs = songTicks.audioMilliseconds();
    blocksAtPress = audioBlockCount.load();
    activeGrabGeneration = captureRecorder.requestGeneration.load();
}

void KestovarProcessor::grabCapture (int back, int bars)
{
    if (bars <= 0)
        bars = captureBars > 0 ? captureBars : 4;
    bars = std::min (bars, 8);
    back = std::max (0, back);
    captureRecorder.placeRequest ({ bars, back, songPlaying.load(), false });
    markGrabPending (bars, back);

    appendToLog (formatString ("CAPTURE pressed: %d bars%s; song %s at beat %.2f, %.2f BPM; THRU %s; DELAY %.1f ms; %d input channels",
                               bars, back > 0 ? (" ending " + juce::String (back) + " bar(s) back").toRawUTF8() : "",
                               songPlaying.load() ? "playing" : "stopped", songBeat.load(), hostTempo.load(),
                               thruOn.load() ? "on" : "off", (double) paramValue (Param::trackdelay),
                               getTotalNumInputChannels()));
}

// One tick of the recording's decisions, tried in a fixed order with at most one grab per call.
// Positions are on the played-beats clock, which keeps rising when the song position jumps back,
// so bars can be counted across a cycle.
void KestovarProcessor::advanceCapture()
{
    const int loops = wrapCount.load(), jumps = jumpCount.load();
    const bool loopChanged = loops != seenLoopCount, jumpChanged = jumps != seenJumpCount;
    // Both counts are taken over even when nothing is armed or a grab is pending; otherwise an old
    // wrap or jump would be acted on at a later tick. Several wraps between two ticks count as
    // one.
    seenLoopCount = loops;
    seenJumpCount = jumps;
    if (! isRecordArmed() || grabPending)
        return;

    const double rate = currentSampleRate.load();
    const double tempo = getHostTempo();
    const double bar = getBeatsPerBar();
    const double clock = playedBeats.load();
    // The track delay in beats: 4800 samples at 48000 Hz are 0.1 s, or 0.2 beats at 120 BPM.
    const double g = captureRecorder.trackDelay.load() / rate * tempo / 60.0;
    const double now = clock - g, last = lastSoundClock.load() - g;
    const double endBeat = songBeatAtBlockEnd.load();
    // Beats into the current bar: a song position of 9.5 with a bar of 4 gives 1.5. A position
    // just short of a bar line is counted as on it, and max turns the tiny negative rest into 0.
    // Subtracting h from the clock then carries the song's bar line over to the played-beats
    // clock.
    const double h = std::max (0.0, endBeat - std::floor (endBeat / bar + 1.0e-4) * bar);
    const double barLineClock = clock - h;
    const bool silentBar = bar <= now - last;
    const bool soundSinceArming = lastSoundClock.load() > armClock;
    const bool wholeLoop = isWholeLoopMode();
    const juce::String reason = wholeLoop ? "8 bars" : "its bars are done";
    const int largest = getMaxCaptureBars();

    // 1
    if (! songPlaying.load())
    {
        // Stopping the song drops the marks but leaves the recording armed, so playing again
        // starts a fresh take.
        restartRecordingMarks();
        pendingLoopTake = -1.0;
        waitingForSound = false;
        return;
    }

    // 2: a jump that is not whole bars takes what was recorded before it
    if (jumpChanged)
    {
        pendingLoopTake = -1.0;
        if (recordStart.load() >= 0.0 && ! waitingForSound.load())
        {
            const double jc = jumpClock.load();
            // Only whole bars before the jump count, and none past the fixed end. With a start at
            // 8, a bar of 4 and a jump at 17, 2.25 bars give 2.
            const int n = std::min ((int) std::floor ((std::min (recordEnd.load(), jc) - recordStart.load()) / bar + 0.001), largest);
            if (n > 0)
            {
                // jc - jumpOffset is the last bar line before the jump. A jump at 17, one beat
                // into its bar, puts it at 16; two bars from 8 also end at 16, so back is 0. Had
                // the end been fixed at 12, one bar would be taken, one bar back.
                const int back = std::max (0, nearestAway ((jc - jumpOffset.load() - (recordStart.load() + n * bar)) / bar));
                logMove (juce::String ((reducedEdition || thruOn.load()) ? "THRU: " : "CAPTURE: ")
                         + "the song jumped (a cycle that isn't whole bars) - taking the " + juce::String (n) + barsWord (n)
                         + " before it");
                captureRecorder.placeRequest ({ n, back, false, true });
                appendToLog (formatString ("CAPTURE pressed: %d bars from before the jump (%d bar(s) back); song at beat %.2f, %.2f BPM",
                                           n, back, songBeat.load(), hostTempo.load()));
                markGrabPending (n, back);
                return;
            }
        }
        // Not one full bar was recorded before the jump, so a new start is looked for at the new
        // place.
        restartRecordingMarks();
        return;
    }

    // 3: a loop that starts mid-bar is taken at the following bar line
    if (pendingLoopTake >= 0.0)
    {
        if (clock >= pendingLoopTake)
        {
            pendingLoopTake = -1.0;
            takeBars (pendingLoopBars, 0, "the loop came round");
        }
        // Until the bar line comes, the later steps stay out of it; they could otherwise take
        // other bars or move the marks.
        return;
    }

    // 4: the host's cycle started over
    if (loopChanged && soundSinceArming && wholeLoop)
    {
        const int cycleBars = wrapBars.load();
        if (cycleBars > largest)
        {
            // The cycle cannot be taken whole, so the marks are set to a take of the longest
            // length from the current bar line, and step 7 collects it once the clock reaches the
            // end.
            recordStart = barLineClock;
            recordEnd = barLineClock + largest * bar;
            finishingBar = false;
            logMove ("THRU: the loop is over " + juce::String (largest) + " bars - recording its first " + juce::String (largest));
            return;
        }
        // The cycle must have been played through since playback began, with 0.3 beats of
        // tolerance: four bars of 4 need 15.7 beats. After a start in the middle of the cycle,
        // this wrap takes nothing and the steps below go on.
        if (wrapClock.load() - playStartClock.load() >= cycleBars * bar - 0.3)
        {
            const double offset = wrapOffset.load();
            if (offset > 0.0)
            {
                pendingLoopBars = cycleBars;
                // With a wrap at clock 32, one beat into a bar of 4, the next bar line is at 35.
                // The extra 0.02 puts the take just after that line, so the bar is complete.
                pendingLoopTake = wrapClock.load() + (bar - offset) + 0.02;
                waitingForSound = false;
                logMove ("THRU: the loop came round (it starts mid-bar) - taking it at the next bar line");
            }
            else
                takeBars (cycleBars, 0, "the loop came round");
            return;
        }
    }

    // 5: not begun yet
    if (recordStart.load() < 0.0)
    {
        if (soundSinceArming && ! silentBar)
        {
            waitingForSound = false;
            const double soundStart = soundStartClock.load();
            // True when the sound began in this bar and not before arming, which lets a bar
            // already under way be kept from its line.
            const bool soundStartedThisBar = soundStart - g >= barLineClock - 0.05 && soundStart > armClock - 0.05;
            // The current bar is used if playback covered its line and either less than a quarter
            // beat has passed or the sound began in it. With no delay, a line at 16, arming at 14
            // and sound from 17 start the take at 16. Sound that was already running before
            // arming, noticed at 17, makes it wait for 20.
            const double start = (barLineClock >= playStartClock.load() - 0.25 && (h < 0.25 || soundStartedThisBar))
                                     ? barLineClock
                                     : barLineClock + bar;
            recordStart = start;
            recordEnd = start + bar * (wholeLoop ? largest : std::min (largest, captureBars));
        }
        else
            waitingForSound = true;
        return;
    }

    // 6: in whole-loop mode, sound that stops takes the bars that had it
    if (wholeLoop && now >= recordStart.load() && silentBar && h > 0.05 && h < bar - 0.25)
    {
        // No sound came after the start, so there is nothing to take and the recording waits for
        // sound again.
        if (lastSoundClock.load() <= recordStart.load() + 0.05)
        {
            restartRecordingMarks();
            waitingForSound = true;
            return;
        }
        // Rounds up so that a partly filled last bar is kept: sound for 6 beats in bars of 4 gives
        // 2. A tail of up to 2% of a bar past a line adds no bar, and at least one is taken.
        const int k = std::max (1, (int) std::ceil ((last - recordStart.load()) / bar - 0.02));
        // If these bars would run past the fixed end, that end holds and step 7 takes the
        // recording.
        if (recordEnd.load() + 0.01 > recordStart.load() + k * bar)
        {
            takeBars (k, std::max (0, nearestAway ((barLineClock - (recordStart.load() + k * bar)) / bar)), "the sound stopped");
            return;
        }
    }

    // 7
    if (clock >= recordEnd.load())
        takeBars (nearestAway ((recordEnd.load() - recordStart.load()) / bar),
                  std::max (0, nearestAway ((barLineClock - recordEnd.load()) / bar)),
                  finishingBar.load() ? juce::String ("clicked off") : reason);
}

void KestovarProcessor::takeCaptureResult()
{
    CaptureResult result;
    if (! captureRecorder.takeResult (result))
        return;
    // A result for a grab that was withdrawn (stopped, given up) is dropped, never loaded.
    if (! grabPending || result.generation != activeGrabGeneration)
        return;
    finishCaptureGrab (result);
}

void KestovarProcessor::captureWatchdog()
{
    if (! grabPending)
        return;
    // In an offline render the song's time counts, not the wall clock's.
    const double elapsed = songTicks.isOffline() ? songTicks.audioMilliseconds() - pressAudioMs
                                                 : platform::hiResMilliseconds() - pressTime;
    const bool noAudio = audioBlockCount.load() == blocksAtPress && elapsed > 2000.0;
    // The length limit counts only while the song plays; with the song stopped, only the lack of
    // audio blocks ends the wait.
    const bool timedOut = elapsed > captureTimeoutMs && songPlaying.load();
    if (! noAudio && ! timedOut)
        return;
    withdrawGrab();
    statusText = noAudio ? "KESTOVAR gets no sound from the DAW: play the song, then capture"
                         : "The capture didn't finish: play the song, then capture";
    appendToLog ("CAPTURE gave up after " + juce::String (elapsed / 1000.0, 1) + " s: "
                 + (noAudio ? "the DAW sent no audio" : "no grab came back"));
    // The marks start over, so the tick does not ask again for the same bars at once.
    restartRecordingMarks();
    ++changeCount;
}

void KestovarProcessor::finishCaptureGrab (const CaptureResult& result)
{
    // Cleared before anything can fail, so no early return leaves the recorder waiting for a grab
    // that has already come.
    grabPending = false;
    appendToLog (formatString ("CAPTURE grab: asked %d bars; song %s at beat %.2f, bar line %.2f (%.0f-beat bars), %.2f BPM; %.1f s played since start/jump; DELAY %d samples",
                               result.barsAsked, result.playing ? "playing" : "stopped", result.songBeat, result.barLine,
                               result.barLength, result.tempo, result.secondsPlayed, result.trackDelay));

    auto failWith = [this] (const juce::String& message, bool logIt) {
        statusText = message;
        ++changeCount;
        if (logIt)
            appendToLog ("CAPTURE failed: " + message);
        // The recording stays armed but starts over: the same grab is not asked for again each tick.
        restartRecordingMarks();
    };

    if (result.message.isNotEmpty())
    {
        failWith (result.message, true);
        return;
    }

    auto folder = getCapturesFolder();
    folder.createDirectory();
    const auto name = "Capture " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S") + " "
                      + juce::String (juce::roundToInt (result.tempoAtGrab)) + " BPM";
    const auto file = platform::freshChildNamed (folder, name, ".wav");

    // Line the downbeat up, but only when the shifted audio still holds real drum hits.
    int offset = result.findBarOffset();
    LoopData probe;
    if (offset != 0)
    {
        probe.audio = copyWithOffset (result, offset);
        probe.sampleRate = result.sampleRate;
        const auto hits = detectHits (probe, 50.0f);
        const auto classes = probe.classifyHits (hits);
        int drumHits = 0;
        for (auto c : classes)
            drumHits += (c >= 1 && c <= 3) ? 1 : 0;
        // With fewer than two such hits the shift is given up: DELAY stays as it was and the
        // unshifted audio is saved.
        if (drumHits < 2)
            offset = 0;
    }
    if (offset != 0)
    {
        // The shift in samples as milliseconds: 480 samples at 48000 Hz are 10 ms. It is added to
        // the track delay, which runEngine passes to the recorder in each block.
        const float moved = (float) (offset * 1000.0 / result.sampleRate);
        setParameterByName ("trackdelay", juce::jlimit (-100.0f, 500.0f, paramValue (Param::trackdelay) + moved));
    }

    // the probe already holds the shifted audio when the offset was kept
    const auto audio = offset != 0 ? std::move (probe.audio) : copyWithOffset (result, 0);
    if (! writeWavFile (file, audio, result.sampleRate))
    {
        failWith ("Can't save the capture", false);
        return;
    }

    juce::String error;
    // The loop is read back from the file just written, so what plays is what was saved. The beat
    // count comes from the capture, which knows the length in song time.
    auto newLoop = readLoopFile (file, error);
    if (newLoop == nullptr)
    {
        failWith (error, false);
        return;
    }
    newLoop->beats = result.beats;
    newLoop->loadedBeats = result.beats;
    statusText.clear();

    // Asked before the flags are cleared. A Shift grab has already stopped the recording, so it
    // writes no line about one here.
    const bool wasRecording = isRecordArmed();
    recordArmed = false;
    thruOn = false;
    captureOn = false;
    restartRecordingMarks();
    waitingForSound = false;
    if (wasRecording)
    {
        // In the song's own bars: two bars of 3/4 are six beats.
        const int bars = result.barLength > 0.0 ? nearestAway (result.beats / result.barLength) : result.beats / 4;
        logMove (juce::String (reducedEdition ? "THRU off: " : "Recording done: ") + juce::String (bars) + barsWord (bars)
                 + " recorded, a new pattern");
    }

    if (reducedEdition)
    {
        // The throw after a capture is drawn from the captured sound itself: the same song gives
        // the same pattern however fast it is rendered, and another song another one.
        juce::Random fromTheCapture (seedOfAudio (newLoop->audio));
        diceChaosWith (true, fromTheCapture);
        ++captureCount;
    }
    setKeep (false);
    setLoopKind (analyseLoopKind (*newLoop).kind);
    installLoop (newLoop, {});
    tellHostStateChanged();

    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    // Near-silent audio is given as -120 dB, as the logarithm of zero has no finite value. A peak
    // of 0.5 gives about -6 dB.
    const double db = peak > 1.0e-6f ? 20.0 * std::log10 (peak) : -120.0;
    appendToLog (formatString ("CAPTURE done: %d beats, lineup moved %.1f ms, DELAY now %.1f ms, level %.1f dB, saved ",
                               result.beats, offset * 1000.0 / result.sampleRate, (double) paramValue (Param::trackdelay), db)
                 + file.getFileName());
    logLoopLoaded ("Loaded capture");
}

juce::String KestovarProcessor::getRecordingStatusText() const
{
    if (! isRecordArmed())
        return {};
    const int n = getRecordingBarNumber();
    // Tested before the play state, so a grab under way still shows when the song has stopped. The
    // bar number can be 0 by then, hence the lower limit of 1.
    if (grabPending || finishingBar.load())
        return "FINISHING BAR " + juce::String (std::max (1, n));
    if (! songPlaying.load())
        return "PLAY THE SONG TO RECORD";
    if (waitingForSound.load())
        return "WAITING FOR SOUND";
    if (n == 0)
        return "RECORDS FROM THE NEXT BAR";
    juce::String text = "RECORDING BAR " + juce::String (n);
    if (! reducedEdition && captureBars > 0)
        text << " OF " << std::min (getMaxCaptureBars(), captureBars);
    return text;
}

int KestovarProcessor::getRecordingBarNumber() const
{
    const double start = recordStart.load(), end = recordEnd.load(), clock = playedBeats.load();
    if (! isRecordArmed() || start < 0.0 || start > clock)
        return 0;
    const double bar = getBeatsPerBar();
    const int n = (int) std::floor ((clock - start) / bar) + 1;
    // Holds the number at the length of the take while the clock is past the end and the next tick
    // has not yet asked for the bars. A start at 8 and an end at 24 in bars of 4 stop it at 4.
    const int cap = end > start ? nearestAway ((end - start) / bar) : 8;
    return n < 1 ? 1 : std::min (n, cap);
}

float KestovarProcessor::getBarProgress() const
{
    // This also rules out a clock before the start, for which fmod would give a negative rest.
    if (getRecordingBarNumber() == 0)
        return 0.0f;
    const double bar = getBeatsPerBar();
    const double into = std::fmod (playedBeats.load() - recordStart.load(), bar);
    return (float) juce::jlimit (0.0, 1.0, into / bar);
}

juce::String KestovarProcessor::moveCapturesToTrash (const juce::StringArray& paths)
{
    logMove (formatString ("Captures to the Trash: %d", paths.size()));
    // The playing loop's path is noted before any file moves, so a match can be recognised after
    // the move.
    const auto current = copyLoopPointers().first;
    const juce::String currentPath = current != nullptr ? current->filePath : juce::String();
    bool currentMoved = false;
    juce::StringArray kept;
    const auto folder = getCapturesFolder();
    for (const auto& p : paths)
    {
        const juce::File f (p);
        // Paths outside the captures folder are skipped without being reported as kept.
        if (! liesBelow (f, folder))
            continue;
        // Only ever moved to the Trash; when that fails the file stays where it is.
        if (platform::moveToTrash (f))
            currentMoved = currentMoved || (currentPath.isNotEmpty() && juce::File (currentPath) == f);
        else
            kept.add (f.getFileName());
    }
    if (currentMoved)
    {
        // When the playing capture has gone, the first remaining one that loads takes its place;
        // with none, the loop is cleared.
        bool loaded = false;
        for (const auto& f : listCaptureFiles())
            if ((loaded = loadLoopFile (f)))
                break;
        if (! loaded)
            clearLoop();
    }
    // An empty result means that no move failed; otherwise the caller gets the same text as the
    // status line.
    if (kept.isEmpty())
        return {};
    statusText = "Can't move to the Trash: " + kept.joinIntoString (", ");
    ++changeCount;
    return statusText;
}
