/*
 * Records the incoming track into a two-channel ring and cuts whole bars out of it on request.
 * Positions are running sample counts, reduced modulo ringLength only when the ring is touched,
 * and songBeat is the song position that belongs to the sample at written. Each pushBlock stores
 * its audio, then looks at the request word, fixes a window ending on a bar line, and copies it
 * once enough audio past the end has arrived or playback has stopped. resultReady hands result and
 * window over: pushBlock fills them while it is false, and takeResult reads them while it is true.
 * The functions at the end look for a small timing shift in a finished recording and cut it out
 * with that shift.
 */
#include "processor/CaptureRecorder.h"
#include "engine/HitAnalysis.h"

#include <algorithm>
#include <cmath>

// Returns every field to its start value, so a reused result can't carry a length, message or
// generation over from the one before.
void CaptureResult::resetFields()
{
    audio.setSize (0, 0);
    sampleRate = 48000.0;
    tempoAtGrab = 120.0;
    beats = margin = length = 0;
    message.clear();
    barsAsked = trackDelay = 0;
    songBeat = -1.0;
    tempo = 120.0;
    barLength = 4.0;
    barLine = -1.0;
    secondsPlayed = 0.0;
    playing = false;
    generation = 0;
}

//==============================================================================
void CaptureRecorder::prepare (double rate)
{
    // A zero, negative or non-finite rate would make the ring length meaningless, so 48000 stands
    // in. At that rate the ring holds 45 * 48000 = 2160000 samples.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    ringLength = (int) std::ceil (45.0 * sampleRate);
    ring.setSize (2, ringLength);
    ring.clear();
    // A window is at most one ring long, plus a margin of at most 0.25 s on each side.
    window.setSize (2, ringLength + 2 * ((int) std::ceil (0.25 * sampleRate) + 1));
    // The stream starts again at sample 0, so older positions, the jump snapshot and a pending
    // window would point at audio that is gone. They are all dropped together.
    written = recordStart = segmentStart = validFrom = 0;
    songBeat = -1.0;
    haveJumpSnapshot = false;
    windowEnd = -1;
    playing = false;
    resultReady = false;
    wholeBarsPublished = 0;
}

// With ringLength at 0, pushBlock returns at once, so the empty buffers are not written and no
// modulo by zero takes place.
void CaptureRecorder::release()
{
    ring.setSize (0, 0);
    window.setSize (0, 0);
    ringLength = 0;
}

double CaptureRecorder::lastBarLineBeat() const
{
    // The small tolerance absorbs rounding just below a bar line. Beat 7.9999999 in bars of 4
    // counts as beat 8; without it the result would be a whole bar too early, at 4.
    return std::floor (songBeat / barLength + 1.0e-6) * barLength;
}

juce::int64 CaptureRecorder::samplesSinceBarLine() const
{
    const double s = sampleRate * 60.0 / tempo;
    // Distance from the last bar line to the end of the recorded audio. At 120 BPM and 48000 Hz a
    // beat is 24000 samples, so songBeat 9.5 in bars of 4 lies 1.5 beats, or 36000 samples, past
    // beat 8.
    return (juce::int64) std::llround ((songBeat - lastBarLineBeat()) * s);
}

// Counts the complete bars that end at the last bar line, with the same delay, ring limit and
// tolerance as windowFromBarLine, so the number published here matches what a request can get. At
// 120 BPM in bars of 4 a full ring of 45 s gives 22 bars.
int CaptureRecorder::countWholeBars() const
{
    if (songBeat < 0.0 || written == recordStart || tempo <= 0.0)
        return 0;
    const double s = sampleRate * 60.0 / tempo;
    const double avail = (double) std::min<juce::int64> (ringLength, written + trackDelay.load() - samplesSinceBarLine() - recordStart);
    const auto bars = (int) std::floor (avail / (s * barLength) + 0.001);
    return bars < 1 ? 0 : bars;
}

