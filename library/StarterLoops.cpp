/*
 * Supplies the starter loops: the audio files that listStarterFiles returns or, when there are
 * none, six drum loops rendered from step patterns. A rendered loop starts from its table row and
 * pattern, renderStarterDrum adds each hit into the cleared buffer, and the sum is saturated
 * before the overview and hits are worked out from it. One noise state runs through all hits of a
 * loop, so their order shapes the sound, and a fixed seed makes each rendering repeat. The file
 * list is fetched anew on each call, so an index keeps its meaning only while the files stay the
 * same.
 */
#include "library/StarterLoops.h"
#include "engine/HitAnalysis.h"
#include "engine/LoopData.h"
#include "library/LoopFile.h"
#include "library/LoopLists.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Row order is shared with the table in patternOf, and the row number becomes the loop's
// starterIndex, so moving a row means moving its pattern too and changes what a stored index
// refers to.
const BuiltInLoop builtInLoops[builtInLoopCount] = {
    { "Dusty Funk Break", "Breaks", 96.0 },  { "Boom Bap Kit", "Hip-hop", 90.0 },
    { "Techno Rumble", "Techno", 128.0 },    { "Jungle Roller", "DnB", 172.0 },
    { "Trap Hat Run", "Trap", 140.0 },       { "Garage Shuffle", "UKG", 132.0 },
};

// One voice of a loop's pattern: hits at sixteenth-note positions with their gains.
struct DrumRow
{
    int voice;
    double pan;
    std::vector<std::pair<double, double>> hits; // (step, gain)
};

struct DrumPattern
{
    // How late the odd whole steps come, as a fraction of a sixteenth: with 0.12, step 3 sounds at
    // 3.12.
    double swing;
    std::vector<DrumRow> rows;
};

std::vector<std::pair<double, double>> steps (std::initializer_list<double> positions, double gain)
{
    std::vector<std::pair<double, double>> out;
    for (auto s : positions)
        out.emplace_back (s, gain);
    return out;
}

// Every step from first to 15 in strides of stride, with one gain on even and another on odd steps.
std::vector<std::pair<double, double>> everyStep (int first, int stride, double evenGain, double oddGain)
{
    std::vector<std::pair<double, double>> out;
    // The stride must be above zero, or the loop would not end. A start of 1 with stride 2 meets
    // odd steps only, so evenGain then has no effect.
    for (int s = first; s < 16; s += stride)
        out.emplace_back ((double) s, s % 2 == 0 ? evenGain : oddGain);
    return out;
}

std::vector<std::pair<double, double>> trapHats()
{
    std::vector<std::pair<double, double>> out;
    for (int s : { 0, 2, 4, 6, 8, 10 })
        out.emplace_back ((double) s, 0.6);
    // Steps 12 and 13 each split into four quieter hits a quarter step apart (12, 12.25, 12.5 and
    // so on to 13.75), which makes the roll before the last two plain hits.
    for (int s : { 12, 13 })
        for (double part : { 0.0, 0.25, 0.5, 0.75 })
            out.emplace_back (s + part, 0.45);
    out.emplace_back (14.0, 0.6);
    out.emplace_back (15.0, 0.6);
    return out;
}

