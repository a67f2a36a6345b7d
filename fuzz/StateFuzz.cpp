// A host hands the plug-in whatever bytes it saved (or a damaged project file holds): the state
// reader must neither crash nor leave the processor unable to play. Each input is given raw and,
// when it does not look like a saved state, also as the XML text of one.
#include "fuzz/FuzzSupport.h"
#include "common/TestTransport.h"
#include "processor/KestovarProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr int blockSize = 256;

struct Instance
{
    explicit Instance (bool reduced) : processor (std::make_unique<KestovarProcessor> (reduced))
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->setPlayHead (&transport);
        processor->getStateInformation (baseline);
    }

    // The same starting point for every input, so a finding replays alone.
    void startClean()
    {
        processor->setStateInformation (baseline.getData(), (int) baseline.getSize());
        processor->timerTick();
    }

    void playAFewBlocks()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 3; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (i + b * blockSize)));
            processor->processBlock (buffer, midi);
            transport.advance (blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ZOLT_FUZZ_CHECK (std::isfinite (buffer.getSample (ch, i)));
        }
        processor->timerTick();
    }

    void restore (const void* data, size_t size)
    {
        startClean();
        processor->setStateInformation (data, (int) size);
        playAFewBlocks();

        // What the plug-in saves after reading any state, it reads back unchanged.
        juce::MemoryBlock saved, savedAgain;
        processor->getStateInformation (saved);
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        processor->getStateInformation (savedAgain);
        if (saved != savedAgain)
        {
            auto text = [] (const juce::MemoryBlock& b) {
                auto xml = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
                return xml != nullptr ? xml->toString() : juce::String ("(none)");
            };
            std::fprintf (stderr, "saved:\n%s\nsaved again:\n%s\n", text (saved).toRawUTF8(), text (savedAgain).toRawUTF8());
        }
        ZOLT_FUZZ_CHECK (saved == savedAgain);
    }

    zolttest::TestTransport transport;
    std::unique_ptr<KestovarProcessor> processor;
    juce::MemoryBlock baseline;
};

Instance& reducedEdition()
{
    static Instance instance (true);
    return instance;
}

Instance& fullEdition()
{
    static Instance instance (false);
    return instance;
}

// The framing the plug-in writes its XML in: magic, little-endian length, UTF-8 text, a zero.
juce::MemoryBlock framedXml (const std::uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size + 1);
    out.write (data, size);
    out.writeByte (0);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zoltfuzz::startProcess();
    reducedEdition();
    fullEdition();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // One edition per input (by its length), so each run costs half: both meet every kind of input.
    auto& instance = size % 2 == 0 ? reducedEdition() : fullEdition();
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
        instance.restore (data, size);
    else
    {
        instance.restore (data, size);
        const auto framed = framedXml (data, size);
        instance.restore (framed.getData(), framed.getSize());
    }
    return 0;
}
