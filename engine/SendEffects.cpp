#include "engine/SendEffects.h"

#include "engine/Simd.h"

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

// The wander's 48-bit linear congruential generator, stepped at each turn of the wow, and the target in
// -1..1 that its bits 16..47 give.
std::uint64_t nextRandomState (std::uint64_t state) noexcept
{
    return (state * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
}

double randomTargetOf (std::uint64_t state) noexcept
{
    return (double) (std::uint32_t) (state >> 16) * (1.0 / 4294967296.0) * 2.0 - 1.0;
}

int roundAway (double x) noexcept
{
    return (int) (x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5));
}

// sin (o + phase) with the channel offsets o = 0 and 0.7 rad (2o for the flutter), and the second
// tank branch a quarter turn on.
const double sinO = std::sin (0.7), cosO = std::cos (0.7);
const double sin2O = std::sin (1.4), cos2O = std::cos (1.4);
const double sinQ = std::sin (1.5707963), cosQ = std::cos (1.5707963);
}

// The modulation oscillators of one call of process and their steps per sample.
struct SendEffects::Modulators
{
    Phasor wow, flutter, tank;
    double wowStep = 0.0, flutterStep = 0.0, tankStep = 0.0, smoothing = 0.0, msToSamples = 0.0;
};

SendEffects::Modulators SendEffects::modulators() const noexcept
{
    Modulators m;
    m.wowStep = twoPi * 0.55 / sampleRate;
    m.flutterStep = twoPi * 6.8 / sampleRate;
    m.tankStep = twoPi * 0.9 / sampleRate;
    m.smoothing = 1.0 / (0.5 * sampleRate);
    m.msToSamples = 0.001 * sampleRate;
    return m;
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

void SendEffects::PeakSweep::prepare (double rate) noexcept
{
    for (int k = 0; k < peakSweepPoints; ++k)
    {
        const double hz = 10.0 * std::pow (0.45 * rate / 10.0, k / (double) (peakSweepPoints - 1));
        const double halfW = 0.5 * twoPi * hz / rate;
        oneLessCos[k] = 2.0 * std::sin (halfW) * std::sin (halfW);
    }
}

// On the unit circle, with u = 1 - cos w, |b0 + b1 z + b2 z^2|^2 = (b0 + b1 + b2)^2 - 2u (b1 (b0 + b2) + 4 b0 b2)
// + 4 b0 b2 u^2, and the same for the denominator with 1, a1, a2: the cascade's squared gain without
// complex numbers, and without taking nearly equal numbers from each other where the band's edges lie
// far below the rate.
double SendEffects::sweepPeak (double x, double rate, const PeakSweep& sweep) noexcept
{
    const auto hp = sendFilter (true, x, rate), lp = sendFilter (false, x, rate);
    struct Terms
    {
        double constant, once, twice;
    };
    const auto terms = [] (double c0, double c1, double c2) {
        const double sum = c0 + c1 + c2;
        return Terms { sum * sum, -2.0 * (c1 * (c0 + c2) + 4.0 * c0 * c2), 4.0 * c0 * c2 };
    };
    const Terms t[4] = { terms (hp.b0, hp.b1, hp.b2), terms (lp.b0, lp.b1, lp.b2), terms (1.0, hp.a1, hp.a2),
                         terms (1.0, lp.a1, lp.a2) };
    double peak = 0.0;
    for (int k = 0; k < peakSweepPoints; ++k)
    {
        const double u = sweep.oneLessCos[k];
        double v[4];
        for (int j = 0; j < 4; ++j)
            v[j] = t[j].constant + u * (t[j].once + u * t[j].twice);
        const double below = v[2] * v[3];
        if (below > 0.0)
            peak = std::max (peak, v[0] * v[1] / below);
    }
    return std::sqrt (peak) * 1.05;   // between the points of the sweep
}

double SendEffects::feedbackFilterPeak (double x, double rate) noexcept
{
    PeakSweep sweep;
    sweep.prepare (rate);
    return sweepPeak (x, rate, sweep);
}

double SendEffects::feedbackFilterPeak (double x) noexcept
{
    if ((float) x != peakX)
    {
        peakX = (float) x;
        peakValue = sweepPeak (peakX, sampleRate, peakSweep);
    }
    return peakValue;
}

double SendEffects::tailDecayPerSample (double delayTime) noexcept
{
    if (size == decayX && delayTime == decayDelayTime)
        return decayPerSample;
    decayX = size;
    decayDelayTime = delayTime;
    const double x = size;
    const double plate = 60.0 / (reverbT60 (x) * 1.25 * sampleRate);
    const double safeTime = std::isfinite (delayTime) ? delayTime : 8.0;
    // a Catmull-Rom read can give up to 1.25 times its largest sample
    const double loopGain = delayFeedback (x, safeTime, safeTime) * feedbackFilterPeak (x) * 1.25;
    const double longest = delaySamples (delayTime) + maxModulationMs * 0.001 * sampleRate + 3.0;
    const double tape = loopGain < 1.0 ? -20.0 * std::log10 (loopGain) / longest : 0.0;
    decayPerSample = std::max (0.0, std::min (plate, tape));
    return decayPerSample;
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
    peakSweep.prepare (sampleRate);
    peakX = -1.0f;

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

    // A run may not be as long as the shortest way round any loop of the plate, nor reach a sample a
    // read of the run would want before the run has written it.
    int shortest = std::min (maxRun, preDelayLength - 1);
    for (const auto& d : inputDiffusers)
        shortest = std::min (shortest, d.length);
    for (int b = 0; b < 2; ++b)
    {
        shortest = std::min (shortest, (int) std::floor (tankAllpass[b].baseDelay - tankAllpass[b].excursion) - 2);
        shortest = std::min ({ shortest, firstDelayLength[b] - 1, secondDelayLength[b] - 1, decayDiffusers[b].length });
    }
    for (int i = 0; i < 7; ++i)
        shortest = std::min ({ shortest, leftTaps[i] - 1, rightTaps[i] - 1 });
    runLength = std::max (1, shortest);

    prepared = true;
    reset();
}

void SendEffects::reset() noexcept
{
    clearLines();
    wowPhase = flutterPhase = 0.0;
    smoothedRandom = randomTarget = 0.0;
    randomState = 1234;
    tankPhase = 0.0;
    rememberedSize = -1.0f;
}

void SendEffects::clearLines() noexcept
{
    for (auto& t : tape)
        t.clear();
    for (auto& s : highPassState)
        s = {};
    for (auto& s : lowPassState)
        s = {};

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
}

// The phases and the wander as processRun moves them, sample by sample and in the same arithmetic, so
// that they stand exactly where the effects running over the stretch would have left them. Only their
// additions run: no oscillator, line or filter.
void SendEffects::advanceModulation (int n) noexcept
{
    if (! prepared || n <= 0)
        return;
    const Modulators m = modulators();
    double wowAt = wowPhase, flutterAt = flutterPhase, tankAt = tankPhase, wander = smoothedRandom, wanderTo = randomTarget;
    for (int i = 0; i < n; ++i)
    {
        wowAt += m.wowStep;
        if (wowAt >= twoPi)
        {
            wowAt -= twoPi;
            randomState = nextRandomState (randomState);
            wanderTo = randomTargetOf (randomState);
        }
        flutterAt += m.flutterStep;
        if (flutterAt >= twoPi)
            flutterAt -= twoPi;
        wander += (wanderTo - wander) * m.smoothing;
        tankAt += m.tankStep;
        if (tankAt >= twoPi)
            tankAt -= twoPi;
    }
    wowPhase = wowAt;
    flutterPhase = flutterAt;
    tankPhase = tankAt;
    smoothedRandom = wander;
    randomTarget = wanderTo;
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

// The work is done in runs of up to `runLength` samples, one stage of the whole run at a time, so
// each stage's loop is short and free of the others' state. That gives the same samples as going
// through every stage sample by sample, because nothing a stage reads within a run has been written in
// that run: every loop through the effect is longer than a run (the tape's, whose length follows the
// delay time, is cut into shorter runs where it has to be), and each line is read for the whole run
// before the run is written into it.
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

    Modulators m = modulators();
    m.wow.start (wowPhase, m.wowStep);
    m.flutter.start (flutterPhase, m.flutterStep);
    m.tank.start (tankPhase, m.tankStep);

    for (int done = 0; done < n;)
    {
        const int count = std::min (n - done, runLength);
        processRun (reverbLeft + done, reverbRight + done, delayLeft + done, delayRight + done, mixLeft + done,
                    mixRight + done, count, m);
        done += count;
    }
}

// The tape's feedback for both channels: echo x feedback plus the new send, through the high-pass and
// then the low-pass, the two channels side by side in one register where there is one. Beside it, in
// the same loop, the plate's input from the reverb sends and the echoes: its two one-poles wait only on
// themselves, as the filters do, so each goes on while the other waits.
void SendEffects::filterFeedback (const float* echoLeft, const float* echoRight, const float* inLeft,
                                  const float* inRight, float* outLeft, float* outRight, const float* reverbLeft,
                                  const float* reverbRight, float* plateIn, int count) noexcept
{
    const float feedback = derived.feedback;
    const float bandwidthCoef = derived.bandwidthCoef, inputHighPassCoef = derived.inputHighPassCoef;
    float bandwidth = bandwidthState, inputHighPass = inputHighPassState;
    const auto plateInput = [&] (int i) {
        float u = 0.5f * (reverbLeft[i] + reverbRight[i]);
        if (delayIntoReverb)
            u += (echoLeft[i] + echoRight[i]) * 0.35f;
        bandwidth += (u - bandwidth) * bandwidthCoef;
        inputHighPass += (bandwidth - inputHighPass) * inputHighPassCoef;
        plateIn[i] = bandwidth - inputHighPass;
    };
#if ZOLT_SSE2
    const auto pair = [] (float left, float right) { return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)); };
    const __m128 hp[5] = { _mm_set1_ps (highPassCoef.b0), _mm_set1_ps (highPassCoef.b1), _mm_set1_ps (highPassCoef.b2),
                           _mm_set1_ps (highPassCoef.a1), _mm_set1_ps (highPassCoef.a2) };
    const __m128 lp[5] = { _mm_set1_ps (lowPassCoef.b0), _mm_set1_ps (lowPassCoef.b1), _mm_set1_ps (lowPassCoef.b2),
                           _mm_set1_ps (lowPassCoef.a1), _mm_set1_ps (lowPassCoef.a2) };
    __m128 hs1 = pair (highPassState[0].s1, highPassState[1].s1), hs2 = pair (highPassState[0].s2, highPassState[1].s2);
    __m128 ls1 = pair (lowPassState[0].s1, lowPassState[1].s1), ls2 = pair (lowPassState[0].s2, lowPassState[1].s2);
    const __m128 fb = _mm_set1_ps (feedback);
    for (int i = 0; i < count; ++i)
    {
        const __m128 x = _mm_add_ps (_mm_mul_ps (pair (echoLeft[i], echoRight[i]), fb), pair (inLeft[i], inRight[i]));
        const __m128 h = _mm_add_ps (_mm_mul_ps (hp[0], x), hs1);
        hs1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (hp[1], x), _mm_mul_ps (hp[3], h)), hs2);
        hs2 = _mm_sub_ps (_mm_mul_ps (hp[2], x), _mm_mul_ps (hp[4], h));
        const __m128 y = _mm_add_ps (_mm_mul_ps (lp[0], h), ls1);
        ls1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (lp[1], h), _mm_mul_ps (lp[3], y)), ls2);
        ls2 = _mm_sub_ps (_mm_mul_ps (lp[2], h), _mm_mul_ps (lp[4], y));
        _mm_store_ss (outLeft + i, y);
        _mm_store_ss (outRight + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        plateInput (i);
    }
    const auto lane = [] (__m128 v, int k) { alignas (16) float f[4]; _mm_store_ps (f, v); return f[k]; };
    for (int j = 0; j < 2; ++j)
    {
        highPassState[j].s1 = lane (hs1, j);
        highPassState[j].s2 = lane (hs2, j);
        lowPassState[j].s1 = lane (ls1, j);
        lowPassState[j].s2 = lane (ls2, j);
    }
