/*
 * Fills in what a loop record derives from its audio and cuts new records out of a whole file.
 * Hits are found in the audio first and classified second, because the classes are computed for
 * the stored positions. A region takes its samples from the whole-file buffer when there is one
 * and shares that buffer instead of copying it, so a region cut from a region can still reach the
 * entire file.
 */
#include "engine/LoopData.h"

#include "engine/HitAnalysis.h"
#include "engine/StepFlags.h"

#include <algorithm>
#include <cmath>

void buildPeakOverview (const juce::AudioBuffer<float>& buffer, int points, std::vector<float>& out)
{
    const int n = juce::jmax (0, points);
    out.resize ((size_t) n);
    const juce::int64 length = buffer.getNumSamples();
    if (length <= 0 || n == 0)
        return;

    const int channels = buffer.getNumChannels();
    const bool silent = buffer.hasBeenCleared() || channels == 0;
    float largest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // The 64-bit products matter: with 16384 points, length * i passes the 32-bit limit from
        // roughly 131000 samples. Each range holds at least one sample, so with 3 samples and 6
        // points, points 0 and 1 both read sample 0.
        const juce::int64 a = length * i / n;
        const juce::int64 b = juce::jmin (length, juce::jmax (a + 1, length * (i + 1) / n));
        float peak = 0.0f;
        if (! silent)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float* data = buffer.getReadPointer (c);
                for (juce::int64 k = a; k < b; ++k)
                {
                    const float v = std::abs (data[k]);
                    // NaN already fails the comparison; infinity would win it, hence the second
                    // test.
                    if (v > peak && std::isfinite (v))
                        peak = v;
                }
            }
        }
        out[(size_t) i] = peak;
        largest = juce::jmax (largest, peak);
    }

    if (largest > 0.0f)
        for (auto& p : out)
            p /= largest;
}

void LoopData::buildOverview (int points)
{
    buildPeakOverview (audio, points, overview);
}

void LoopData::keepSourceAudio()
{
    fileAudio = std::make_shared<const juce::AudioBuffer<float>> (audio);
    regionStart = 0;
    regionEnd = audio.getNumSamples();
    buildPeakOverview (audio, fileOverviewPoints, fileOverview);
}

void LoopData::updateHits()
{
    hits = detectHits (*this, 50.0f);
}

void LoopData::updateHitClasses()
{
    hitClasses = classifyHits (hits);
}

std::shared_ptr<LoopData> makeLoopData()
{
    return std::make_shared<LoopData>();
}

std::shared_ptr<LoopData> makeSharedLoopCopy (const LoopData& source)
{
    return std::make_shared<LoopData> (source);
}

std::shared_ptr<LoopData> makeRegionLoop (const LoopData& source, std::int32_t start, std::int32_t end)
{
    const juce::AudioBuffer<float>& whole = source.fileAudio != nullptr ? *source.fileAudio : source.audio;
    const int total = whole.getNumSamples();

    // Held inside the audio; an empty source (never installed) gives an empty region.
    const int first = total > 0 ? juce::jlimit (0, total - 1, (int) start) : 0;
    // At least one sample remains: with 1000 samples, start and end both 1000 give [999, 1000).
    const int last = total > 0 ? juce::jlimit (first + 1, total, (int) end) : 0;

    auto region = makeLoopData();
    region->name = source.name;
    region->kind = source.kind;
    region->filePath = source.filePath;
    region->starterIndex = source.starterIndex;
    region->sampleRate = source.sampleRate;
    region->fileAudio = source.fileAudio;
    region->fileOverview = source.fileOverview;
    region->regionStart = first;
    region->regionEnd = last;

    const int length = last - first;
    const int channels = whole.getNumChannels();
    region->audio.setSize (channels, length);
    if (whole.hasBeenCleared())
        region->audio.clear();
    else
        for (int c = 0; c < channels; ++c)
            region->audio.copyFrom (c, 0, whole, c, first, length);

    double bpm = source.bpm;
    // Written as a negation so that NaN counts as unknown too. The fallback derives the tempo from
    // the source's own length: 4 beats over 96000 samples at 48000 Hz give 120.
    if (! (bpm > 0.0))
    {
        const int sourceLength = source.audio.getNumSamples();
        bpm = sourceLength == 0 ? 120.0
                                : juce::jmax (1, source.loadedBeats) * 60.0 * source.sampleRate / sourceLength;
    }
    region->bpm = bpm;
    // Samples over samples per beat: 72000 at 48000 Hz and 120 bpm is 3 beats. Very short regions
    // still count as one.
    region->beats = region->loadedBeats = juce::jmax (1, roundHalfAway (length / (source.sampleRate * 60.0 / bpm)));

    region->buildOverview (LoopData::overviewPoints);
    region->updateHits();
    region->updateHitClasses();
    return region;
}
