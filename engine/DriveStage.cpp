#include "engine/DriveStage.h"
#include "engine/FastTanh.h"
#include "engine/Simd.h"

#include <cmath>

namespace
{
constexpr float upTransition = 0.05f, upStopbandDb = -90.0f, downTransition = 0.06f, downStopbandDb = -75.0f;

// The sum of squares in double (where each square of a float is exact), four running sums side by side
// so that no add waits on the one before.
double sumOfSquares (const float* x, int n) noexcept
{
    double s[4] = { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += (double) x[i + k] * x[i + k];
    for (; i < n; ++i)
        s[i & 3] += (double) x[i] * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}
}

DriveStage::DriveStage() = default;
DriveStage::~DriveStage() = default;

void DriveStage::prepare (double rate, int hostBlockSize)
{
    sampleRate = (rate > 0.0 && std::isfinite (rate)) ? rate : 48000.0;
    blockSize = juce::jmax (64, hostBlockSize);
    dryScratch.setSize (2, blockSize);
    amounts.assign ((size_t) blockSize, 0.0f);
    highOffsets.assign ((size_t) blockSize, 0.0f);
    lowOffsets.assign ((size_t) blockSize, 0.0f);
    highInverse.assign ((size_t) blockSize, 1.0f);
    lowInverse.assign ((size_t) blockSize, 1.0f);
    ramp.reset ((int) std::floor (0.05 * sampleRate));
    splitCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 140.0 / (2.0 * sampleRate)));

    // The design takes these fixed constants at every rate (the tests hold its samples and latency
    // to JUCE's own oversampler); both half-lengths are odd, so the latency is whole.
    [[maybe_unused]] const bool designed = filters.prepare (upTransition, upStopbandDb, downTransition, downStopbandDb, blockSize);
    jassert (designed);
    latency = (int) std::lround (filters.latencySamples());
    for (auto& u : upSamples)
        u.assign ((size_t) (2 * blockSize), 0.0f);

    for (auto& d : dryDelay)
        d.assign ((size_t) (latency + blockSize + 4), 0.0f);
    mixStep = (float) (1.0 / (0.01 * sampleRate));
    gainFollowLength = -1;   // its speed is for this rate
    prepared = true;
    reset();
}

void DriveStage::reset()
{
    ramp.setCurrentAndTargetValue (0.0f);
    filters.reset();
    for (auto& d : dryDelay)
        std::fill (d.begin(), d.end(), 0.0f);
    mix = 0.0f;
    gain = 1.0f;
    for (int ch = 0; ch < 2; ++ch)
        splitState[ch] = dcLastIn[ch] = dcLastOut[ch] = 0.0f;
}

int DriveStage::getLatencySamples() const
{
    return prepared ? latency : 0;
}

