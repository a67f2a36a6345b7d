#pragma once
#include <cstdint>
#include <vector>

// Two-times oversampling with JUCE's equiripple half-band FIR pair, for two channels. The coefficients
// come from JUCE's own designer and every output sample is summed in the order JUCE's oversampling
// stage sums it, so the samples are the same as juce::dsp::Oversampling's; only the loops differ: the
// history is kept in one run of memory instead of being shifted sample by sample, and four outputs are
// worked out at a time.
class HalfBandOversampler
{
public:
    // Designs both filters (allocates). False when the design is not the odd-length half-band kind these
    // loops follow.
    bool prepare (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb, int maxBlock);
    void reset() noexcept;

    // The delay through up and down, in base-rate samples.
    double latencySamples() const noexcept { return latency; }

    // n base-rate samples of one channel (0 or 1) in, 2n samples out; n at most prepare's maxBlock.
    void up (int channel, const float* in, float* out, int n) noexcept;
    // 2n oversampled samples of one channel in, n base-rate samples out.
    void down (int channel, const float* in, float* out, int n) noexcept;

private:
    struct Filter
    {
        std::vector<float> coefficients;
        int half = 0;    // (length - 1) / 2: the centre tap
        int pairs = 0;   // symmetric pairs summed: the even taps below the centre
        std::vector<float> spread;   // each summed tap four times over, for the four-lane sums

        float* spreadStart() noexcept
        {
            auto at = reinterpret_cast<std::uintptr_t> (spread.data());
            return spread.data() + ((16 - at % 16) % 16) / sizeof (float);
        }
    };

    static bool design (Filter& f, float transition, float stopbandDb);

    Filter upFilter, downFilter;
    int maxBlock = 0;
    int oddLag = 0;        // up: the odd outputs are the input this many samples back, times the centre tap
    int oddDelay = 0;      // down: the odd inputs join the sum this many samples later
    double latency = 0.0;
    // Per channel: the doubled inputs of the up filter, and the even and odd inputs of the down filter,
    // each with the samples it still needs from earlier blocks in front.
    std::vector<float> upHistory[2], evenHistory[2], oddHistory[2];
};
