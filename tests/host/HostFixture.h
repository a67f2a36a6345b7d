#pragma once
#include <gtest/gtest.h>

#include "HostKit.h"

// Loads the built VST3 bundle (absolute path) through JUCE's VST3 hosting, as a DAW would.
class HostedPlugin : public ::testing::Test
{
protected:
    static juce::File bundle() { return hostkit::bundleOfModule (juce::File (juce::String (ZOLT_VST3_MODULE))); }

    hostkit::LoadedPlugin load (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto loaded = hostkit::loadPlugin (bundle(), sampleRate, blockSize);
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
        return loaded;
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* prm : p.getParameters())
            if (prm->getName (100) == name)
                return prm;
        return nullptr;
    }

    // The activity log is written in this test process's temporary HOME.
    static juce::String getLogFileText()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Quillmore/Logs/KESTOVAR ZOLT.log").loadFileAsString();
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