void DriveStage::process (juce::AudioBuffer<float>& buffer, int numSamples, float amount)
{
    if (! prepared || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (! std::isfinite (amount))
        amount = 0.0f;
    ramp.setTargetValue (juce::jlimit (0.0f, 1.1f, amount));
    for (int first = 0; first < numSamples; first += blockSize)
        processOversampled (buffer, first, juce::jmin (blockSize, numSamples - first));
}

void DriveStage::processOversampled (juce::AudioBuffer<float>& buffer, int first, int n)
{
    // 1-3: the untouched chunk, the ramped amounts, the energy that went in
    double energyIn = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* dry = dryScratch.getWritePointer (ch);
        if (buffer.hasBeenCleared())
            std::fill (dry, dry + n, 0.0f);
        else
            std::copy (buffer.getReadPointer (ch, first), buffer.getReadPointer (ch, first) + n, dry);
        energyIn += sumOfSquares (dry, n);
    }
    bool allZero = true;
    const bool steady = ! ramp.isSmoothing();
    if (steady)
    {
        const float a = ramp.getTargetValue();
        std::fill (amounts.begin(), amounts.begin() + n, a);
        std::fill (highOffsets.begin(), highOffsets.begin() + n, fastTanh (a * 0.25f));
        std::fill (lowOffsets.begin(), lowOffsets.begin() + n, fastTanh (a * 0.125f));
        std::fill (highInverse.begin(), highInverse.begin() + n, 1.0f / (1.0f + 7.0f * a));
        std::fill (lowInverse.begin(), lowInverse.begin() + n, 1.0f / (1.0f + 2.0f * a));
        allZero = a == 0.0f;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const float a = ramp.getNextValue();
            amounts[(size_t) i] = a;
            highOffsets[(size_t) i] = fastTanh (a * 0.25f);
            lowOffsets[(size_t) i] = fastTanh (a * 0.125f);
            highInverse[(size_t) i] = 1.0f / (1.0f + 7.0f * a);
            lowInverse[(size_t) i] = 1.0f / (1.0f + 2.0f * a);
            allZero = allZero && a == 0.0f;
        }

    // 4-6: up, shape, down
    float* chans[2] = { buffer.getWritePointer (0, first), buffer.getWritePointer (1, first) };
    float* up[2] = { upSamples[0].data(), upSamples[1].data() };
    for (int ch = 0; ch < 2; ++ch)
        filters.up (ch, chans[ch], up[ch], n);
    shape (up, 2 * n, allZero, steady);
    for (int ch = 0; ch < 2; ++ch)
        filters.down (ch, up[ch], chans[ch], n);

    // 7-8: delay the dry by the latency; DC blocker and the energy that came out
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& d = dryDelay[ch];
        auto* dry = dryScratch.getWritePointer (ch);
        std::copy (dry, dry + n, d.begin() + latency);
        std::copy (d.begin(), d.begin() + n, dry);
        std::copy (d.begin() + n, d.begin() + n + latency, d.begin());
    }
    // the two channels' blockers side by side: each sample waits only on its own channel's last one
    {
        float in0 = dcLastIn[0], out0 = dcLastOut[0], in1 = dcLastIn[1], out1 = dcLastOut[1];
        float* y0 = chans[0];
        float* y1 = chans[1];
        for (int i = 0; i < n; ++i)
        {
            const float x0 = y0[i], x1 = y1[i];
            out0 = x0 - in0 + 0.9995f * out0;
            out1 = x1 - in1 + 0.9995f * out1;
            in0 = x0;
            in1 = x1;
            y0[i] = out0;
            y1[i] = out1;
        }
        dcLastIn[0] = in0;
        dcLastOut[0] = out0;
        dcLastIn[1] = in1;
        dcLastOut[1] = out1;
    }
    const double energyOut = sumOfSquares (chans[0], n) + sumOfSquares (chans[1], n);

    // 9: loudness match, interpolated over the chunk
    const float targetGain = energyOut > 1.0e-9 ? (float) juce::jlimit (0.5, 3.0, std::sqrt (energyIn / energyOut)) : gain;
    if (n != gainFollowLength)
    {
        gainFollowLength = n;
        gainFollow = (float) (1.0 - std::exp (-(double) n / (0.25 * sampleRate)));
    }
    const float newGain = gain + gainFollow * (targetGain - gain);

    // 10: fade between the delayed dry and the driven sound
    const bool fadingOut = ramp.getTargetValue() <= 0.0f && ramp.getCurrentValue() <= 1.0e-4f;
    const float startMix = mix;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* dry = dryScratch.getReadPointer (ch);
        auto* y = chans[ch];
        float m = startMix;
        if (fadingOut ? m <= 0.0f : m >= 1.0f)
        {
            // the fade is done: a mix that stays where it is, in a loop the compiler can vectorise
            for (int i = 0; i < n; ++i)
            {
                const float g = gain + (float) i * (newGain - gain) / (float) n;
                y[i] = dry[i] + m * (g * y[i] - dry[i]);
            }
        }
        else
            for (int i = 0; i < n; ++i)
            {
                m = juce::jlimit (0.0f, 1.0f, fadingOut ? m - mixStep : m + mixStep);
                const float g = gain + (float) i * (newGain - gain) / (float) n;
                y[i] = dry[i] + m * (g * y[i] - dry[i]);
            }
        if (ch == 1)
            mix = m;
    }
    gain = newGain;
}

