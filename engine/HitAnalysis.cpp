/*
 * Finds where hits start in a loop, sorts them into kick, snare, hat or other, and judges whether
 * the whole loop is drums or percussion. The public functions mix the audio to mono first and pass
 * it with a usable sample rate to the mono versions, so one mix can serve both detection and
 * classification. Detection compares short hops of energy, while classification compares three
 * frequency bands before and after each hit. analyseLoopKind joins the hit counts with how even
 * the level is and how strongly the sound repeats itself. No state is kept between calls.
 */
#include "engine/HitAnalysis.h"

#include "engine/StepFlags.h"

#include <algorithm>
#include <cmath>

namespace
{
// Caps the result of detection, counting the fixed hit at 0.
constexpr int maxHits = 256;

float sanitise (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
}

double hitanalysis::analysisRate (const LoopData& loop)
{
    // A missing or broken rate falls back to 48 kHz, since hop sizes and filter coefficients are
    // derived from it and need a positive number.
    return std::isfinite (loop.sampleRate) && loop.sampleRate > 0.0 ? loop.sampleRate : 48000.0;
}

double energyDb (double x)
{
    // The small offset keeps silence finite, at -120 dB, so that differences between levels stay
    // usable.
    return 10.0 * std::log10 (x + 1e-12);
}

void mixToMono (const juce::AudioBuffer<float>& buffer, std::vector<float>& out)
{
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // The output has the buffer's length in all cases, filled with zeros when there is nothing to
    // read.
    out.assign ((size_t) juce::jmax (0, length), 0.0f);
    if (channels == 0 || buffer.hasBeenCleared())
        return;

    if (channels == 1)
    {
        const float* a = buffer.getReadPointer (0);
        for (int k = 0; k < length; ++k)
            out[(size_t) k] = sanitise (a[k]);
        return;
    }
    if (channels == 2)
    {
        const float* a = buffer.getReadPointer (0);
        const float* b = buffer.getReadPointer (1);
        // Cleaned after the sum, so a NaN or infinity in one channel silences that sample of the
        // mix instead of spreading into the analysis.
        for (int k = 0; k < length; ++k)
            out[(size_t) k] = sanitise ((a[k] + b[k]) / 2.0f);
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        const float* a = buffer.getReadPointer (c);
        for (int k = 0; k < length; ++k)
            out[(size_t) k] += a[k];
    }
    for (auto& v : out)
        v = sanitise (v / (float) channels);
}

//==============================================================================
namespace hitanalysis
{
std::vector<std::int32_t> detectHitsInMono (const std::vector<float>& m, double rate, float sens)
{
    // Position 0 is a hit from the outset, so the result is never empty, even for audio too short
    // to analyse. Later positions are appended in rising order.
    std::vector<std::int32_t> result { 0 };
    const int length = (int) m.size();
    if (length < 64)
        return result;

    const double s = std::isfinite (sens) ? (double) sens : 50.0;
    const double limited = juce::jlimit (0.0, 100.0, s);
    // Runs from 1 at sens 0 through 0 at 50 to -1 at 100. The rise needed is thus 12, 6 and 4 dB,
    // and the gap factor 2, 1 and about 0.7.
    const double d = (50.0 - limited) / 50.0;
    const double riseThreshold = 6.0 * std::pow (d > 0 ? 2.0 : 1.5, d);
    const double gapFactor = std::pow (d > 0 ? 2.0 : 1.43, d);
    // A power ratio against the loudest hop: -40 dB at sens 50, -50 dB at 100, so higher settings
    // let quieter hits in.
    const double levelFloor = std::pow (10.0, (-40.0 - 0.2 * (s - 50.0)) / 10.0);

    // A hop is about 4 ms, 192 samples at 48 kHz, with a floor of 16 for very low rates.
    const int hop = juce::jmax (16, roundHalfAway (0.004 * rate));
    const int hops = length / hop;
    if (hops < 4)
        return result;

    std::vector<double> energy ((size_t) hops), diff ((size_t) hops);
    double eMax = 1e-12;
    float previous = 0.0f;
    for (int i = 0; i < hops; ++i)
    {
        double e = 0.0, dd = 0.0;
        const float* x = m.data() + (size_t) i * (size_t) hop;
        for (int k = 0; k < hop; ++k)
        {
            const double v = x[k];
            // The previous sample carries over from one hop to the next, so a hop boundary adds no
            // false jump to the difference signal.
            const double dv = v - (double) previous;
            e += v * v;
            dd += dv * dv;
            previous = x[k];
        }
        energy[(size_t) i] = e / hop;
        diff[(size_t) i] = dd / hop;
        eMax = juce::jmax (eMax, energy[(size_t) i]);
    }

    std::vector<double> energyLevel ((size_t) hops), diffLevel ((size_t) hops);
    for (int i = 0; i < hops; ++i)
    {
        energyLevel[(size_t) i] = energyDb (energy[(size_t) i]);
        diffLevel[(size_t) i] = energyDb (diff[(size_t) i]);
    }

    // Onset strength: the rise in dB over the louder of the two hops before, plus half the rise of the
    // difference signal (which favours sharp attacks).
    std::vector<double> strength ((size_t) hops, 0.0);
    const double floorEnergy = levelFloor * eMax;
    for (int i = 2; i < hops; ++i)
    {
        if (! (energy[(size_t) i] >= floorEnergy))
            continue;
        const double riseE = energyLevel[(size_t) i] - juce::jmax (energyLevel[(size_t) i - 2], energyLevel[(size_t) i - 1]);
        const double riseD = diffLevel[(size_t) i] - juce::jmax (diffLevel[(size_t) i - 2], diffLevel[(size_t) i - 1]);
        // Falling levels count as 0 and do not cancel the other term: a 6 dB rise in energy with 4
        // dB in the difference gives 6 + 2 = 8.
        strength[(size_t) i] = juce::jmax (0.0, riseE) + 0.5 * juce::jmax (0.0, riseD);
    }

    // At 44.1 kHz and sens 50 a hop is 176 samples and the gap comes to 13 hops, about 52 ms. The
    // minimum of 2 keeps neighbouring hops from both becoming hits.
    const int minGap = juce::jmax (2, roundHalfAway (0.05 * gapFactor * rate / hop));
    const int lead = floorToInt (0.001 * rate);
    const int earliest = floorToInt (0.03 * rate);
    // Set one gap before the start so that the first candidate is not turned down by the gap test.
    int lastHop = -minGap;

    for (int i = 2; i < hops && (int) result.size() < maxHits; ++i)
    {
        const double si = strength[(size_t) i];
        if (! (si >= riseThreshold) || i - lastHop < minGap)
            continue;

        bool isPeak = true;
        // The hop must not be weaker than the two on either side. Equal neighbours both pass, but
        // once the earlier one is accepted the gap test stops the one right after it.
        for (int j = juce::jmax (0, i - 2); j <= juce::jmin (i + 2, hops - 1) && isPeak; ++j)
            isPeak = ! (si < strength[(size_t) j]);
        if (! isPeak)
            continue;

        // The onset is where the sound first reaches a fifth of its local peak.
        const int from = (i - 1) * hop;
        // The search starts one hop early, since the sound may begin before the hop whose energy
        // rose. The end is computed in 64 bits and then held to the audio's length.
        const int to = (int) juce::jmin ((juce::int64) (i + 4) * hop, (juce::int64) length);
        float peak = 0.0f;
        for (int k = from; k < to; ++k)
            peak = juce::jmax (peak, std::abs (m[(size_t) k]));
        int onset = from;
        for (int k = from; k < to; ++k)
            if (std::abs (m[(size_t) k]) >= 0.2f * peak)
            {
                onset = k;
                break;
            }

        // The reported position lies 1 ms ahead of the onset, held at 0.
        const int position = juce::jmax (0, onset - lead);
        // Onsets in the first 30 ms are left to the fixed hit at 0. A rejected position does not
        // move lastHop, so it blocks no later hit.
        if (position >= earliest && position > result.back())
        {
            result.push_back (position);
            lastHop = i;
        }
    }
    return result;
}

std::vector<HitClass> classifyHitsInMono (const std::vector<float>& m, double rate, const std::vector<std::int32_t>& hits)
{
    // Works in two rounds, because a hit is judged against the loudest one in the loop: the first
    // gathers band energies and their maxima, the second compares. hits should be in rising order,
    // as the next entry limits how far a hit is measured.
    const auto count = hits.size();
    std::vector<HitClass> classes (count, HitClasses::other);
    const juce::int64 length = (juce::int64) m.size();
    if (length == 0 || count == 0)
        return classes;

    // A hit is measured over 60 ms on both sides, and its tail over another 60 ms starting 150 ms
    // after it.
    const juce::int64 window = juce::jmax (32, floorToInt (0.06 * rate));
    const juce::int64 tailStart = floorToInt (0.15 * rate);
    const juce::int64 preRoll = floorToInt (0.01 * rate);
    // One-pole coefficients for corners at 150 Hz and 5 kHz.
    const double a150 = std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
    const double a5k = std::exp (-2.0 * juce::MathConstants<double>::pi * 5000.0 / rate);
    const double b150 = 1.0 - a150, b5k = 1.0 - a5k;

    std::vector<SliceFeatures> features (count);
    double maxLow = 1e-12, maxMid = 1e-12, maxHigh = 1e-12;

    for (size_t j = 0; j < count; ++j)
    {
        const juce::int64 h = hits[j];
        const juce::int64 next = j + 1 < count ? (juce::int64) hits[j + 1] : length;
        // The filters start from zero at each hit, so they get 10 ms to settle before the first
        // sample that counts. Those samples fall in none of the ranges below.
        const juce::int64 from = juce::jmax ((juce::int64) 0, h - window - preRoll);
        const juce::int64 to = juce::jmin (h + window + tailStart, length);
        // The window may reach a quarter of its length, 15 ms, past the next hit; beyond that the
        // next hit's energy would be credited to this one.
        const juce::int64 afterLimit = next + window / 4;

        SliceFeatures f;
        double lp1 = 0, lp2 = 0, lp5 = 0;
        for (juce::int64 k = from; k < to; ++k)
        {
            const double x = m[(size_t) k];
            // One-pole steps written as lp = a lp + (1 - a) x: a shorter dependency chain per sample.
            lp1 = a150 * lp1 + b150 * x;
            lp2 = a150 * lp2 + b150 * lp1;
            lp5 = a5k * lp5 + b5k * x;
            // The three bands add up to x again: low is below about 150 Hz, high above about 5
            // kHz, and mid is what lies between.
            const double low = lp2, mid = lp5 - lp2, high = x - lp5;
            const juce::int64 t = k - h;
            if (t >= -window && t < 0)
            {
                f.lowBefore += low * low;
                f.midBefore += mid * mid;
                f.highBefore += high * high;
            }
            else if (t >= 0 && t < window && k < afterLimit)
            {
                f.lowAfter += low * low;
                f.midAfter += mid * mid;
                f.highAfter += high * high;
                f.attack += x * x;
            }
            else if (t >= tailStart)
            {
                f.tail += x * x;
            }
        }
        // Takes off 60% of what was already sounding, so a ringing earlier hit weighs less: 10
        // before and 9 after leave 3, while 10 before and 5 after leave 0.
        f.lowExcess = juce::jmax (0.0, f.lowAfter - 0.6 * f.lowBefore);
        f.midExcess = juce::jmax (0.0, f.midAfter - 0.6 * f.midBefore);
        f.highExcess = juce::jmax (0.0, f.highAfter - 0.6 * f.highBefore);
        // The maxima use the energy before that subtraction. An excess cannot exceed them, which
        // keeps the normalised values below within 0..1.
        maxLow = juce::jmax (maxLow, f.lowAfter);
        maxMid = juce::jmax (maxMid, f.midAfter);
        maxHigh = juce::jmax (maxHigh, f.highAfter);
        features[j] = f;
    }

    for (size_t j = 0; j < count; ++j)
    {
        const auto& f = features[j];
        // The root turns an energy ratio into an amplitude ratio: an excess of a quarter of the
        // maximum gives 0.5, just too little for a kick.
        const double nl = std::sqrt (f.lowExcess / maxLow);
        const double nm = std::sqrt (f.midExcess / maxMid);
        const double nh = std::sqrt (f.highExcess / maxHigh);
        // Attack and tail windows have equal length, so their sums compare directly. Sound that
        // still holds 80% of its energy after 150 ms is taken as a held note, which rules out kick
        // and snare.
        const bool sustained = f.tail >= 0.8 * f.attack;
        const double a = juce::jmax (f.attack, 1e-12);

        // The order decides mixed hits: a strong low end with at least a quarter of the attack's
        // energy wins over snare, and hat is tried last, for hits weak in both lower bands.
        if (nl > 0.5 && f.lowAfter / a > 0.25 && f.lowAfter > 1.5 * f.lowBefore && ! sustained)
            classes[j] = HitClasses::kick;
        else if (nm > 0.3 && nh > 0.25 && f.highAfter / a > 0.02 && ! sustained)
            classes[j] = HitClasses::snare;
        else if (nh > 0.25 && nm < 0.3 && nl < 0.3
                 && f.highExcess > 0.1 * (f.lowExcess + f.midExcess + f.highExcess))
            classes[j] = HitClasses::hat;
    }
    return classes;
}
}

namespace
{
// Normalised autocorrelation peak over the 80..660 Hz lags of each loud window; the median says how
// tonal the loop is.
float measurePeriodicity (const std::vector<float>& y, double rate, double reference)
{
    const int length = (int) y.size();
    const int window = floorToInt (0.043 * rate);
    // Lags are periods in samples: at 12 kHz they run from 18 for 660 Hz to 150 for 80 Hz.
    const int minLag = floorToInt (rate / 660.0);
    const int maxLag = floorToInt (rate / 80.0);
    const int step = window / 2;
    if (window <= 0 || step <= 0 || maxLag < minLag)
        return 0.0f;

    // Prefix sums of squares give every window energy in O(1).
    std::vector<double> squares ((size_t) length + 1, 0.0);
    // Entry k + 1 holds the sum up to sample k, so a window's energy is the difference of two
    // entries, which is why the table is one longer than y.
    for (int k = 0; k < length; ++k)
        squares[(size_t) k + 1] = squares[(size_t) k] + (double) y[(size_t) k] * y[(size_t) k];
    auto windowEnergy = [&] (int start) { return squares[(size_t) (start + window)] - squares[(size_t) start]; };

    std::vector<float> values;
    // The bound leaves room for the window shifted by the longest lag. Audio too short for that
    // gives no values and a result of 0.
    for (int p = 0; p + window + maxLag < length; p += step)
    {
        const double e0 = windowEnergy (p);
        // Windows with an RMS below a tenth of the reference are skipped, since near-silence would
        // say little about the tone.
        if (! (std::sqrt (juce::jmax (0.0, e0) / window) >= 0.1 * reference))
            continue;

        const float* a = y.data() + p;
        double best = 0.0;
        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            const float* b = a + lag;
            // Eight partial sums keep the loop vectorisable.
            float acc[8] = {};
            int k = 0;
            for (; k + 8 <= window; k += 8)
                for (int q = 0; q < 8; ++q)
                    acc[q] += a[k + q] * b[k + q];
            double cross = 0.0;
            for (int q = 0; q < 8; ++q)
                cross += acc[q];
            // Adds the samples left over when the window is not a multiple of eight.
            for (; k < window; ++k)
                cross += (double) a[k] * b[k];

            const double e1 = windowEnergy (p + lag);
            // Dividing by both windows' energies removes loudness: an exact repeat gives about 1.
            // Negative matches lose to the starting value of 0.
            const double value = cross / std::sqrt (juce::jmax (0.0, e0 * e1) + 1e-12);
            best = juce::jmax (best, value);
        }
        values.push_back ((float) best);
    }
    if (values.empty())
        return 0.0f;
    std::sort (values.begin(), values.end());
    // For an even count this is the upper of the two middle values; with 4 values it is the third.
    return values[values.size() / 2];
}
}

