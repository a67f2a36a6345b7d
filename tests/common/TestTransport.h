/*
 * Answers getPosition from plain fields that a test sets directly or moves with advance. Turning a
 * give flag off leaves that value unset in the answer, as with a host that doesn't report it.
 */
#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

namespace zolttest
{
// A host transport moved by hand: what a DAW's play head tells a plug-in.
struct TestTransport : juce::AudioPlayHead
{
    bool playing = true;
    bool giveTempo = true, giveBeat = true, giveSignature = true, giveTime = true;
    double bpm = 120.0, sampleRate = 48000.0, beat = 0.0;
    int numerator = 4, denominator = 4;
    juce::int64 samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        if (giveTempo)
            info.setBpm (bpm);
        if (giveSignature)
            info.setTimeSignature (TimeSignature { numerator, denominator });
        if (giveBeat)
            info.setPpqPosition (beat);
        if (giveTime)
        {
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / sampleRate);
        }
        return info;
    }

    void advance (int n)
    {
        if (! playing)
            return;
        samples += n;
        // Samples become beats at the current tempo: 256 samples at 120 bpm and 48000 Hz add 256 *
        // 120 / 60 / 48000, about 0.0107. A later bpm change leaves the beats already counted
        // alone.
        beat += n * bpm / 60.0 / sampleRate;
    }
};
}
