#include "engine/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels();
    if (file.getFullPathName().isEmpty() || file.exists() || channels <= 0 || ! (sampleRate > 0.0))
        return false;

    // A finished file appears at once under its name: the data goes to a hidden sibling first.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".part");
    temp.deleteFile();
    bool ok = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp, 16384);
        if (! stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return false;
        }
        auto* rawStream = stream.release(); // the writer owns it now

        // Clean copy: silence in place of anything that is not a number.
        juce::AudioBuffer<float> clean (channels, buffer.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = buffer.getReadPointer (ch);
            auto* dst = clean.getWritePointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                dst[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
        }
        ok = writer->writeFromFloatArrays (clean.getArrayOfReadPointers(), channels, clean.getNumSamples());
        ok = ok && rawStream->getStatus().wasOk();
        writer.reset(); // finishes the header
    }
    // The header is finished only in the writer's destructor: check that everything reached the disk.
    const auto expectedBytes = (juce::int64) buffer.getNumSamples() * channels * 3 + 44;
    ok = ok && temp.getSize() >= expectedBytes && ! file.exists() && temp.moveFileTo (file);
    if (! ok)
        temp.deleteFile();
    return ok;
}
