/*
 * Builds the processor, prepares it for playback, answers questions about its settings and does
 * its regular housekeeping. In the reduced edition some parameters live in a hidden tree of their
 * own, so look-ups try the host's tree first and the hidden one second. Loop and slice map change
 * hands as a pair of shared pointers under loopLock, and replaced ones wait on a list until
 * nothing else holds them. timerTick does the recurring work under stateLock: it writes settled
 * moves to the log, collects captures, frees old loops and rolls or cuts again when a setting has
 * left its last noted value.
 */
#include "processor/KestovarProcessor.h"
#include "processor/ActivityLog.h"
#include "processor/ParameterLayout.h"
#include "library/LibraryFolders.h"
#include "library/PresetFiles.h"
#include "platform/Clock.h"
#include "processor/WorkerThreads.h"

#include <cmath>

namespace
{
const char* paramIdOf (KestovarProcessor::Param p)
{
    // Indexed by the enum's number, so the ids must stand in the order of Param, one for each
    // value below Param::count. An id out of place would make the cached pointers read another
    // parameter.
    static const char* ids[] = { "chaos", "cut", "keep", "fillevery", "filllength", "groove", "rev", "pitch", "pan",
                                 "filter", "stutter", "volume", "reverb", "delay", "drive", "trim", "trackdelay",
                                 "transpose", "sens", "mix", "swing", "bypass" };
    return ids[(size_t) p];
}
} // namespace

//==============================================================================
KestovarProcessor::HiddenSettings::HiddenSettings()
    : tree (*this, nullptr, "KESTOVAR", createParameterLayout (2))
{
}

KestovarProcessor::HiddenSettings::~HiddenSettings() = default;

//==============================================================================
KestovarProcessor::KestovarProcessor (bool reducedEditionFlag)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      // The full edition shows every parameter to the host and keeps no hidden tree.
      hostTree (*this, nullptr, "KESTOVAR", createParameterLayout (reducedEditionFlag ? 1 : 0)),
      reducedEdition (reducedEditionFlag)
{
    if (reducedEdition)
    {
        // Must exist before setStart and cacheParameterPointers run, because both fall back to the
        // hidden tree for ids the host's tree lacks.
        hiddenSettings = std::make_unique<HiddenSettings>();
        setReducedEditionProcessWide();
        captureBars = 2;
        mixWithPinned = true;
        mixWithTrack = true;

        auto setStart = [this] (const char* id, float plain) {
            // Takes the value in the parameter's own units and converts it to the 0 to 1 scale
            // that setValueNotifyingHost expects.
            if (auto* p = findParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        setStart ("chaos", 30.0f);
        setStart ("mix", 40.0f);
        setStart ("cut", 2.0f);
        recordArmed = true;
    }

    // getChaos and paramValue depend on these pointers, so they are cached before the first
    // reading below.
    cacheParameterPointers();
    // Noted here so that the first tick finds no difference and doesn't roll merely because the
    // instance was opened.
    rolledChaos = getChaos();
    rolledKeep = paramValue (Param::keep) > 0.5f;
    rolledGroove = paramValue (Param::groove) > 0.5f;

    // The full edition starts from the saved default when there is one.
    if (! reducedEdition && defaultPresetExists())
    {
        loadPreset (defaultPresetFolder());
        // Loading the default leaves no preset path set, so the instance doesn't count as having
        // that preset open.
        presetPath.clear();
    }

    attachWorkerThreads();
    // Started once the parameter pointers and the noted settings are in place, since a tick reads
    // both.
    startTimer (33);
    appendToLog ("---- " + getLogStem() + " " ZOLT_VERSION " opened");
}

KestovarProcessor::~KestovarProcessor()
{
    // The ticks stop first, because a tick works with the loops and lists released below.
    stopTimer();
    songTicks.stop();
    // A report still being sent or an update check must not outlive the library its code lives in.
    waitForWorkerThreads();
    audioLoop.reset();
    audioMap.reset();
    retiredLoops.clear();
    sliceMap.reset();
    loop.reset();
}

void KestovarProcessor::cacheParameterPointers()
{
    for (size_t i = 0; i < (size_t) Param::count; ++i)
    {
        const juce::String id (paramIdOf ((Param) i));
        auto* raw = hostTree.getRawParameterValue (id);
        // The full edition has no hidden tree, so there each id must be found in the host's tree.
        if (raw == nullptr && hiddenSettings != nullptr)
            raw = hiddenSettings->tree.getRawParameterValue (id);
        jassert (raw != nullptr);
        cachedParams[i] = raw;
    }
}

//==============================================================================
bool KestovarProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The output must be mono or stereo, and the input must match it or be absent. Stereo out with
    // no input is accepted; mono in with stereo out is refused.
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return in == out || in.size() == 0;
}

juce::AudioProcessorParameter* KestovarProcessor::getBypassParameter() const
{
    return findParameter ("bypass");
}

juce::AudioProcessorEditor* KestovarProcessor::createEditor()
{
    return createEditorFor (*this);
}

//==============================================================================
juce::RangedAudioParameter* KestovarProcessor::findParameter (const juce::String& id) const
{
    if (auto* p = hostTree.getParameter (id))
        return p;
    if (hiddenSettings != nullptr)
        return hiddenSettings->tree.getParameter (id);
    return nullptr;
}

// Gives the value in the parameter's own units, not on the 0 to 1 scale. An unknown id gives
// nullopt, so a caller can tell it from a value of 0.
std::optional<float> KestovarProcessor::findParameterValue (const juce::String& id) const
{
    auto* raw = hostTree.getRawParameterValue (id);
    if (raw == nullptr && hiddenSettings != nullptr)
        raw = hiddenSettings->tree.getRawParameterValue (id);
    if (raw == nullptr)
        return std::nullopt;
    return raw->load();
}

void KestovarProcessor::setParameterByName (const juce::String& id, float plainValue)
{
    auto* p = findParameter (id);
    if (p == nullptr || ! std::isfinite (plainValue))
        return;
    // Snapped to a legal value first, so that the comparison below is with the value the parameter
    // would really take.
    const auto norm = p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (plainValue));
    // A setting that is already there sends the host no gesture, so it leaves no empty touch in
    // recorded automation.
    if (std::abs (p->getValue() - norm) <= 1.0e-4f)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (norm);
    p->endChangeGesture();
}

