/*
 * Loads the built bundles through the fixture and checks what a host sees: identity, program list,
 * buses, parameters, audio and saved state. Tests on HostedEdition run once for each bundle and
 * take what they expect from GetParam(), while tests on HostedPlugin name their edition, or get
 * the reduced one from load(). Parameters are found by display name or by index, so a renamed or
 * reordered parameter breaks tests beyond the two that list them. Several tests also read the
 * edition's log file, which the plug-in writes while it runs inside this process.
 */
#include "HostFixture.h"
#include "common/TestSupport.h"

#include <cmath>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
// The parameter ID a VST3 host sees: JUCE hashes the string ID and clears the top bit, because
// VST3 leaves plug-ins only the IDs up to 0x7fffffff. "cut" hashes to (99 * 31 + 117) * 31 + 116 =
// 98882, so the host reports "98882". Changing a string ID therefore changes the host's ID and
// cuts off saved automation.
juce::String vst3IdOf (const char* paramId)
{
    return juce::String ((juce::uint32) juce::String (paramId).hashCode() & 0x7fffffffu);
}

// True for a buffer without samples as well, so the empty blocks in the block size test pass.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

TEST_P (HostedEdition, LoadsUnderItsIdentity)
{
    auto loaded = load();
    ASSERT_NE (loaded.instance, nullptr);
    const auto& d = loaded.description;
    EXPECT_EQ (d.name, GetParam().name);
    EXPECT_EQ (d.manufacturerName, "Quillmore");
    EXPECT_EQ (d.version, ZOLT_VERSION); // the project's version
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (loaded.instance->getName(), GetParam().name);
    EXPECT_FALSE (loaded.instance->acceptsMidi());
    EXPECT_FALSE (loaded.instance->producesMidi());
    EXPECT_EQ (loaded.instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (loaded.instance->getParameters().size(), GetParam().hostParameters);
    // The log line is matched with 1.0.0 spelled out, whereas the version check above takes its
    // value from ZOLT_VERSION.
    EXPECT_TRUE (getLogFileText().contains ("---- " + juce::String (GetParam().name) + " 1.0.0 opened")) << getLogFileText();
}

TEST_P (HostedEdition, TheOneProgramHasAName)
{
    // Hosts and the conformance tests read the program list through the component's unit
    // interface; an unnamed program there is a conformance failure and a blank preset in a menu.
    auto loaded = load();
    ASSERT_NE (loaded.instance, nullptr);
    // For a hosted VST3, JUCE hands out the component as a bare void pointer, so the cast is right
    // only for this plug-in format.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (loaded.instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful query adds a reference to the component, which the release() at the end of the
    // test gives back.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // String128 holds UTF-16 units, so the name has to be read through JUCE's UTF-16 pointer to
    // compare as text.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");
    units->release();
}

TEST_P (HostedEdition, TwoInstancesAreIndependent)
{
    auto a = load();
    auto b = load();
    ASSERT_NE (a.instance, nullptr);
    ASSERT_NE (b.instance, nullptr);
    auto* mixA = parameterNamed (*a.instance, "Mix");
    auto* mixB = parameterNamed (*b.instance, "Mix");
    // 0.9 is neither edition's starting mix (0.4 or 1.0), so a value leaking into the other
    // instance shows in both runs.
    mixA->setValueNotifyingHost (0.9f);
    EXPECT_NEAR (mixA->getValue(), 0.9f, 1e-6f);
    EXPECT_NEAR (mixB->getValue(), GetParam().mixAtStart, 1e-6f);
}

// Both bundles in one host: two products, each with its own class IDs and its own edition, even
// though they run the same code.
TEST_F (HostedPlugin, BothBundlesLoadSideBySide)
{
    // Both instances stay alive to the end of the test, so the two modules really share the
    // process while they are compared.
    auto reduced = loadEdition (reducedEdition);
    auto full = loadEdition (fullEdition);
    ASSERT_NE (reduced.instance, nullptr);
    ASSERT_NE (full.instance, nullptr);
    EXPECT_NE (reduced.description.uniqueId, full.description.uniqueId);
    EXPECT_NE (reduced.description.createIdentifierString(), full.description.createIdentifierString());
    EXPECT_EQ (reduced.instance->getName(), "KESTOVAR ZOLT");
    EXPECT_EQ (full.instance->getName(), "KESTOVAR");
    EXPECT_EQ (reduced.instance->getParameters().size(), 3);
    EXPECT_EQ (full.instance->getParameters().size(), 22);
    EXPECT_TRUE (logTextOf (reducedEdition).contains ("---- KESTOVAR ZOLT 1.0.0 opened"));
    // The version follows the name directly in the searched text, so a line from KESTOVAR ZOLT
    // could not pass for one from KESTOVAR.
    EXPECT_TRUE (logTextOf (fullEdition).contains ("---- KESTOVAR 1.0.0 opened"));
}

TEST_P (HostedEdition, BusesAndLayouts)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    using CS = juce::AudioChannelSet;
    // Builds a layout of one input and one output bus. The checks below accept mono to mono and
    // stereo to stereo, and refuse both a change of channel count and matching 5.1 buses.
    auto layout = [] (CS in, CS out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::stereo(), CS::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (CS::mono(), CS::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::mono(), CS::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::stereo(), CS::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (CS::create5point1(), CS::create5point1())));
}

