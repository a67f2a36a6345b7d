#include "ReferenceRead.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
constexpr float lastIndex = (float) (sincTableEntries - 1);

// The weight of tap t: the table at |t - centre| x scale entries, linearly interpolated.
inline float weightAt (const float* pairs, float centre, float scale, int t) noexcept
{
    float at = std::abs ((float) t - centre) * scale;
    at = at < lastIndex ? at : lastIndex;
    const int k = (int) at;
    return pairs[2 * k] + (at - (float) k) * pairs[2 * k + 1];
}

#if defined(__SSE2__) || defined(_M_X64)
// The weights of taps j (four of them, as floats) for a kernel centred at c with table scale s.
inline __m128 weights4 (const float* pairs, __m128 j, __m128 c, __m128 s) noexcept
{
    const __m128 last = _mm_set1_ps (lastIndex);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 at = _mm_min_ps (_mm_mul_ps (_mm_and_ps (_mm_sub_ps (j, c), absMask), s), last);
    const __m128i whole = _mm_cvttps_epi32 (at);
    const __m128 f = _mm_sub_ps (at, _mm_cvtepi32_ps (whole));
    alignas (16) std::int32_t k[4];
    _mm_store_si128 ((__m128i*) k, whole);
    __m128 p01 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k[0]));
    p01 = _mm_loadh_pi (p01, (const __m64*) (pairs + 2 * k[1]));
    __m128 p23 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k[2]));
    p23 = _mm_loadh_pi (p23, (const __m64*) (pairs + 2 * k[3]));
    const __m128 value = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 step = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (value, _mm_mul_ps (f, step));
}

// (v0 + v1) + (v2 + v3)
inline float laneSum (__m128 v) noexcept
{
    const __m128 pairs = _mm_add_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_movehl_ps (pairs, pairs)));
}
#endif

// Sum of weight x sample over the taps, for both channels, and the sum of the weights. The samples of
// tap t are left[first + t] and right[first + t], all inside the buffers.
void weighDirect (const float* pairs, float centre, float scale, int taps, const float* left, const float* right,
                  float& weightSum, float& l, float& r) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 c = _mm_set1_ps (centre), s = _mm_set1_ps (scale);
    const __m128 four = _mm_set1_ps (4.0f);
    __m128 j = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    __m128 sum = _mm_setzero_ps(), accL = _mm_setzero_ps(), accR = _mm_setzero_ps();
    for (int t = 0; t < taps; t += 4)
    {
        __m128 w = weights4 (pairs, j, c, s);
        __m128 xl, xr;
        if (t + 4 <= taps)
        {
            xl = _mm_loadu_ps (left + t);
            xr = _mm_loadu_ps (right + t);
        }
        else
        {
            // The kernel is two taps short of a whole group: those lanes weigh nothing.
            w = _mm_movelh_ps (w, _mm_setzero_ps());
            xl = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (left + t));
            xr = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (right + t));
        }
        sum = _mm_add_ps (sum, w);
        accL = _mm_add_ps (accL, _mm_mul_ps (w, xl));
        accR = _mm_add_ps (accR, _mm_mul_ps (w, xr));
        j = _mm_add_ps (j, four);
    }
    weightSum = laneSum (sum);
    l = laneSum (accL);
    r = laneSum (accR);
#else
    float sum[2] = { 0, 0 }, accL[2] = { 0, 0 }, accR[2] = { 0, 0 };
    for (int t = 0; t < taps; t += 2)
        for (int q = 0; q < 2; ++q)
        {
            const float w = weightAt (pairs, centre, scale, t + q);
            sum[q] += w;
            accL[q] += w * left[t + q];
            accR[q] += w * right[t + q];
        }
    weightSum = sum[0] + sum[1];
    l = accL[0] + accL[1];
    r = accR[0] + accR[1];
#endif
}

