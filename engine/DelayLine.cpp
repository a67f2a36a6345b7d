/*
 * Reads a run of fractional delays out of the circular buffer and works out low-pass or high-pass
 * biquad coefficients. The run reader takes four delays at a time where SSE2 is available and
 * hands the rest to readCubicAhead, so the header's scalar read defines the result. It changes no
 * state: the caller reads the run first, then writes it with pushRun.
 */
#include "engine/DelayLine.h"

#include "engine/Simd.h"

// A read at k reaches samples already in the line only if its whole delay is at least k + 2; at k
// = 5 that means 7 or more.
void DelayLine::readCubicRun (const double* delays, int count, float* out) const noexcept
{
    int k = 0;
#if ZOLT_SSE2
    // Four reads at a time where their samples lie in one piece each: the same sums, lane by lane.
    const int n = (int) buffer.size();
    for (; k + 4 <= count; k += 4)
    {
        // Within 2 .. n - 3 a delay's whole part and fraction need no holding.
        const __m128d d01 = _mm_loadu_pd (delays + k), d23 = _mm_loadu_pd (delays + k + 2);
        const __m128d shortest = _mm_set1_pd (2.0), longest = _mm_set1_pd (n - 3.0);
        // Each mask holds two lanes, so their AND is 3 only when all four delays pass. A NaN fails
        // both comparisons and goes to the scalar read.
        const int inRange = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (d01, shortest), _mm_cmple_pd (d01, longest)))
                            & _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (d23, shortest), _mm_cmple_pd (d23, longest)));
        const __m128i a01 = _mm_cvttpd_epi32 (d01), a23 = _mm_cvttpd_epi32 (d23);
        const __m128 f = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (d01, _mm_cvtepi32_pd (a01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (d23, _mm_cvtepi32_pd (a23))));
        // the oldest of each read's four samples: writePos + k + lane - a - 2, wrapped once
        __m128i i = _mm_sub_epi32 (_mm_add_epi32 (_mm_set1_epi32 (writePos + k - 2), _mm_setr_epi32 (0, 1, 2, 3)),
                                   _mm_unpacklo_epi64 (a01, a23));
        const __m128i size = _mm_set1_epi32 (n);
        // With n = 16, writePos = 1 and a delay of 5.25, lane 0 starts at 1 - 5 - 2 = -6, which
        // becomes 10.
        i = _mm_add_epi32 (i, _mm_and_si128 (_mm_cmplt_epi32 (i, _mm_setzero_si128()), size));
        i = _mm_sub_epi32 (i, _mm_andnot_si128 (_mm_cmplt_epi32 (i, size), size));
        // As readable never exceeds n, this also rules out a read running past the buffer's end.
        const int written = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmplt_epi32 (_mm_add_epi32 (i, _mm_set1_epi32 (3)),
                                                                                _mm_set1_epi32 (readable))));
        const bool whole = inRange == 3 && written == 15;
        alignas (16) std::int32_t start[4];
        _mm_store_si128 ((__m128i*) start, i);
        if (! whole)
        {
            // One unfit lane sends all four here, where delays are clamped and unwritten entries
            // read as silence.
            for (int lane = 0; lane < 4; ++lane)
                out[k + lane] = readCubicAhead (k + lane, delays[k + lane]);
            continue;
        }
        // oldest first in each row; after the transpose y3 holds the oldest of every lane
        __m128 y3 = _mm_loadu_ps (buffer.data() + start[0]);
        __m128 y2 = _mm_loadu_ps (buffer.data() + start[1]);
        __m128 y1 = _mm_loadu_ps (buffer.data() + start[2]);
        __m128 y0 = _mm_loadu_ps (buffer.data() + start[3]);
        _MM_TRANSPOSE4_PS (y3, y2, y1, y0);
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 c1 = _mm_mul_ps (half, _mm_sub_ps (y2, y0));
        const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (_mm_set1_ps (2.5f), y1)), _mm_mul_ps (_mm_set1_ps (2.0f), y2)),
                                      _mm_mul_ps (half, y3));
        const __m128 c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y3, y0)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y1, y2)));
        // f = 0 gives y1 and f = 1 gives y2, so neighbouring segments join.
        const __m128 inner = _mm_add_ps (c1, _mm_mul_ps (f, _mm_add_ps (c2, _mm_mul_ps (f, c3))));
        _mm_storeu_ps (out + k, _mm_add_ps (y1, _mm_mul_ps (f, inner)));
    }
#endif
    for (; k < count; ++k)
        out[k] = readCubicAhead (k, delays[k]);
}

// Needs nonzero q and sampleRate, since it divides by both.
BiquadCoefficients biquadLowHigh (bool highPass, double frequency, double q, double sampleRate) noexcept
{
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    BiquadCoefficients c;
    if (highPass)
    {
        c.b0 = c.b2 = (float) ((1.0 + cosW) / 2.0 / a0);
        c.b1 = (float) (-(1.0 + cosW) / a0);
    }
    else
    {
        // At a quarter of the sample rate with q = 0.5, a0 is 2, giving b0 = b2 = 0.25 and b1 =
        // 0.5.
        c.b0 = c.b2 = (float) ((1.0 - cosW) / 2.0 / a0);
        c.b1 = (float) ((1.0 - cosW) / a0);
    }
    // BiquadState::process subtracts a1 and a2, so they keep the denominator's signs.
    c.a1 = (float) (-2.0 * cosW / a0);
    c.a2 = (float) ((1.0 - alpha) / a0);
    return c;
}
