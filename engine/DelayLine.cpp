#include "engine/DelayLine.h"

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
        c.b0 = c.b2 = (float) ((1.0 - cosW) / 2.0 / a0);
        c.b1 = (float) ((1.0 - cosW) / a0);
    }
    c.a1 = (float) (-2.0 * cosW / a0);
    c.a2 = (float) ((1.0 - alpha) / a0);
    return c;
}
