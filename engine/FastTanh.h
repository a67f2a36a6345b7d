#pragma once
#include <cstdint>
#include <cstring>

#include "engine/Simd.h"

// tanh in single precision, within 1e-6 of the library's everywhere (a few 1e-7 in practice), odd and
// exactly 0 at 0, NaN in gives NaN out. It is worked out as -E / (2 + E) with E = expm1 (-2|x|): the
// argument is reduced by whole multiples of ln 2 (Cody and Waite's two-part constant), expm1 of the rest
// (|r| <= ln 2 / 2) is its Taylor series to the seventh power, and 2^n is put into the exponent bits.
// The scalar and the four-lane versions do the same operations in the same order, so they agree to
// the bit. Beyond |x| = 10 tanh is 1 in single precision, so the argument is held there.
namespace fasttanh
{
constexpr float limit = 10.0f;
constexpr float log2e = 1.44269504088896341f;
constexpr float ln2High = 0.693145751953125f;        // few enough bits that n x ln2High is exact
constexpr float ln2Low = 1.42860682030941723212e-6f;
constexpr float roundMagic = 12582912.0f;            // 1.5 x 2^23: adding and taking it away rounds to a whole number
constexpr float c2 = 1.0f / 2.0f, c3 = 1.0f / 6.0f, c4 = 1.0f / 24.0f, c5 = 1.0f / 120.0f, c6 = 1.0f / 720.0f,
                c7 = 1.0f / 5040.0f;
}

inline float fastTanh (float x) noexcept
{
    using namespace fasttanh;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::uint32_t sign = bits & 0x80000000u;
    bits &= 0x7fffffffu;
    float ax;
    std::memcpy (&ax, &bits, sizeof ax);
    ax = limit < ax ? limit : ax;   // keeps a NaN

    const float y = -2.0f * ax;
    const float n = (y * log2e + roundMagic) - roundMagic;
    const float r = (y - n * ln2High) - n * ln2Low;
    const float p = r + r * r * (c2 + r * (c3 + r * (c4 + r * (c5 + r * (c6 + r * c7)))));
    // n is a whole number from -29 to 0; a NaN, which gives NaN whatever the scale, is kept off the cast
    const std::int32_t whole = n >= -64.0f ? (std::int32_t) n : -64;
    const std::uint32_t scaleBits = (std::uint32_t) (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const float e = scale * p + (scale - 1.0f);
    float t = -e / (2.0f + e);

    std::memcpy (&bits, &t, sizeof bits);
    bits = (bits & 0x7fffffffu) | sign;
    std::memcpy (&t, &bits, sizeof t);
    return t;
}

#if ZOLT_SSE2
inline __m128 fastTanh4 (__m128 x) noexcept
{
    using namespace fasttanh;
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u));
    const __m128 sign = _mm_and_ps (x, signMask);
    __m128 ax = _mm_andnot_ps (signMask, x);
    ax = _mm_min_ps (_mm_set1_ps (limit), ax);   // the second operand wins on a NaN, so it stays

    const __m128 y = _mm_mul_ps (_mm_set1_ps (-2.0f), ax);
    const __m128 magic = _mm_set1_ps (roundMagic);
    const __m128 n = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (log2e)), magic), magic);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (n, _mm_set1_ps (ln2High))), _mm_mul_ps (n, _mm_set1_ps (ln2Low)));
    __m128 q = _mm_add_ps (_mm_set1_ps (c6), _mm_mul_ps (r, _mm_set1_ps (c7)));
    q = _mm_add_ps (_mm_set1_ps (c5), _mm_mul_ps (r, q));
    q = _mm_add_ps (_mm_set1_ps (c4), _mm_mul_ps (r, q));
    q = _mm_add_ps (_mm_set1_ps (c3), _mm_mul_ps (r, q));
    q = _mm_add_ps (_mm_set1_ps (c2), _mm_mul_ps (r, q));
    const __m128 p = _mm_add_ps (r, _mm_mul_ps (_mm_mul_ps (r, r), q));
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23));
    const __m128 e = _mm_add_ps (_mm_mul_ps (scale, p), _mm_sub_ps (scale, _mm_set1_ps (1.0f)));
    const __m128 t = _mm_div_ps (_mm_sub_ps (_mm_setzero_ps(), e), _mm_add_ps (_mm_set1_ps (2.0f), e));
    return _mm_or_ps (_mm_andnot_ps (signMask, t), sign);
}
#endif
