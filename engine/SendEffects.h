#pragma once
#include "engine/DelayLine.h"

#include <cstdint>

// The delay and reverb a player's steps send into: a stereo tape-style delay of one grid unit with wow,
// flutter and a band-pass in its feedback, and a plate reverberator (figure-eight tank with modulated
// allpasses, damping and fourteen output taps). One setting, the size 0..1, lengthens and darkens the
// reverb, raises the delay feedback and narrows its band.
class SendEffects
{
public:
    // Sizes every line for the rate (allocates; call outside the audio callback), then resets.
    void prepare (double sampleRate);
    // Silences every line and state. Constant time, whatever the line lengths.
    void reset() noexcept;
    // Silences the lines and filters only (constant time too). The wow, flutter, wander and plate
    // modulation stay where they are, and so do the filters' coefficients for the size.
    void clearLines() noexcept;
    // Moves the modulation on by n samples, to where n samples of process would leave it, without running
    // the effects: for a stretch over which they hold nothing and nothing is sent to them.
    void advanceModulation (int n) noexcept;

    void setSize (float newSize) noexcept { size = std::clamp (std::isfinite (newSize) ? newSize : 0.0f, 0.0f, 1.0f); }
    void setDelayIntoReverb (bool on) noexcept { delayIntoReverb = on; }
    float getSize() const noexcept { return size; }

    // Reads n samples of the four send buses and adds the wet sound into the two mix buses. The delay time
    // and grid are in samples (the player passes one grid unit for both).
    void process (const float* reverbLeft, const float* reverbRight, const float* delayLeft, const float* delayRight,
                  float* mixLeft, float* mixRight, int n, double delayTime, double grid) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int tapeLength() const noexcept { return tape[0].size(); }
    // Samples kept free at the far end of the tape so that the deepest modulation still reads inside it.
    int tapeMargin() const noexcept { return margin; }
    // The delay in samples before modulation, for a requested delay time.
    double delaySamples (double delayTime) const noexcept;
    float lengthScale() const noexcept { return scale; }

    // The formulas behind the settings, for the size x.
    static double reverbT60 (double x) noexcept;                                 // seconds
    static double reverbDecay (double x, double scale, double sampleRate) noexcept;  // tank gain per pass
    static double delayFeedback (double x, double delayTime, double grid) noexcept;
    static double reverbWetGain (double x) noexcept;
    static double delayWetGain (double x) noexcept;
    static BiquadCoefficients sendFilter (bool highPass, double x, double sampleRate) noexcept;
    static double sendFilterFrequency (bool highPass, double x, double sampleRate) noexcept;
    static int scaledLength (int designLength, double scale) noexcept;

    // How many dB per sample, at the least, what the effect still holds dies away once nothing more is
    // sent, at the current size and this delay time: the slower of the plate (by its T60, taken a quarter
    // longer) and the tape (its feedback through the band-pass at the filters' peak, and the cubic
    // read's largest gain, once per longest delay); 0 when the tape would not die away.
    double tailDecayPerSample (double delayTime) noexcept;
    // The loudest the tape's band-pass gets at a size, over the audible range.
    static double feedbackFilterPeak (double x, double sampleRate) noexcept;
    // The same for the prepared rate, from the sweep's cosines worked out in prepare: cheap enough for the
    // audio thread (it runs whenever the size moves), and kept while the size holds.
    double feedbackFilterPeak (double x) noexcept;

    // Deepest wow plus flutter excursion, milliseconds.
    static constexpr double maxModulationMs = (0.12 + 1.9) * 1.3 + (0.02 + 0.23);

private:
    friend struct SendEffectsReference;   // the sample-by-sample form of process, which the tests hold it to

    static constexpr int maxRun = 64;   // samples worked out stage by stage at a time
    static constexpr int peakSweepPoints = 241;   // log-spaced from 10 Hz to 0.45 x the rate

    // 1 - cos w at each frequency of the peak's sweep
    struct PeakSweep
    {
        double oneLessCos[peakSweepPoints] {};
        void prepare (double sampleRate) noexcept;
    };
    static double sweepPeak (double x, double sampleRate, const PeakSweep& sweep) noexcept;
    struct Modulators;
    // The modulation's steps per sample at the prepared rate (oscillators not started).
    Modulators modulators() const noexcept;

