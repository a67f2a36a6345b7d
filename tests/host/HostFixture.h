#pragma once
#include <gtest/gtest.h>

#include "HostKit.h"

#include <ostream>

// The two bundles the build makes, as a host tells them apart.
struct Edition
{
    const char* name;        // the plug-in's name, and its bundle's and log's
    const char* module;      // the built module file
    const char* codes;       // manufacturer and plug-in code, the end of its class IDs
    bool reduced;
    float mixAtStart;        // "mix" (normalised) of a fresh instance
    int hostParameters;
};

inline const Edition reducedEdition { "KESTOVAR ZOLT", ZOLT_VST3_MODULE, "QlmrKstl", true, 0.4f, 3 };
inline const Edition fullEdition { "KESTOVAR", ZOLT_FULL_VST3_MODULE, "QlmrKstv", false, 1.0f, 22 };

inline void PrintTo (const Edition& e, std::ostream* out) { *out << e.name; }

// Loads a built VST3 bundle (absolute path) through JUCE's VST3 hosting, as a DAW would; the
// reduced edition unless a test says otherwise.
class HostedPlugin : public ::testing::Test
{
protected:
    static juce::File bundleOf (const Edition& e) { return hostkit::bundleOfModule (juce::File (juce::String (e.module))); }
    static juce::File bundle() { return bundleOf (reducedEdition); }

    static hostkit::LoadedPlugin loadEdition (const Edition& e, double sampleRate = 48000.0, int blockSize = 512)
    {
        auto loaded = hostkit::loadPlugin (bundleOf (e), sampleRate, blockSize);
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
        return loaded;
    }
    hostkit::LoadedPlugin load (double sampleRate = 48000.0, int blockSize = 512) { return loadEdition (reducedEdition, sampleRate, blockSize); }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* prm : p.getParameters())
            if (prm->getName (100) == name)
                return prm;
        return nullptr;
    }

    // The activity log of an edition, written in this test process's temporary HOME.
    static juce::String logTextOf (const Edition& e)
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Quillmore/Logs").getChildFile (juce::String (e.name) + ".log").loadFileAsString();
    }
    static juce::String getLogFileText() { return logTextOf (reducedEdition); }

    // A property of the plug-in's own state inside the host's VST3 state container (the component's
    // part); empty when it has none.
    static juce::String stateProperty (juce::AudioPluginInstance& p, const char* key)
    {
        const auto xml = hostkit::pluginState (p);
        return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
    }

    static juce::AudioBuffer<float> noise (int channels, int samples, int seed = 7)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random r (seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, r.nextFloat() * 1.6f - 0.8f);
        return b;
    }
};

// A test run once for each bundle.
class HostedEdition : public HostedPlugin, public ::testing::WithParamInterface<Edition>
{
protected:
    hostkit::LoadedPlugin load (double sampleRate = 48000.0, int blockSize = 512) { return loadEdition (GetParam(), sampleRate, blockSize); }
    juce::String getLogFileText() const { return logTextOf (GetParam()); }
};

#define ZOLT_FOR_BOTH_EDITIONS(suite) \
    INSTANTIATE_TEST_SUITE_P (Bundles, suite, ::testing::Values (reducedEdition, fullEdition), \
                              [] (const ::testing::TestParamInfo<Edition>& info) { return info.param.reduced ? "Reduced" : "Full"; })
