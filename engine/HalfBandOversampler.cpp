#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZOLT_OVERSAMPLER_SSE2 1
#endif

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

#if ZOLT_OVERSAMPLER_SSE2
// The same sum for outputs i..i+3 at once, one lane each.
inline __m128 pairSum4 (const float* h, const float* c, int half, int pairs, int i) noexcept
{
    __m128 out = _mm_setzero_ps();
    for (int m = 0; m < pairs; ++m)
    {
        const __m128 both = _mm_add_ps (_mm_loadu_ps (h + i + m), _mm_loadu_ps (h + half + i - m));
        out = _mm_add_ps (out, _mm_mul_ps (both, _mm_set1_ps (c[2 * m])));
    }
    return out;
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
#if ZOLT_OVERSAMPLER_SSE2
    const __m128 centre4 = _mm_set1_ps (centre);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 even = pairSum4 (h, c, half, upFilter.pairs, i);
        const __m128 odd = _mm_mul_ps (_mm_loadu_ps (h + lagged + i), centre4);
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (even, odd));
    }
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
#if ZOLT_OVERSAMPLER_SSE2
    const __m128 centre4 = _mm_set1_ps (centre);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 sum = pairSum4 (e, c, half, downFilter.pairs, i);
        _mm_storeu_ps (out + i, _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (o + i), centre4)));
    }
#endif
    for (; i < n; ++i)
        out[i] = pairSum (e, c, half, downFilter.pairs, i) + o[i] * centre;
    keepTail (evenH, half, n);
    keepTail (oddH, oddDelay, n);
}