bool KestovarProcessor::isBypassed() const                    { return paramValue (Param::bypass) > 0.5f; }
bool KestovarProcessor::getBoolParameter (const juce::String& id) const
{
    const auto v = findParameterValue (id);
    return v.has_value() && *v > 0.5f;
}
float KestovarProcessor::getChaos() const                     { return paramValue (Param::chaos) / 100.0f; }
float KestovarProcessor::getSens() const                      { return paramValue (Param::sens); }
// Rounded before it is clamped, so a stored 1.9999 means index 2 and not 1.
int KestovarProcessor::getCutIndex() const                    { return juce::jlimit (0, 3, juce::roundToInt (paramValue (Param::cut))); }

// Packs the effect switches into one number, so that followSettingChanges can spot any of them
// changing with a single comparison. Reverse and pan together give 1 + 8 = 9; no switch here sets
// the value 4.
int KestovarProcessor::getEffectMask() const
{
    int mask = 0;
    if (paramValue (Param::rev) > 0.5f)     mask |= 1;
    if (paramValue (Param::pitch) > 0.5f)   mask |= 2;
    if (paramValue (Param::pan) > 0.5f)     mask |= 8;
    if (paramValue (Param::filter) > 0.5f)  mask |= 16;
    if (paramValue (Param::stutter) > 0.5f) mask |= 32;
    if (paramValue (Param::volume) > 0.5f)  mask |= 64;
    if (paramValue (Param::reverb) > 0.5f)  mask |= 128;
    if (paramValue (Param::delay) > 0.5f)   mask |= 256;
    return mask;
}

float KestovarProcessor::getDriveAmount() const
{
    if (paramValue (Param::drive) <= 0.5f)
        return 0.0f;
    // Drive sets in only over the top 30 percent of chaos: 70 gives 0, 85 gives 0.55 and 100 gives
    // 1.1. Lower settings come out negative and are clamped to 0.
    const float x = (paramValue (Param::chaos) / 100.0f - 0.7f) / 0.3f * 1.1f;
    return juce::jlimit (0.0f, 1.1f, x);
}