const DrumPattern& patternOf (int b)
{
    using namespace starterdrums;
    // Built once, at the first call. The index is not wrapped here, so b must already lie within
    // the table. Rows are rendered in the order written, and since they draw on one noise state,
    // reordering them changes the noise in the later ones.
    static const DrumPattern patterns[builtInLoopCount] = {
        { 0.12,
          { { kick, 0.0, steps ({ 0, 3, 10 }, 0.9) },
            { snare, 0.0, steps ({ 4, 12 }, 0.9) },
            { ghostSnare, 0.0, steps ({ 7, 9, 15 }, 1.0) },
            { closedHat, 0.3, { { 0, 0.9 }, { 2, 0.6 }, { 4, 0.9 }, { 6, 0.6 }, { 8, 0.9 }, { 10, 0.6 }, { 12, 0.9 }, { 14, 0.6 } } },
            { openHat, 0.3, steps ({ 14 }, 0.6) } } },
        { 0.18,
          { { kick, 0.0, steps ({ 0, 7, 10 }, 0.95) },
            { snare, 0.0, steps ({ 4, 12 }, 1.0) },
            { closedHat, -0.2, everyStep (0, 2, 0.7, 0.7) },
            { rim, 0.0, steps ({ 15 }, 0.5) } } },
        { 0.0,
          { { kick, 0.0, steps ({ 0, 4, 8, 12 }, 1.0) },
            { openHat, 0.25, steps ({ 2, 6, 10, 14 }, 0.7) },
            { clap, 0.0, steps ({ 4, 12 }, 0.7) },
            { closedHat, -0.3, everyStep (1, 2, 0.35, 0.35) } } },
        { 0.0,
          { { kick, 0.0, steps ({ 0, 10 }, 0.9) },
            { snare, 0.0, steps ({ 4, 12 }, 1.0) },
            { ghostSnare, 0.0, steps ({ 7, 9, 14, 15 }, 1.2) },
            { closedHat, 0.2, everyStep (0, 1, 0.55, 0.35) } } },
        { 0.0,
          { { kick, 0.0, steps ({ 0, 6, 11 }, 1.0) },
            { clap, 0.0, steps ({ 8 }, 0.9) },
            { closedHat, 0.2, trapHats() } } },
        { 0.3,
          { { kick, 0.0, steps ({ 0, 7, 10 }, 0.95) },
            { snare, 0.0, steps ({ 4, 12 }, 0.9) },
            { rim, 0.0, steps ({ 3, 11 }, 0.6) },
            { closedHat, -0.25, everyStep (0, 1, 0.3, 0.5) } } },
    };
    return patterns[b];
}

// The length of a hit in frames, after which the renderer cuts it off. An unknown voice gets 0,
// which makes renderStarterDrum return before it draws any noise.
int voiceLength (int voice)
{
    using namespace starterdrums;
    switch (voice)
    {
        case kick:       return 28800;
        case snare:      return 14400;
        case ghostSnare: return 5760;
        case closedHat:  return 5760;
        case openHat:    return 16800;
        case clap:       return 14400;
        case rim:        return 5760;
        default:         return 0;
    }
}

int frameAt (double seconds) { return (int) std::round (seconds * starterdrums::sampleRate); }

// Peak-normalised soft saturation: the loudest sample lands on 0.75 tanh (1.2).
void saturateToPeak (juce::AudioBuffer<float>& audio)
{
    // One peak serves both channels, so equal samples left and right stay equal. The curve lifts
    // quiet parts against loud ones: a sample at half the peak becomes 0.75 tanh (0.6), about
    // 0.40, while the peak becomes about 0.63. Silence is left alone, as it would mean dividing by
    // zero.
    const float peak = juce::jmax (audio.getMagnitude (0, 0, audio.getNumSamples()),
                                   audio.getMagnitude (1, 0, audio.getNumSamples()));
    if (! (peak > 0.0f))
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* p = audio.getWritePointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            p[i] = (float) (0.75 * std::tanh (1.2 * (double) p[i] / (double) peak));
    }
}
} // namespace

int wrapIndex (int n, int count)
{
    // The second step brings a negative remainder back into range: with a count of 6, -1 gives 5
    // and 6 gives 0. The count must be above zero.
    return ((n % count) + count) % count;
}

const BuiltInLoop& builtInLoop (int index) { return builtInLoops[wrapIndex (index, builtInLoopCount)]; }

namespace starterdrums
{
// Advances an xorshift state and scales its low 24 bits to -1 up to just under 1. The state must
// not be zero: it would stay zero and every sample would be -1.
float nextNoiseSample (std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) ((double) (x & 0xFFFFFFu) * (1.0 / 8388608.0) - 1.0);
}

