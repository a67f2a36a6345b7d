#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

// Collects the parameters of one tree. Mode 0 takes every parameter, mode 1 only the three the
// host sees ("cut", "mix", "bypass"), mode 2 all the others.
class ParameterSink
{
public:
    explicit ParameterSink (int treeMode) : mode (treeMode) {}

    static bool isHostParameter (const juce::String& id);
    bool admits (const juce::String& id) const;
    // Takes the parameter, or destroys it at once when the mode does not admit it.
    void offer (std::unique_ptr<juce::RangedAudioParameter> parameter);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

private:
    int mode;
};

// All 22 parameters, in their fixed order, offered to a sink of the given mode.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int mode);

namespace params
{
// Every parameter ID in the layout's order.
const juce::StringArray& allIds();
// The plain default of a parameter (0 for an unknown ID).
float defaultValue (const juce::String& id);
}