float KestovarProcessor::getTrimGain() const
{
    const float trim = paramValue (Param::trim);
    // Written as a negated comparison so that NaN also ends in silence. The bottom of the range,
    // from -24.25 dB down, is full silence and not just a small gain.
    if (! (trim > -100.0f) || trim <= -24.25f)
        return 0.0f;
    // Decibels to linear gain: -6 dB gives 10^-0.3, about 0.5, and 0 dB gives 1.
    return std::pow (10.0f, trim * 0.05f);
}

double KestovarProcessor::getHostTempo() const
{
    const double t = hostTempo.load();
    // A tempo of zero, below zero or NaN fails the comparison, so callers can divide by the
    // result.
    return t > 0.0 ? t : 120.0;
}

double KestovarProcessor::getBeatsPerBar() const
{
    const double b = beatsPerBar.load();
    return b > 0.0 ? b : 4.0;
}

bool KestovarProcessor::isRecordArmed() const
{
    // The editions arm differently: the reduced one has a flag of its own, while the full one
    // counts as armed when either THRU or capture is on.
    return reducedEdition ? recordArmed.load() : (thruOn.load() || captureOn.load());
}
// Both flags count only while armed, so one left set after disarming isn't reported.
bool KestovarProcessor::isFinishingBar() const    { return isRecordArmed() && finishingBar.load(); }
bool KestovarProcessor::isWaitingForSound() const { return isRecordArmed() && waitingForSound.load(); }

//==============================================================================
void KestovarProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    appendToLog (formatString ("Audio starts: %.0f Hz, %d-sample blocks, %d in / %d out channels (", sampleRate, blockSize,
                               getTotalNumInputChannels(), getTotalNumOutputChannels())
                 + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + ")");

    // The negated comparison catches zero, negative and NaN rates; the second test catches
    // infinity. The log line above keeps the rate as the host gave it.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;
    blockSize = juce::jmax (1, blockSize);
    currentSampleRate = sampleRate;
    // Buffers hold at least 512 samples even when the host announces less: a block size of 64
    // still prepares 512.
    preparedBlockSize = juce::jmax (512, blockSize);
    mainPlayer.prepare (sampleRate);
    cleanPlayer.prepare (sampleRate);
    cleanPlayer.setStraight (true);
    cleanNextBeat = -1.0;
    drive.prepare (sampleRate, preparedBlockSize);
    // Resized only when its shape is wrong, so preparing again leaves its contents alone.
    if (preRoll.getNumChannels() != 2 || preRoll.getNumSamples() != 1024)
        preRoll.setSize (2, 1024);
    captureRecorder.prepare (sampleRate);
    dryBuffer.setSize (2, preparedBlockSize);
    // Sized here so that switching bypass on never allocates on the audio thread.
    bypassCopy.setSize (juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels()), preparedBlockSize);
    // Gain changes are spread over 30 ms, which is 1440 steps at 48 kHz.
    const int rampSteps = (int) std::floor (0.03 * sampleRate);
    trimGain.reset (rampSteps);
    mixGain.reset (rampSteps);
    // Set without a ramp, so playback starts at the trim in force and doesn't fade towards it.
    trimGain.setCurrentAndTargetValue (getTrimGain());
    // Straight to the gain the callback will aim for, so an armed instance passes the track untouched from the start.
    mixGain.setCurrentAndTargetValue (mixGainTarget());
    expectedBlockBeat = -1.0;
    prepared = true;
}

//==============================================================================
void KestovarProcessor::swapLoop (std::shared_ptr<LoopData> newLoop, std::shared_ptr<SliceMap> newMap)
{
    {
        const juce::SpinLock::ScopedLockType lock (loopLock);
        if (loop != nullptr)
            retiredLoops.push_back (std::static_pointer_cast<void> (loop));
        if (sliceMap != nullptr)
            retiredLoops.push_back (std::static_pointer_cast<void> (sliceMap));
        loop = std::move (newLoop);
        sliceMap = std::move (newMap);
    }
    // Raised after the swap, so whoever notices the new count already finds the new pair.
    ++changeCount;
}