// Audio thread entry point. The order matters: jump or start handling needs the transport values
// of the previous block, the write then brings them up to date, and only after that are requests
// and a pending window looked at.
void CaptureRecorder::pushBlock (const juce::AudioBuffer<float>& input, int inputChannels, bool isPlaying,
                                 double beatAtStart, double bpm, double bars)
{
    if (ringLength == 0)
        return;
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        bpm = 120.0;
    if (! (bars > 0.0) || ! std::isfinite (bars))
        bars = 4.0;
    if (! std::isfinite (beatAtStart))
        beatAtStart = 0.0;

    const int n = input.getNumSamples();
    // At most two channels are recorded. When this comes out as zero the block isn't written and
    // written stays where it is.
    const int channels = std::min ({ inputChannels, input.getNumChannels(), 2 });

    if (! isPlaying)
    {
        // Stopping leaves the ring, recordStart and songBeat alone, so the bars just played can
        // still be captured until playback starts again.
        playing = false;
        wholeBarsPublished = 0;
    }
    else if (n > 0 && channels > 0)
    {
        const double beatsPerSample = bpm / 60.0 / sampleRate;
        if (playing)
        {
            // songBeat is where the last block ended, so the difference is how far the song moved
            // unexpectedly. A move by whole bars, such as 16 back to 8 in bars of 4, keeps the bar
            // grid aligned and the recording runs on. A move from 16 to 9.5 leaves 1.5 beats over
            // and counts as a jump.
            const double diff = beatAtStart - songBeat;
            const double inBars = diff / barLength;
            const bool wholeBarsAway = std::abs (diff - std::round (inBars) * barLength) <= 0.02;
            if (std::abs (diff) > 0.02 && ! wholeBarsAway)
            {
                // An open request is served from the bars before the jump while recordStart still
                // covers them. This also ends the wait of a waitForBars request, which may then
                // get fewer bars than it asked for.
                Request open;
                if (! resultReady.load() && windowEnd < 0 && readOpenRequest (open) && ! open.beforeJump && takeRequest (open))
                    windowFromBarLine (open);
                haveJumpSnapshot = true;
                // Kept so that a later beforeJump request can still cut from the old bars for as
                // long as the ring holds them.
                jumpSnapshot = { written, recordStart, segmentStart, songBeat, tempo, barLength };
                recordStart = segmentStart = written;
            }
        }
        else
        {
            // segmentStart marks where this run's audio truly begins. recordStart may be moved
            // ahead of it below, and the gap between the two is filled with silence when a window
            // is copied.
            segmentStart = written;
            haveJumpSnapshot = false;
            const double barLineBeat = std::floor (beatAtStart / bars + 1.0e-6) * bars;
            const double after = beatAtStart - barLineBeat;
            // Playback that begins less than a quarter beat after a bar line still counts that bar
            // as whole. Starting at beat 4.1 at 120 BPM and 48000 Hz moves recordStart back by 0.1
            // * 24000 = 2400 samples. Early in the stream this can make it negative.
            if (after > 1.0e-6 && after < 0.25)
                recordStart = written - (juce::int64) std::llround (after / beatsPerSample);
            else
                recordStart = written;
        }

        // Write the block into the ring (mono input feeds both channels); a block longer than the
        // ring keeps only its newest part.
        const int keep = std::min (n, ringLength);
        const int srcStart = n - keep;
        const int pos = (int) ((written + srcStart) % ringLength);
        // The write takes at most two runs, one up to the end of the ring and one from its start.
        // For example, 512 samples at 100 before the end split into 100 and 412.
        const int first = std::min (keep, ringLength - pos);
        for (int ch = 0; ch < 2; ++ch)
        {
            const int src = std::min (ch, channels - 1);
            if (input.hasBeenCleared())
            {
                ring.clear (ch, pos, first);
                if (keep > first)
                    ring.clear (ch, 0, keep - first);
            }
            else
            {
                ring.copyFrom (ch, pos, input, src, srcStart, first);
                if (keep > first)
                    ring.copyFrom (ch, 0, input, src, srcStart + first, keep - first);
            }
        }
        // Advances by the full block, even if only its newest part was kept, so sample positions
        // stay in step with the song.
        written += n;
        tempo = bpm;
        barLength = bars;
        playing = true;
        songBeat = beatAtStart + n * beatsPerSample;
    }
    else
        playing = true;

    if (isPlaying)
        wholeBarsPublished = countWholeBars();

    // A window still waiting to be copied, or a result not yet fetched, keeps the next request in
    // its word. Taking it now would overwrite fields still in use.
    if (! resultReady.load() && windowEnd < 0)
        takeRequests();

    // The trailing margin has to be recorded before copying. After a stop no more audio will come,
    // so the window is copied at once and the missing tail becomes silence.
    if (windowEnd >= 0 && (! playing || written - windowEnd >= result.margin))
        copyWindow();
}

