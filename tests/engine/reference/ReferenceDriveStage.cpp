/*
 * Drives a stereo signal through two biased tanh curves at twice the sample rate, one below and
 * one above a 140 Hz split, then matches its loudness to the input and fades it against the dry
 * sound. prepare sizes the buffers and must come first; until then process returns without
 * touching the audio. process cuts the block into chunks that fit those buffers, and
 * processOversampled takes each through shape and back. Ramp, filter states, gain, mix and dry
 * delay carry over between chunks, so calls must follow the order of the audio.
 */
#include "ReferenceDriveStage.h"

#include <cmath>

ReferenceDriveStage::ReferenceDriveStage() = default;
ReferenceDriveStage::~ReferenceDriveStage() = default;

void ReferenceDriveStage::prepare (double rate, int hostBlockSize)
{
    sampleRate = (rate > 0.0 && std::isfinite (rate)) ? rate : 48000.0;
    blockSize = juce::jmax (64, hostBlockSize);
    dryScratch.setSize (2, blockSize);
    amounts.assign ((size_t) blockSize, 0.0f);
    highOffsets.assign ((size_t) blockSize, 0.0f);
    lowOffsets.assign ((size_t) blockSize, 0.0f);
    ramp.reset ((int) std::floor (0.05 * sampleRate));
    // One-pole coefficient for 140 Hz at the doubled rate, because shape runs on oversampled
    // samples: about 0.0091 at 48 kHz.
    splitCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 140.0 / (2.0 * sampleRate)));

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (2);
    oversampler->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    // A whole number of samples lets the dry signal be delayed by plain copying.
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing ((size_t) blockSize);
    latency = (int) std::lround (oversampler->getLatencyInSamples());

    // Room for the samples held back plus one full chunk.
    for (auto& d : dryDelay)
        d.assign ((size_t) (latency + blockSize + 4), 0.0f);
    // A full fade takes 10 ms, which is 480 steps at 48 kHz.
    mixStep = (float) (1.0 / (0.01 * sampleRate));
    prepared = true;
    reset();
}

void ReferenceDriveStage::reset()
{
    ramp.setCurrentAndTargetValue (0.0f);
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& d : dryDelay)
        std::fill (d.begin(), d.end(), 0.0f);
    mix = 0.0f;
    gain = 1.0f;
    for (int ch = 0; ch < 2; ++ch)
        splitState[ch] = dcLastIn[ch] = dcLastOut[ch] = 0.0f;
}

int ReferenceDriveStage::getLatencySamples() const
{
    return prepared ? latency : 0;
}

