#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

// Counts the notices a processor gives its host that what it saves has changed.
struct ChangeNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};