TEST_F (HostedPlugin, ExactlyTheThreeHostParameters)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    const auto& prms = p.getParameters();
    ASSERT_EQ (prms.size(), 3);

    // "def" is the default a host returns to on reset, "now" the value right after loading, and
    // "text" belongs to "now". Only Mix has two different values: its default is 1.0, but a fresh
    // reduced instance stands at 0.4 and reads "40%".
    struct Expect { const char* id; const char* name; float def; float now; const char* text; };
    const Expect expected[] = {
        { "cut", "Cut", 2.0f / 3.0f, 2.0f / 3.0f, "1/8" },
        { "mix", "Mix", 1.0f, 0.4f, "40%" },
        { "bypass", "Bypass", 0.0f, 0.0f, "Off" },
    };
    for (int i = 0; i < 3; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (prms[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3IdOf (expected[i].id)) << expected[i].id;
        EXPECT_EQ (prms[i]->getName (100), expected[i].name);
        EXPECT_NEAR (prms[i]->getDefaultValue(), expected[i].def, 1e-5f) << expected[i].id;
        EXPECT_NEAR (prms[i]->getValue(), expected[i].now, 1e-5f) << expected[i].id;
        EXPECT_EQ (prms[i]->getCurrentValueAsText(), expected[i].text) << expected[i].id;
    }
    // Four steps lie at 0, 1/3, 2/3 and 1, so the default 2/3 is the third choice, "1/8", and 1.0
    // is the last, "1/4".
    EXPECT_EQ (prms[0]->getNumSteps(), 4);
    EXPECT_EQ (p.getBypassParameter(), prms[2]);

    auto* mix = prms[1];
    // 12.5 percent has to read "12%", not "13%". The typed texts after it cover a decimal comma,
    // spaces with a value above the range (held at 1.0), and text without a number, which gives
    // the default 1.0 rather than the starting 0.4.
    EXPECT_EQ (mix->getText (0.125f, 100), "12%");
    EXPECT_NEAR (mix->getValueForText ("55,5"), 0.555f, 1e-4f);
    EXPECT_NEAR (mix->getValueForText ("  150 %"), 1.0f, 1e-6f);
    EXPECT_NEAR (mix->getValueForText ("abc"), 1.0f, 1e-6f); // the default
    EXPECT_EQ (prms[0]->getText (1.0f, 100), "1/4");
}

