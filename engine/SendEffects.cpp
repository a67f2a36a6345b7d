#include "engine/SendEffects.h"

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double plateRate = 29761.0;
// One pass of either branch of the tank, in design samples (the mean of the two branches).
constexpr double tankPassLength = 10794.5;

// Design lengths of the plate at its own rate.
constexpr int inputDiffuserLength[4] = { 142, 107, 379, 277 };
constexpr float inputDiffuserCoef[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int tankAllpassLength[2] = { 672, 908 };
constexpr int tankExcursion = 16;
constexpr int firstDelayDesign[2] = { 4453, 4217 };
constexpr int decayDiffuserDesign[2] = { 1800, 2656 };
constexpr int secondDelayDesign[2] = { 3720, 3163 };

// Output taps: which line (0 first A, 1 first B, 2 decay diffuser A, 3 decay diffuser B, 4 second A,
// 5 second B), design length and sign.
struct Tap
{
    int line, length;
    float sign;
};
constexpr Tap leftTapDesign[7] = { { 1, 266, 1 }, { 1, 2974, 1 }, { 3, 1913, -1 }, { 5, 1996, 1 },
                                   { 0, 1990, -1 }, { 2, 187, -1 }, { 4, 1066, -1 } };
constexpr Tap rightTapDesign[7] = { { 0, 353, 1 }, { 0, 3627, 1 }, { 2, 1228, -1 }, { 4, 2673, 1 },
                                    { 1, 2111, -1 }, { 3, 335, -1 }, { 5, 121, -1 } };

int roundAway (double x) noexcept
{
    return (int) (x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5));
}

// Rotates a unit phasor (cos, sin) by a fixed step.
struct Phasor
{
    double c = 1.0, s = 0.0;
    double stepC = 1.0, stepS = 0.0;

    void start (double phase, double increment) noexcept
    {
        c = std::cos (phase);
        s = std::sin (phase);
        stepC = std::cos (increment);
        stepS = std::sin (increment);
    }

    void advance() noexcept
    {
        const double nc = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nc;
    }
};
}

double SendEffects::reverbT60 (double x) noexcept
{
    return 2.0 * (1.5 * x + 0.5) * (0.14 * x + 0.76);
}

double SendEffects::reverbDecay (double x, double lengthScale, double rate) noexcept
{
    // The tank gain is applied twice on every pass of a branch (into its allpass and after its damping),
    // so each application gets half the attenuation one pass needs for the wanted decay time.
    const double passSeconds = lengthScale * tankPassLength / rate;
    return std::clamp (std::pow (10.0, -3.0 * passSeconds / (2.0 * reverbT60 (x))), 0.0, 0.92);
}

double SendEffects::delayFeedback (double x, double delayTime, double grid) noexcept
{
    return std::clamp (std::pow (10.0, -1.8 * delayTime / std::max (1.0, (2.0 * x + 2.0) * grid)), 0.0, 0.7);
}

double SendEffects::reverbWetGain (double x) noexcept
{
    return 0.45 * (1.0 + 0.1 * x * x) * std::pow (10.0, -0.45 * x);
}

double SendEffects::delayWetGain (double x) noexcept
{
    return 1.0 + 0.05 * x * x;
}

double SendEffects::sendFilterFrequency (bool highPass, double x, double rate) noexcept
{
    const double f = highPass ? 80.0 * std::pow (3.75, x) : 6000.0 * std::pow (0.25, x);
    return f < 10.0 ? 10.0 : std::min (f, 0.45 * rate);
}

BiquadCoefficients SendEffects::sendFilter (bool highPass, double x, double rate) noexcept
{
    return biquadLowHigh (highPass, sendFilterFrequency (highPass, x, rate), 0.707 + 0.9 * x, rate);
}

int SendEffects::scaledLength (int designLength, double lengthScale) noexcept
{
    return std::max (2, roundAway (lengthScale * designLength));
}

