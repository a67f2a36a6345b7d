// Makes the starting corpora of the fuzz targets from the plug-in's own output: states it saved,
// loop files written by JUCE's writers and by ffmpeg, pile texts it wrote; and a dictionary of the
// saved state's names. Nothing here is committed: everything is made fresh on each run, so the
// corpora follow what the plug-in saves today.
// Usage: zolt_fuzz_seeds <folder>
#include "fuzz/FuzzSupport.h"
#include "engine/Pile.h"
#include "library/LibraryFixtures.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"
#if ZOLT_FUZZ_PATTERN
 #include "engine/SliceMap.h"
 #include "engine/SlicePlayer.h"
#endif

#include <cstdio>
#include <set>

namespace
{
juce::File subFolder (const juce::File& root, const juce::String& name)
{
    auto f = root.getChildFile (name);
    f.createDirectory();
    return f;
}

void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.getChildFile (name).replaceWithData (data, size);
}

//==============================================================================
// States.
void randomiseParameters (juce::AudioProcessor& processor, juce::Random& random)
{
    // Bypass stays off: a bypassed state would keep the fuzzed restore from reaching the sound.
    for (auto* p : processor.getParameters())
        if (p != processor.getBypassParameter())
            p->setValueNotifyingHost (random.nextFloat());
}

void collectNames (const juce::XmlElement& xml, std::set<juce::String>& names)
{
    names.insert (xml.getTagName());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        names.insert (xml.getAttributeName (i));
        if (xml.getAttributeName (i) == "id")
            names.insert (xml.getAttributeValue (i));
    }
    for (auto* child : xml.getChildIterator())
        collectNames (*child, names);
}

void saveState (KestovarProcessor& processor, const juce::File& folder, const juce::String& name, std::set<juce::String>& names)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    writeSeed (folder, name + ".state", state.getData(), state.getSize());
    // The XML alone too: the target frames text that does not start like a saved state.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        collectNames (*xml, names);
        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        writeSeed (folder, name + ".xml", text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

void makeStates (const juce::File& root, const juce::File& loopFile)
{
    const auto folder = subFolder (root, "state");
    std::set<juce::String> names;
    juce::Random random (20240611);
    for (bool reduced : { true, false })
    {
        const juce::String edition (reduced ? "reduced" : "full");
        KestovarProcessor processor (reduced);
        processor.prepareToPlay (48000.0, 256);
        saveState (processor, folder, edition + "-new", names);

        processor.loadStarterLoop (2);
        // Rolls, edits and stars, so the pattern and the pile are in the state too.
        for (int roll = 0; roll < 4; ++roll)
        {
            processor.rollNow();
            processor.timerTick();
        }
        processor.togglePlibStar (0);
        processor.togglePlibStar (2);
        processor.setSlicePitch (1, 5);
        processor.setSliceVolume (2, -6);
        processor.toggleSkip (3);
        processor.toggleStepLock (0);
        randomiseParameters (processor, random);
        if (processor.hiddenSettings != nullptr)
            randomiseParameters (*processor.hiddenSettings, random);
        processor.captureBars = 4;
        processor.uiScale = 1.25;
        processor.advancedView = true;
        saveState (processor, folder, edition + "-starter", names);

        if (processor.loadLoopFile (loopFile))
        {
            randomiseParameters (processor, random);
            processor.setMixWithTrack (false);
            saveState (processor, folder, edition + "-file", names);
        }
    }

    // Names the reader looks for, so the mutations reach past the first unknown key.
    juce::String dict;
    auto quoted = [] (const juce::String& s) {
        juce::String out ("\"");
        for (auto c : s.toStdString())
        {
            const auto b = (unsigned char) c;
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x7f)
                out << "\\x" << juce::String::toHexString ((int) b).paddedLeft ('0', 2);
            else
                out << juce::String::charToString ((juce::juce_wchar) b);
        }
        return out + "\"";
    };
    dict << quoted ("VC2!") << "\n";
    for (const auto& n : names)
        if (n.isNotEmpty())
            dict << quoted (n) << "\n" << quoted (n + "=\"") << "\n";
    for (auto* token : { "<PARAM id=\"", "\" value=\"", "nan", "inf", "-1e308", "1e308", "2147483648", "&#0;", "<![CDATA[" })
        dict << quoted (token) << "\n";
    root.getChildFile ("state.dict").replaceWithText (dict);
}

//==============================================================================
// Loop files: short, low rates and few channels keep each run fast; the variety is in the headers.
struct AudioSeed
{
    double seconds, rate;
    int channels, bits;
};