TEST_F (HostedPlugin, TheFullEditionShowsAllTwentyTwoParameters)
{
    auto loaded = loadEdition (fullEdition);
    ASSERT_NE (loaded.instance, nullptr);
    auto& p = *loaded.instance;
    const auto& prms = p.getParameters();
    ASSERT_EQ (prms.size(), 22);

    struct Expect { const char* id; const char* name; float def; const char* text; };
    // The rows stand in the host's parameter order, and the indices 0, 17 and 21 used below depend
    // on it. A normalised 0 need not read as zero: Swing shows "50%" there, while Trim's 0 dB lies
    // at 24.5 / 36.5 = 0.671 and Track delay's 0 ms at 100 / 600 = 0.167.
    const Expect expected[] = {
        { "chaos", "Chaos", 0.25f, "25%" },          { "cut", "Cut", 2.0f / 3.0f, "1/8" },
        { "keep", "Keep", 0.0f, "Off" },             { "fillevery", "Fill every", 0.5f, "2 bars" },
        { "filllength", "Fill length", 0.0f, "1 beat" }, { "groove", "Groove", 1.0f, "On" },
        { "rev", "Reverse", 1.0f, "On" },            { "pitch", "Pitch", 1.0f, "On" },
        { "pan", "Pan", 1.0f, "On" },                { "filter", "Filter", 1.0f, "On" },
        { "stutter", "Stutter", 1.0f, "On" },        { "volume", "Volume", 1.0f, "On" },
        { "reverb", "Reverb", 1.0f, "On" },          { "delay", "Delay", 1.0f, "On" },
        { "drive", "Drive", 1.0f, "On" },            { "trim", "Trim", 24.5f / 36.5f, "0 dB" },
        { "trackdelay", "Track delay", 100.0f / 600.0f, "0 ms" }, { "transpose", "Loop pitch", 0.5f, "0 st" },
        { "sens", "Sens", 0.5f, "50%" },             { "mix", "Mix", 1.0f, "100%" },
        { "swing", "Swing", 0.0f, "50%" },           { "bypass", "Bypass", 0.0f, "Off" },
    };
    for (int i = 0; i < 22; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (prms[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3IdOf (expected[i].id)) << expected[i].id;
        EXPECT_EQ (prms[i]->getName (100), expected[i].name);
        EXPECT_NEAR (prms[i]->getDefaultValue(), expected[i].def, 1e-4f) << expected[i].id;
        EXPECT_NEAR (prms[i]->getValue(), expected[i].def, 1e-4f) << expected[i].id; // no start values of its own
        EXPECT_EQ (prms[i]->getCurrentValueAsText(), expected[i].text) << expected[i].id;
    }
    EXPECT_EQ (p.getBypassParameter(), prms[21]);
    EXPECT_EQ (prms[0]->getText (0.125f, 100), "12%");
    // The centre 0.5 reads "0 st". This value lies 0.0625 above it and reads +1.50, which on a
    // linear scale makes 24 semitones from end to end.
    EXPECT_EQ (prms[17]->getText (0.5625f, 100), "+1.50 st");
}

// The saved default preset is where a new full-edition instance starts, whatever host makes it.
TEST_F (HostedPlugin, TheFullEditionStartsFromTheSavedDefault)
{
    // The preset has to be on disk before the instance is made, because the test changes nothing
    // afterwards and expects its values at once. The file holds percentages, so 37 arrives as the
    // normalised 0.37.
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("KESTOVAR Presets/.Default");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    folder.getChildFile (".Default.kestovar").replaceWithText (
        "<KESTOVAR loop=\"starter:2\"><PARAM id=\"mix\" value=\"37\"/><PARAM id=\"chaos\" value=\"61\"/></KESTOVAR>");

    auto full = loadEdition (fullEdition);
    ASSERT_NE (full.instance, nullptr);
    EXPECT_NEAR (parameterNamed (*full.instance, "Mix")->getValue(), 0.37f, 1e-5f);
    EXPECT_NEAR (parameterNamed (*full.instance, "Chaos")->getValue(), 0.61f, 1e-5f);
    EXPECT_TRUE (logTextOf (fullEdition).contains ("Loaded preset .Default")) << logTextOf (fullEdition);

    auto reduced = loadEdition (reducedEdition); // the reduced edition has no presets
    ASSERT_NE (reduced.instance, nullptr);
    EXPECT_NEAR (parameterNamed (*reduced.instance, "Mix")->getValue(), 0.4f, 1e-5f);
}

// Compares with ASSERT_EQ and no tolerance, so even a gain a hair away from 1 fails. Mix already
// stands at 0.4 here, yet the dry signal must not be turned down.
TEST_F (HostedPlugin, FreshInstancePassesStereoThroughExactly)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    p.enableAllBuses();
    p.prepareToPlay (48000.0, 512);
    hostkit::Transport t;
    const auto in = noise (2, 48000);
    const auto out = hostkit::runThrough (p, t, in, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << ch << ":" << i;
    p.releaseResources();

    const auto log = getLogFileText();
    EXPECT_TRUE (log.contains ("Audio starts: 48000 Hz, 512-sample blocks, 2 in / 2 out channels (VST3)")) << log;
}

TEST_P (HostedEdition, BypassReturnsTheInputWithin20ms)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    p.prepareToPlay (48000.0, 256);
    hostkit::Transport t;
    const auto in = noise (2, 9600);
    p.getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto out = hostkit::runThrough (p, t, in, 256);
    // The first 960 samples, 0.020 s * 48000, are left unchecked as the time allowed for the
    // change to bypass. From there on every sample must equal the input.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 960; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << ch << ":" << i;
}

