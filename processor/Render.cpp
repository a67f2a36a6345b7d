// DRAG WAV: the pattern rendered offline, twice, keeping the second pass so the file loops with its tails.
#include "processor/KestovarProcessor.h"
#include "processor/ActivityLog.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/WavWriter.h"
#include "library/LibraryFolders.h"
#include "library/SafeFiles.h"
#include "platform/SpecialFolders.h"

#include <cmath>

namespace
{
// The longest render: 64 loop passes and never more than 2^27 frames.
constexpr juce::int64 maxRenderFrames = (juce::int64) 1 << 27;

double loopTempoOf (const LoopData& loop)
{
    const int len = loop.audio.getNumSamples();
    return len > 0 ? loop.beats * 60.0 * loop.sampleRate / (double) len : 120.0;
}

// A file name holds at most 255 bytes of UTF-8 on Linux and 255 UTF-16 units on Windows; a
// character never takes more UTF-16 units than UTF-8 bytes, so the byte count keeps both.
// writeWavFile first writes the hidden sibling "." + name + ".part", 6 bytes longer.
constexpr int longestFileNameBytes = 255 - 6;
// Kept free for the numbered variant of a taken name ("_2" up to "_9999").
constexpr int numberingRoom = 5;

// The loop's name cut after a whole character, so that the file name made of it and the rest
// (tempo, roll, suffix) fits, numbered or not: a long name in a wide script would otherwise give
// no file at all.
juce::String loopNameThatFits (const juce::String& loopName, const juce::String& rest)
{
    return leadingCharactersWithin (loopName, longestFileNameBytes - numberingRoom - (int) rest.getNumBytesAsUTF8());
}
} // namespace