    // Rotates a unit phasor (cos, sin) by a fixed step.
    struct Phasor
    {
        double c = 1.0, s = 0.0;
        double stepC = 1.0, stepS = 0.0;

        void start (double phase, double increment) noexcept
        {
            c = std::cos (phase);
            s = std::sin (phase);
            stepC = std::cos (increment);
            stepS = std::sin (increment);
        }

        void advance() noexcept
        {
            const double nc = c * stepC - s * stepS;
            s = s * stepC + c * stepS;
            c = nc;
        }
    };

    // Output taps: which line (0 first A, 1 first B, 2 decay diffuser A, 3 decay diffuser B, 4 second A,
    // 5 second B), design length and sign.
    struct Tap
    {
        int line, length;
        float sign;
    };
    static constexpr Tap leftTapDesign[7] = { { 1, 266, 1 }, { 1, 2974, 1 }, { 3, 1913, -1 }, { 5, 1996, 1 },
                                              { 0, 1990, -1 }, { 2, 187, -1 }, { 4, 1066, -1 } };
    static constexpr Tap rightTapDesign[7] = { { 0, 353, 1 }, { 0, 3627, 1 }, { 2, 1228, -1 }, { 4, 2673, 1 },
                                               { 1, 2111, -1 }, { 3, 335, -1 }, { 5, 121, -1 } };

    struct Allpass
    {
        DelayLine line;
        int length = 2;
        float coefficient = 0.0f;

        float process (float in) noexcept
        {
            const float d = line.tap (length);
            const float v = in - coefficient * d;
            line.push (v);
            return coefficient * v + d;
        }

        // process over a run, in place (count no longer than the line).
        void processRun (float* x, int count) noexcept
        {
            float d[maxRun], v[maxRun];
            line.readRun (length, count, d);
            for (int i = 0; i < count; ++i)
            {
                v[i] = x[i] - coefficient * d[i];
                x[i] = coefficient * v[i] + d[i];
            }
            line.pushRun (v, count);
        }
    };

    struct ModulatedAllpass
    {
        DelayLine line;
        float baseDelay = 2.0f, excursion = 0.0f, coefficient = 0.0f;
    };

    struct Derived
    {
        float x = -1.0f;
        double delayTime = -1.0, grid = -1.0;
        float reverbWet = 0, delayWet = 0, feedback = 0, tankDecay = 0;
        float dampingCoef = 0, bandwidthCoef = 0, inputHighPassCoef = 0;
        double delaySamples = 8, wowDepth = 0, flutterDepth = 0;
    };

    void updateDerived (double delayTime, double grid) noexcept;
    void filterFeedback (const float* echoLeft, const float* echoRight, const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, const float* reverbLeft, const float* reverbRight,
                         float* plateIn, int count) noexcept;
    void processRun (const float* reverbLeft, const float* reverbRight, const float* delayLeft, const float* delayRight,
                     float* mixLeft, float* mixRight, int count, Modulators& m) noexcept;

    bool prepared = false;
    double sampleRate = 48000.0;
    float size = 0.0f;
    bool delayIntoReverb = true;

    DelayLine tape[2];
    BiquadCoefficients highPassCoef, lowPassCoef;
    BiquadState highPassState[2], lowPassState[2];
    double wowPhase = 0.0, flutterPhase = 0.0;
    double smoothedRandom = 0.0, randomTarget = 0.0;
    std::uint64_t randomState = 1234;
    float rememberedSize = -1.0f;
    int margin = 200;

    DelayLine preDelay;
    float bandwidthState = 0.0f, inputHighPassState = 0.0f;
    Allpass inputDiffusers[4];
    ModulatedAllpass tankAllpass[2];   // branch A, branch B
    DelayLine firstDelay[2], secondDelay[2];
    int firstDelayLength[2] = { 2, 2 }, secondDelayLength[2] = { 2, 2 };
    Allpass decayDiffusers[2];
    float damping[2] = { 0.0f, 0.0f };
    float branchOut[2] = { 0.0f, 0.0f };
    double tankPhase = 0.0;
    int preDelayLength = 1;
    int leftTaps[7] = {}, rightTaps[7] = {};
    float scale = 1.0f;
    int runLength = 1;

    Derived derived;
    float decayX = -1.0f;
    double decayDelayTime = -1.0, decayPerSample = 0.0;
    PeakSweep peakSweep;
    float peakX = -1.0f;
    double peakValue = 1.0;
};