void SendEffects::prepare (double newRate)
{
    sampleRate = (std::isfinite (newRate) && newRate > 0.0) ? newRate : 48000.0;
    const int tapeSamples = 16 + (int) (4.0 * sampleRate);
    for (auto& t : tape)
        t.setSize (tapeSamples);
    margin = std::max (200, (int) std::ceil (maxModulationMs * 0.001 * sampleRate) + 4);

    scale = (float) (sampleRate / plateRate * 0.6);

    preDelayLength = std::max (1, roundAway (0.008 * sampleRate));
    preDelay.setSize (preDelayLength + 4);

    for (int i = 0; i < 4; ++i)
    {
        inputDiffusers[i].length = scaledLength (inputDiffuserLength[i], scale);
        inputDiffusers[i].coefficient = inputDiffuserCoef[i];
        inputDiffusers[i].line.setSize (inputDiffusers[i].length + 4);
    }

    for (int b = 0; b < 2; ++b)
    {
        auto& ap = tankAllpass[b];
        ap.baseDelay = scale * (float) tankAllpassLength[b];
        ap.excursion = scale * (float) tankExcursion;
        ap.coefficient = -0.7f;
        ap.line.setSize ((int) (scale * (float) (tankAllpassLength[b] + tankExcursion)) + 8);

        firstDelayLength[b] = scaledLength (firstDelayDesign[b], scale);
        firstDelay[b].setSize (firstDelayLength[b] + 4);
        secondDelayLength[b] = scaledLength (secondDelayDesign[b], scale);
        secondDelay[b].setSize (secondDelayLength[b] + 4);

        decayDiffusers[b].length = scaledLength (decayDiffuserDesign[b], scale);
        decayDiffusers[b].coefficient = 0.5f;
        decayDiffusers[b].line.setSize (decayDiffusers[b].length + 4);
    }

    for (int i = 0; i < 7; ++i)
    {
        leftTaps[i] = scaledLength (leftTapDesign[i].length, scale);
        rightTaps[i] = scaledLength (rightTapDesign[i].length, scale);
    }

    prepared = true;
    reset();
}

void SendEffects::reset() noexcept
{
    for (auto& t : tape)
        t.clear();
    for (auto& s : highPassState)
        s = {};
    for (auto& s : lowPassState)
        s = {};
    wowPhase = flutterPhase = 0.0;
    smoothedRandom = randomTarget = 0.0;
    randomState = 1234;
    rememberedSize = -1.0f;

    preDelay.clear();
    bandwidthState = inputHighPassState = 0.0f;
    for (auto& d : inputDiffusers)
        d.line.clear();
    for (int b = 0; b < 2; ++b)
    {
        tankAllpass[b].line.clear();
        firstDelay[b].clear();
        secondDelay[b].clear();
        decayDiffusers[b].line.clear();
        damping[b] = 0.0f;
        branchOut[b] = 0.0f;
    }
    tankPhase = 0.0;
}

double SendEffects::delaySamples (double delayTime) const noexcept
{
    if (! std::isfinite (delayTime) || delayTime < 8.0)
        return 8.0;
    return std::min (delayTime, (double) (tapeLength() - margin));
}

void SendEffects::updateDerived (double delayTime, double grid) noexcept
{
    if (derived.x == size && derived.delayTime == delayTime && derived.grid == grid)
        return;

    const double x = size;
    derived.x = size;
    derived.delayTime = delayTime;
    derived.grid = grid;
    derived.reverbWet = (float) reverbWetGain (x);
    derived.delayWet = (float) delayWetGain (x);
    const double safeTime = std::isfinite (delayTime) ? delayTime : 8.0;
    const double safeGrid = std::isfinite (grid) ? grid : 8.0;
    derived.feedback = (float) delayFeedback (x, safeTime, safeGrid);
    derived.delaySamples = delaySamples (delayTime);
    derived.tankDecay = (float) reverbDecay (x, scale, sampleRate);

    const double dampingHz = 6000.0 * std::pow (1.0 / 3.0, x);
    derived.dampingCoef = (float) (1.0 - std::exp (-twoPi * dampingHz / sampleRate));
    derived.bandwidthCoef = (float) (1.0 - std::exp (-twoPi * std::min (1.5 * dampingHz, 9000.0) / sampleRate));
    derived.inputHighPassCoef = (float) (1.0 - std::exp (-twoPi * 200.0 / sampleRate));
    derived.wowDepth = 0.12 + 1.9 * x * x;
    derived.flutterDepth = 0.02 + 0.23 * x;
}

