#include "engine/DriveStage.h"
#include "engine/FastTanh.h"

#include <cmath>

namespace
{
constexpr float upTransition = 0.05f, upStopbandDb = -90.0f, downTransition = 0.06f, downStopbandDb = -75.0f;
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

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (2);
    oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, upTransition,
                                       upStopbandDb, downTransition, downStopbandDb);
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing ((size_t) blockSize);
    latency = (int) std::lround (oversampler->getLatencyInSamples());
    // JUCE adds a fractional delay of its own when the filters' delay is not whole; only without one
    // are its samples those of the filters alone.
    ownLoops = filters.prepare (upTransition, upStopbandDb, downTransition, downStopbandDb, blockSize)
               && (double) oversampler->getLatencyInSamples() == filters.latencySamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        upSamples[ch].assign ((size_t) (2 * blockSize), 0.0f);
        lowSamples[ch].assign ((size_t) (2 * blockSize), 0.0f);
    }

    for (auto& d : dryDelay)
        d.assign ((size_t) (latency + blockSize + 4), 0.0f);
    mixStep = (float) (1.0 / (0.01 * sampleRate));
    prepared = true;
    reset();
}

void DriveStage::reset()
{
    ramp.setCurrentAndTargetValue (0.0f);
    if (oversampler != nullptr)
        oversampler->reset();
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
        for (int i = 0; i < n; ++i)
            energyIn += (double) dry[i] * dry[i];
    }
    bool allZero = true;
    if (! ramp.isSmoothing())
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
    juce::dsp::AudioBlock<float> block (chans, 2, (size_t) n);
    float* up[2];
    if (ownLoops)
        for (int ch = 0; ch < 2; ++ch)
        {
            filters.up (ch, chans[ch], upSamples[ch].data(), n);
            up[ch] = upSamples[ch].data();
        }
    else
    {
        auto upBlock = oversampler->processSamplesUp (block);
        for (int ch = 0; ch < 2; ++ch)
            up[ch] = upBlock.getChannelPointer ((size_t) ch);
    }
    shape (up, 2 * n, allZero);
    if (ownLoops)
        for (int ch = 0; ch < 2; ++ch)
            filters.down (ch, up[ch], chans[ch], n);
    else
        oversampler->processSamplesDown (block);

    // 7-8: delay the dry by the latency; DC blocker and the energy that came out
    double energyOut = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& d = dryDelay[ch];
        auto* dry = dryScratch.getWritePointer (ch);
        std::copy (dry, dry + n, d.begin() + latency);
        std::copy (d.begin(), d.begin() + n, dry);
        std::copy (d.begin() + n, d.begin() + n + latency, d.begin());

        auto* y = chans[ch];
        for (int i = 0; i < n; ++i)
        {
            const float x = y[i];
            const float out = x - dcLastIn[ch] + 0.9995f * dcLastOut[ch];
            dcLastIn[ch] = x;
            dcLastOut[ch] = out;
            y[i] = out;
            energyOut += (double) out * out;
        }
    }

    // 9: loudness match, interpolated over the chunk
    const float targetGain = energyOut > 1.0e-9 ? (float) juce::jlimit (0.5, 3.0, std::sqrt (energyIn / energyOut)) : gain;
    const float newGain = gain + (float) (1.0 - std::exp (-(double) n / (0.25 * sampleRate))) * (targetGain - gain);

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

void DriveStage::shape (float* const* x, int count, bool amountsAllZero)
{
    // The split first: a one-pole per channel, the two channels side by side.
    float low0 = splitState[0], low1 = splitState[1];
    float* lows[2] = { lowSamples[0].data(), lowSamples[1].data() };
    for (int j = 0; j < count; ++j)
    {
        low0 += (x[0][j] - low0) * splitCoefficient;
        low1 += (x[1][j] - low1) * splitCoefficient;
        lows[0][j] = low0;
        lows[1][j] = low1;
    }
    splitState[0] = low0;
    splitState[1] = low1;
    if (amountsAllZero)
        return;

    // Oversampled sample j takes the amount of input sample j / 2.
    const float* a = amounts.data();
    const float* highOff = highOffsets.data();
    const float* lowOff = lowOffsets.data();
    const float* highInv = highInverse.data();
    const float* lowInv = lowInverse.data();
    for (int ch = 0; ch < 2; ++ch)
    {
        float* s = x[ch];
        const float* l = lows[ch];
        int j = 0;
#if ZOLT_FAST_TANH_SSE2
        const __m128 one = _mm_set1_ps (1.0f), seven = _mm_set1_ps (7.0f), two = _mm_set1_ps (2.0f);
        const __m128 quarter = _mm_set1_ps (0.25f), eighth = _mm_set1_ps (0.125f);
        for (; j + 4 <= count; j += 4)
        {
            const int k = j / 2;
            // the two amounts of these four samples, each twice
            const auto pairOf = [k] (const float* v) {
                const __m128 p = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (v + k));
                return _mm_unpacklo_ps (p, p);
            };
            const __m128 amount = pairOf (a);
            const __m128 sv = _mm_loadu_ps (s + j), lv = _mm_loadu_ps (l + j);
            const __m128 high = _mm_sub_ps (sv, lv);
            const __m128 hd = _mm_add_ps (one, _mm_mul_ps (seven, amount));
            const __m128 ld = _mm_add_ps (one, _mm_mul_ps (two, amount));
            const __m128 highPart = _mm_mul_ps (_mm_sub_ps (fastTanh4 (_mm_add_ps (_mm_mul_ps (high, hd), _mm_mul_ps (amount, quarter))), pairOf (highOff)), pairOf (highInv));
            const __m128 lowPart = _mm_mul_ps (_mm_sub_ps (fastTanh4 (_mm_add_ps (_mm_mul_ps (lv, ld), _mm_mul_ps (amount, eighth))), pairOf (lowOff)), pairOf (lowInv));
            const __m128 wet = _mm_sub_ps (_mm_add_ps (highPart, lowPart), sv);
            _mm_storeu_ps (s + j, _mm_add_ps (sv, _mm_mul_ps (_mm_min_ps (amount, one), wet)));
        }
#endif
        for (; j < count; ++j)
        {
            const int k = j / 2;
            const float amount = a[k];
            const float high = s[j] - l[j];
            const float hd = 1.0f + 7.0f * amount, ld = 1.0f + 2.0f * amount;
            const float highPart = (fastTanh (high * hd + amount * 0.25f) - highOff[k]) * highInv[k];
            const float lowPart = (fastTanh (l[j] * ld + amount * 0.125f) - lowOff[k]) * lowInv[k];
            s[j] = s[j] + (amount < 1.0f ? amount : 1.0f) * (highPart + lowPart - s[j]);
        }
    }
}
