#include "engine/HalfBandOversampler.h"
#include "engine/Simd.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>


bool HalfBandOversampler::design (Filter& f, float transition, float stopbandDb)
{
    const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transition, stopbandDb);
    const int length = (int) designed->getFilterOrder() + 1;
    // The loops below follow an odd length of 4k + 3 taps: the centre tap and the even taps around it.
    if (length < 7 || length % 4 != 3)
        return false;
    f.coefficients.assign (designed->getRawCoefficients(), designed->getRawCoefficients() + length);
    f.half = (length - 1) / 2;
    f.pairs = (f.half + 1) / 2;
    f.spread.resize ((size_t) (4 * f.pairs + 4));
    // four copies of each summed tap, starting on a 16-byte boundary
    float* spread = f.spreadStart();
    for (int m = 0; m < f.pairs; ++m)
        for (int k = 0; k < 4; ++k)
            spread[4 * m + k] = f.coefficients[(size_t) (2 * m)];
    return true;
}

bool HalfBandOversampler::prepare (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb, int block)
{
    maxBlock = std::max (1, block);
    if (! design (upFilter, transitionUp, stopbandUpDb) || ! design (downFilter, transitionDown, stopbandDownDb))
        return false;
    oddLag = (upFilter.half - 1) / 2;
    oddDelay = downFilter.half / 2 + 1;
    latency = (double) (2 * upFilter.half + 2 * downFilter.half) * 0.25;
    for (int ch = 0; ch < 2; ++ch)
    {
        upHistory[ch].assign ((size_t) (upFilter.half + maxBlock + 4), 0.0f);
        evenHistory[ch].assign ((size_t) (downFilter.half + maxBlock + 4), 0.0f);
        oddHistory[ch].assign ((size_t) (oddDelay + maxBlock + 4), 0.0f);
    }
    return true;
}

void HalfBandOversampler::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (upHistory[ch].begin(), upHistory[ch].end(), 0.0f);
        std::fill (evenHistory[ch].begin(), evenHistory[ch].end(), 0.0f);
        std::fill (oddHistory[ch].begin(), oddHistory[ch].end(), 0.0f);
    }
}

namespace
{
// Output i of a symmetric half-band sum over history h, whose sample i sits at h[half + i]:
// the sum over m of (h[i + m] + h[half + i - m]) x c[2m], m rising, from 0.
inline float pairSum (const float* h, const float* c, int half, int pairs, int i) noexcept
{
    float out = 0.0f;
    for (int m = 0; m < pairs; ++m)
        out += (h[i + m] + h[half + i - m]) * c[2 * m];
    return out;
}

#if ZOLT_SSE2
// The same sum for outputs i .. i + 4 x groups - 1 at once, one lane each, with a running sum per group
// of four so that each add waits on its own sum only; c4 holds each summed tap four times.
template <int groups>
inline void pairSums (const float* h, const float* c4, int half, int pairs, int i, __m128 (&out)[groups]) noexcept
{
    __m128 acc[groups];
    for (auto& a : acc)
        a = _mm_setzero_ps();
    for (int m = 0; m < pairs; ++m)
    {
        const __m128 tap = _mm_load_ps (c4 + 4 * m);
        const float* early = h + i + m;
        const float* late = h + half + i - m;
        for (int g = 0; g < groups; ++g)
            acc[g] = _mm_add_ps (acc[g], _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (early + 4 * g), _mm_loadu_ps (late + 4 * g)), tap));
    }
    for (int g = 0; g < groups; ++g)
        out[g] = acc[g];
}

// Runs the four-lane sums over a filter's history from output i on, sixteen outputs at a time and
// then eight, handing each group of sums to finish (sums, groups, first output); i ends where the
// outputs left for one at a time begin.
template <typename Finish>
inline void groupedPairSums (const float* h, const float* c4, int half, int pairs, int n, int& i, Finish&& finish) noexcept
{
    for (; i + 16 <= n; i += 16)
    {
        __m128 sums[4];
        pairSums<4> (h, c4, half, pairs, i, sums);
        finish (sums, 4, i);
    }
    if (i + 8 <= n)
    {
        __m128 sums[2];
        pairSums<2> (h, c4, half, pairs, i, sums);
        finish (sums, 2, i);
        i += 8;
    }
}
#endif

// Keeps the last `keep` samples of a history that now holds keep + n, for the next block.
inline void keepTail (std::vector<float>& h, int keep, int n) noexcept
{
    std::copy (h.begin() + n, h.begin() + n + keep, h.begin());
}
}

void HalfBandOversampler::up (int channel, const float* in, float* out, int n) noexcept
{
    auto& history = upHistory[channel & 1];
    float* h = history.data();
    const int half = upFilter.half;
    const float* c = upFilter.coefficients.data();
    const float centre = c[half];
    n = std::clamp (n, 0, maxBlock);
    for (int i = 0; i < n; ++i)
        h[half + i] = 2 * in[i];

    const int lagged = half - oddLag;
    int i = 0;
#if ZOLT_SSE2
    const __m128 centre4 = _mm_set1_ps (centre);
    const auto interleave = [&] (const __m128* even, int groups, int at) {
        for (int k = 0; k < groups; ++k)
        {
            const __m128 odd = _mm_mul_ps (_mm_loadu_ps (h + lagged + at + 4 * k), centre4);
            _mm_storeu_ps (out + 2 * at + 8 * k, _mm_unpacklo_ps (even[k], odd));
            _mm_storeu_ps (out + 2 * at + 8 * k + 4, _mm_unpackhi_ps (even[k], odd));
        }
    };
    groupedPairSums (h, upFilter.spreadStart(), half, upFilter.pairs, n, i, interleave);
#endif
    for (; i < n; ++i)
    {
        out[2 * i] = pairSum (h, c, half, upFilter.pairs, i);
        out[2 * i + 1] = h[lagged + i] * centre;
    }
    keepTail (history, half, n);
}

void HalfBandOversampler::down (int channel, const float* in, float* out, int n) noexcept
{
    auto& evenH = evenHistory[channel & 1];
    auto& oddH = oddHistory[channel & 1];
    float* e = evenH.data();
    float* o = oddH.data();
    const int half = downFilter.half;
    const float* c = downFilter.coefficients.data();
    const float centre = c[half];
    n = std::clamp (n, 0, maxBlock);
    for (int i = 0; i < n; ++i)
    {
        e[half + i] = in[2 * i];
        o[oddDelay + i] = in[2 * i + 1];
    }

    int i = 0;
#if ZOLT_SSE2
    const __m128 centre4 = _mm_set1_ps (centre);
    const auto finish = [&] (const __m128* sum, int groups, int at) {
        for (int k = 0; k < groups; ++k)
            _mm_storeu_ps (out + at + 4 * k, _mm_add_ps (sum[k], _mm_mul_ps (_mm_loadu_ps (o + at + 4 * k), centre4)));
    };
    groupedPairSums (e, downFilter.spreadStart(), half, downFilter.pairs, n, i, finish);
#endif
    for (; i < n; ++i)
        out[i] = pairSum (e, c, half, downFilter.pairs, i) + o[i] * centre;
    keepTail (evenH, half, n);
    keepTail (oddH, oddDelay, n);
}
