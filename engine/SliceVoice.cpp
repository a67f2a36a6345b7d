#include "engine/SliceVoice.h"

#include <array>

#include "engine/Simd.h"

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
    // At ratio 1 the taps lie whole samples apart, a whole number of table steps: the taps on one side
    // of the centre read entries P, P + 128, P + 256, ... with the same fraction between entries. So
    // those entries are also kept side by side, a row for each P, and a read takes two rows.
    struct Row
    {
        alignas (16) float value[16];
        alignas (16) float step[16];
    };
    static constexpr int rowCount = sincTableResolution + 1;

    std::array<float, sincTableEntries + 1> value {};
    std::array<float, 2 * sincTableEntries> pair {};
    std::array<Row, rowCount> rows {};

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
        for (int p = 0; p < rowCount; ++p)
            for (int j = 0; j < 16; ++j)
            {
                const int i = j * sincTableResolution + p;   // at most 2048
                rows[(size_t) p].value[j] = pair[(size_t) (2 * i)];
                rows[(size_t) p].step[j] = pair[(size_t) (2 * i + 1)];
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

// The kernel for a speed.
void shapeFor (double speed, SincWeightCache::Shape& shape) noexcept
{
    const double q = std::isfinite (speed) ? std::clamp (std::abs (speed), 1.0, 4.0) : 1.0;
    shape.speed = speed;
    shape.unit = q == 1.0;
    shape.half = shape.unit ? 16 : std::min (80, (int) std::ceil (16.0 * q / 0.9));
    shape.scale = shape.unit ? (float) sincTableResolution
                             : (float) ((1.0 - 0.1 * std::min (1.0, 20.0 * (q - 1.0))) / q) * (float) sincTableResolution;
    shape.steady = std::isfinite (speed) && speed != 0.0 && std::abs (speed) == std::floor (std::abs (speed));
}

#if ZOLT_SSE2
// The weights of taps j (four of them, as floats) for a kernel centred at c with table scale s.
inline __m128 weights4 (const float* pairs, __m128 j, __m128 c, __m128 s) noexcept
{
    const __m128 last = _mm_set1_ps (lastIndex);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 at = _mm_min_ps (_mm_mul_ps (_mm_and_ps (_mm_sub_ps (j, c), absMask), s), last);
    const __m128i whole = _mm_cvttps_epi32 (at);
    const __m128 f = _mm_sub_ps (at, _mm_cvtepi32_ps (whole));
    // byte offsets of the four entry pairs (8 bytes each), as unsigned numbers ready to add to a pointer
    alignas (16) std::uint32_t offset[4];
    _mm_store_si128 ((__m128i*) offset, _mm_slli_epi32 (whole, 3));
    const char* base = reinterpret_cast<const char*> (pairs);
    __m128 p01 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (base + offset[0]));
    p01 = _mm_loadh_pi (p01, (const __m64*) (base + offset[1]));
    __m128 p23 = _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (base + offset[2]));
    p23 = _mm_loadh_pi (p23, (const __m64*) (base + offset[3]));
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

inline __m128 reversed (__m128 v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3));
}

// The taps' weights, four at a time: sink (t, weights of taps t .. t + 3) for t = 0, 4, ..., with zeros
// past the last tap; returns their sum, added up four lanes side by side as the weighted samples are.
// At ratio 1 the centre lies in [15, 16], a tap's distance from it is exact in float, and the weights
// come from two rows of side-by-side entries: the same numbers as entry by entry.
template <typename Sink>
inline float kernelWeights (const float* pairs, float centre, const SincWeightCache::Shape& shape, Sink&& sink) noexcept
{
    __m128 sum = _mm_setzero_ps();
    if (shape.unit)
    {
        const auto& rows = sincKernel().rows;
        const float phase = centre - 15.0f;                        // 0..1, exact
        const float nearAt = phase * (float) sincTableResolution;   // taps 15, 14, ... 0 at entries P, P + 128, ...
        const float farAt = (1.0f - phase) * (float) sincTableResolution;   // taps 16, 17, ... 31 likewise
        const int nearRow = (int) nearAt, farRow = (int) farAt;
        const __m128 nearFraction = _mm_set1_ps (nearAt - (float) nearRow), farFraction = _mm_set1_ps (farAt - (float) farRow);
        const auto& near = rows[(size_t) nearRow];
        const auto& far = rows[(size_t) farRow];
        for (int g = 0; g < 4; ++g)
        {
            // taps 4g .. 4g + 3 read entries 15 - 4g down to 12 - 4g of the near row
            const __m128 v = reversed (_mm_load_ps (near.value + 12 - 4 * g));
            const __m128 d = reversed (_mm_load_ps (near.step + 12 - 4 * g));
            const __m128 weight = _mm_add_ps (v, _mm_mul_ps (nearFraction, d));
            sink (4 * g, weight);
            sum = _mm_add_ps (sum, weight);
        }
        for (int g = 0; g < 4; ++g)
        {
            const __m128 weight = _mm_add_ps (_mm_load_ps (far.value + 4 * g), _mm_mul_ps (farFraction, _mm_load_ps (far.step + 4 * g)));
            sink (16 + 4 * g, weight);
            sum = _mm_add_ps (sum, weight);
        }
        return laneSum (sum);
    }
    const int taps = 2 * shape.half;
    const __m128 c = _mm_set1_ps (centre), s = _mm_set1_ps (shape.scale);
    const __m128 four = _mm_set1_ps (4.0f);
    __m128 j = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    int t = 0;
    for (; t + 4 <= taps; t += 4)
    {
        const __m128 weight = weights4 (pairs, j, c, s);
        sink (t, weight);
        sum = _mm_add_ps (sum, weight);
        j = _mm_add_ps (j, four);
    }
    if (t < taps)
    {
        // two taps short of a whole group
        const __m128 weight = _mm_movelh_ps (weights4 (pairs, j, c, s), _mm_setzero_ps());
        sink (t, weight);
        sum = _mm_add_ps (sum, weight);
    }
    return laneSum (sum);
}

