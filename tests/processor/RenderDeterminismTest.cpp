// DRAG WAV gives the same file, to the byte, every time the same roll is rendered, with fills, DRIVE and
// both sends in play, and whatever the live player has been doing in between.
#include <gtest/gtest.h>

#include "common/TestTransport.h"
#include "library/LibraryFolders.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

namespace
{
TEST (RenderDeterminism, TheSameRollRendersToTheSameBytes)
{
    rendersFolder().deleteRecursively();
    KestovarProcessor p;
    p.recordArmed = false;
    p.setParameterByName ("chaos", 95.0f);   // DRIVE near its top, big sends
    p.setParameterByName ("fillevery", 1.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    p.installLoop (makeStarterLoop (0), {});
    p.timerTick();
    const auto steps = p.currentSteps();

    const auto first = juce::File (p.renderPlibToWav (steps, 1));
    ASSERT_TRUE (first.existsAsFile());

    // the live player runs meanwhile: its state is not the render's
    zolttest::TestTransport transport;
    p.setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        transport.advance (256);
    }
    p.setPlayHead (nullptr);

    const auto second = juce::File (p.renderPlibToWav (steps, 1));
    ASSERT_TRUE (second.existsAsFile());
    ASSERT_NE (first, second);
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_GT (a.getSize(), (size_t) 100000);
    EXPECT_TRUE (a == b);
}
} // namespace