void makeLoopFiles (const juce::File& root, const juce::File& work)
{
    const AudioSeed seeds[] = { { 0.15, 8000.0, 1, 16 }, { 0.2, 11025.0, 2, 24 }, { 0.12, 22050.0, 1, 8 },
                                { 0.15, 8000.0, 2, 32 }, { 0.11, 16000.0, 1, 24 } };
    for (auto* ext : { "wav", "aiff", "flac", "ogg" })
    {
        const auto folder = subFolder (root, juce::String ("loopfile_") + ext);
        int n = 0;
        for (const auto& s : seeds)
        {
            const auto file = folder.getChildFile ("seed" + juce::String (n++) + "." + ext);
            if (! libtest::writeAudio (file, libtest::clickLoop (s.seconds, s.rate, s.channels), s.rate, s.bits))
                file.deleteFile(); // a combination this writer does not offer
        }
    }

    // Compressed formats JUCE does not write: ffmpeg makes them from a WAV.
    const auto source = libtest::writeClickWav (work.getChildFile ("source.wav"), 0.3, 22050.0, 2);
    const juce::StringArray mp3Options[] = { { "-b:a", "32k" }, { "-ac", "1", "-ar", "8000", "-b:a", "8k" },
                                             { "-ar", "44100", "-q:a", "9" } };
    const juce::StringArray m4aOptions[] = { { "-c:a", "aac", "-b:a", "24k" }, { "-c:a", "aac", "-ac", "1", "-ar", "8000" } };
    int n = 0;
    for (const auto& options : mp3Options)
        libtest::convertWithFfmpeg (source, subFolder (root, "loopfile_mp3").getChildFile ("seed" + juce::String (n++) + ".mp3"), options);
    n = 0;
    for (const auto& options : m4aOptions)
        libtest::convertWithFfmpeg (source, subFolder (root, "loopfile_m4a").getChildFile ("seed" + juce::String (n++) + ".m4a"), options);

    juce::String dict;
    for (auto* token : { "RIFF", "WAVE", "fmt ", "data", "LIST", "FORM", "AIFF", "AIFC", "COMM", "SSND", "fLaC", "OggS",
                         "\\x01vorbis", "ID3", "Xing", "Info", "ftyp", "moov", "mdat", "M4A " })
        dict << "\"" << token << "\"\n";
    root.getChildFile ("loopfile.dict").replaceWithText (dict);
}

//==============================================================================
// Pile texts: one byte for the slice count, then what the pile saved.
void writeCountAndText (const juce::File& folder, const juce::String& name, int count, const juce::String& text)
{
    juce::MemoryBlock seed;
    const auto countByte = (std::uint8_t) (count - 1);
    seed.append (&countByte, 1);
    seed.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    writeSeed (folder, name, seed.getData(), seed.getSize());
}

void makePileTexts (const juce::File& root)
{
    const auto folder = subFolder (root, "pile");
    juce::Random random (77);
    int n = 0;
    for (int sliceCount : { 16, 8, 4, 32, 1, 256 })
    {
        Pile pile;
        for (int roll = 0; roll < 5; ++roll)
        {
            std::vector<std::uint32_t> steps;
            for (int s = 0; s < sliceCount; ++s)
                steps.push_back ((std::uint32_t) random.nextInt (sliceCount) | ((std::uint32_t) random.nextInt (1 << 22) << 9));
            pile.fileRoll (steps);
            for (int f = 0; f < roll % 3; ++f)
                pile.addFillToSelected ({ random.nextFloat(), (float) (random.nextInt (49) - 24), (std::uint32_t) random.nextInt() });
            if (roll % 2 == 0)
                pile.toggleStar ((int) pile.entries.size() - 1);
        }
        for (const auto& text : { pile.starredText(), "old:" + pile.starredText() })
            writeCountAndText (folder, "seed" + juce::String (n++), sliceCount, text);
    }
}

#if ZOLT_FUZZ_PATTERN
// Pattern texts: one byte for the map's slice count, then what the player saved after rolls and edits.
void makePatternTexts (const juce::File& root)
{
    const auto folder = subFolder (root, "pattern");
    juce::Random random (99);
    int n = 0;
    for (int starter = 0; starter < 3; ++starter)
    {
        auto loop = makeStarterLoop (starter);
        for (int cut = 0; cut < 4; ++cut)
        {
            auto map = buildSliceMap (*loop, cut, 1, 50.0f);
            const int count = map->sliceCount();
            SlicePlayer player;
            player.resetPattern (count);
            player.roll (random.nextFloat(), (std::uint32_t) random.nextInt(), map.get(), cut % 2 == 0,
                         EffectSet::fromMask (random.nextInt (1 << 9)));
            for (int k = 0; k < count; k += 3)
            {
                player.setSlicePitch (k, random.nextInt (25) - 12);
                player.setSliceLevel (k, random.nextInt (37) - 24);
                player.lockedSteps[(size_t) k].store (k % 2 == 0);
                player.skippedSlices[(size_t) k].store (k % 5 == 0);
            }
            writeCountAndText (folder, "seed" + juce::String (n++), count, player.patternText());
        }
    }
}
#endif
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zolt_fuzz_seeds <folder>\n");
        return 2;
    }
    zoltfuzz::startProcess();
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    root.deleteRecursively();
    root.createDirectory();

    // The loop file the saved states point at stays beside the corpora while the fuzzers run.
    const auto files = subFolder (root, "files");
    const auto loopFile = libtest::writeClickWav (files.getChildFile ("Seed Loop 120bpm.wav"), 2.0, 22050.0, 2);

    makeStates (root, loopFile);
    makeLoopFiles (root, zoltfuzz::scratchFolder());
    makePileTexts (root);
#if ZOLT_FUZZ_PATTERN
    makePatternTexts (root);
#endif

    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false))
        std::printf ("%s: %d seeds\n", folder.getFileName().toRawUTF8(),
                     folder.getNumberOfChildFiles (juce::File::findFiles));
    return 0;
}
