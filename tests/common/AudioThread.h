#pragma once
#include "common/TestTransport.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace zolttest
{
// A host's audio thread: plays blocks of noise through the processor without pause until stopped,
// counting blocks and samples that came out not finite. With a transport it also gives the
// processor a playing host clock that moves with every block.
class AudioThread
{
public:
    static constexpr int blockSize = 256;

    AudioThread (juce::AudioProcessor& p, bool withTransport) : processor (p)
    {
        if (withTransport)
            processor.setPlayHead (&transport);
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    // Lets the audio thread get through a few blocks with whatever the message thread just did.
    void waitForBlocks (int count)
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target && running.load())
            std::this_thread::yield();
    }

    std::atomic<juce::int64> blocks { 0 };
    std::atomic<int> badSamples { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random noise (5);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * (noise.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            transport.advance (blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++badSamples;
            ++blocks;
        }
    }

    juce::AudioProcessor& processor;
    TestTransport transport;
    std::atomic<bool> running { true };
    std::thread worker;
};
} // namespace zolttest