// Both channels' weighted sums, four lanes side by side, built up group by group; the samples of tap t
// are left[t] and right[t], all inside the buffers, and taps is even.
struct WeighedSums
{
    const float* left;
    const float* right;
    int taps;
    __m128 accL = _mm_setzero_ps(), accR = _mm_setzero_ps();

    void operator() (int t, __m128 weight) noexcept
    {
        if (t + 4 <= taps)
        {
            accL = _mm_add_ps (accL, _mm_mul_ps (weight, _mm_loadu_ps (left + t)));
            accR = _mm_add_ps (accR, _mm_mul_ps (weight, _mm_loadu_ps (right + t)));
        }
        else
        {
            // the last two taps: no reading past them
            accL = _mm_add_ps (accL, _mm_mul_ps (weight, _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (left + t))));
            accR = _mm_add_ps (accR, _mm_mul_ps (weight, _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (right + t))));
        }
    }
};
#endif

// The weights into w (zeros up to a whole group of four) and their sum.
float keepWeights (const float* pairs, float centre, const SincWeightCache::Shape& shape, float* w) noexcept
{
#if ZOLT_SSE2
    return kernelWeights (pairs, centre, shape, [w] (int t, __m128 weight) { _mm_store_ps (w + t, weight); });
#else
    const int taps = 2 * shape.half;
    float sum[4] = { 0, 0, 0, 0 };
    for (int t = 0; t < (taps + 3) / 4 * 4; ++t)
    {
        w[t] = t < taps ? weightAt (pairs, centre, shape.scale, t) : 0.0f;
        sum[t & 3] += w[t];
    }
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
#endif
}

// The weighted sums of both channels with kept weights, in the same order as they are built up fresh.
void weighSamples (const float* w, int taps, const float* left, const float* right, float& l, float& r) noexcept
{
#if ZOLT_SSE2
    WeighedSums sums { left, right, taps };
    for (int t = 0; t < taps; t += 4)
        sums (t, _mm_load_ps (w + t));
    l = laneSum (sums.accL);
    r = laneSum (sums.accR);
#else
    float accL[4] = { 0, 0, 0, 0 }, accR[4] = { 0, 0, 0, 0 };
    for (int t = 0; t < taps; ++t)
    {
        accL[t & 3] += w[t] * left[t];
        accR[t & 3] += w[t] * right[t];
    }
    l = (accL[0] + accL[1]) + (accL[2] + accL[3]);
    r = (accR[0] + accR[1]) + (accR[2] + accR[3]);
#endif
}

// Weights worked out and used at once; returns their sum.
float weighFresh (const float* pairs, float centre, const SincWeightCache::Shape& shape, const float* left,
                  const float* right, float& l, float& r) noexcept
{
#if ZOLT_SSE2
    WeighedSums sums { left, right, 2 * shape.half };
    const float sum = kernelWeights (pairs, centre, shape, sums);
    l = laneSum (sums.accL);
    r = laneSum (sums.accR);
    return sum;
#else
    alignas (16) float w[SincWeightCache::maxTaps];
    const float sum = keepWeights (pairs, centre, shape, w);
    weighSamples (w, 2 * shape.half, left, right, l, r);
    return sum;
#endif
}
}

void readInterpolated (const float* pairs, const float* left, const float* right, int length, double x,
                       double speed, float& outLeft, float& outRight, SincWeightCache* cache) noexcept
{
    SincWeightCache::Shape own;
    SincWeightCache::Shape& shape = cache != nullptr ? cache->shape : own;
    if (! (shape.speed == speed))
    {
        shapeFor (speed, shape);
        if (cache != nullptr)
            cache->centre = -1.0f;
    }

    const int i0 = x >= 0.0 ? (int) x : (int) std::floor (x);
    const double whole = i0;

    if (shape.unit && x == whole)
    {
        const int i = ((i0 % length) + length) % length;
        outLeft = left[i];
        outRight = right[i];
        return;
    }

    const int half = shape.half;
    const int taps = 2 * half;
    const int first = i0 - half + 1;
    const float centre = (float) (half - 1) + (float) (x - whole);

    if (first < 0 || i0 + half > length - 1)
    {
        // Near the ends of the loop the taps wrap around it.
        float sum = 0.0f, l = 0.0f, r = 0.0f;
        int idx = first % length;
        if (idx < 0)
            idx += length;
        for (int t = 0; t < taps; ++t)
        {
            const float w = weightAt (pairs, centre, shape.scale, t);
            sum += w;
            l += w * left[idx];
            r += w * right[idx];
            if (++idx >= length)
                idx = 0;
        }
        const float norm = sum != 0.0f ? 1.0f / sum : 1.0f;
        outLeft = l * norm;
        outRight = r * norm;
        return;
    }

    float l, r, norm;
    if (shape.steady && cache != nullptr)
    {
        if (cache->centre != centre)
        {
            const float sum = keepWeights (pairs, centre, shape, cache->weights);
            cache->centre = centre;
            cache->norm = sum != 0.0f ? 1.0f / sum : 1.0f;
        }
        norm = cache->norm;
        weighSamples (cache->weights, taps, left + first, right + first, l, r);
    }
    else
    {
        const float sum = weighFresh (pairs, centre, shape, left + first, right + first, l, r);
        norm = sum != 0.0f ? 1.0f / sum : 1.0f;
    }
    outLeft = l * norm;
    outRight = r * norm;
}