// The copies keep loop and map alive after the lock is released, even if swapLoop replaces them
// straight away. Either may be null when nothing is loaded.
std::pair<std::shared_ptr<LoopData>, std::shared_ptr<SliceMap>> KestovarProcessor::copyLoopPointers() const
{
    const juce::SpinLock::ScopedLockType lock (loopLock);
    return { loop, sliceMap };
}

void KestovarProcessor::freeRetiredLoops()
{
    // Declared outside the locked block, so its destructor frees the loops only after the lock is
    // gone and nobody spins while large buffers are released.
    std::vector<std::shared_ptr<void>> toFree;
    {
        const juce::SpinLock::ScopedLockType lock (loopLock);
        for (auto it = retiredLoops.begin(); it != retiredLoops.end();)
        {
            // A count of 1 means that only this list still holds the object. Anything a reader
            // still uses stays for a later tick.
            if (it->use_count() == 1)
            {
                toFree.push_back (std::move (*it));
                it = retiredLoops.erase (it);
            }
            else
                ++it;
        }
    }
    // Released here, on the message thread, outside the lock.
}

size_t KestovarProcessor::retiredCount() const
{
    const juce::SpinLock::ScopedLockType lock (loopLock);
    return retiredLoops.size();
}

//==============================================================================
void KestovarProcessor::timerTick()
{
    // Held for the whole tick, so a host that saves or restores from its own thread waits and
    // never meets a half-finished tick.
    const juce::ScopedLock lock (stateLock);
    flushMoves();
    updatePlibPile();
    drainFillQueue();
    takeCaptureResult();
    captureWatchdog();
    advanceCapture();
    logAudioThreadNews();
    freeRetiredLoops();
    followSettingChanges();
}

// Makes the present settings the baseline that followSettingChanges compares with. A restore calls
// it so that the values it brings in count as already rolled and cut.
void KestovarProcessor::refreshRolledSettings()
{
    rolledChaos = getChaos();
    rolledKeep = paramValue (Param::keep) > 0.5f;
    rolledGroove = paramValue (Param::groove) > 0.5f;
    rolledEffects = getEffectMask();
    slicedCut = getCutIndex();
    slicedSens = getSens();
}

void KestovarProcessor::followSettingChanges()
{
    // Cut anew when CUT or SENS moved; nothing happens while no loop is loaded.
    if (getCutIndex() != slicedCut || std::abs (getSens() - slicedSens) > 0.25f)
        if (copyLoopPointers().first != nullptr)
            resliceLoop ({});

    // Measured against the chaos last rolled, not the last tick's, so a slow move adds up until it
    // passes 0.0005, or 0.05 on the percent scale. Each block here stores its new value before
    // rolling, so one change doesn't roll again on the next tick.
    const float chaos = getChaos();
    if (std::abs (chaos - rolledChaos) > 0.0005f)
    {
        rolledChaos = chaos;
        rollNow();
    }
    const bool keep = paramValue (Param::keep) > 0.5f;
    // Only switching KEEP off rolls. Switching it on is just noted at the end of this method, and
    // without that note the next switch-off would go unseen.
    if (rolledKeep && ! keep)
    {
        rolledKeep = false;
        rollNow();
    }
    const bool groove = paramValue (Param::groove) > 0.5f;
    if (groove != rolledGroove)
    {
        rolledGroove = groove;
        rollNow();
    }
    const int effects = getEffectMask();
    if (effects != rolledEffects)
    {
        // -1 means that no mask has been noted yet, so the first look stores it without rolling.
        const bool firstLook = rolledEffects == -1;
        rolledEffects = effects;
        if (! firstLook)
            rollNow();
    }
    rolledKeep = keep;
}

