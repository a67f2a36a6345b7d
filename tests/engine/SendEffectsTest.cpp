// The tape delay and the plate reverb, measured from their responses to impulses and tone bursts.
#include "engine/SendEffects.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
// The double literal keeps the tone and window phases in double precision until the sample is cast
// to float.
constexpr double pi = 3.141592653589793;

// One vector for each bus, all of the same length and zeroed on construction, so a test writes
// only the bus it wants to excite and the others stay silent.
struct Input
{
    std::vector<float> reverbLeft, reverbRight, delayLeft, delayRight;

    explicit Input (int n) : reverbLeft ((size_t) n), reverbRight ((size_t) n), delayLeft ((size_t) n), delayRight ((size_t) n) {}
};

struct Output
{
    std::vector<float> left, right;
};

// Runs the effect in chunks of up to 256 samples, as the player does.
Output run (SendEffects& fx, const Input& in, double delayTime, int chunk = 256)
{
    // Any bus would do for the length, since the constructor gives all four the same one.
    const int n = (int) in.reverbLeft.size();
    Output out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int done = 0; done < n; done += chunk)
    {
        // The last chunk takes what remains: 40000 samples in chunks of 256 are 156 full chunks
        // and one of 64.
        const int m = std::min (chunk, n - done);
        fx.process (in.reverbLeft.data() + done, in.reverbRight.data() + done, in.delayLeft.data() + done,
                    in.delayRight.data() + done, out.left.data() + done, out.right.data() + done, m, delayTime, delayTime);
    }
    return out;
}

// Sum of squares, not divided by the length. The range is held to the vector, so margins may hang
// over either end, and an empty range gives 0.
double energyOf (const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int k = std::max (0, from); k < std::min ((int) x.size(), to); ++k)
        s += (double) x[(size_t) k] * x[(size_t) k];
    return s;
}

double rmsOf (const std::vector<float>& x, int from, int to)
{
    // Divides by the width that was asked for, not the part inside the vector, so keep ranges
    // inside the output if levels are to be compared. The floor of 1 avoids a division by zero.
    return std::sqrt (energyOf (x, from, to) / std::max (1, to - from));
}

float peakOf (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int k = std::max (0, from); k < std::min ((int) x.size(), to); ++k)
        m = std::max (m, std::abs (x[(size_t) k]));
    return m;
}

// Unlike the helpers above, this does not hold the range to the vector, so the caller must. Among
// equal peaks the first one wins.
int loudestAt (const std::vector<float>& x, int from, int to)
{
    int at = from;
    for (int k = from; k < to; ++k)
        if (std::abs (x[(size_t) k]) > std::abs (x[(size_t) at]))
            at = k;
    return at;
}

// A Hann-windowed tone burst added into a bus.
void addBurst (std::vector<float>& bus, int at, int length, double hz, double rate, float amplitude = 0.5f)
{
    for (int k = 0; k < length; ++k)
    {
        // Dividing by length - 1 puts the window at zero on both the first and the last sample, so
        // the burst starts and stops without a step. It needs a length of at least 2.
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * k / (length - 1));
        bus[(size_t) (at + k)] += (float) (amplitude * w * std::sin (2.0 * pi * hz * k / rate));
    }
}

// Gain of the delay's band-pass at a frequency, from its coefficients.
double bandGain (double x, double hz, double rate)
{
    const auto response = [&] (const BiquadCoefficients& c)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate), z2 = z1 * z1;
        return std::abs (((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2));
    };
    return response (SendEffects::sendFilter (true, x, rate)) * response (SendEffects::sendFilter (false, x, rate));
}