void DriveStage::shape (float* const* x, int count, bool amountsAllZero, bool steadyAmount)
{
    // Oversampled sample j takes the amount of input sample j / 2.
    const float* a = amounts.data();
    const float* highOff = highOffsets.data();
    const float* lowOff = lowOffsets.data();
    const float* highInv = highInverse.data();
    const float* lowInv = lowInverse.data();
    const float c = splitCoefficient;
    const auto curve = [&] (float* s, float low, int j) {
        const int k = j / 2;
        const float amount = a[k];
        const float high = s[j] - low;
        const float hd = 1.0f + 7.0f * amount, ld = 1.0f + 2.0f * amount;
        const float highPart = (fastTanh (high * hd + amount * 0.25f) - highOff[k]) * highInv[k];
        const float lowPart = (fastTanh (low * ld + amount * 0.125f) - lowOff[k]) * lowInv[k];
        s[j] = s[j] + (amount < 1.0f ? amount : 1.0f) * (highPart + lowPart - s[j]);
    };

    for (int ch = 0; ch < 2; ++ch)
    {
        float* s = x[ch];
        float low = splitState[ch];
        int j = 0;
#if ZOLT_SSE2
        // The split, low += (x - low) c, four samples at a time: with d = 1 - c, the four lows are the
        // last low times d, d^2, d^3, d^4 plus the four c x summed along with the powers of d (two
        // shifted adds), so each group waits on the last one for a multiply and an add only, and the
        // curve of one group is worked out while the split moves on.
        const float d = 1.0f - c;
        const __m128 cv = _mm_set1_ps (c), d1 = _mm_set1_ps (d), d2 = _mm_set1_ps (d * d);
        const __m128 powers = _mm_setr_ps (d, d * d, d * d * d, (d * d) * (d * d));
        __m128 last = _mm_set1_ps (low);
        const auto splitGroup = [&] (__m128 in) {
            __m128 v = _mm_mul_ps (cv, in);
            v = _mm_add_ps (v, _mm_mul_ps (d1, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4))));
            v = _mm_add_ps (v, _mm_mul_ps (d2, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 8))));
            const __m128 lows = _mm_add_ps (v, _mm_mul_ps (powers, last));
            last = _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (3, 3, 3, 3));
            return lows;
        };
        if (amountsAllZero)
        {
            // the curve leaves the sound as it is; the split runs on for the chunks to come
            for (; j + 4 <= count; j += 4)
                splitGroup (_mm_loadu_ps (s + j));
        }
        else
        {
            const __m128 one = _mm_set1_ps (1.0f), seven = _mm_set1_ps (7.0f), two = _mm_set1_ps (2.0f);
            const __m128 quarter = _mm_set1_ps (0.25f), eighth = _mm_set1_ps (0.125f);
            // what the curves take from the amounts of four samples
            struct Drives
            {
                __m128 high, low, highBias, lowBias, highOffset, lowOffset, highInverse, lowInverse, wetShare;
            };
            const auto drivesAt = [&] (int k) {
                // the two amounts of these four samples, each twice
                const auto pairOf = [k] (const float* v) {
                    const __m128 p = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (v + k));
                    return _mm_unpacklo_ps (p, p);
                };
                const __m128 amount = pairOf (a);
                return Drives { _mm_add_ps (one, _mm_mul_ps (seven, amount)), _mm_add_ps (one, _mm_mul_ps (two, amount)),
                                _mm_mul_ps (amount, quarter), _mm_mul_ps (amount, eighth), pairOf (highOff), pairOf (lowOff),
                                pairOf (highInv), pairOf (lowInv), _mm_min_ps (amount, one) };
            };
            const auto curveGroup = [&] (int at, const Drives& dr) {
                const __m128 sv = _mm_loadu_ps (s + at);
                const __m128 lv = splitGroup (sv);
                const __m128 high = _mm_sub_ps (sv, lv);
                const __m128 highPart = _mm_mul_ps (_mm_sub_ps (fastTanh4 (_mm_add_ps (_mm_mul_ps (high, dr.high), dr.highBias)), dr.highOffset), dr.highInverse);
                const __m128 lowPart = _mm_mul_ps (_mm_sub_ps (fastTanh4 (_mm_add_ps (_mm_mul_ps (lv, dr.low), dr.lowBias)), dr.lowOffset), dr.lowInverse);
                const __m128 wet = _mm_sub_ps (_mm_add_ps (highPart, lowPart), sv);
                _mm_storeu_ps (s + at, _mm_add_ps (sv, _mm_mul_ps (dr.wetShare, wet)));
            };
            if (steadyAmount)
            {
                // one amount for the whole chunk: its drives once
                const Drives dr = drivesAt (0);
                for (; j + 4 <= count; j += 4)
                    curveGroup (j, dr);
            }
            else
                for (; j + 4 <= count; j += 4)
                    curveGroup (j, drivesAt (j / 2));
        }
        low = _mm_cvtss_f32 (last);
#endif
        for (; j < count; ++j)
        {
            low += (s[j] - low) * c;
            if (! amountsAllZero)
                curve (s, low, j);
        }
        splitState[ch] = low;
    }
}