// weighDirect split in two for the 32 taps of ratio 1: the weights and their sum once, kept in the
// cache, then the sums of weight x sample, added up in the same order.
void fillWeightCache (const float* pairs, float centre, ReferenceWeightCache& cache) noexcept
{
    constexpr float scale = (float) sincTableResolution;
    float weightSum;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 c = _mm_set1_ps (centre), s = _mm_set1_ps (scale);
    __m128 j = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    __m128 sum = _mm_setzero_ps();
    for (int t = 0; t < 32; t += 4)
    {
        const __m128 w = weights4 (pairs, j, c, s);
        _mm_store_ps (cache.weights + t, w);
        sum = _mm_add_ps (sum, w);
        j = _mm_add_ps (j, _mm_set1_ps (4.0f));
    }
    weightSum = laneSum (sum);
#else
    float sum[2] = { 0, 0 };
    for (int t = 0; t < 32; t += 2)
        for (int q = 0; q < 2; ++q)
        {
            cache.weights[t + q] = weightAt (pairs, centre, scale, t + q);
            sum[q] += cache.weights[t + q];
        }
    weightSum = sum[0] + sum[1];
#endif
    cache.centre = centre;
    cache.norm = weightSum != 0.0f ? 1.0f / weightSum : 1.0f;
}

void weighCached (const ReferenceWeightCache& cache, const float* left, const float* right, float& l, float& r) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128 accL = _mm_setzero_ps(), accR = _mm_setzero_ps();
    for (int t = 0; t < 32; t += 4)
    {
        const __m128 w = _mm_load_ps (cache.weights + t);
        accL = _mm_add_ps (accL, _mm_mul_ps (w, _mm_loadu_ps (left + t)));
        accR = _mm_add_ps (accR, _mm_mul_ps (w, _mm_loadu_ps (right + t)));
    }
    l = laneSum (accL);
    r = laneSum (accR);
#else
    float accL[2] = { 0, 0 }, accR[2] = { 0, 0 };
    for (int t = 0; t < 32; t += 2)
        for (int q = 0; q < 2; ++q)
        {
            accL[q] += cache.weights[t + q] * left[t + q];
            accR[q] += cache.weights[t + q] * right[t + q];
        }
    l = accL[0] + accL[1];
    r = accR[0] + accR[1];
#endif
}
}

void referenceReadInterpolated (const float* pairs, const float* left, const float* right, int length, double x,
                       double speed, float& outLeft, float& outRight, ReferenceWeightCache* cache) noexcept
{
    const double q = std::isfinite (speed) ? std::clamp (std::abs (speed), 1.0, 4.0) : 1.0;
    const int i0 = x >= 0.0 ? (int) x : (int) std::floor (x);
    const double whole = i0;

    if (q == 1.0 && x == whole)
    {
        const int i = ((i0 % length) + length) % length;
        outLeft = left[i];
        outRight = right[i];
        return;
    }

    const int half = q == 1.0 ? 16 : std::min (80, (int) std::ceil (16.0 * q / 0.9));
    const int taps = 2 * half;
    const int first = i0 - half + 1;
    const float scale = q == 1.0 ? (float) sincTableResolution
                                 : (float) ((1.0 - 0.1 * std::min (1.0, 20.0 * (q - 1.0))) / q) * (float) sincTableResolution;
    const float centre = (float) (half - 1) + (float) (x - whole);

    const bool wraps = first < 0 || i0 + half > length - 1;
    // Only at speed 1 does the fraction stay put (slower reads also use the ratio-1 kernel).
    if (cache != nullptr && std::abs (speed) == 1.0 && ! wraps)
    {
        if (cache->centre != centre)
            fillWeightCache (pairs, centre, *cache);
        float l, r;
        weighCached (*cache, left + first, right + first, l, r);
        outLeft = l * cache->norm;
        outRight = r * cache->norm;
        return;
    }

    float sum = 0.0f, l = 0.0f, r = 0.0f;
    if (wraps)
    {
        // Near the ends of the loop the taps wrap around it.
        int idx = first % length;
        if (idx < 0)
            idx += length;
        for (int t = 0; t < taps; ++t)
        {
            const float w = weightAt (pairs, centre, scale, t);
            sum += w;
            l += w * left[idx];
            r += w * right[idx];
            if (++idx >= length)
                idx = 0;
        }
    }
    else
    {
        weighDirect (pairs, centre, scale, taps, left + first, right + first, sum, l, r);
    }
    const float norm = sum != 0.0f ? 1.0f / sum : 1.0f;
    outLeft = l * norm;
    outRight = r * norm;
}