#else
    const float* echo[2] = { echoLeft, echoRight };
    const float* in[2] = { inLeft, inRight };
    float* out[2] = { outLeft, outRight };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < count; ++i)
            out[j][i] = lowPassState[j].process (lowPassCoef, highPassState[j].process (highPassCoef, echo[j][i] * feedback + in[j][i]));
    for (int i = 0; i < count; ++i)
        plateInput (i);
#endif
    bandwidthState = bandwidth;
    inputHighPassState = inputHighPass;
}

void SendEffects::processRun (const float* reverbLeft, const float* reverbRight, const float* delayLeft,
                              const float* delayRight, float* mixLeft, float* mixRight, int count,
                              Modulators& m) noexcept
{
    const Derived& d = derived;

    // The tank's first delays are written late in the run, from what the run puts into the tank, but
    // what they give for it was written before: it is read now, and damped in the modulation's loop,
    // whose oscillators and the two dampings each wait only on themselves.
    float damped[2][maxRun];
    for (int b = 0; b < 2; ++b)
        firstDelay[b].readRun (firstDelayLength[b] - 1, count, damped[b]);
    float dampedA = damping[0], dampedB = damping[1];

    // The modulation, sample by sample: the tape delays and the tank allpasses' phases. The oscillators
    // are worked on in locals and put back after the loop.
    double tapeDelay[2][maxRun], tankModulation[2][maxRun];
    Phasor wow = m.wow, flutter = m.flutter, tank = m.tank;
    double wowAt = wowPhase, flutterAt = flutterPhase, tankAt = tankPhase, wander = smoothedRandom, wanderTo = randomTarget;
    double shortestDelay = 1.0e300;
    for (int i = 0; i < count; ++i)
    {
        dampedA += (damped[0][i] - dampedA) * d.dampingCoef;
        damped[0][i] = dampedA * d.tankDecay;
        dampedB += (damped[1][i] - dampedB) * d.dampingCoef;
        damped[1][i] = dampedB * d.tankDecay;

        wowAt += m.wowStep;
        wow.advance();
        if (wowAt >= twoPi)
        {
            wowAt -= twoPi;
            randomState = nextRandomState (randomState);
            wanderTo = randomTargetOf (randomState);
        }
        flutterAt += m.flutterStep;
        flutter.advance();
        if (flutterAt >= twoPi)
            flutterAt -= twoPi;
        wander += (wanderTo - wander) * m.smoothing;

        const double wowSin[2] = { wow.s, sinO * wow.c + cosO * wow.s };
        const double flutterSin[2] = { flutter.s, sin2O * flutter.c + cos2O * flutter.s };
        for (int j = 0; j < 2; ++j)
        {
            const double modulationMs = (wowSin[j] + 0.3 * wander) * d.wowDepth + flutterSin[j] * d.flutterDepth;
            tapeDelay[j][i] = std::max (4.0, modulationMs * m.msToSamples + d.delaySamples);
            shortestDelay = std::min (shortestDelay, tapeDelay[j][i]);
        }

        tankAt += m.tankStep;
        tank.advance();
        if (tankAt >= twoPi)
            tankAt -= twoPi;
        tankModulation[0][i] = tank.s;
        tankModulation[1][i] = tank.s * cosQ + tank.c * sinQ;
    }
    m.wow = wow;
    m.flutter = flutter;
    m.tank = tank;
    wowPhase = wowAt;
    flutterPhase = flutterAt;
    tankPhase = tankAt;
    smoothedRandom = wander;
    randomTarget = wanderTo;
    damping[0] = dampedA;
    damping[1] = dampedB;

    // Tape, and the plate's input that follows the echoes. A run of the tape ends before a read would
    // reach a sample written in the run.
    float echo[2][maxRun], written[maxRun];
    // With every delay of the run longer than the run, it is one piece.
    const bool onePiece = std::min (tape[0].wholeDelay (shortestDelay), tape[1].wholeDelay (shortestDelay)) >= count + 1;
    for (int from = 0; from < count;)
    {
        int to = onePiece ? count : from + 1;
        while (to < count && std::min (tape[0].wholeDelay (tapeDelay[0][to]), tape[1].wholeDelay (tapeDelay[1][to])) >= to - from + 2)
            ++to;
        float fed[2][maxRun];
        for (int j = 0; j < 2; ++j)
            tape[j].readCubicRun (tapeDelay[j] + from, to - from, echo[j] + from);
        filterFeedback (echo[0] + from, echo[1] + from, delayLeft + from, delayRight + from, fed[0], fed[1],
                        reverbLeft + from, reverbRight + from, written + from, to - from);
        for (int j = 0; j < 2; ++j)
            tape[j].pushRun (fed[j], to - from);
        from = to;
    }
    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] += echo[0][i] * d.delayWet;
        mixRight[i] += echo[1][i] * d.delayWet;
    }

    float diffused[maxRun];
    preDelay.readRun (preDelayLength - 1, count, diffused);
    preDelay.pushRun (written, count);
    for (auto& diffuser : inputDiffusers)
        diffuser.processRun (diffused, count);

    // Tank. What every line gives for the run is read before the run is written into it: the output
    // taps, and each branch's input from the other branch's last output.
    const DelayLine* lines[6] = { &firstDelay[0], &firstDelay[1], &decayDiffusers[0].line,
                                  &decayDiffusers[1].line, &secondDelay[0], &secondDelay[1] };
    // the output taps summed in their order, straight from the lines
    float leftSum[maxRun], rightSum[maxRun];
    std::fill (leftSum, leftSum + count, 0.0f);
    std::fill (rightSum, rightSum + count, 0.0f);
    for (int t = 0; t < 7; ++t)
    {
        lines[leftTapDesign[t].line]->addRun (leftTaps[t] - 1, count, leftTapDesign[t].sign, leftSum);
        lines[rightTapDesign[t].line]->addRun (rightTaps[t] - 1, count, rightTapDesign[t].sign, rightSum);
    }
    float previous[2][maxRun];
    for (int b = 0; b < 2; ++b)
    {
        previous[b][0] = branchOut[1 - b];
        secondDelay[1 - b].readRun (secondDelayLength[1 - b] - 1, count - 1, previous[b] + 1);
    }
    for (int b = 0; b < 2; ++b)
    {
        auto& ap = tankAllpass[b];
        const float g = ap.coefficient;
        float delayed[maxRun], fed[maxRun];
        double at[maxRun];
        for (int i = 0; i < count; ++i)
            at[i] = tankModulation[b][i] * ap.excursion + ap.baseDelay;
        ap.line.readCubicRun (at, count, delayed);
        for (int i = 0; i < count; ++i)
        {
            written[i] = d.tankDecay * previous[b][i] + diffused[i] - g * delayed[i];
            fed[i] = g * written[i] + delayed[i];
        }
        ap.line.pushRun (written, count);

        firstDelay[b].pushRun (fed, count);
        decayDiffusers[b].processRun (damped[b], count);
        secondDelay[b].pushRun (damped[b], count);
        branchOut[b] = secondDelay[b].tap (secondDelayLength[b]);
    }

    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] += leftSum[i] * d.reverbWet;
        mixRight[i] += rightSum[i] * d.reverbWet;
    }
}
