#include "engine/SliceVoice.h"

#include <array>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

double besselI0 (double x) noexcept
{
    double sum = 0.0, term = 1.0;   // term = (x/2)^k / k!
    for (int k = 0; k < 40; ++k)
    {
        if (k > 0)
            term *= (x * 0.5) / k;
        sum += term * term;
    }
    return sum;
}

namespace
{
// The table, and beside it each entry with the step to the next one, so a read is one load and one
// multiply-add.
struct SincKernel
{
    std::array<float, sincTableEntries + 1> value {};
    std::array<float, 2 * sincTableEntries> pair {};

    SincKernel()
    {
        const double pi = 3.141592653589793;
        const double norm = besselI0 (9.0);
        for (int i = 0; i < sincTableEntries; ++i)
        {
            const double x = (double) i / sincTableResolution;
            const double sinc = i == 0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double r = x / 16.0;
            value[(size_t) i] = (float) (sinc * besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm);
        }
        value[sincTableEntries] = 0.0f;
        for (int i = 0; i < sincTableEntries; ++i)
        {
            pair[(size_t) (2 * i)] = value[(size_t) i];
            pair[(size_t) (2 * i + 1)] = value[(size_t) i + 1] - value[(size_t) i];
        }
    }
};

const SincKernel& sincKernel()
{
    static const SincKernel kernel;
    return kernel;
}
}

const float* sincTable()
{
    return sincKernel().value.data();
}

const float* sincPairs()
{
    return sincKernel().pair.data();
}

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

// Sum of weight x sample over the taps, for both channels, and the sum of the weights. The samples of
// tap t are left[first + t] and right[first + t], all inside the buffers.
void weighDirect (const float* pairs, float centre, float scale, int taps, const float* left, const float* right,
                  float& weightSum, float& l, float& r) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 c = _mm_set1_ps (centre), s = _mm_set1_ps (scale), last = _mm_set1_ps (lastIndex);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 four = _mm_set1_ps (4.0f);
    __m128 j = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    __m128 sum = _mm_setzero_ps(), accL = _mm_setzero_ps(), accR = _mm_setzero_ps();
    alignas (16) std::int32_t k[4];
    for (int t = 0; t < taps; t += 4)
    {
        const __m128 at = _mm_min_ps (_mm_mul_ps (_mm_and_ps (_mm_sub_ps (j, c), absMask), s), last);
        const __m128i whole = _mm_cvttps_epi32 (at);
        const __m128 f = _mm_sub_ps (at, _mm_cvtepi32_ps (whole));
        _mm_store_si128 ((__m128i*) k, whole);
        __m128 p01 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k[0]));
        p01 = _mm_loadh_pi (p01, (const __m64*) (pairs + 2 * k[1]));
        __m128 p23 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k[2]));
        p23 = _mm_loadh_pi (p23, (const __m64*) (pairs + 2 * k[3]));
        const __m128 value = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 step = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        __m128 w = _mm_add_ps (value, _mm_mul_ps (f, step));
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
    alignas (16) float lanes[3][4];
    _mm_store_ps (lanes[0], sum);
    _mm_store_ps (lanes[1], accL);
    _mm_store_ps (lanes[2], accR);
    weightSum = (lanes[0][0] + lanes[0][1]) + (lanes[0][2] + lanes[0][3]);
    l = (lanes[1][0] + lanes[1][1]) + (lanes[1][2] + lanes[1][3]);
    r = (lanes[2][0] + lanes[2][1]) + (lanes[2][2] + lanes[2][3]);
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
}

void readInterpolated (const float* pairs, const float* left, const float* right, int length, double x,
                       double speed, float& outLeft, float& outRight) noexcept
{
    const double q = std::isfinite (speed) ? std::clamp (std::abs (speed), 1.0, 4.0) : 1.0;
    const double whole = std::floor (x);
    const int i0 = (int) whole;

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

    float sum = 0.0f, l = 0.0f, r = 0.0f;
    if (first < 0 || i0 + half > length - 1)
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