// Time for the energy envelope to fall 60 dB, from a line fitted to its fall from -5 to -35 dB.
double measuredT60 (const std::vector<float>& left, const std::vector<float>& right, int from, double rate)
{
    // Windows of 10 ms, 480 samples at 48 kHz. The time axis of the fit below assumes this same 10
    // ms.
    const int window = (int) (0.01 * rate);
    std::vector<double> db;
    for (int k = from; k + window <= (int) left.size(); k += window)
    {
        double e = 0.0;
        for (int j = k; j < k + window; ++j)
            e += (double) left[(size_t) j] * left[(size_t) j] + (double) right[(size_t) j] * right[(size_t) j];
        // The tiny floor keeps the logarithm finite in silent windows, which read about -300 dB.
        db.push_back (10.0 * std::log10 (e + 1e-30));
    }
    // Backwards-integrated (Schroeder) curve, so the fit sees a smooth fall.
    std::vector<double> energy (db.size());
    double tail = 0.0;
    // Walks from the end so that each entry holds all the energy still to come. Testing before
    // decrementing lets the unsigned index stop at 0 without wrapping.
    for (size_t i = db.size(); i-- > 0;)
        energy[i] = (tail += std::pow (10.0, db[i] / 10.0));
    // The first entry is the total energy, so levels are relative to it and the curve starts at 0
    // dB. At least one whole window must follow the start point.
    const double top = 10.0 * std::log10 (energy[0]);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double level = 10.0 * std::log10 (energy[i]) - top;
        // Leaving out the first 5 dB skips the uneven onset, and stopping at -35 dB keeps clear of
        // the end, where the finite recording makes the curve plunge.
        if (level <= -5.0 && level >= -35.0)
        {
            const double t = i * 0.01;
            sx += t;
            sy += level;
            sxx += t * t;
            sxy += t * level;
            ++n;
        }
    }
    // Least-squares slope in dB per second, which needs at least two points in the range. A slope
    // of -20 gives 60 / 20 = 3 s.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}
}

// The comparisons are with exactly zero, so a single leftover sample in a line or filter state
// would fail them.
TEST (SendEffectsTest, SilenceInGivesSilenceOutAfterPrepareAndAfterReset)
{
    for (double rate : { 8000.0, 48000.0, 96000.0 })
    {
        SendEffects fx;
        fx.prepare (rate);
        fx.setSize (0.7f);
        const Input silence ((int) rate);
        auto out = run (fx, silence, 0.25 * rate);
        EXPECT_EQ (peakOf (out.left, 0, (int) rate), 0.0f) << rate;

        // Fill every line with noise, reset, and listen again.
        Input loud ((int) (2.0 * rate));
        // A fixed seed makes every run use the same noise.
        juce::Random random (5);
        for (auto* bus : { &loud.reverbLeft, &loud.reverbRight, &loud.delayLeft, &loud.delayRight })
            for (auto& x : *bus)
                x = (float) (random.nextDouble() - 0.5);
        run (fx, loud, 0.25 * rate);
        fx.reset();
        // Listens for 5 s with a quarter-second delay, long enough for anything left on the tape
        // or in the reverb to come round.
        out = run (fx, Input ((int) (5.0 * rate)), 0.25 * rate);
        EXPECT_EQ (peakOf (out.left, 0, (int) out.left.size()), 0.0f) << rate;
        EXPECT_EQ (peakOf (out.right, 0, (int) out.right.size()), 0.0f) << rate;
    }
}

TEST (SendEffectsTest, SettingsAtBothEndsOfTheSize)
{
    const double grid = 12000.0;
    // Follows 10^(-0.9 / (size + 1)): 10^-0.9 = 0.126 at size 0 and 10^-0.45 = 0.355 at size 1.
    EXPECT_NEAR (SendEffects::delayFeedback (0.0, grid, grid), 0.126, 5e-4);
    EXPECT_NEAR (SendEffects::delayFeedback (1.0, grid, grid), 0.355, 5e-4);
    EXPECT_NEAR (SendEffects::sendFilterFrequency (true, 1.0, 48000.0), 300.0, 1e-9);
    EXPECT_NEAR (SendEffects::sendFilterFrequency (false, 1.0, 48000.0), 1500.0, 1e-9);
    // At this low rate the expected value is 0.45 of the sample rate, 0.45 * 8000 = 3600.
    EXPECT_NEAR (SendEffects::sendFilterFrequency (false, 0.0, 8000.0), 3600.0, 1e-9);
    EXPECT_NEAR (SendEffects::reverbT60 (0.0), 0.76, 1e-12);
    EXPECT_NEAR (SendEffects::reverbT60 (1.0), 3.6, 1e-12);
    EXPECT_NEAR (SendEffects::reverbWetGain (0.0), 0.45, 1e-12);
    EXPECT_NEAR (SendEffects::reverbWetGain (1.0), 0.176, 5e-4);
    EXPECT_NEAR (SendEffects::delayWetGain (1.0), 1.05, 1e-12);

    SendEffects fx;
    fx.prepare (48000.0);
    EXPECT_NEAR (fx.lengthScale(), 0.96771, 1e-5);
    // Four seconds of samples plus 16 extra, 192016 in all.
    EXPECT_EQ (fx.tapeLength(), 16 + 4 * 48000);
    // Requests are held between 8 samples and the tape length less its margin; inside that range
    // the fraction is kept.
    EXPECT_EQ (fx.delaySamples (3.0), 8.0);
    EXPECT_EQ (fx.delaySamples (1e9), fx.tapeLength() - fx.tapeMargin());
    EXPECT_EQ (fx.delaySamples (5000.5), 5000.5);
}

