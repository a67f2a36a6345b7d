#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// A finished recording handed from the audio thread to the timer.
struct CaptureResult
{
    juce::AudioBuffer<float> audio; // margin + length + margin samples, two channels (empty on failure)
    double sampleRate = 48000.0;
    double tempoAtGrab = 120.0;
    int beats = 0;
    int margin = 0;
    int length = 0;
    juce::String message;
    int barsAsked = 0;
    int trackDelay = 0;
    double songBeat = -1.0;
    double tempo = 120.0;
    double barLength = 4.0;
    double barLine = -1.0;
    double secondsPlayed = 0.0;
    bool playing = false;
    juce::uint32 generation = 0; // of the request this answers

    void resetFields();
    // Where the beats really start inside the padded audio (message thread).
    int findBarOffset() const;
};

// Fits a grid of `steps` equal steps over [a, a + length) to the hits; the shift in samples, or 0.
int fitBeatGrid (const std::vector<int>& hits, const std::vector<float>& strengths, int a, int length, int steps,
                 double sampleRate);
// The result's window proper, shifted by offset samples (silence outside the padded audio).
juce::AudioBuffer<float> copyWithOffset (const CaptureResult& result, int offset);

// Keeps the last 45 s of the track with the host's transport and cuts whole bars out on request.
class CaptureRecorder
{
public:
    void prepare (double sampleRate);
    void release();
    void pushBlock (const juce::AudioBuffer<float>& input, int inputChannels, bool playing, double songBeatAtStart,
                    double tempo, double barLength);

    // A request for bars, placed by the message thread and taken whole by the audio thread.
    struct Request
    {
        int bars = 0;             // 0: none
        int barsBack = 0;         // whole bars between the window's end and the bar playing now
        bool waitForBars = false; // only once that many whole bars are in the ring
        bool beforeJump = false;  // from the state just before the last song jump
        juce::uint32 generation = 0; // set by placeRequest
    };
    // Message thread. A request travels as one word with its generation, so the audio thread reads
    // and takes exactly the request that was placed, never one with another one's fields.
    void placeRequest (Request request);
    void withdrawRequest();
    int openRequestBars() const noexcept { return unpack (requestWord.load()).bars; }

    std::atomic<int> trackDelay { 0 };
    // Tags each request, so a result of a withdrawn one is recognised and dropped.
    std::atomic<juce::uint32> requestGeneration { 0 };

    int wholeBars() const noexcept { return wholeBarsPublished.load(); }
    bool isResultReady() const noexcept { return resultReady.load (std::memory_order_acquire); }
    bool takeResult (CaptureResult& out);

    int getRingLength() const noexcept { return ringLength; }
    int getWindowCapacity() const noexcept { return window.getNumSamples(); }

private:
    struct TransportState
    {
        juce::int64 written = 0, recordStart = 0, segmentStart = 0;
        double songBeat = -1.0, tempo = 120.0, barLength = 4.0;
    };

    // Audio thread: the open request, and taking it once decided.
    bool readOpenRequest (Request& out) const;
    bool takeRequest (const Request& open);

    static juce::uint64 pack (const Request& r) noexcept;
    static Request unpack (juce::uint64 word) noexcept;
    std::atomic<juce::uint64> requestWord { 0 };

    int countWholeBars() const;
    void windowFromBarLine (const Request& request);
    void copyWindow();
    void takeRequests();
    double lastBarLineBeat() const;
    juce::int64 samplesSinceBarLine() const;

    juce::AudioBuffer<float> ring, window;
    int ringLength = 0;
    juce::int64 written = 0, recordStart = 0, segmentStart = 0, validFrom = 0;
    double sampleRate = 48000.0;
    double songBeat = -1.0, tempo = 120.0, barLength = 4.0;
    bool playing = false;
    bool haveJumpSnapshot = false;
    TransportState jumpSnapshot;
    std::atomic<bool> resultReady { false };
    std::atomic<int> wholeBarsPublished { 0 };
    CaptureResult result; // fields only; the audio lives in `window`
    juce::int64 windowEnd = -1;
};
