#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A circular float buffer written one sample at a time. Clearing is O(1): the line remembers how far it
// has been written since, and everything it has not written again reads as silence. That keeps a reset of
// megabytes of tape memory from costing a whole audio callback.
class DelayLine
{
public:
    // Allocates (outside the audio callback) and clears.
    void setSize (int samples)
    {
        buffer.assign ((size_t) std::max (4, samples), 0.0f);
        clear();
    }

    void clear() noexcept
    {
        writePos = 0;
        readable = 0;
    }

    int size() const noexcept { return (int) buffer.size(); }
    int writePosition() const noexcept { return writePos; }

    // Writes at the write position, then advances it.
    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        if (++writePos >= (int) buffer.size())
        {
            writePos = 0;
            readable = (int) buffer.size();
        }
        else if (readable < writePos)
        {
            readable = writePos;
        }
    }

    // The value `back` samples before the write position (1 = the newest), for 1 <= back <= size.
    float tap (int back) const noexcept
    {
        return at (writePos - back);
    }

    // A fractional delay read before the current sample is written: 4-point cubic Hermite around
    // `delay` samples back (2 at least, and never more than the buffer holds).
    float readCubic (double delay) const noexcept { return readCubicAhead (0, delay); }

    // Reads for a run of samples worked out together, before the run is written: what tap and readCubic
    // will give once the line has been written `ahead` samples further, for values written before this
    // call (back > ahead). Then pushRun writes the run as that many pushes would.
    float readCubicAhead (int ahead, double delay) const noexcept
    {
        const int n = (int) buffer.size();
        const int a = wholeDelay (delay);
        const float f = (float) std::clamp (delay - a, 0.0, 1.0);
        float y[4];   // newest first: the samples a - 1, a, a + 1 and a + 2 back
        int w = writePos + ahead;
        if (w >= n)
            w -= n;
        int i = w - a - 2;
        if (i < 0)
            i += n;
        if (i + 3 < readable)   // all four in one piece and written
        {
            const float* p = buffer.data() + i;
            y[3] = p[0];
            y[2] = p[1];
            y[1] = p[2];
            y[0] = p[3];
        }
        else
        {
            for (int k = 0; k < 4; ++k)
                y[k] = at (w - (a - 1 + k));
        }
        const float c1 = 0.5f * (y[2] - y[0]);
        const float c2 = y[0] - 2.5f * y[1] + 2.0f * y[2] - 0.5f * y[3];
        const float c3 = 0.5f * (y[3] - y[0]) + 1.5f * (y[1] - y[2]);
        return y[1] + f * (c1 + f * (c2 + f * c3));
    }

    // out[k] = readCubicAhead (k, delays[k]) for k below count.
    void readCubicRun (const double* delays, int count, float* out) const noexcept;

    // The whole samples of a fractional read's delay: its newest sample is one fewer back.
    int wholeDelay (double delay) const noexcept
    {
        const int n = (int) buffer.size();
        const int whole = std::isfinite (delay) ? (int) std::min (delay, (double) n) : 2;
        return std::clamp (whole, 2, n - 3);
    }

    // out[k] = tap (back) as it reads `k` samples further on, for k below count (all written before).
    void readRun (int back, int count, float* out) const noexcept
    {
        forEachPiece (back, count, [out] (int k, const float* from, int written, int length) {
            std::copy (from, from + written, out + k);
            std::fill (out + k + written, out + k + length, 0.0f);
        });
    }

    // out[k] += gain x tap (back) as it reads `k` samples further on, for k below count (all written
    // before): readRun and a multiply-add, without the copy.
    void addRun (int back, int count, float gain, float* out) const noexcept
    {
        forEachPiece (back, count, [out, gain] (int k, const float* from, int written, int) {
            for (int j = 0; j < written; ++j)
                out[k + j] += gain * from[j];   // entries not written yet add nothing
        });
    }

    // count pushes (count below the size).
    void pushRun (const float* v, int count) noexcept
    {
        const int n = (int) buffer.size();
        const int first = std::min (count, n - writePos);
        std::copy (v, v + first, buffer.begin() + writePos);
        if (first < count)
        {
            std::copy (v + first, v + count, buffer.begin());
            writePos = count - first;
            readable = n;
        }
        else
        {
            writePos += first;
            if (writePos >= n)
            {
                writePos = 0;
                readable = n;
            }
            else if (readable < writePos)
                readable = writePos;
        }
    }

private:
    // The reads of a run of `count` samples from `back` before the write position, in at most two pieces
    // (up to the buffer's end, then from its start): piece (first k, its entries, how many of them have
    // been written since the last clear, its length).
    template <typename Piece>
    void forEachPiece (int back, int count, Piece&& piece) const noexcept
    {
        const int n = (int) buffer.size();
        int i = writePos - back;
        if (i < 0)
            i += n;
        for (int k = 0; k < count;)
        {
            const int length = std::min (count - k, n - i);
            piece (k, buffer.data() + i, std::clamp (readable - i, 0, length), length);
            k += length;
            i = 0;
        }
    }

    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int writePos = 0;
    int readable = 0;   // entries below this index have been written since the last clear

    // The entry at a position given relative to the start (wrapped once either way).
    float at (int position) const noexcept
    {
        const int n = (int) buffer.size();
        if (position < 0)
            position += n;
        else if (position >= n)
            position -= n;
        return position < readable ? buffer[(size_t) position] : 0.0f;
    }
};

// Second-order filter coefficients (a0 normalised to 1) and the transposed direct form II step.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    float process (const BiquadCoefficients& c, float x) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// The audio-EQ cookbook's low-pass or high-pass at `frequency` with quality `q`.
BiquadCoefficients biquadLowHigh (bool highPass, double frequency, double q, double sampleRate) noexcept;