void ReferenceDriveStage::process (juce::AudioBuffer<float>& buffer, int numSamples, float amount)
{
    if (! prepared || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    // A NaN would get through the limit below and stay in the ramp.
    if (! std::isfinite (amount))
        amount = 0.0f;
    ramp.setTargetValue (juce::jlimit (0.0f, 1.1f, amount));
    for (int first = 0; first < numSamples; first += blockSize)
        processOversampled (buffer, first, juce::jmin (blockSize, numSamples - first));
}

void ReferenceDriveStage::processOversampled (juce::AudioBuffer<float>& buffer, int first, int n)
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
    // The ramp advances once per input sample, before the channel loops, so both channels get the
    // same amounts.
    for (int i = 0; i < n; ++i)
    {
        const float a = ramp.getNextValue();
        amounts[(size_t) i] = a;
        // The value of each curve at silence; shape subtracts it so that zero in gives zero out
        // despite the bias.
        highOffsets[(size_t) i] = std::tanh (a * 0.25f);
        lowOffsets[(size_t) i] = std::tanh (a * 0.125f);
    }

    // 4-6: up, shape, down
    float* chans[2] = { buffer.getWritePointer (0, first), buffer.getWritePointer (1, first) };
    juce::dsp::AudioBlock<float> block (chans, 2, (size_t) n);
    auto up = oversampler->processSamplesUp (block);
    for (int ch = 0; ch < 2; ++ch)
        shape (up.getChannelPointer ((size_t) ch), (int) up.getNumSamples(), ch);
    oversampler->processSamplesDown (block);

    // 7-8: delay the dry by the latency; DC blocker and the energy that came out
    double energyOut = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& d = dryDelay[ch];
        auto* dry = dryScratch.getWritePointer (ch);
        // The front of the delay holds the last latency samples. With p q held and a b c coming
        // in, p q a goes out and b c moves to the front for the next chunk.
        std::copy (dry, dry + n, d.begin() + latency);
        std::copy (d.begin(), d.begin() + n, dry);
        std::copy (d.begin() + n, d.begin() + n + latency, d.begin());

        auto* y = chans[ch];
        for (int i = 0; i < n; ++i)
        {
            const float x = y[i];
            // The biased curves add an offset that follows the signal; this one-pole high-pass
            // lets a constant level die away.
            const float out = x - dcLastIn[ch] + 0.9995f * dcLastOut[ch];
            dcLastIn[ch] = x;
            dcLastOut[ch] = out;
            y[i] = out;
            energyOut += (double) out * out;
        }
    }

    // 9: loudness match, interpolated over the chunk
    const float targetGain = energyOut > 1.0e-9 ? (float) juce::jlimit (0.5, 3.0, std::sqrt (energyIn / energyOut)) : gain;
    // Moves towards the target with a time constant of 0.25 s whatever the chunk length: 64
    // samples at 48 kHz cover about 0.5 percent of the distance.
    const float newGain = gain + (float) (1.0 - std::exp (-(double) n / (0.25 * sampleRate))) * (targetGain - gain);

    // 10: fade between the delayed dry and the driven sound
    const bool fadingOut = ramp.getTargetValue() <= 0.0f && ramp.getCurrentValue() <= 1.0e-4f;
    // Both channels fade from the same start, so mix is stored only after the second one.
    const float startMix = mix;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* dry = dryScratch.getReadPointer (ch);
        auto* y = chans[ch];
        float m = startMix;
        for (int i = 0; i < n; ++i)
        {
            m = juce::jlimit (0.0f, 1.0f, fadingOut ? m - mixStep : m + mixStep);
            // Starts at the old gain and ends one step short of the new one, where the next chunk
            // begins, so there is no jump.
            const float g = gain + (float) i * (newGain - gain) / (float) n;
            // With m at 0 this is exactly the delayed dry sample, with m at 1 the gained driven
            // one.
            y[i] = dry[i] + m * (g * y[i] - dry[i]);
        }
        if (ch == 1)
            mix = m;
    }
    gain = newGain;
}

void ReferenceDriveStage::shape (float* x, int count, int channel)
{
    float low = splitState[channel];
    for (int j = 0; j < count; ++j)
    {
        // Two oversampled samples share one input sample's amount: j = 4 and j = 5 both use entry
        // 2.
        const auto k = (size_t) juce::jmin (j / 2, (int) amounts.size() - 1);
        const float a = amounts[k];
        const float s = x[j];
        low += (s - low) * splitCoefficient;
        const float high = s - low;
        // At a = 1 the high band is pushed by 8 and the low by 3. Dividing by the same factors
        // afterwards keeps quiet signals near their level.
        const float hd = 1.0f + 7.0f * a, ld = 1.0f + 2.0f * a;
        const float highPart = (std::tanh (high * hd + a * 0.25f) - highOffsets[k]) / hd;
        const float lowPart = (std::tanh (low * ld + a * 0.125f) - lowOffsets[k]) / ld;
        // The blend is full at a = 1; amounts up to 1.1 only push the curves harder. At a = 0 the
        // sample passes unchanged.
        x[j] = s + juce::jmin (a, 1.0f) * (highPart + lowPart - s);
    }
    splitState[channel] = low;
}
