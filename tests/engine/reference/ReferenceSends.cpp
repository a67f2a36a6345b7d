/*
 * Adds a stereo echo and a plate reverb to the mix buffers, keeping phases, filter states and
 * delay lines in the SendEffects object, so each call carries on from the last. Within a sample
 * the echo comes first because it can feed the plate, whose input is filtered, delayed and
 * diffused before entering two cross-coupled tank branches. The reverb output is then gathered
 * from taps along those branches. Derived settings are refreshed once per call and hold for the
 * whole block.
 */
#include "ReferenceSends.h"

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void SendEffectsReference::process (SendEffects& fx, const float* reverbLeft, const float* reverbRight,
                                    const float* delayLeft, const float* delayRight, float* mixLeft, float* mixRight,
                                    int n, double delayTime, double grid) noexcept
{
    // References, not copies: the phases, filter states and branch outputs written in the loop
    // must still be in fx at the next call.
    auto& prepared = fx.prepared;
    auto& size = fx.size;
    auto& rememberedSize = fx.rememberedSize;
    auto& highPassCoef = fx.highPassCoef;
    auto& lowPassCoef = fx.lowPassCoef;
    auto& sampleRate = fx.sampleRate;
    auto& derived = fx.derived;
    auto& wowPhase = fx.wowPhase;
    auto& flutterPhase = fx.flutterPhase;
    auto& tankPhase = fx.tankPhase;
    auto& randomState = fx.randomState;
    auto& randomTarget = fx.randomTarget;
    auto& smoothedRandom = fx.smoothedRandom;
    auto& tape = fx.tape;
    auto& highPassState = fx.highPassState;
    auto& lowPassState = fx.lowPassState;
    auto& delayIntoReverb = fx.delayIntoReverb;
    auto& bandwidthState = fx.bandwidthState;
    auto& inputHighPassState = fx.inputHighPassState;
    auto& preDelay = fx.preDelay;
    auto& preDelayLength = fx.preDelayLength;
    auto& inputDiffusers = fx.inputDiffusers;
    auto& tankAllpass = fx.tankAllpass;
    auto& branchOut = fx.branchOut;
    auto& firstDelay = fx.firstDelay;
    auto& firstDelayLength = fx.firstDelayLength;
    auto& damping = fx.damping;
    auto& secondDelay = fx.secondDelay;
    auto& secondDelayLength = fx.secondDelayLength;
    auto& decayDiffusers = fx.decayDiffusers;
    auto& leftTaps = fx.leftTaps;
    auto& rightTaps = fx.rightTaps;
    if (! prepared || n <= 0)
        return;

    fx.updateDerived (delayTime, grid);
    // The distance is measured from the size last used for the filters, not from the previous
    // call, so slow moves add up: two steps of 0.0015 reach 0.003 and trigger a redesign.
    if (std::abs (size - rememberedSize) > 0.002f)
    {
        rememberedSize = size;
        highPassCoef = SendEffects::sendFilter (true, size, sampleRate);
        lowPassCoef = SendEffects::sendFilter (false, size, sampleRate);
    }

    const auto& d = derived;
    const double wowStep = twoPi * 0.55 / sampleRate;
    const double flutterStep = twoPi * 6.8 / sampleRate;
    const double tankStep = twoPi * 0.9 / sampleRate;
    // One-pole coefficient with a time constant of half a second, 1/24000 per sample at 48000 Hz.
    const double smoothing = 1.0 / (0.5 * sampleRate);
    const double msToSamples = 0.001 * sampleRate;

    // sin (o + phase) with the channel offsets o = 0 and 0.7 rad (2o for the flutter), and the second
    // tank branch a quarter turn on.
    const double sinO = std::sin (0.7), cosO = std::cos (0.7);
    const double sin2O = std::sin (1.4), cos2O = std::cos (1.4);
    const double sinQ = std::sin (1.5707963), cosQ = std::cos (1.5707963);

    // The phasors supply sine and cosine within this call; the scalar phases advance beside them
    // because they seed the next call and mark each full turn.
    SendEffects::Phasor wow, flutter, tank;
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
            // Overflow of the product is harmless, since only the low 48 bits are kept.
            randomState = (randomState * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
            // The upper 32 of those bits map to -1 up to just below 1: 0 gives -1 and 2^31 gives
            // 0. A new target comes once per wow turn, about every 1.8 seconds.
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
            // A downward swing can exceed the base delay, so the read distance is held at 4
            // samples or more.
            const double delay = std::max (4.0, modulationMs * msToSamples + d.delaySamples);
            echo[j] = tape[j].readCubic (delay);
            // The filters sit inside the feedback loop ahead of the tape, so the first echo has
            // passed them once, the second twice.
            float v = echo[j] * d.feedback + delayIn[j][i];
            v = highPassState[j].process (highPassCoef, v);
            v = lowPassState[j].process (lowPassCoef, v);
            tape[j].push (v);
        }
        mixLeft[i] += echo[0] * d.delayWet;
        mixRight[i] += echo[1] * d.delayWet;

        // Plate input.
        float u = 0.5f * (reverbLeft[i] + reverbRight[i]);
        // The echoes are taken before delayWet, so the wet level does not alter what the plate
        // receives.
        if (delayIntoReverb)
            u += (echo[0] + echo[1]) * 0.35f;
        bandwidthState += (u - bandwidthState) * d.bandwidthCoef;
        inputHighPassState += (bandwidthState - inputHighPassState) * d.inputHighPassCoef;
        // Subtracting the slow follower makes a high-pass: a constant input settles to zero here.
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
        // Each branch is fed by the other's output from the previous sample. Both are copied first
        // because the loop overwrites branchOut[0] before branch 1 runs.
        const float previous[2] = { branchOut[1], branchOut[0] };
        for (int b = 0; b < 2; ++b)
        {
            auto& ap = tankAllpass[b];
            const float g = ap.coefficient;
            const float delayed = ap.line.readCubic (modulation[b] * ap.excursion + ap.baseDelay);
            // The decay acts here and again ahead of the decay diffuser, so crossing one branch
            // scales by its square: 0.5 leaves 0.25.
            const float v = d.tankDecay * previous[b] + diffused - g * delayed;
            ap.line.push (v);
            firstDelay[b].push (g * v + delayed);
            damping[b] += (firstDelay[b].tap (firstDelayLength[b]) - damping[b]) * d.dampingCoef;
            secondDelay[b].push (decayDiffusers[b].process (damping[b] * d.tankDecay));
            branchOut[b] = secondDelay[b].tap (secondDelayLength[b]);
        }

        // The tap tables pick lines by index, so this order must match them.
        const DelayLine* lines[6] = { &firstDelay[0], &firstDelay[1], &decayDiffusers[0].line,
                                      &decayDiffusers[1].line, &secondDelay[0], &secondDelay[1] };
        float left = 0.0f, right = 0.0f;
        for (int t = 0; t < 7; ++t)
        {
            left += SendEffects::leftTapDesign[t].sign * lines[SendEffects::leftTapDesign[t].line]->tap (leftTaps[t]);
            right += SendEffects::rightTapDesign[t].sign * lines[SendEffects::rightTapDesign[t].line]->tap (rightTaps[t]);
        }
        mixLeft[i] += left * d.reverbWet;
        mixRight[i] += right * d.reverbWet;
    }
}