void SendEffects::process (const float* reverbLeft, const float* reverbRight, const float* delayLeft,
                           const float* delayRight, float* mixLeft, float* mixRight, int n, double delayTime,
                           double grid) noexcept
{
    if (! prepared || n <= 0)
        return;

    updateDerived (delayTime, grid);
    if (std::abs (size - rememberedSize) > 0.002f)
    {
        rememberedSize = size;
        highPassCoef = sendFilter (true, size, sampleRate);
        lowPassCoef = sendFilter (false, size, sampleRate);
    }

    const Derived& d = derived;
    const double wowStep = twoPi * 0.55 / sampleRate;
    const double flutterStep = twoPi * 6.8 / sampleRate;
    const double tankStep = twoPi * 0.9 / sampleRate;
    const double smoothing = 1.0 / (0.5 * sampleRate);
    const double msToSamples = 0.001 * sampleRate;

    // sin (o + phase) with the channel offsets o = 0 and 0.7 rad (2o for the flutter), and the second
    // tank branch a quarter turn on.
    const double sinO = std::sin (0.7), cosO = std::cos (0.7);
    const double sin2O = std::sin (1.4), cos2O = std::cos (1.4);
    const double sinQ = std::sin (1.5707963), cosQ = std::cos (1.5707963);

    Phasor wow, flutter, tank;
    wow.start (wowPhase, wowStep);
    flutter.start (flutterPhase, flutterStep);
    tank.start (tankPhase, tankStep);

    for (int i = 0; i < n; ++i)
    {
        wowPhase += wowStep;
        wow.advance();
        if (wowPhase >= twoPi)
        {
            wowPhase -= twoPi;
            randomState = (randomState * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
            randomTarget = (double) (std::uint32_t) (randomState >> 16) * (1.0 / 4294967296.0) * 2.0 - 1.0;
        }
        flutterPhase += flutterStep;
        flutter.advance();
        if (flutterPhase >= twoPi)
            flutterPhase -= twoPi;

        smoothedRandom += (randomTarget - smoothedRandom) * smoothing;

        // Tape.
        const double wowSin[2] = { wow.s, sinO * wow.c + cosO * wow.s };
        const double flutterSin[2] = { flutter.s, sin2O * flutter.c + cos2O * flutter.s };
        const float* delayIn[2] = { delayLeft, delayRight };
        float echo[2];
        for (int j = 0; j < 2; ++j)
        {
            const double modulationMs = (wowSin[j] + 0.3 * smoothedRandom) * d.wowDepth + flutterSin[j] * d.flutterDepth;
            const double delay = std::max (4.0, modulationMs * msToSamples + d.delaySamples);
            echo[j] = tape[j].readCubic (delay);
            float v = echo[j] * d.feedback + delayIn[j][i];
            v = highPassState[j].process (highPassCoef, v);
            v = lowPassState[j].process (lowPassCoef, v);
            tape[j].push (v);
        }
        mixLeft[i] += echo[0] * d.delayWet;
        mixRight[i] += echo[1] * d.delayWet;

        // Plate input.
        float u = 0.5f * (reverbLeft[i] + reverbRight[i]);
        if (delayIntoReverb)
            u += (echo[0] + echo[1]) * 0.35f;
        bandwidthState += (u - bandwidthState) * d.bandwidthCoef;
        inputHighPassState += (bandwidthState - inputHighPassState) * d.inputHighPassCoef;
        preDelay.push (bandwidthState - inputHighPassState);
        float diffused = preDelay.tap (preDelayLength);
        for (auto& diffuser : inputDiffusers)
            diffused = diffuser.process (diffused);

        // Tank.
        tankPhase += tankStep;
        tank.advance();
        if (tankPhase >= twoPi)
            tankPhase -= twoPi;
        const double modulation[2] = { tank.s, tank.s * cosQ + tank.c * sinQ };
        const float previous[2] = { branchOut[1], branchOut[0] };
        for (int b = 0; b < 2; ++b)
        {
            auto& ap = tankAllpass[b];
            const float g = ap.coefficient;
            const float delayed = ap.line.readCubic (modulation[b] * ap.excursion + ap.baseDelay);
            const float v = d.tankDecay * previous[b] + diffused - g * delayed;
            ap.line.push (v);
            firstDelay[b].push (g * v + delayed);
            damping[b] += (firstDelay[b].tap (firstDelayLength[b]) - damping[b]) * d.dampingCoef;
            secondDelay[b].push (decayDiffusers[b].process (damping[b] * d.tankDecay));
            branchOut[b] = secondDelay[b].tap (secondDelayLength[b]);
        }

        const DelayLine* lines[6] = { &firstDelay[0], &firstDelay[1], &decayDiffusers[0].line,
                                      &decayDiffusers[1].line, &secondDelay[0], &secondDelay[1] };
        float left = 0.0f, right = 0.0f;
        for (int t = 0; t < 7; ++t)
        {
            left += leftTapDesign[t].sign * lines[leftTapDesign[t].line]->tap (leftTaps[t]);
            right += rightTapDesign[t].sign * lines[rightTapDesign[t].line]->tap (rightTaps[t]);
        }
        mixLeft[i] += left * d.reverbWet;
        mixRight[i] += right * d.reverbWet;
    }
}
