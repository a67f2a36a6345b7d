// A saved pattern comes back from a project file as text: whatever it holds, the player's tables stay
// within their ranges, the text it saves restores the same pattern, and the pattern plays finite sound.
// Input: one byte for the slice count of the map (1..256), then the text.
#include "fuzz/FuzzSupport.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/SlicePlayer.h"

#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The generator has a fixed seed, so each run builds the same audio and a failing input can be
// replayed alone. Two seconds at 48000 Hz give 96000 frames, which is four beats at the 120 BPM
// that play() uses.
std::shared_ptr<LoopData> noiseLoop()
{
    auto loop = makeLoopData();
    loop->sampleRate = rate;
    loop->audio.setSize (2, (int) rate * 2);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loop->audio.getNumSamples(); ++i)
            loop->audio.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.8f);
    loop->beats = loop->loadedBeats = 4;
    loop->keepSourceAudio();
    loop->updateHits();
    loop->updateHitClasses();
    return loop;
}

// n equal slices over the loop, one hit each.
std::shared_ptr<SliceMap> evenMap (const LoopData& loop, int n)
{
    auto map = std::make_shared<SliceMap>();
    const int frames = loop.audio.getNumSamples();
    map->loopBeats = loop.beats;
    for (int i = 0; i < n; ++i)
    {
        // Each slice ends at the value the next one starts from, so rounding leaves no gap or
        // overlap: with 96000 frames and n = 7, slice 0 is 0 to 13714 and slice 1 runs on to
        // 27428. The last end is exactly the frame count.
        const int start = (int) ((juce::int64) frames * i / n);
        const int end = (int) ((juce::int64) frames * (i + 1) / n);
        map->sliceStartBeat.push_back (map->loopBeats * i / n);
        map->sliceStart.push_back (start);
        map->sliceLength.push_back (end - start);
        map->sliceClass.push_back (HitClasses::other);
        map->sliceEnergy.push_back (0.1f + 0.01f * (float) (i % 7));
        map->sliceLowShare.push_back (0.3f);
        map->sliceHighShare.push_back (0.3f);
        map->firstHit.push_back (i);
        map->hitBeat.push_back (map->sliceStartBeat.back());
        map->hitSample.push_back (start);
    }
    // A closing entry, so that slice i owns the hits from firstHit[i] up to firstHit[i + 1], the
    // last slice included.
    map->firstHit.push_back (n);
    return map;
}

struct Rig
{
    Rig() : loop (noiseLoop())
    {
        player.prepare (rate);
        replayed.prepare (rate);
    }

    // Builds the map for a count on first use and keeps it for later inputs. n must lie in
    // 1..tableSize, since n - 1 indexes the array unchecked.
    const SliceMap& mapFor (int n)
    {
        auto& m = maps[(size_t) n - 1];
        if (m == nullptr)
            m = evenMap (*loop, n);
        return *m;
    }

    SlicePlayer player, replayed;
    std::shared_ptr<LoopData> loop;
    std::array<std::shared_ptr<SliceMap>, SlicePlayer::tableSize> maps;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void checkTables (const SlicePlayer& player, int n)
{
    ZOLT_FUZZ_CHECK (player.sliceCount.load() == n);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        ZOLT_FUZZ_CHECK (player.order[k].load() >= 0 && player.order[k].load() < n);
        ZOLT_FUZZ_CHECK (player.slicePitch[k].load() >= -12 && player.slicePitch[k].load() <= 12);
        ZOLT_FUZZ_CHECK (player.sliceDb[k].load() >= -24 && player.sliceDb[k].load() <= 12);
        ZOLT_FUZZ_CHECK ((player.neverMask[k].load() & player.alwaysMask[k].load()) == 0);
    }
}

void play (SlicePlayer& player, const LoopData& loop, const SliceMap& map)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    // 1/24000 beat per sample, so a block of 256 covers about 0.011 beat.
    const double beatsPerSample = 120.0 / 60.0 / rate;
    player.reset();
    // Blocks spread over the loop, so most steps start at least once.
    for (int b = 0; b < 16; ++b)
    {
        buffer.clear();
        // The position jumps a quarter beat between blocks of the four-beat loop: 0, 0.25, up to
        // 3.75.
        player.render (buffer, 0, blockSize, b * map.loopBeats / 16.0, beatsPerSample, loop, map);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ZOLT_FUZZ_CHECK (std::isfinite (buffer.getSample (ch, i)));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zoltfuzz::startProcess();
    // Built after startProcess() so that JUCE is running first, and before any input so that no
    // input pays for it.
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    zoltfuzz::Bytes in { data, size };
    // The sum is an int, so byte 255 gives 256 rather than wrapping to 0; an empty input gives 1.
    const int n = in.take() + 1;
    const auto text = in.restAsText();
    auto& r = rig();

    // The player outlives each input, so the last pattern must be cleared before the reference
    // text is taken.
    r.player.resetPattern (n);
    const auto before = r.player.patternText();
    if (! r.player.applyPatternText (text, n))
    {
        // A refused text must leave the pattern as it was, not half applied.
        ZOLT_FUZZ_CHECK (r.player.patternText() == before);
        return 0;
    }
    checkTables (r.player, n);

    // What it saves now reads back to the same pattern.
    const auto saved = r.player.patternText();
    // A second player does the reading back, so nothing missing from the text can be supplied by
    // the first one's tables.
    r.replayed.resetPattern (n);
    ZOLT_FUZZ_CHECK (r.replayed.applyPatternText (saved, n));
    ZOLT_FUZZ_CHECK (r.replayed.patternText() == saved);

    play (r.player, *r.loop, r.mapFor (n));
    return 0;
}
