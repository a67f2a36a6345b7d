#include "HostFixture.h"

#include <cmath>

namespace
{
// The plug-in's own timer runs inside the host's event loop: a bad block is logged once by it.
TEST_F (HostedPlugin, TimerRunsInTheHostsEventLoop)
{
    auto loaded = load();
    ASSERT_NE (loaded.instance, nullptr);
    auto& p = *loaded.instance;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    b.setSample (0, 3, std::nanf (""));
    juce::MidiBuffer m;
    p.processBlock (b, m);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    for (int i = 0; i < 20 && ! getLogFileText().contains ("Sound was not a number"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (getLogFileText().contains ("Sound was not a number (NaN) - that block was made silent and the loop started clean"));
}
} // namespace