// Compares each state with the one last logged and writes a line only when they differ. A state
// that flips and flips back between two ticks leaves no line.
void KestovarProcessor::logAudioThreadNews()
{
    if (songTicks.isOffline() != loggedOffline)
    {
        loggedOffline = songTicks.isOffline();
        appendToLog (loggedOffline ? "Audio renders offline: the timer follows the song" : "Audio plays in real time");
    }
    if (songTicks.takeWaitRanOut())
        appendToLog ("Offline render: the message thread did not answer within "
                     + juce::String (SongTimeTicks::waitBoundMilliseconds) + " ms, so the render went on without waiting for the timer");
    if (nanSeen.load() && ! nanLogged.load())
    {
        nanLogged = true;
        appendToLog ("Sound was not a number (NaN) - that block was made silent and the loop started clean");
    }
    // An empty status is remembered but not logged, so the same message shown again after a blank
    // gets a new line.
    if (statusText != shownStatus)
    {
        shownStatus = statusText;
        if (shownStatus.isNotEmpty())
            appendToLog ("Shown: " + shownStatus);
    }
    if (songPlaying.load() != loggedSong)
    {
        loggedSong = songPlaying.load();
        appendToLog (loggedSong ? formatString ("Song plays (beat %.2f, %.2f BPM)", songBeat.load(), hostTempo.load())
                                : juce::String ("Song stopped"));
    }
    if (preview.load() != loggedPreview)
    {
        loggedPreview = preview.load();
        appendToLog (loggedPreview ? "Play button on" : "Play button off");
    }
    if (mixWithTrack.load() != mixWithApplied.load())
    {
        mixWithApplied = mixWithTrack.load();
        // A choice set by hand was already logged by setMixWithTrack, so only an automatic change
        // is reported here.
        if (! mixWithPinned.load())
            appendToLog (mixWithApplied.load() ? "Audio comes in on the track: MIX blends WITH TRACK" : "MIX blends WITH LOOP");
    }
    if (thruOn.load() != loggedThru)
    {
        loggedThru = thruOn.load();
        appendToLog (loggedThru ? "THRU on" : "THRU off");
    }
}

void KestovarProcessor::setMixWithTrack (bool on)
{
    // Worked out before the members are overwritten. The first choice by hand counts as a change
    // even when the value stays the same, because the pin is saved with the state too.
    const bool changed = ! mixWithPinned.load() || mixWithTrack.load() != on;
    mixWithPinned = true;
    mixWithTrack = on;
    mixWithApplied = on;
    appendToLog (on ? "MIX WITH TRACK (set by hand)" : "MIX WITH LOOP (set by hand)");
    if (changed)
        tellHostStateChanged();
}

void KestovarProcessor::tellHostStateChanged()
{
    // Tells the host that saved state changed although no parameter moved. The setters that take
    // stateLock call this after releasing it, so a host that asks for the state at once from
    // another thread isn't held up.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void KestovarProcessor::noteMove (const juce::String& controlName, const juce::String& text)
{
    // One entry per control: a newer text replaces the older one and restarts the wait, so a drag
    // logs only where it ended.
    pendingMoves[controlName] = { text, platform::millisecondClock() };
}

void KestovarProcessor::flushMoves()
{
    flushMoves (platform::millisecondClock());
}

void KestovarProcessor::flushMoves (juce::uint32 now)
{
    for (auto it = pendingMoves.begin(); it != pendingMoves.end();)
    {
        // Widened to signed 64 bits, so a stamp 10 ms later than now gives -10 and not a huge
        // unsigned number that would log the move at once.
        if ((juce::int64) now - (juce::int64) it->second.time > 400)
        {
            logMove (it->second.text);
            it = pendingMoves.erase (it);
        }
        else
            ++it;
    }

    auto visit = [this, now] (juce::AudioProcessor& owner) {
        for (auto* base : owner.getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
            if (p == nullptr)
                continue;
            const auto text = p->getCurrentValueAsText();
            auto& rec = parameterTexts[p->paramID];
            // A parameter seen for the first time, or any parameter after a restore, is taken as
            // it stands, so loading a project doesn't fill the log with moves.
            if (rebaselineMoves || rec.logged.isEmpty())
            {
                rec.logged = text;
                rec.current = text;
                rec.time = now;
            }
            else if (text != rec.current)
            {
                rec.current = text;
                rec.time = now;
            }
            else if (rec.logged != text && (juce::int64) now - (juce::int64) rec.time > 400)
            {
                logMove (p->getName (40) + ": " + rec.logged + " -> " + text);
                rec.logged = text;
            }
        }
    };
    visit (*this);
    if (hiddenSettings != nullptr)
        visit (*hiddenSettings);
    // Cleared only after both visits, so the hidden parameters get their new baseline as well.
    rebaselineMoves = false;

    if (advancedView != loggedAdvancedView)
    {
        loggedAdvancedView = advancedView;
        logMove (advancedView ? "ADVANCED view" : "Simple view");
    }
}