juce::String KestovarProcessor::renderPlibToWav (const std::vector<std::uint32_t>& steps, int number)
{
    juce::ScopedNoDenormals noDenormals;
    logMove (formatString ("DRAG WAV: plib %d", number));

    const auto [loopCopy, mapCopy] = copyLoopPointers();
    if (loopCopy == nullptr || mapCopy == nullptr || (int) steps.size() != mapCopy->sliceCount() || steps.empty())
        return {};
    const auto& loopRef = *loopCopy;
    const auto& map = *mapCopy;

    double tempo = tempoInUse.load();
    if (! (tempo > 0.0) || ! std::isfinite (tempo))
        tempo = loopTempoOf (loopRef);
    const double rate = currentSampleRate.load() > 0.0 ? currentSampleRate.load() : 48000.0;
    const double j = tempo / 60.0 / rate;
    const int every = fillEveryBars();

    std::vector<FillRecord> stored;
    const int index = pile.indexOfNumber (number);
    if (index >= 0 && pile.entries[(size_t) index].steps == steps)
        stored = pile.entries[(size_t) index].fills;

    const double loopBeats = map.loopBeats > 0.0 ? map.loopBeats : 4.0;
    double length = loopBeats;
    if (every > 0)
    {
        const double period = every * 4.0;
        for (int k = 1; k <= 64; ++k)
        {
            const double candidate = k * loopBeats;
            const double periods = candidate / period;
            if (std::abs (periods - std::round (periods)) < 1.0e-6 && candidate >= (double) stored.size() * period - 1.0e-6)
            {
                length = candidate;
                break;
            }
        }
    }
    const juce::int64 n = (juce::int64) std::llround (length / j);
    if (n <= 0 || 2 * n > maxRenderFrames)
        return {};

    // The player, a fresh one with the pattern and the settings of the one playing.
    auto player = std::make_unique<SlicePlayer>();
    player->prepare (rate);
    player->resetPattern (map.sliceCount());
    for (size_t i = 0; i < steps.size() && i < 256; ++i)
    {
        player->order[i] = (std::int32_t) (steps[i] & 0x1FFu);
        player->stepFlags[i] = (std::int32_t) ((steps[i] >> 9) & 0x3FFFFFu);
        player->skippedSlices[i] = mainPlayer.skippedSlices[i].load();
        player->slicePitch[i] = juce::jlimit (-12, 12, (int) mainPlayer.slicePitch[i].load());
        player->sliceDb[i] = juce::jlimit (-24, 12, (int) mainPlayer.sliceDb[i].load());
        player->neverMask[i] = mainPlayer.neverMask[i].load() & 0x1FF;
    }
    player->setSwing (juce::jlimit (0.5, 0.75, paramValue (Param::swing) / 100.0), getCutIndex() < 2 ? 0.25 : 0.5);
    player->transpose = juce::jlimit (-24.0f, 24.0f, paramValue (Param::transpose));
    player->setSendSettings (juce::jlimit (0.0f, 1.0f, (getChaos() - 0.3f) / 0.7f), paramValue (Param::reverb) > 0.5f);

    const float amount = getDriveAmount();
    // TRIM and DRIVE follow the player in DRIVE's own chunks, while what the player has just rendered
    // is still at hand; chunk by chunk it is the same as going over the whole buffer after.
    constexpr int driveChunk = 512;
    auto driveStage = std::make_unique<DriveStage>();
    driveStage->prepare (rate, driveChunk);
    const int e = amount > 0.0f ? driveStage->getLatencySamples() : 0;

    juce::AudioBuffer<float> buffer;
    try
    {
        buffer.setSize (2, (int) (e + 2 * n));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    buffer.clear();

    const int total = buffer.getNumSamples();
    const float trim = getTrimGain();
    int finished = 0;
    const auto finishUpTo = [&] (int end) {
        while (finished < end && (end - finished >= driveChunk || end == total))
        {
            const int count = std::min (driveChunk, end - finished);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), 2, finished, count);
            chunk.applyGain (trim);
            if (amount > 0.0f)
                driveStage->process (chunk, count, amount);
            finished += count;
        }
    };
    if (every > 0)
    {
        juce::Random fills ((juce::int64) ((juce::uint32) number * 7919u + 17u));
        juce::int64 previousBar = std::numeric_limits<juce::int64>::min();
        int done = 0;
        while (done < total)
        {
            const double b = done * j;
            const auto bar = (juce::int64) std::floor (b / 4.0 + 1.0e-9);
            if (bar != previousBar)
            {
                previousBar = bar;
                const auto plan = planFill (bar, loopBeats, fills);
                if (plan.valid)
                {
                    FillRecord f { (float) plan.chaos, plan.transpose, plan.seed };
                    if (! stored.empty())
                    {
                        const double inLoop = std::fmod ((double) bar * 4.0, length);
                        const auto which = (size_t) ((juce::int64) std::floor (inLoop / (every * 4.0) + 1.0e-9) % (juce::int64) stored.size());
                        f = stored[which];
                    }
                    writeFillInto (*player, plan, f, map);
                }
                else
                    for (auto& mark : player->fillStep)
                        mark = false;
            }
            const double pos = b - std::floor (b / loopBeats + 1.0e-9) * loopBeats;
            const int toPassEnd = (int) std::ceil ((loopBeats - pos) / j);
            const int toFour = std::max (1, (int) std::ceil (((std::floor (b * 0.25 + 1.0e-9) + 1.0) * 4.0 - b) / j - 1.0e-9));
            const int len = std::min ({ std::max (1, std::min (toFour, toPassEnd)), total - done });
            player->render (buffer, done, len, std::max (0.0, pos), j, loopRef, map);
            done += len;
            finishUpTo (done);
        }
    }
    else
        player->render (buffer, 0, total, 0.0, j, loopRef, map);
    finishUpTo (total);

    // the second pass, where it lies in the render
    juce::AudioBuffer<float> out (buffer.getArrayOfWritePointers(), 2, (int) (e + n), (int) n);

    auto folder = rendersFolder();
    folder.createDirectory();
    juce::String rest = " " + juce::String (juce::roundToInt (tempo)) + " BPM roll " + juce::String (number);
    if (every > 0)
        rest << " with fills";
    // The name comes from the loop's: "~" or ".." in it must stay a plain name in the folder. Only
    // the loop's part is made legal and shortened, so tempo and roll always stay in the name.
    const auto name = loopNameThatFits (juce::File::createLegalFileName (loopRef.name), rest + ".wav") + rest;
    const auto file = platform::freshChildNamed (folder, name, ".wav");
    return file != juce::File() && writeWavFile (file, out, rate) ? file.getFullPathName() : juce::String();
}
