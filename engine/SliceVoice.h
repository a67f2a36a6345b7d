#pragma once
#include "engine/DelayLine.h"

#include <cstdint>
#include <limits>

// The windowed-sinc kernel shared by every voice: 2049 values at 1/128 zero crossing from 0 to 16
// (Kaiser window, beta 9), and one trailing 0. Built once per process; players build it when they are
// constructed and prepared, so no audio callback is the first to ask for it.
const float* sincTable();
// The same entries as (value, step to the next value) pairs, as the reader uses them.
const float* sincPairs();
constexpr int sincTableResolution = 128;
constexpr int sincTableEntries = 2049;

// The zeroth-order modified Bessel function, by 40 terms of its series.
double besselI0 (double x) noexcept;

// What a voice's reads share from one sample to the next. The kernel's width and cut-off follow the
// speed, which holds for a voice's life, so they are worked out once for it. And at a whole-number
// speed (1 above all) the position moves by whole samples, so the fraction, and with it every weight of
// the kernel, stays the same from one read to the next: the weights of the last read are kept.
struct SincWeightCache
{
    static constexpr int maxTaps = 160;

    // the kernel for one speed
    struct Shape
    {
        double speed = std::numeric_limits<double>::quiet_NaN();   // the speed it is for
        int half = 16;          // taps each side of the centre
        float scale = 128.0f;   // table entries per source sample of distance
        bool unit = true;       // ratio 1: the 32-tap kernel at full bandwidth
        bool steady = false;    // a whole-number speed: the weights are kept
    };

    Shape shape;
    float centre = -1.0f;   // the kernel centre the kept weights are for; -1 for none
    float norm = 1.0f;      // 1 / their sum
    alignas (16) float weights[maxTaps] {};
};

// Reads both channels of a loop at a fractional position x (0 <= x < length) for playback at `speed`
// source samples per output sample. At ratio 1 the kernel has 32 taps; faster playback widens it (up to
// 144 taps at 4x) and lowers its cut-off to 0.9 / ratio of the source Nyquist. A whole position at speed
// 1 returns the stored samples. `pairs` is sincPairs(). With a cache, a voice's reads share the kernel's
// shape and, at whole-number speeds, its weights; the samples are the same either way.
void readInterpolated (const float* pairs, const float* left, const float* right, int length, double x,
                       double speed, float& outLeft, float& outRight, SincWeightCache* cache = nullptr) noexcept;

// One of the player's three voices: a region of the loop read at a speed, with its fades, pan, level,
// sends and filter.
struct SliceVoice
{
    bool active = false;
    double position = 0.0;       // read position in source samples
    double end = 0.0;            // where the region ends (a reverse voice: the slice's first sample)
    double fadeAt = 0.0;         // where the fade-out begins
    float gain = 0.0f;           // envelope 0..1
    float gainStep = 0.0f;       // > 0 fading in, < 0 fading out, 0 steady
    std::int32_t rampLeft = 0;   // output samples of the running fade
    double mirror = 1e18;        // reflection point of reads while fading out
    bool runOn = false;          // may read past the end of the audio into its start
    double speed = 0.0;          // source samples per output sample; negative plays backwards
    std::int32_t delay = 0;      // output samples of silence before the voice starts
    std::int32_t flags = 0;      // the step word without its reverse, pitch and stutter fields
    std::int32_t sliceDb = 0;
    float panLeft = 1.0f, panRight = 1.0f;
    float level = 1.0f;
    float reverbSend = 0.0f, delaySend = 0.0f;
    bool filterOn = false;
    BiquadCoefficients filter;
    BiquadState filterState[2];
    SincWeightCache weightCache;

    bool fadingOut() const noexcept { return gainStep < 0.0f; }
};
