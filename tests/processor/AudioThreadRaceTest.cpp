// The host's audio thread runs processBlock without pause while the message thread changes the
// loop, the cut, the region and the bypass, rolls, fills, records, stars and brings back rolls, and
// runs the timer: the sound stays finite, the audio thread keeps going, and every retired loop is
// freed once the audio thread has let go.
// Built under ThreadSanitizer by scripts/test-hardening.sh, this is where races show.
#include <gtest/gtest.h>

#include "common/AudioThread.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "library/StarterLoops.h"
#include "processor/KestovarProcessor.h"

namespace
{
using zolttest::AudioThread;
constexpr int blockSize = AudioThread::blockSize;

class AudioThreadRace : public ::testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (AudioThreadRace, MessageThreadActionsWhileTheAudioThreadPlays)
{
    KestovarProcessor p (GetParam());
    p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);
    p.setParameterByName ("mix", 100.0f);
    p.loadStarterLoop (0);

    AudioThread audio (p, true);
    for (int i = 0; i < 120; ++i)
    {
        const int round = i / 12;
        switch (i % 12)
        {
            case 0: p.loadStarterLoop (round); break;
            case 1: p.installLoop (makeStarterLoop (i), {}); break;
            case 2:
            {
                // The lower-level hand-over: a loop and its map together.
                auto loop = makeStarterLoop (i + 1);
                auto map = buildSliceMap (*loop, i % 4, 1000 + i, 50.0f);
                p.swapLoop (std::move (loop), std::move (map));
                break;
            }
            case 3:
                p.setParameterByName ("cut", (float) (round % 4));
                p.resliceLoop ({});
                break;
            case 4: p.setParameterByName ("bypass", round % 2 == 0 ? 1.0f : 0.0f); break;
            case 5:
                if (auto current = p.loopSnapshot(); current != nullptr && round % 3 == 0)
                    p.setRegion (0, juce::jmax (1, current->regionEnd / 2));
                else
                    p.cycleLoopLength();
                break;
            case 6:
                p.rollNow();
                p.toggleSkip (round % 4);
                p.setSlicePitch (1, round % 5 - 2);
                break;
            case 7:
                p.setParameterByName ("fillevery", (float) (round % 3));
                p.diceChaos (round % 2 == 0);
                break;
            case 8:
                // Recording requests: arm THRU, grab, stop.
                if (round % 2 == 0)
                    p.clickThru();
                else
                    p.clickCapture (false);
                break;
            case 9:
                p.togglePlibStar (0);
                if (round % 2 == 1)
                    p.bringBackPlib (0);
                break;
            case 10:
                p.setKeep (round % 2 == 0);
                p.setMixWithTrack (round % 3 == 0);
                break;
            default:
                if (round % 4 == 3)
                    p.clearLoop();
                break;
        }
        p.timerTick();
        audio.waitForBlocks (2);
    }
    p.stopRecording();
    p.setParameterByName ("bypass", 0.0f);
    audio.waitForBlocks (4);
    audio.stop();

    EXPECT_EQ (audio.badSamples.load(), 0);
    EXPECT_GT (audio.blocks.load(), 120 * 2);

    // The audio thread has taken the last loop; nothing retired is held any longer.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    p.timerTick();
    EXPECT_EQ (p.retiredCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Editions, AudioThreadRace, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? std::string ("Reduced") : std::string ("Full"); });