struct EchoCase
{
    float size;
    double hz;
    bool passes;   // in the feedback band
};

// Only the TEST_P uses this fixture. The plain TESTs below share its suite name but run on the
// default fixture.
class SendDelayTest : public testing::TestWithParam<EchoCase> {};

TEST_P (SendDelayTest, EchoesRepeatOneDelayApartThroughTheBand)
{
    const auto param = GetParam();
    const double rate = 48000.0, delay = 12000.0;
    // Long enough to hold the first two echoes whole, at 12000 and 24000. The third starts at
    // 36000 and is not measured.
    const int burst = 4800, n = 40000;
    SendEffects fx;
    fx.prepare (rate);
    fx.setSize (param.size);
    // With the reverb fed, its tail would fill the gaps that must be quiet here.
    fx.setDelayIntoReverb (false);
    Input in (n);
    addBurst (in.delayLeft, 0, burst, param.hz, rate);
    addBurst (in.delayRight, 0, burst, param.hz, rate);
    const auto out = run (fx, in, delay);

    // Levels as the square root of each burst's whole energy.
    const double source = std::sqrt (energyOf (in.delayLeft, 0, burst));
    // The margins take in the smear of the filters and the drift of the modulated delay. The
    // second echo has been through both twice, so its margin is wider.
    const double first = std::sqrt (energyOf (out.left, 12000 - 400, 12000 + burst + 400));
    const double second = std::sqrt (energyOf (out.left, 24000 - 600, 24000 + burst + 600));
    // Nothing before the first echo, and nothing between the echoes.
    EXPECT_EQ (peakOf (out.left, 0, 12000 - 200), 0.0f);
    // From 18300 to 23200: past the ringing of the first echo and short of the second.
    EXPECT_LT (peakOf (out.left, 12000 + burst + 1500, 24000 - 800), 0.02 * peakOf (out.left, 0, n));

    const double band = bandGain (param.size, param.hz, rate);
    const double feedback = std::pow (10.0, -0.9 / (param.size + 1.0));
    // The first echo has passed the band-pass once and is scaled by the wet gain.
    EXPECT_NEAR (first / source, band * SendEffects::delayWetGain (param.size), 0.1 * band);
    // Each further trip adds one feedback gain and one more pass of the band-pass; the wet gain is
    // in both echoes and cancels.
    EXPECT_NEAR (second / first, feedback * band, 0.1 * feedback * band);
    // The checks above take their expected gain from the effect's own coefficients, so these fixed
    // limits are what pins down which tones really pass.
    if (param.passes)
        EXPECT_GT (first / source, 0.8);
    else
        EXPECT_LT (first / source, 0.2);
}

// At size 1 the band runs from 300 to 1500 Hz, so 100 and 5000 Hz fall outside it, while size 0
// lets even 150 and 4000 Hz through.
INSTANTIATE_TEST_SUITE_P (Bands, SendDelayTest,
                          testing::Values (EchoCase { 0.0f, 700.0, true }, EchoCase { 0.0f, 150.0, true },
                                           EchoCase { 0.0f, 4000.0, true }, EchoCase { 1.0f, 700.0, true },
                                           EchoCase { 1.0f, 100.0, false }, EchoCase { 1.0f, 5000.0, false }));

TEST (SendDelayTest, FirstEchoOfAnImpulseArrivesAfterTheDelay)
{
    for (float size : { 0.0f, 1.0f })
    {
        const double rate = 48000.0, delay = 480.0;
        SendEffects fx;
        fx.prepare (rate);
        fx.setSize (size);
        fx.setDelayIntoReverb (false);
        Input in (4000);
        in.delayLeft[0] = 1.0f;
        const auto out = run (fx, in, delay);
        // The wow and flutter have barely moved 10 ms in; the band-pass adds a few samples of its own.
        const int at = loudestAt (out.left, 0, 900);
        EXPECT_EQ (peakOf (out.left, 0, 480 - 12), 0.0f) << size;
        EXPECT_GE (at, 480) << size;
        // The narrower band at size 1 delays the peak more, so it may come 16 samples late instead
        // of 4.
        EXPECT_LE (at, size == 0.0f ? 484 : 496) << size;
        // Only the left bus was fed, so exact silence here shows that the delay does not cross
        // between the sides.
        EXPECT_EQ (peakOf (out.right, 0, 4000), 0.0f) << size;
    }
}