void renderStarterDrum (juce::AudioBuffer<float>& audio, int voice, double time, double gain, double pan,
                        std::uint32_t& noiseState)
{
    const int start = frameAt (time);
    // A hit that runs past the end of the buffer is cut there, not carried round to the start.
    const int end = juce::jmin (audio.getNumSamples(), start + voiceLength (voice));
    if (start < 0 || start >= end)
        return;
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Equal-power panning: the squares of both gains add up to gain squared. Pan 0 gives 0.707 of
    // the gain on each side, pan 0.3 about 0.59 left and 0.81 right. Pan must stay within -1 to 1,
    // or a square root turns invalid.
    const double left = gain * std::sqrt ((1.0 - pan) / 2.0);
    const double right = gain * std::sqrt ((1.0 + pan) / 2.0);
    auto* outL = audio.getWritePointer (0);
    auto* outR = audio.getWritePointer (audio.getNumChannels() > 1 ? 1 : 0);

    double phase = 0.0, previous = 0.0, f = 0.0, h = 0.0;
    for (int frame = start; frame < end; ++frame)
    {
        const double t = (frame - start) / sampleRate;
        // Drawn on every frame, even for voices that make no use of it, so changing a voice's
        // length shifts the noise of all hits after it.
        const double r = nextNoiseSample (noiseState);
        double v = 0.0;
        switch (voice)
        {
            case kick:
            {
                // The pitch falls from 166 Hz towards 46 Hz, so the phase is summed frame by
                // frame; a sine of frequency times t would bend the pitch wrongly.
                phase += twoPi * (46.0 + 120.0 * std::exp (-t / 0.03)) / sampleRate;
                double s = std::exp (-t / 0.26) * std::sin (phase);
                if (t < 0.003)
                    s += (1.0 - t / 0.003) * 0.4 * r;
                v = std::tanh (1.6 * s);
                break;
            }
            case snare:
            case ghostSnare:
                phase += twoPi * 190.0 / sampleRate;
                // The difference of neighbouring noise samples takes out the lows, and the
                // smoothing into f then softens the top. The clap does the same with a slower
                // factor.
                f += (r - previous - f) * 0.45;
                v = 0.55 * std::exp (-t / 0.06) * std::sin (phase) + 0.7 * std::exp (-t / 0.13) * f;
                if (voice == ghostSnare)
                    v *= 0.35;
                break;
            case closedHat:
            case openHat:
                // Feeding h back with a negative sign lifts the highest frequencies further, where
                // the snare's smoothing lowers them.
                h = (r - previous) - 0.2 * h;
                v = 0.35 * h * std::exp (-t / (voice == closedHat ? 0.03 : 0.16));
                break;
            case clap:
            {
                f += (r - previous - f) * 0.35;
                double g = 0.6 * std::exp (-t / 0.15);
                // Three bursts of 9 ms start at 0, 11 and 22 ms; in the 2 ms gaps only the slower
                // tail in g is heard.
                for (double d : { 0.0, 0.011, 0.022 })
                    if (t >= d && t < d + 0.009)
                        g += std::exp (-(t - d) / 0.003);
                v = f * g;
                break;
            }
            case rim:
                phase += twoPi * 1750.0 / sampleRate;
                // The second partial lies at 0.47 of 1750 Hz, about 822 Hz. The phase is never
                // wrapped, because a wrap would make this partial jump.
                v = 0.5 * (std::sin (phase) + 0.6 * std::sin (0.47 * phase)) * std::exp (-t / 0.018);
                break;
            default:
                break;
        }
        outL[frame] += (float) (v * left);
        // With one channel both pointers are the same, and the hit goes in once, at the left gain.
        if (outR != outL)
            outR[frame] += (float) (v * right);
        previous = r;
    }
}
} // namespace starterdrums