TEST_P (HostedEdition, StateRestoresIntoAnotherInstance)
{
    auto a = load();
    auto b = load();
    auto& pa = *a.instance;
    auto& pb = *b.instance;
    parameterNamed (pa, "Mix")->setValueNotifyingHost (0.73f);
    parameterNamed (pa, "Cut")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    pa.getStateInformation (state);
    // JUCE's binary XML begins with an 8-byte header, so anything longer holds more than the
    // header.
    ASSERT_GT (state.getSize(), 8u);

    pb.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (pb.getParameters().size(), GetParam().hostParameters);
    for (int i = 0; i < GetParam().hostParameters; ++i)
        EXPECT_NEAR (pb.getParameters()[i]->getValue(), pa.getParameters()[i]->getValue(), 1e-6f) << i;
    juce::MemoryBlock again;
    pb.getStateInformation (again);
    // Saving again must give the same bytes, so the state may hold nothing that differs from one
    // instance to the next, such as a time or a counter.
    EXPECT_EQ (again, state);
}

TEST_P (HostedEdition, ForeignStateBlobsChangeNothing)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    // Moves Mix off its starting value, so that a blob which reset the plug-in to its defaults
    // would be noticed too.
    parameterNamed (p, "Mix")->setValueNotifyingHost (0.61f);
    juce::MemoryBlock before;
    p.getStateInformation (before);

    const juce::String otherRoot = "<OTHER><PARAM id=\"mix\" value=\"5\"/></OTHER>";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (otherRoot), foreign);
    // In order: valid XML under another root, whose mix of 5 would show if it were taken over,
    // plain text, an empty block, and the first half of a real state. All go into the same
    // instance and are compared with the same "before".
    std::vector<juce::MemoryBlock> blobs { foreign, juce::MemoryBlock ("garbage!garbage!", 16), juce::MemoryBlock(),
                                           juce::MemoryBlock (before.getData(), before.getSize() / 2) };
    for (auto& blob : blobs)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (after, before);
    }
}

TEST_P (HostedEdition, EveryBlockSizeAndRateRunsCleanly)
{
    auto loaded = load();
    auto& p = *loaded.instance;
    juce::Random r (99);
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        // One instance goes through all the rates, so anything left over from the rate before
        // would show up in the next.
        p.releaseResources();
        p.prepareToPlay (rate, 4096);
        hostkit::Transport t;
        t.sampleRate = rate;
        p.setPlayHead (&t);
        juce::MidiBuffer midi;
        for (int block = 0; block < 60; ++block)
        {
            // Blocks 0, 7, 14 and so on to 56 are empty, so each rate begins with a block of no
            // samples. The others have 1 to 4096 samples, never more than prepareToPlay announced.
            // The fixed seed repeats the same sizes in every run.
            const int n = block % 7 == 0 ? 0 : 1 + r.nextInt (4096);
            juce::AudioBuffer<float> buf (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buf.setSample (ch, i, r.nextFloat() - 0.5f);
            p.processBlock (buf, midi);
            ASSERT_TRUE (allFinite (buf)) << rate << " block " << block;
            t.advance (n);
        }
        // The transport is local to this pass of the loop, so the plug-in must let go of it before
        // it is destroyed.
        p.setPlayHead (nullptr);
    }
}
// Without this line the TEST_P bodies above have no editions to run with. It adds the endings
// "Reduced" and "Full" to the test names.
ZOLT_FOR_BOTH_EDITIONS (HostedEdition);
} // namespace