// bars and bars back in 15 bits each, the two flags, the generation in the upper half.
juce::uint64 CaptureRecorder::pack (const Request& r) noexcept
{
    // Clamping to 32767 keeps a large or negative count from spilling into the neighbouring bits.
    const auto field = [] (int v) { return (juce::uint64) juce::jlimit (0, 0x7fff, v); };
    return field (r.bars) | field (r.barsBack) << 15 | (juce::uint64) (r.waitForBars ? 1 : 0) << 30
           | (juce::uint64) (r.beforeJump ? 1 : 0) << 31 | (juce::uint64) r.generation << 32;
}

CaptureRecorder::Request CaptureRecorder::unpack (juce::uint64 word) noexcept
{
    return { (int) (word & 0x7fff), (int) (word >> 15 & 0x7fff), (word >> 30 & 1) != 0, (word >> 31 & 1) != 0,
             (juce::uint32) (word >> 32) };
}

void CaptureRecorder::placeRequest (Request request)
{
    // A new generation makes two requests with equal fields differ as words, which the exchange in
    // takeRequest relies on to notice a replacement.
    request.generation = ++requestGeneration;
    requestWord.store (pack (request), std::memory_order_release);
}

// Leaves a word with zero bars, which reads as no request. One already taken still produces a
// result, but with an older generation.
void CaptureRecorder::withdrawRequest()
{
    Request none;
    none.generation = ++requestGeneration;
    requestWord.store (pack (none), std::memory_order_release);
}

bool CaptureRecorder::readOpenRequest (Request& out) const
{
    out = unpack (requestWord.load (std::memory_order_acquire));
    return out.bars > 0;
}

bool CaptureRecorder::takeRequest (const Request& open)
{
    // Only the request that was read: one placed in the meantime waits for the next block.
    auto expected = pack (open);
    Request taken;
    taken.generation = open.generation;
    // Succeeds only if the word is unchanged, and leaves zero bars under the same generation, so a
    // request is served once.
    return requestWord.compare_exchange_strong (expected, pack (taken));
}

void CaptureRecorder::takeRequests()
{
    Request open;
    if (! readOpenRequest (open))
        return;

    if (open.beforeJump)
    {
        if (! takeRequest (open))
            return;
        // Without a recorded jump there is nothing to cut from, so the request is answered with a
        // message instead of staying open.
        if (! haveJumpSnapshot)
        {
            result.resetFields();
            result.generation = open.generation;
            result.barsAsked = open.bars;
            result.message = "Play a whole bar, then capture";
            resultReady.store (true, std::memory_order_release);
            return;
        }
        // windowFromBarLine and its helpers read the transport from the members, so the snapshot
        // is swapped in for the call and the live values put back straight after. Otherwise the
        // next block would be written at the old position. windowEnd and validFrom stay as set,
        // and copyWindow then works against the live written.
        const TransportState live { written, recordStart, segmentStart, songBeat, tempo, barLength };
        written = jumpSnapshot.written;
        recordStart = jumpSnapshot.recordStart;
        segmentStart = jumpSnapshot.segmentStart;
        songBeat = jumpSnapshot.songBeat;
        tempo = jumpSnapshot.tempo;
        barLength = jumpSnapshot.barLength;
        windowFromBarLine (open);
        written = live.written;
        recordStart = live.recordStart;
        segmentStart = live.segmentStart;
        songBeat = live.songBeat;
        tempo = live.tempo;
        barLength = live.barLength;
        return;
    }

    // The bars skipped by barsBack must be recorded too: 4 bars ending 1 bar back wait until 5 are
    // there. A request that doesn't wait is taken at once with whatever is available.
    if ((! open.waitForBars || (playing && wholeBarsPublished.load() >= open.bars + open.barsBack)) && takeRequest (open))
        windowFromBarLine (open);
}