//==============================================================================
std::vector<std::int32_t> detectHits (const LoopData& loop, float sens)
{
    std::vector<float> mono;
    mixToMono (loop.audio, mono);
    return hitanalysis::detectHitsInMono (mono, hitanalysis::analysisRate (loop), sens);
}

std::vector<HitClass> LoopData::classifyHits (const std::vector<std::int32_t>& hitPositions) const
{
    std::vector<float> mono;
    mixToMono (audio, mono);
    return hitanalysis::classifyHitsInMono (mono, hitanalysis::analysisRate (*this), hitPositions);
}

LoopKindAnalysis analyseLoopKind (const LoopData& loop)
{
    LoopKindAnalysis result;
    const int length = loop.audio.getNumSamples();
    const int channels = loop.audio.getNumChannels();
    // Too little audio to judge, so the caller gets the result's default values.
    if (length < 2048 || channels == 0)
        return result;

    const double rate = hitanalysis::analysisRate (loop);
    std::vector<float> mono;
    mixToMono (loop.audio, mono);

    // Decimate to about 12 kHz by averaging.
    const int factor = juce::jmax (1, roundHalfAway (rate / 12000.0));
    const int reducedLength = length / factor;
    // Later lags and block sizes must use this rate, not the loop's: 44.1 kHz has factor 4 and
    // becomes 11025 Hz. Samples that do not fill a last group are dropped.
    const double reducedRate = rate / factor;
    std::vector<float> y ((size_t) reducedLength);
    for (int i = 0; i < reducedLength; ++i)
    {
        float sum = 0.0f;
        for (int q = 0; q < factor; ++q)
            sum += mono[(size_t) (i * factor + q)];
        y[(size_t) i] = sum / (float) factor;
    }

    // Levels are taken over blocks of about 10 ms, and fewer than 8 of them are too few to
    // compare.
    const int blockLength = juce::jmax (1, floorToInt (0.01 * reducedRate));
    const int blocks = reducedLength / blockLength;
    if (blocks < 8)
        return result;

    std::vector<float> levels ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        double sum = 0.0;
        for (int k = 0; k < blockLength; ++k)
        {
            const double v = y[(size_t) (b * blockLength + k)];
            sum += v * v;
        }
        levels[(size_t) b] = (float) std::sqrt (sum / blockLength);
    }
    std::sort (levels.begin(), levels.end());
    // The level 95% of the way up the sorted list stands for loud, so a single click does not set
    // the scale; 40 blocks pick index 38. The floor avoids a division by zero in silence.
    const double reference = juce::jmax (1e-9, (double) levels[(size_t) floorToInt (0.95 * blocks)]);
    // Median over loud level: short hits with gaps between them give a small value, an even sound
    // one near 1.
    result.levelSpread = (float) (levels[(size_t) blocks / 2] / reference);
    result.periodicity = measurePeriodicity (y, reducedRate, reference);

    // Uses the full-rate mix, because the reduced one has lost most of what lies above 5 kHz, and
    // a fixed middle sensitivity.
    const auto hits = hitanalysis::detectHitsInMono (mono, rate, 50.0f);
    const auto classes = hitanalysis::classifyHitsInMono (mono, rate, hits);
    result.hitCount = (std::int32_t) hits.size();
    // Hits classed as other are not counted here, so the three counts can add up to less than
    // hitCount.
    for (auto c : classes)
    {
        if (c == HitClasses::kick)  ++result.kicks;
        if (c == HitClasses::snare) ++result.snares;
        if (c == HitClasses::hat)   ++result.hats;
    }

    const bool hasDrumHits = result.kicks >= 2 || (result.kicks >= 1 && result.snares >= 1);
    // Drums need clear gaps in level, or at least four kicks in a sound that is not strongly
    // tonal. Two kicks at a spread of 0.5 therefore end up as percussion, as does a loop without
    // enough drum hits.
    const bool steady = result.levelSpread < 0.35f || (result.kicks >= 4 && result.periodicity < 0.75f);
    result.kind = hasDrumHits && steady ? LoopKindAnalysis::drums : LoopKindAnalysis::percussion;
    return result;
}
