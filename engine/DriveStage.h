#pragma once
#include "engine/HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The DRIVE saturation over the whole diced sound: 2x oversampled, a 140 Hz split with the lows and
// highs driven differently, loudness matched back to the input. It always runs through the
// oversampler, so its delay is constant and its owner can render that much early.
class DriveStage
{
public:
    DriveStage();
    ~DriveStage();

    void prepare (double sampleRate, int hostBlockSize);
    void reset();
    // In place over samples 0..numSamples-1; needs two channels (a mono buffer passes untouched).
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float amount);
    int getLatencySamples() const;

    bool isPrepared() const noexcept { return prepared; }
    float currentMix() const noexcept { return mix; }
    float currentGain() const noexcept { return gain; }

private:
    void processOversampled (juce::AudioBuffer<float>& buffer, int first, int n);
    // Both channels' oversampled samples in place; with every amount of the chunk at 0 the curve leaves
    // the sound as it is and only the split runs on. steadyAmount: the chunk has one amount throughout.
    void shape (float* const* samples, int count, bool amountsAllZero, bool steadyAmount);

    double sampleRate = 48000.0;
    int blockSize = 512;
    bool prepared = false;
    HalfBandOversampler filters;   // JUCE's equiripple half-band design, run four samples at a time
    std::vector<float> upSamples[2];
    float splitCoefficient = 0.0f;
    std::vector<float> dryDelay[2];
    juce::AudioBuffer<float> dryScratch;
    std::vector<float> amounts;
    // the curves' offsets at each amount, worked out once per input sample (once per chunk while the
    // amount holds still) rather than per channel and oversampled sample
    std::vector<float> highOffsets, lowOffsets;
    std::vector<float> highInverse, lowInverse;   // 1 / the curves' drives, so the curves multiply
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    float mix = 0.0f;
    float mixStep = 0.0f;
    float splitState[2] {};
    float dcLastIn[2] {}, dcLastOut[2] {};
    float gain = 1.0f;
    int gainFollowLength = -1;   // the chunk length gainFollow is for
    float gainFollow = 0.0f;     // how far the gain moves towards its target in one chunk
    int latency = 0;
};