// Chooses the window and fills in the result's fields, but copies no audio. Success leaves
// windowEnd set for copyWindow; failure sets a message and publishes the result right away.
void CaptureRecorder::windowFromBarLine (const Request& request)
{
    const int bars = request.bars, back = request.barsBack;
    result.resetFields();
    result.generation = request.generation;
    result.songBeat = songBeat;
    result.tempo = tempo;
    result.barLength = barLength;
    result.barsAsked = bars;
    // Read once and kept in the result, so the window and the reported delay agree even if the
    // atomic changes meanwhile.
    result.trackDelay = trackDelay.load();
    result.playing = playing;
    result.barLine = -1.0;
    result.sampleRate = sampleRate;
    result.secondsPlayed = (double) (written - recordStart) / sampleRate;

    if (songBeat < 0.0 || written == recordStart)
    {
        result.message = "Play the song, then capture";
        resultReady.store (true, std::memory_order_release);
        return;
    }
    const double s = sampleRate * 60.0 / tempo;
    const double barSamples = s * barLength;
    // With 228000 samples written since beat 0, songBeat 9.5, 120 BPM, 48000 Hz and no delay, one
    // bar back gives 228000 - 36000 - 96000 = 96000, which is beat 4. A positive delay can put the
    // end beyond written; pushBlock then waits for that audio.
    windowEnd = written + result.trackDelay - samplesSinceBarLine() - (juce::int64) std::llround (back * barSamples);
    validFrom = segmentStart;
    result.barLine = lastBarLineBeat() - back * barLength;

    const double avail = (double) std::min<juce::int64> (ringLength, windowEnd - recordStart);
    const int n = std::min ((int) std::floor (avail / barSamples + 0.001), bars);
    if (n < 1)
    {
        // Clears the pending window, otherwise pushBlock would go on to copy it.
        windowEnd = -1;
        result.message = "Play a whole bar, then capture";
        resultReady.store (true, std::memory_order_release);
        return;
    }
    // The tolerance in the bar count can round the length slightly past the ring, hence the cap.
    result.length = std::min ((int) std::llround (n * barSamples), ringLength);
    result.beats = (int) std::llround (n * barLength);
    result.tempoAtGrab = tempo;
    // The margin is 0.45 of a beat but at most a quarter second. At 48000 Hz that is 10800 samples
    // at 120 BPM, and 12000 at 60 BPM, where the second limit applies.
    result.margin = (int) std::trunc (std::min (0.45 * s, 0.25 * sampleRate));
}

void CaptureRecorder::copyWindow()
{
    const auto end = windowEnd;
    windowEnd = -1;
    const int total = std::min (result.length + 2 * result.margin, window.getNumSamples());
    // This runs in the audio callback and the window can be most of the ring: the part the ring
    // still holds is copied in at most two runs, the rest of the window is silence.
    const juce::int64 first = end - result.length - result.margin; // stream sample of window[0]
    // Usable audio starts at the latest of four points: the window's start, the oldest sample
    // still in the ring, the start of the valid run, and the start of the stream.
    const juce::int64 from = std::max ({ first, written - ringLength, validFrom, (juce::int64) 0 });
    const juce::int64 to = std::min (written, first + total);
    const int copyStart = (int) juce::jlimit<juce::int64> (0, total, from - first);
    // Keeps the count from going negative when nothing usable falls inside the window. The two
    // clears then cover all of it.
    const int copyEnd = std::max (copyStart, (int) juce::jlimit<juce::int64> (0, total, to - first));
    for (int ch = 0; ch < 2; ++ch)
    {
        window.clear (ch, 0, copyStart);
        window.clear (ch, copyEnd, total - copyEnd);
        const int count = copyEnd - copyStart;
        if (count > 0)
        {
            const int pos = (int) (from % ringLength);
            const int run = std::min (count, ringLength - pos);
            window.copyFrom (ch, copyStart, ring, ch, pos, run);
            if (count > run)
                window.copyFrom (ch, copyStart + run, ring, ch, 0, count - run);
        }
    }
    // Only the bars themselves are measured. Sound in the margins alone doesn't make a capture,
    // and a peak under 0.00001, about -100 dB, counts as silence.
    const int peakLength = std::max (0, std::min (result.length, total - result.margin));
    const float peak = peakLength > 0 ? window.getMagnitude (result.margin, peakLength) : 0.0f;
    if (peak < 1.0e-5f)
    {
        result.length = 0;
        result.message = "Nothing came in to capture";
    }
    // Stored last with release order, so a reader that sees true also sees the finished fields and
    // audio.
    resultReady.store (true, std::memory_order_release);
}