std::shared_ptr<LoopData> synthesiseBuiltInLoop (int index)
{
    const int b = wrapIndex (index, builtInLoopCount);
    const auto& row = builtInLoops[b];
    auto loop = makeLoopData();
    loop->name = row.name;
    loop->kind = row.genre;
    loop->starterIndex = b;
    loop->sampleRate = starterdrums::sampleRate;
    loop->beats = 4;
    loop->loadedBeats = 4;
    // Four beats at the row's tempo: 96 BPM gives 2.5 seconds. The clear that follows is needed
    // because setSize does not promise silence and the renderer adds to what is there.
    loop->audio.setSize (2, (int) std::round (60.0 / row.bpm * 4.0 * starterdrums::sampleRate));
    loop->audio.clear();

    const double stepSeconds = 60.0 / row.bpm / 4.0;
    std::uint32_t noise = (std::uint32_t) (b + 1) * 2654435761u;
    if (noise == 0)
        noise = 1;

    const auto& pattern = patternOf (b);
    for (const auto& drumRow : pattern.rows)
    {
        for (const auto& [step, gain] : drumRow.hits)
        {
            // The floor test keeps fractional steps out of the swing; 13.25 cast to int is 13 and
            // would otherwise count as odd.
            const bool offBeat = step == std::floor (step) && ((int) step % 2) == 1;
            const double time = stepSeconds * (offBeat ? step + pattern.swing : step);
            starterdrums::renderStarterDrum (loop->audio, drumRow.voice, time, gain, drumRow.pan, noise);
        }
    }
    // Has to come after the last hit, since it measures the peak of the whole mix, and before the
    // calls below, so that they work on the final audio.
    saturateToPeak (loop->audio);

    loop->buildOverview (LoopData::overviewPoints);
    loop->updateHits();
    loop->updateHitClasses();
    loop->keepSourceAudio();
    return loop;
}

int starterLoopCount()
{
    const auto files = listStarterFiles();
    return files.isEmpty() ? builtInLoopCount : files.size();
}

// Any n is accepted, as it wraps round the files or the built-in loops. A file that cannot be read
// still yields a loop, and its error text is dropped.
std::shared_ptr<LoopData> makeStarterLoop (int n)
{
    const auto files = listStarterFiles();
    if (files.isEmpty())
        return synthesiseBuiltInLoop (n);

    const int w = wrapIndex (n, files.size());
    juce::String ignored;
    if (auto loop = readLoopFile (files[w], ignored))
    {
        loop->starterIndex = w;
        loop->name = starterDisplayName (loopNameForFile (files[w]));
        loop->kind = analyseLoopKind (*loop).kind == LoopKindAnalysis::percussion ? "Percussion" : "Drums";
        return loop;
    }
    // The stand-in keeps the place of the file it replaces, so stepping and saved references
    // carry on from there.
    auto standIn = synthesiseBuiltInLoop (w);
    standIn->starterIndex = w;
    return standIn;
}

juce::String starterFileName (int n)
{
    const auto files = listStarterFiles();
    if (files.isEmpty())
        return {};
    return files[wrapIndex (n, files.size())].getFileName();
}

// The match is exact, including case. Check for -1 before passing the result on, because wrapIndex
// would turn it into the last file.
int starterIndexOf (const juce::String& fileName)
{
    const auto files = listStarterFiles();
    for (int i = 0; i < files.size(); ++i)
        if (files[i].getFileName() == fileName)
            return i;
    return -1;
}

// Cuts the first "bpm" and the digits, blanks and separators right before it: "Break_120bpm_A"
// becomes "Break_A". A name that starts with "bpm" is only trimmed, and "120bpm" alone comes out
// empty.
juce::String starterDisplayName (const juce::String& name)
{
    const int at = name.indexOfIgnoreCase ("bpm");
    if (at <= 0)
        return name.trim();
    int from = at;
    while (from > 0)
    {
        const auto c = name[from - 1];
        if (! ((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '_'))
            break;
        --from;
    }
    return (name.substring (0, from) + name.substring (at + 3)).trim();
}

juce::String starterMenuText (int n) { return starterMenuText (n, listStarterFiles()); }

// Takes the list from the caller, so a run of entries can share one listing and agree on what each
// index means.
juce::String starterMenuText (int n, const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
    {
        const auto& row = builtInLoop (n);
        return juce::String (row.name) + "  (" + row.genre + ")";
    }
    const auto name = loopNameForFile (files[wrapIndex (n, files.size())]);
    auto text = starterDisplayName (name);
    // Read from the full name, as the display text has already lost its tempo.
    const double bpm = bpmFromFileName (name);
    if (bpm > 0.0)
        text << juce::String::fromUTF8 (" \xc2\xb7 ") << juce::String ((int) std::nearbyint (bpm)) << " BPM";
    return text;
}