TEST (SendDelayTest, LongestDelayStaysInsideTheTapeAtEveryRate)
{
    for (double rate : { 44100.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        SendEffects fx;
        fx.prepare (rate);
        fx.setSize (1.0f);
        fx.setDelayIntoReverb (false);
        // An absurdly long request returns the longest delay the tape allows at this rate.
        const double longest = fx.delaySamples (1e12);
        const double deepest = SendEffects::maxModulationMs * 0.001 * rate;
        // The cubic read looks two samples further back than the delay.
        EXPECT_LT (longest + deepest + 3.0, fx.tapeLength()) << rate;

        // An impulse comes back once, near the longest delay, and not before.
        const int n = (int) (longest + deepest + 2000);
        Input in (n);
        in.delayLeft[0] = 1.0f;
        const auto out = run (fx, in, 1e12);
        EXPECT_EQ (peakOf (out.left, 0, (int) (longest - deepest - 8)), 0.0f) << rate;
        EXPECT_GT (peakOf (out.left, (int) (longest - deepest - 8), n), 1e-3f) << rate;
    }
}

TEST (SendDelayTest, EchoesFeedTheReverbOnlyWhenAsked)
{
    const double rate = 48000.0, delay = 12000.0;
    double between[2] = {};
    for (int on = 0; on < 2; ++on)
    {
        SendEffects fx;
        fx.prepare (rate);
        fx.setDelayIntoReverb (on == 1);
        Input in (24000);
        addBurst (in.delayLeft, 0, 480, 700.0, rate);
        const auto out = run (fx, in, delay);
        // Level in the gap, 15000 to 23200, relative to the echo itself, so the result does not
        // depend on the echo's gain.
        between[on] = rmsOf (out.left, 12000 + 3000, 24000 - 800) / rmsOf (out.left, 12000 - 100, 12000 + 600);
    }
    EXPECT_LT (between[0], 1e-3);
    EXPECT_GT (between[1], 0.01);
}

class SendReverbTest : public testing::TestWithParam<float> {};

TEST_P (SendReverbTest, OnsetAfterThePreDelayAndDecayAsStated)
{
    const float size = GetParam();
    const double rate = 48000.0;
    // 1.3 decay times are about 78 dB of fall, well beyond the 35 dB the fit needs. That makes
    // about 1.3 s at size 0 and 5 s at size 1.
    const int n = (int) ((SendEffects::reverbT60 (size) * 1.3 + 0.3) * rate);
    SendEffects fx;
    fx.prepare (rate);
    fx.setSize (size);
    Input in (n);
    // A short noise burst into both sides.
    juce::Random random (9);
    // The same 10 ms of noise goes to both sides, so a difference between the outputs can only
    // come from the reverb.
    for (int k = 0; k < 480; ++k)
        in.reverbLeft[(size_t) k] = in.reverbRight[(size_t) k] = (float) (random.nextDouble() - 0.5);
    const auto out = run (fx, in, 12000.0);

    // 8 ms is 384 samples at 48 kHz; the output must be exactly zero until then.
    const int preDelay = (int) std::lround (0.008 * rate);
    EXPECT_EQ (peakOf (out.left, 0, preDelay), 0.0f);
    EXPECT_EQ (peakOf (out.right, 0, preDelay), 0.0f);
    EXPECT_GT (peakOf (out.left, 0, (int) (0.03 * rate)), 1e-3f);
    EXPECT_GT (peakOf (out.right, 0, (int) (0.03 * rate)), 1e-3f);
    // The two sides are different mixes of the tank.
    EXPECT_GT (std::abs (rmsOf (out.left, 4800, 9600) - rmsOf (out.right, 4800, 9600)), 0.0);

    // Starts 50 ms in, after the 10 ms input burst and the onset, so that only the decay is
    // fitted.
    const double t60 = measuredT60 (out.left, out.right, (int) (0.05 * rate), rate);
    EXPECT_NEAR (t60, SendEffects::reverbT60 (size), 0.15 * SendEffects::reverbT60 (size)) << "size " << size;
}

INSTANTIATE_TEST_SUITE_P (Sizes, SendReverbTest, testing::Values (0.0f, 1.0f));