bool CaptureRecorder::takeResult (CaptureResult& out)
{
    if (! resultReady.load (std::memory_order_acquire))
        return false;
    out.resetFields();
    // A failed capture passes on its message and leaves the audio empty. The transport fields and
    // the generation below are filled in either way.
    if (result.message.isNotEmpty())
        out.message = result.message;
    else
    {
        const int total = std::min (result.margin * 2 + result.length, window.getNumSamples());
        out.audio.setSize (2, total);
        for (int ch = 0; ch < 2; ++ch)
            out.audio.copyFrom (ch, 0, window, ch, 0, total);
        out.margin = result.margin;
        out.length = result.length;
        out.sampleRate = result.sampleRate;
        out.tempoAtGrab = result.tempoAtGrab;
        out.beats = result.beats;
    }
    out.barsAsked = result.barsAsked;
    out.trackDelay = result.trackDelay;
    out.songBeat = result.songBeat;
    out.tempo = result.tempo;
    out.barLength = result.barLength;
    out.barLine = result.barLine;
    out.secondsPlayed = result.secondsPlayed;
    out.playing = result.playing;
    out.generation = result.generation;
    // Must come after the last read: from here on the audio thread may overwrite result and
    // window.
    resultReady.store (false, std::memory_order_release);
    return true;
}

//==============================================================================
int fitBeatGrid (const std::vector<int>& hits, const std::vector<float>& strengths, int a, int length, int steps,
                 double sampleRate)
{
    if (a <= 0 || length <= 0 || steps <= 0 || hits.size() < 4 || strengths.size() < hits.size())
        return 0;
    const double w = (double) length / steps;
    std::vector<int> kept;
    std::vector<float> keptStrength;
    // Keeps the hits from half a step before the window up to its end, with their strengths in the
    // same order. Fewer than four are too few to fit.
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i] >= a - ((int) w) / 2 && hits[i] < a + length)
        {
            kept.push_back (hits[i]);
            keptStrength.push_back (strengths[i]);
        }
    if (kept.size() < 4)
        return 0;
    // A hit counts as on the grid within 4 ms, which is 192 samples at 48000 Hz.
    const double tol = 0.004 * sampleRate;
    float top = 1.0e-6f;
    for (auto s : keptStrength)
        top = std::max (top, s);

    auto nearestStep = [&] (double p, double start) { return std::round ((p - start) / w); };
    // Rates a shift: one point for each hit on a step, plus up to one more on every fourth step,
    // in proportion to the hit's strength. Strong hits thus pull the grid's main steps towards
    // them.
    auto score = [&] (double k) {
        const double start = a + k;
        double sc = 0.0;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            const double idx = nearestStep (kept[i], start);
            if (std::abs (kept[i] - (start + idx * w)) <= tol)
            {
                sc += 1.0;
                if (std::fmod (std::abs (idx), 4.0) == 0.0)
                    sc += keptStrength[i] / top;
            }
        }
        return sc;
    };

    const double baseline = score (0.0);
    double best = 0.0, bestScore = baseline;
    for (auto p : kept)
    {
        // These bounds cover the steps that can put this hit on the grid with a shift from 0 to a.
        // With a = 10800, w = 6000 and p = 20000 the steps -2 to 3 are tried, and only steps 0 and
        // 1 remain, with shifts 9200 and 3200.
        const int lo = (int) std::floor ((p - 2.0 * a) / w) - 1;
        const int hi = (int) std::ceil ((double) (p - a) / w) + 1;
        for (int i = lo; i <= hi; ++i)
        {
            const double k = p - (a + i * w);
            if (k < tol || k > a)
                continue;
            const double sc = score (k);
            // Of equally good shifts the smallest wins.
            if (sc > bestScore + 1.0e-6 || (std::abs (sc - bestScore) <= 1.0e-6 && best != 0.0 && k < best))
            {
                best = k;
                bestScore = sc;
            }
        }
    }
    // A shift must clearly beat leaving the audio alone. With 16 hits and a baseline of 4 it needs
    // at least 1.5 * 4 + 3 = 9 points.
    if (best == 0.0 || bestScore < 1.5 * baseline + 3.0 || bestScore < 0.5 * (double) kept.size())
        return 0;

    std::vector<double> residuals;
    const double start = a + best;
    for (auto p : kept)
    {
        const double r = p - (start + nearestStep (p, start) * w);
        if (std::abs (r) <= tol)
            residuals.push_back (r);
    }
    if (! residuals.empty())
    {
        // The shift was taken from a single hit, so the median error of the hits on the grid
        // refines it, and a few badly timed ones have little effect.
        auto mid = residuals.begin() + (std::ptrdiff_t) (residuals.size() / 2);
        std::nth_element (residuals.begin(), mid, residuals.end());
        best += *mid;
    }
    // Shifts under 5 ms, 240 samples at 48000 Hz, are reported as none.
    if (std::abs (best) < 0.005 * sampleRate)
        return 0;
    return juce::jlimit (-a, a, (int) std::llround (best));
}

