#include "library/LoopFile.h"
#include "engine/LoopData.h"
#include "engine/PatternText.h"
#include "library/ExtraAudioFormats.h"
#include "platform/SpecialFolders.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// What one walk over a WAV or AIFF file's chunks tells before a reader sees the file.
struct ContainerFacts
{
    bool stallsTheReader = false;
    juce::int64 soundStart = -1;   // first byte of the sample frames; -1 when no sound chunk was found
    bool soundPastContainer = false; // the sound chunk claims to end beyond the container's own length
    juce::int64 fileSize = 0;
};

// Chunk headers that JUCE's WAV and AIFF readers trust before reading the chunk, where a damaged
// or hostile file turns that trust into a stall of the thread opening it (the message thread, and
// with it the DAW). Such a chunk cannot be sound, so the file is refused before a reader sees it:
// - bext, smpl, inst, cue (WAV) and INST (AIFF) are copied into a block of their declared size
//   first: a few hundred bytes claiming 4 GB make it ask for 4 GB;
// - a WAV LIST of cue labels (adtl) reaching past the file's end is walked forever;
// - AIFF COMT and MARK declare how many entries they hold, each becoming several metadata entries
//   that JUCE gathers in quadratic time: a count their bytes cannot hold (37 bytes claiming 63 000
//   notes took seconds) or a chunk past the end.
// Other chunks cut short at the end still play as before. The walk also finds where the sound
// starts, so a file cut short (an interrupted copy) plays what it holds.
ContainerFacts inspectContainer (const juce::File& file)
{
    ContainerFacts facts;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return facts;
    const auto total = in.getTotalLength();
    facts.fileSize = total;
    char head[12] = {};
    if (in.read (head, 12) != 12)
        return facts;
    const bool riff = (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0) && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
    if (! riff && ! form)
        return facts;
    const auto is = [] (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; };

    // The readers walk the chunks the container's own length covers (RF64 keeps its lengths elsewhere).
    const bool rf64 = is (head, "RF64");
    const auto declaredEnd = 8 + (juce::int64) (riff ? juce::ByteOrder::littleEndianInt (head + 4) : juce::ByteOrder::bigEndianInt (head + 4));
    const auto end = rf64 ? total : std::min (total, declaredEnd);

    juce::int64 pos = 12;
    for (int chunks = 0; chunks < 100000 && pos + 8 <= end; ++chunks)
    {
        char id[12] = {};
        if (! in.setPosition (pos) || in.read (id, 8) != 8)
            return facts;
        const auto length = (juce::int64) (riff ? juce::ByteOrder::littleEndianInt (id + 4) : juce::ByteOrder::bigEndianInt (id + 4));
        const bool pastEnd = length > total - (pos + 8);
        if (riff)
        {
            const bool copied = is (id, "bext") || is (id, "smpl") || is (id, "inst") || is (id, "INST") || is (id, "cue ");
            if ((copied && pastEnd) || (is (id, "LIST") && pastEnd && in.read (id + 8, 4) == 4 && is (id + 8, "adtl")))
            {
                facts.stallsTheReader = true;
                return facts;
            }
            if (is (id, "data") && facts.soundStart < 0)
            {
                facts.soundStart = pos + 8;
                facts.soundPastContainer = ! rf64 && pos + 8 + length > declaredEnd;
            }
        }
        else
        {
            if (is (id, "INST") && pastEnd)
            {
                facts.stallsTheReader = true;
                return facts;
            }
            if (is (id, "COMT") || is (id, "MARK"))
            {
                unsigned char count[2] = {};
                const auto entries = ! pastEnd && in.read (count, 2) == 2 ? (juce::int64) juce::ByteOrder::bigEndianShort (count) : 0;
                if (pastEnd || 2 + 8 * entries > length) // every note or marker takes at least 8 bytes
                {
                    facts.stallsTheReader = true;
                    return facts;
                }
            }
            if (is (id, "SSND") && facts.soundStart < 0)
            {
                unsigned char offset[4] = {};
                if (in.read (offset, 4) == 4)
                    facts.soundStart = pos + 16 + (juce::int64) juce::ByteOrder::bigEndianInt (offset);
                facts.soundPastContainer = pos + 8 + length > declaredEnd;
            }
        }
        pos += 8 + length;
        pos += pos & 1; // both containers pad chunks to an even offset
    }
    return facts;
}

// Sample frames the file really holds: an uncompressed container states its sound's length, and a
// copy cut short (an interrupted download or copy) holds less than that. A claim beyond the file
// that also reaches past the container's own length is no cut-short copy but a header that cannot
// be true (-1).
juce::int64 framesHeld (const juce::AudioFormatReader& reader, const ContainerFacts& facts)
{
    const auto& format = reader.getFormatName();
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    if ((format != "WAV file" && format != "AIFF file") || facts.soundStart < 0 || bytesPerFrame <= 0)
        return reader.lengthInSamples;
    const auto held = std::max ((juce::int64) 0, facts.fileSize - facts.soundStart) / bytesPerFrame;
    if (reader.lengthInSamples <= held)
        return reader.lengthInSamples;
    return facts.soundPastContainer ? -1 : held;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerLoopFileFormats (formats);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

float channelPeak (const juce::AudioBuffer<float>& audio, int channel)
{
    float peak = 0.0f;
    const auto* p = audio.getReadPointer (channel);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        peak = juce::jmax (peak, std::abs (p[i]));
    return peak;
}

void silenceNonFiniteSamples (juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* p = audio.getWritePointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (p[i]))
                p[i] = 0.0f;
    }
}
} // namespace

void registerLoopFileFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    registerExtraLoopFormats (manager);
}

juce::String loopNameForFile (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

double bpmFromFileName (const juce::String& name)
{
    const auto text = name.toLowerCase();
    const int length = text.length();
    double fallback = 0.0;
    bool haveFallback = false;

    for (int i = 0; i < length;)
    {
        if (! isDigit (text[i]))
        {
            ++i;
            continue;
        }
        int end = i;
        while (end < length && (isDigit (text[end]) || text[end] == '.'))
            ++end;
        const double value = leadingDecimal (text.substring (i, end)); // "1.2.3" reads 1.2
        const int start = i;
        i = end;
        if (value < 50.0 || value > 220.0)
            continue;

        if (text.substring (end).trimStart().startsWith ("bpm") || text.substring (0, start).trimEnd().endsWith ("bpm"))
            return value;

        if (! haveFallback)
        {
            const auto before = start > 0 ? text[start - 1] : (juce::juce_wchar) 0;
            if (before == 0 || ! juce::CharacterFunctions::isLetter (before) || before == 'x')
            {
                fallback = value;
                haveFallback = true;
            }
        }
    }
    return fallback;
}

int guessBeatCount (double seconds, double bpm)
{
    if (! (seconds > 0.0))
        return 4;

    if (bpm > 0.0)
    {
        const double g = seconds * bpm / 60.0;
        const double f = 4.0 * std::round (g / 4.0);
        if (f >= 4.0 && std::abs (g - f) < 0.35)
            return (int) f;
        if (g >= 0.75)
            return juce::jmax (1, (int) std::round (g));
    }

    const bool isShort = 240.0 / seconds >= 180.0;
    int best = 4;
    double bestCost = 1.0e9;
    for (int c : { 1, 2, 4, 8, 16, 32, 64 })
    {
        if (isShort != (c <= 2))
            continue;
        const double tempo = c * 60.0 / seconds;
        double cost = std::abs (std::log (tempo / 115.0));
        if (tempo < 70.0 || tempo >= 180.0)
            cost += 10.0;
        if (cost < bestCost)
        {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

std::shared_ptr<LoopData> readLoopFile (const juce::File& file, juce::String& error)
{
    const auto fileName = file.getFileName();
    const auto facts = inspectContainer (file);
    auto reader = facts.stallsTheReader ? nullptr : openReader (file);
    if (reader == nullptr)
    {
        error = "Can't open " + fileName;
        return nullptr;
    }

    // JUCE's readers hang or divide by zero on sample widths outside 8..64 bits
    if (reader->bitsPerSample < 8 || reader->bitsPerSample > 64)
    {
        error = "Can't open " + fileName;
        return nullptr;
    }
    const double rate = reader->sampleRate;
    const auto held = framesHeld (*reader, facts);
    if (! std::isfinite (rate) || rate <= 0.0 || reader->lengthInSamples <= 0 || held == 0)
    {
        error = fileName + " is empty";
        return nullptr;
    }
    if (rate < loopfile::lowestSampleRate || rate > loopfile::highestSampleRate
        || reader->numChannels > loopfile::mostChannels || held < 0)
    {
        error = "Can't open " + fileName;
        return nullptr;
    }

    auto loop = makeLoopData();
    loop->filePath = file.getFullPathName();
    loop->name = loopNameForFile (file);
    loop->kind = file.getParentDirectory().getFileName() == "KESTOVAR Captures" ? "Captured" : "Your loop";
    loop->sampleRate = rate;

    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    const auto frames64 = juce::jmin (held, (juce::int64) (rate * loopfile::maxSeconds));
    const int frames = (int) frames64;
    loop->audio.setSize (channels, frames);
    loop->audio.clear();
    reader->read (&loop->audio, 0, frames, 0, true, channels > 1);
    silenceNonFiniteSamples (loop->audio);

    if (frames < (int) (rate * loopfile::minSeconds))
    {
        error = fileName + " is too short";
        return nullptr;
    }

    bool anySound = false;
    for (int ch = 0; ch < channels; ++ch)
        anySound = anySound || channelPeak (loop->audio, ch) >= loopfile::silenceThreshold;
    if (! anySound)
    {
        error = fileName + " is silent";
        return nullptr;
    }
    reader.reset();

    loop->buildOverview (LoopData::overviewPoints);
    loop->updateHits();
    loop->updateHitClasses();

    const juce::File path (loop->filePath);
    const double bpm = loop->filePath.isNotEmpty() && platform::fileExists (path) ? bpmFromFileName (loop->name) : 0.0;
    const int beats = guessBeatCount (frames / rate, bpm);
    loop->beats = beats;
    loop->loadedBeats = beats;
    loop->keepSourceAudio();
    return loop;
}
