#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// How far a render lies from its reference.
namespace rendercompare
{
// Sum of squares over every channel; not finite when a sample is not.
inline double energyOf (const juce::AudioBuffer<float>& b)
{
    double e = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            e += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return e;
}

// The energy of b - reference in dB of the reference's energy; -inf when they are the same.
inline double differenceDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& b)
{
    double diff = 0.0;
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double d = (double) reference.getSample (ch, i) - b.getSample (ch, i);
            diff += d * d;
        }
    return diff > 0.0 ? 10.0 * std::log10 (diff / energyOf (reference)) : -std::numeric_limits<double>::infinity();
}
} // namespace rendercompare