juce::AudioBuffer<float> copyWithOffset (const CaptureResult& r, int offset)
{
    juce::AudioBuffer<float> out (r.audio.getNumChannels(), std::max (0, r.length));
    out.clear();
    for (int ch = 0; ch < r.audio.getNumChannels(); ++ch)
        for (int j = 0; j < r.length; ++j)
        {
            // A positive offset starts later in the padded audio: margin 10800 and offset 240 make
            // sample 11040 the first one out. Offsets within the margin stay inside the recorded
            // padding.
            const juce::int64 src = (juce::int64) j + r.margin + offset;
            if (src >= 0 && src < r.audio.getNumSamples())
                out.setSample (ch, j, r.audio.getSample (ch, (int) src));
        }
    return out;
}

//==============================================================================
int CaptureResult::findBarOffset() const
{
    if (audio.getNumSamples() == 0 || length <= 0)
        return 0;
    LoopData probe;
    probe.audio.makeCopyOf (audio);
    probe.sampleRate = sampleRate;
    auto hits = detectHits (probe, 50.0f);
    // A hit at sample 0 has no audio before it to compare its level with, so it is left out.
    if (! hits.empty() && hits.front() == 0)
        hits.erase (hits.begin());

    const int total = audio.getNumSamples();
    const int ms6 = (int) std::trunc (0.006 * sampleRate), ms2 = (int) std::trunc (0.002 * sampleRate),
              ms15 = (int) std::trunc (0.015 * sampleRate);
    auto peakOver = [this] (int from, int to) {
        float p = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (to > from)
                p = std::max (p, audio.getMagnitude (ch, from, to - from));
        return p;
    };
    std::vector<float> strengths;
    for (auto& h : hits)
    {
        // Compares the peak from 6 to 2 ms before the hit with the peak from 2 ms before to 15 ms
        // after it.
        const float before = peakOver (std::max (0, h - ms6), std::max (0, h - ms2));
        const int afterFrom = std::max (0, h - ms2);
        const float after = peakOver (afterFrom, std::min (h + ms15, total));
        strengths.push_back (after);
        if (after > 1.3f * before)
        {
            // On a clear rise the hit moves to the first sample that reaches a third of it: from
            // 0.1 to 0.7 the level is 0.3. The peak itself lies in the searched range, so the
            // search ends there at the latest.
            const float level = before + (after - before) / 3.0f;
            for (int i = afterFrom; i < total; ++i)
            {
                float p = 0.0f;
                for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                    p = std::max (p, std::abs (audio.getSample (ch, i)));
                if (p >= level)
                {
                    h = i;
                    break;
                }
            }
        }
    }
    // Four steps per beat, so 8 beats give 32. The shift is relative to the margin, which is how
    // copyWithOffset applies its offset.
    return fitBeatGrid (hits, strengths, margin, length, beats * 4, sampleRate);
}
