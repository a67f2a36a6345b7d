#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/DriveStage.h"
#include "engine/FillRecord.h"
#include "engine/Fills.h"
#include "engine/Pile.h"
#include "engine/SlicePlayer.h"
#include "processor/CaptureRecorder.h"
#include "processor/EditorSnapshot.h"
#include "processor/SongTimeTicks.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct LoopData;
struct SliceMap;
struct PresetSave;

bool isPercussionKind (const LoopData& loop);

class KestovarProcessor;
// The window of the processor's edition; defined with the windows (editor/), which the processor
// does not include.
juce::AudioProcessorEditor* createEditorFor (KestovarProcessor& processor);

// The one audio processor of a plug-in instance. The edition flag picks the reduced edition (three
// host parameters, the others in a hidden tree, the small square editor) or the full one.
class KestovarProcessor : public juce::AudioProcessor,
                          private juce::Timer
{
public:
    // The tree of the parameters the host does not see; it never processes audio.
    class HiddenSettings : public juce::AudioProcessor
    {
    public:
        HiddenSettings();
        ~HiddenSettings() override;

        const juce::String getName() const override { return "hidden"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
        juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

        juce::AudioProcessorValueTreeState tree;
    };

    // Parameters the audio thread reads through cached pointers.
    enum class Param
    {
        chaos, cut, keep, fillevery, filllength, groove, rev, pitch, pan, filter, stutter, volume,
        reverb, delay, drive, trim, trackdelay, transpose, sens, mix, swing, bypass, count
    };

    explicit KestovarProcessor (bool reducedEditionFlag = true);
    ~KestovarProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return reducedEdition ? "KESTOVAR ZOLT" : "KESTOVAR"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program has a name: hosts list it, and an unnamed program fails VST3 conformance.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Parameters: host tree first, then the hidden tree.
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    std::optional<float> findParameterValue (const juce::String& id) const;
    void setParameterByName (const juce::String& id, float plainValue);

    bool isBypassed() const;
    bool getBoolParameter (const juce::String& id) const;
    float getChaos() const;
    float getSens() const;
    int getCutIndex() const;
    int getEffectMask() const;
    float getDriveAmount() const;
    float getTrimGain() const;
    double getHostTempo() const;
    double getBeatsPerBar() const; // the host's, else 4
    bool isRecordArmed() const;
    bool isFinishingBar() const;
    bool isWaitingForSound() const;

    // Lock-free reads for the audio thread (and anyone else).
    float paramValue (Param p) const noexcept { return cachedParams[(size_t) p]->load (std::memory_order_relaxed); }

    bool isReducedEdition() const noexcept { return reducedEdition; }

    //==============================================================================
    // Move log.
    void noteMove (const juce::String& controlName, const juce::String& text);
    void flushMoves();
    void flushMoves (juce::uint32 nowMs);

    //==============================================================================
    // Loop hand-over from the message thread.
    void swapLoop (std::shared_ptr<LoopData> newLoop, std::shared_ptr<SliceMap> newMap);
    std::pair<std::shared_ptr<LoopData>, std::shared_ptr<SliceMap>> copyLoopPointers() const;
    // Frees retired records that nobody else holds any more (message thread).
    void freeRetiredLoops();
    size_t retiredCount() const;

    // The timer's tick, callable directly by tests.
    void timerTick();

    // Keeps the timer's tick and the host's state calls apart: without an editor JUCE runs the timer
    // on a message thread of its own while the host saves and restores from its threads. Recursive;
    // held by timerTick, getStateInformation, setStateInformation and the editor's click actions.
    // Code on the message side that restores state or changes what the tick follows takes it too.
    // Never taken by the audio thread.
    juce::CriticalSection stateLock;
    // Copies what the editors show of the state a restore rewrites into `into`, under the state
    // lock; the editors take it once per tick and after their actions (message thread).
    void copyEditorSnapshot (EditorSnapshot& into) const;
    // The hand-set MIX choice (pins it).
    void setMixWithTrack (bool on);
    // Tells the host that what it saves with the project has changed, so that it asks to save it
    // (JUCE's VST3 wrapper passes this on as the project's modified flag). The actions the user
    // takes call it; parameters tell the host themselves, and neither the host's own restore nor
    // what the song brings by itself (rolls at the ends of passes, fills) calls it. Message thread.
    void tellHostStateChanged();

    //==============================================================================
    juce::AudioProcessorValueTreeState hostTree;
    std::unique_ptr<HiddenSettings> hiddenSettings;

    std::atomic<bool> recordArmed { false };
    std::atomic<int> captureCount { 0 };
    std::atomic<bool> finishingBar { false }, waitingForSound { false };
    std::atomic<bool> thruOn { false }, captureOn { false };
    std::atomic<int> changeCount { 0 };
    std::atomic<int> loopKind { 0 };
    std::atomic<bool> mixWithTrack { false }, mixWithPinned { false }, mixWithApplied { false };
    std::atomic<double> songBeat { 0.0 }, hostTempo { 0.0 }, beatsPerBar { 4.0 }, tempoInUse { 120.0 };
    std::atomic<bool> songPlaying { false };
    std::atomic<juce::int64> audioBlockCount { 0 };
    std::atomic<bool> nanSeen { false }, nanLogged { false };
    std::atomic<juce::uint32> rollSeedCounter { 1 };

    int captureBars = 0;
    double uiScale = 0.0;
    bool advancedView = false;
    // What the full editor sets (message thread): the capture length in bars (0 Auto, else 1..8),
    // the window's scale saved with the host state, and the ADVANCED view.
    void setCaptureBars (int bars);
    void setUiScale (double scale);
    void setAdvancedView (bool on);
    juce::String statusText;
    juce::String presetPath;

    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    int getDryBufferSize() const noexcept { return dryBuffer.getNumSamples(); }

    //==============================================================================
    // What the audio callback publishes for the timer, the recording logic and the editors.
    std::atomic<double> playedBeats { 1000.0 };     // the played-beats clock: advances only while the song plays
    std::atomic<double> songBeatAtBlockEnd { 0.0 };
    std::atomic<double> playStartClock { -1.0 };
    std::atomic<double> lastSoundClock { -1.0e9 }, soundStartClock { -1.0e9 };
    std::atomic<int> wrapCount { 0 }, wrapBars { 0 };
    std::atomic<double> wrapClock { -1.0 }, wrapOffset { 0.0 };
    std::atomic<int> jumpCount { 0 };
    std::atomic<double> jumpClock { -1.0 }, jumpOffset { 0.0 };
    std::atomic<bool> preview { false };
    std::atomic<bool> playerActive { false };
    std::atomic<int> cutInUse { 0 };
    std::atomic<int> passesSinceRoll { 0 };

    CaptureRecorder captureRecorder;
    DriveStage drive;
    SlicePlayer mainPlayer, cleanPlayer;
    EffectSet getEffectSet() const;

    //==============================================================================
    // DRAG WAV: renders a pattern (pile words) into a 24-bit WAV in the renders folder; the file's
    // full path, or empty when it could not be made.
    juce::String renderPlibToWav (const std::vector<std::uint32_t>& steps, int number);

    //==============================================================================
    // Host state.
    juce::ValueTree buildStateTree();
    juce::String patternTextOfMainPlayer() const;
    juce::String getPileText() const;
    void restorePile (const juce::String& text);
    void restoreRollSerial (int serial);

    //==============================================================================
    // The pile of rolls (message thread).
    Pile pile;
    std::vector<std::uint32_t> currentSteps() const;
    void updatePlibPile();
    void drainFillQueue();
    void syncPlibSelection();
    bool isPlibPlaying (int index) const;
    // The newest pile entry holding the pattern playing now, or -1.
    int playingPlibIndex() const;
    void togglePlibStar (int index);
    void bringBackPlib (int index);
    // Installing or cutting a loop anew empties the pile (numbers restart for a new loop).
    void emptyPile (bool restartNumbers);
    // Both players' patterns readied for a new map; the saved pattern text restored, else a roll.
    void preparePatternForMap (const std::shared_ptr<SliceMap>& map, const juce::String& patternText);

    //==============================================================================
    // Fills and passes (audio thread, and the offline render).
    FillSettings fillSettings() const;
    FillPlan planFill (juce::int64 bar, double loopBeats, juce::Random& generator) const;
    void updateFillForBar (double songPosition, double loopBeats);
    int fillEveryBars() const;
    juce::String keepStatusText() const;
    // Fill planning, the replay of a brought-back roll's fills and the fill shown now.
    FillScheduler fillScheduler;
    bool keepHeld = false;

    //==============================================================================
    // Pattern actions (message thread).
    void rollPattern (std::shared_ptr<SliceMap> map);
    void rollNow();
    void diceChaos (bool narrow);
    // The same throw from a given source of draws.
    void diceChaosWith (bool narrow, juce::Random& source);
    void onDiceClicked();
    void toggleSkip (int step);
    void toggleStepLock (int step);
    void setStepState (int step, bool locked, bool skipped);
    void setSlicePitch (int slice, int semitones);
    void setSliceVolume (int slice, int decibels);
    void setSliceEffects (int slice, int neverMask, int alwaysMask);
    void setKeep (bool on);
    void releaseKeep() { setKeep (false); }
    void dropKeepAfterEdit();
    void setLoopKind (int kind);
    static std::optional<float> loopKindDefault (const juce::String& parameterId, int kind);
    std::atomic<float> diceChaosShown { 0.0f };

    //==============================================================================
    // Recording from the track (message thread).
    void startRecording (bool thru);
    void stopRecording();
    void finishRecordingBar();
    void clickThru();
    void clickCapture (bool shift);
    void togglePreview();
    void advanceCapture();
    void takeBars (int bars, int back, const juce::String& reason);
    void grabCapture (int back, int bars);
    void finishCaptureGrab (const CaptureResult& result);
    juce::String getRecordingStatusText() const;
    int getRecordingBarNumber() const;
    float getBarProgress() const;
    int getMaxCaptureBars() const;
    // Returns the message shown when some could not be moved (empty when all went).
    juce::String moveCapturesToTrash (const juce::StringArray& paths);
    bool isGrabPending() const noexcept { return grabPending; }
    std::atomic<double> recordStart { -1.0 }, recordEnd { -1.0 };
    double captureTimeoutMs = 10000.0;

    //==============================================================================
    // Changing the loop (message thread; processor/LoopActions.cpp).
    void installLoop (std::shared_ptr<LoopData> newLoop, const juce::String& patternText);
    void resliceLoop (const juce::String& patternText);
    void clearLoop();
    bool loadLoopFile (const juce::File& file);
    bool loadFolder (const juce::File& folder);
    void loadStarterLoop (int n);
    void stepLoop (int direction);
    void loadRandomLoop();
    void setRegion (int start, int end);
    void cycleLoopLength();
    juce::File currentLoopFolder() const;
    juce::Array<juce::File> currentFolderLoops() const;
    void logLoopLoaded (const juce::String& what);
    std::shared_ptr<LoopData> loopSnapshot() const;
    std::shared_ptr<SliceMap> sliceMapSnapshot() const;
    // Replaces only the slice map, retiring the old one.
    void swapSliceMap (std::shared_ptr<SliceMap> newMap);

    juce::String loopFolder;                  // the folder last opened with loadFolder
    juce::Array<juce::File> loopFolderFiles;  // its loop files as listed then
    int slicedCut = -1;                       // the "cut" and "sens" the current map was cut with
    float slicedSens = 50.0f;
    int sliceMapCounter = 1;

    //==============================================================================
    // Presets (message thread; processor/Presets.cpp). Saves give an empty text when all went
    // well, else the message to show (a preset can be saved and still leave one: an older sample
    // that could not go to the Trash); loads and removals put their message into the status text.
    juce::String savePreset (const juce::File& folder);
    juce::String savePresetAs (const juce::String& name);
    juce::String saveAsDefault();
    bool loadPreset (const juce::File& folder);
    void returnToDefault();
    void clearSavedDefault();
    bool trashPreset (const juce::File& folder);
    void trashAllPresets();
    // Puts "bypass" back on the side of 0.5 it was on before a preset load.
    void restoreBypass (float savedValue);

private:
    // While the host renders offline the tick follows the audio instead (songTicks).
    void timerCallback() override
    {
        if (! songTicks.wallClockStandsAside())
            timerTick();
    }
    void cacheParameterPointers();

    const bool reducedEdition;
    std::array<std::atomic<float>*, (size_t) Param::count> cachedParams {};

    // Loop lock: the audio thread only ever tries it once per block.
    mutable juce::SpinLock loopLock;
    std::shared_ptr<LoopData> loop;
    std::shared_ptr<SliceMap> sliceMap;
    std::vector<std::shared_ptr<void>> retiredLoops;
    // Touched only by the audio thread (and the destructor).
    std::shared_ptr<LoopData> audioLoop;
    std::shared_ptr<SliceMap> audioMap;

    std::atomic<double> currentSampleRate { 48000.0 };
    juce::AudioBuffer<float> dryBuffer;

    // Audio-thread state of the callback. Until prepareToPlay has sized the buffers, blocks pass through.
    bool prepared = false;
    void processChunk (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead::PositionInfo* position, bool hasPosition);
    void runEngine (juce::AudioBuffer<float>& buffer, const juce::AudioPlayHead::PositionInfo* position);
    void renderDicedLoop (juce::AudioBuffer<float>& buffer, bool playing, double beat, double tempo);
    void renderCleanLoop (int numSamples);
    void onNewSliceMap();
    void onPlayerReset();
    float mixGainTarget() const;
    void resetAfterBadBlock();
    int preparedBlockSize = 512;
    juce::AudioBuffer<float> bypassCopy;
    float bypassRamp = 0.0f;
    bool fullyBypassed = false;
    juce::LinearSmoothedValue<float> mixGain { 1.0f }, trimGain { 1.0f };
    juce::AudioBuffer<float> preRoll;
    double expectedSongBeat = -1.0;
    bool wasPlaying = false;
    double soundSeconds = 0.0;
    bool lastPreview = false;
    double expectedBlockBeat = -1.0;
    double passIndex = 0.0;
    double freeRunPosition = 0.0;
    double cleanNextBeat = -1.0, cleanStartBeat = 0.0, cleanBeatsPerSample = 0.0;
    bool loopPlayed = false;

    // Move log bookkeeping (message thread only).
    struct PendingMove { juce::String text; juce::uint32 time = 0; };
    struct ParamText { juce::String logged, current; juce::uint32 time = 0; };
    std::map<juce::String, PendingMove> pendingMoves;
    std::map<juce::String, ParamText> parameterTexts;
    std::shared_ptr<LoopData> loopFromReference (const juce::String& reference);
    void writeFillInto (SlicePlayer& player, const FillPlan& plan, const FillRecord& fill, const SliceMap& map) const;
    void forgetFills();
    void planFillForSubBlock (double position, double loopBeats);
    void countPassAndRoll (double position, double loopBeats);
    void handOverPendingFill();
    void refreshRolledSettings();
    // The roll itself; rollPattern adds the message thread's bookkeeping (the audio thread calls this).
    void rollMainPlayer (const std::shared_ptr<SliceMap>& map);
    void followSettingChanges();
    juce::AbstractFifo fillQueue { 32 };
    std::array<HeardFill, 32> fillSlots {};
    int seenRollSerial = 0;
    float rolledChaos = 0.0f;
    bool rolledKeep = false, rolledGroove = true;
    int rolledEffects = -1;

    // Recording bookkeeping (message thread).
    bool isWholeLoopMode() const;
    void withdrawGrab();
    void restartRecordingMarks();
    void markGrabPending (int bars, int back);
    void takeCaptureResult();
    void captureWatchdog();
    double armClock = 0.0, pendingLoopTake = -1.0;
    int pendingLoopBars = 0, seenLoopCount = 0, seenJumpCount = 0;
    bool grabPending = false;
    double pressTime = 0.0, pressAudioMs = 0.0;
    juce::int64 blocksAtPress = 0;
    juce::uint32 activeGrabGeneration = 0;

    bool rebaselineMoves = true;
    PresetSave writePreset (const juce::File& folder);
    void logAudioThreadNews();
    juce::String shownStatus;
    bool loggedSong = false, loggedPreview = false, loggedThru = false;
    bool loggedAdvancedView = false;
    bool loggedOffline = false;

    // Last, so that it stops serving ticks before anything a tick touches goes.
    SongTimeTicks songTicks { [this] { timerTick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovarProcessor)
};
