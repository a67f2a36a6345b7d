#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// DRIVE as it was first written, sample by sample with the library's tanh and JUCE's oversampler doing
// the filtering: kept here as the measure the engine's faster DriveStage is compared with.
class ReferenceDriveStage
{
public:
    ReferenceDriveStage();
    ~ReferenceDriveStage();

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
    void shape (float* samples, int count, int channel);

    double sampleRate = 48000.0;
    int blockSize = 512;
    bool prepared = false;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float splitCoefficient = 0.0f;
    std::vector<float> dryDelay[2];
    juce::AudioBuffer<float> dryScratch;
    std::vector<float> amounts;
    // the curves' offsets at each amount, worked out once per input sample rather than per channel
    // and oversampled sample
    std::vector<float> highOffsets, lowOffsets;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    float mix = 0.0f;
    float mixStep = 0.0f;
    float splitState[2] {};
    float dcLastIn[2] {}, dcLastOut[2] {};
    float gain = 1.0f;
    int latency = 0;
};
