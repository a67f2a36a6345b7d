// The plug-in in a real DAW: Debian's Ardour 7, headless (its Lua session tool on the "None
// (Dummy)" audio backend), with a HOME of its own. Ardour's own scanner indexes the built bundle;
// a session gets a track with a beat, the plug-in after it and two parameters set, is exported,
// saved and closed; then it is opened again and the parameters must be as saved.
// Ardour 7.3 itself dies now and then in its export or session teardown when any VST3 is loaded
// (a heap corruption of its own): an Ardour run that dies by a signal is run once more, and a
// second death fails the test like any failed check.
#include "HostFixture.h"
#include "common/TestSupport.h"

#if JUCE_LINUX
 #include <csignal>
 #include <cstring>
 #include <functional>
 #include <iostream>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

namespace
{
const char* const luaTool = "/usr/bin/ardour7-lua";
const char* const ardourLibraries = "/usr/lib/ardour7";

struct Outcome
{
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool timedOut = false;
    juce::String output;

    bool ok() const { return exited && code == 0; }
    bool diedBySignal() const { return signal != 0 && ! timedOut; }
    juce::String describe() const
    {
        if (timedOut)
            return "did not finish in time";
        if (signal != 0)
            return "died by signal " + juce::String (signal);
        return "exited with " + juce::String (code);
    }
};

// Runs a program with HOME (and the library path) set, its output into a file; waits at most
// timeoutSeconds, then kills it.
Outcome run (const std::vector<std::string>& args, const juce::File& home, const juce::File& log, int timeoutSeconds = 240)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "LD_LIBRARY_PATH=", 16) != 0
            && std::strncmp (*e, "XDG_", 4) != 0)
            env.emplace_back (*e);
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    env.push_back (std::string ("LD_LIBRARY_PATH=") + ardourLibraries);
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::vector<std::string> argCopies (args);
    for (auto& a : argCopies)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&files, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&files, 1, 2);

    Outcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&files);
    if (spawned != 0)
    {
        outcome.output = "cannot start " + juce::String (argv[0]) + ": " + juce::String (std::strerror (spawned));
        return outcome;
    }

    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
    for (;;)
    {
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            outcome.timedOut = true;
            break;
        }
        juce::Thread::sleep (50);
    }
    outcome.exited = WIFEXITED (status);
    outcome.code = outcome.exited ? WEXITSTATUS (status) : -1;
    outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    outcome.output = log.loadFileAsString();
    return outcome;
}

// One Ardour run of a session script, once more when Ardour died by a signal. `prepare` gives the
// run a clean start (a fresh session folder for a new session).
Outcome runArdour (const juce::File& script, const juce::StringArray& args, const juce::File& home, const juce::File& log,
                   const std::function<void()>& prepare)
{
    Outcome outcome;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        prepare();
        std::vector<std::string> argv { luaTool, script.getFullPathName().toStdString() };
        for (const auto& a : args)
            argv.push_back (a.toStdString());
        outcome = run (argv, home, log.withFileExtension (juce::String (attempt + 1) + ".log"));
        if (! outcome.diedBySignal())
            break;
        std::cout << "Ardour " << outcome.describe() << " running " << script.getFileName() << "; once more\n"
                  << outcome.output.getLastCharacters (2000) << std::endl;
    }
    return outcome;
}

// "ZOLT cut=... mix=..." from a script's output.
std::pair<double, double> parametersPrinted (const juce::String& output)
{
    const auto line = output.fromLastOccurrenceOf ("ZOLT cut=", false, false);
    const double cut = line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    const double mix = line.fromFirstOccurrenceOf ("mix=", false, false).upToFirstOccurrenceOf ("\n", false, false).getDoubleValue();
    return { cut, mix };
}

struct InArdour : HostedPlugin
{
    juce::File work, home, scripts;

    void SetUp() override
    {
        work = zolttest::tempHome().getChildFile ("ardour-test");
        home = work.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory().wasOk());
        scripts = zolttest::sourceFolder().getChildFile ("host/ardour");
        ASSERT_TRUE (juce::File (luaTool).existsAsFile()) << "Ardour 7 is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE (juce::File (ardourLibraries).getChildFile ("ardour-vst3-scanner").existsAsFile());

        // The user's folders as Ardour reads them: the bundle in ~/.vst3, the beat script and the
        // export preset in Ardour's own configuration folder.
        const auto installed = home.getChildFile (".vst3").getChildFile (bundle().getFileName());
        ASSERT_TRUE (bundle().copyDirectoryTo (installed));
        // Ardour takes a scan as valid only when it is newer than the module, to the second.
        const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);
        for (const auto& entry : juce::RangedDirectoryIterator (installed, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setLastModificationTime (before);
        installed.setLastModificationTime (before);
        const auto config = home.getChildFile (".config/ardour7");
        ASSERT_TRUE (config.getChildFile ("scripts").createDirectory().wasOk());
        ASSERT_TRUE (config.getChildFile ("export").createDirectory().wasOk());
        ASSERT_TRUE (scripts.getChildFile ("beat-track.lua").copyFileTo (config.getChildFile ("scripts/zolt_test_beat.lua")));
        ASSERT_TRUE (scripts.getChildFile ("float-wav.preset").copyFileTo (config.getChildFile ("export/zolt-float.preset")));

        const auto scan = run ({ juce::File (ardourLibraries).getChildFile ("ardour-vst3-scanner").getFullPathName().toStdString(),
                                 "-q", installed.getFullPathName().toStdString() },
                               home, work.getChildFile ("scan.log"), 120);
        ASSERT_TRUE (scan.ok()) << "the scanner " << scan.describe() << ":\n" << scan.output;
        ASSERT_GT (home.getChildFile (".cache/ardour7/vst").getNumberOfChildFiles (juce::File::findFiles, "*.v3i"), 0)
            << "the scanner wrote no index";
    }

    juce::String pluginLog() const { return home.getChildFile (".config/Quillmore/Logs/KESTOVAR ZOLT.log").loadFileAsString(); }
};

TEST_F (InArdour, LoadsProcessesExportsSavesAndComesBackAsSaved)
{
    const auto session = work.getChildFile ("session");
    const auto exports = work.getChildFile ("export");
    const auto first = runArdour (scripts.getChildFile ("first-session.lua"),
                                  { session.getFullPathName(), exports.getFullPathName() }, home, work.getChildFile ("first"),
                                  [&] { session.deleteRecursively(); exports.deleteRecursively(); });
    ASSERT_TRUE (first.ok()) << "Ardour " << first.describe() << ":\n" << first.output;
    ASSERT_TRUE (first.output.contains ("ZOLT saved")) << first.output;
    const auto set = parametersPrinted (first.output);
    EXPECT_NEAR (set.first, 1.0, 1.0e-6);
    EXPECT_NEAR (set.second, 0.7, 1.0e-4);

    // Ardour ran the plug-in: it was opened and prepared at the session's rate.
    EXPECT_TRUE (pluginLog().contains ("---- KESTOVAR ZOLT " ZOLT_VERSION " opened")) << pluginLog();
    EXPECT_TRUE (pluginLog().contains ("Audio starts: 48000 Hz")) << pluginLog();
    // Ardour's export tells the plug-in that it renders offline (and its real-time play after it
    // that it does not): the timer then follows the song.
    EXPECT_TRUE (pluginLog().contains ("Audio renders offline: the timer follows the song")) << pluginLog();

    // The export went through the plug-in: twenty seconds of the beat, with no sample that is not a number.
    const auto exported = exports.getChildFile ("zolt-export.wav");
    ASSERT_TRUE (exported.existsAsFile()) << first.output;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (exported));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_TRUE (reader->usesFloatingPointData);
    ASSERT_GE (reader->lengthInSamples, 48000 * 12);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    int notFinite = 0;
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = audio.getSample (ch, i);
            notFinite += std::isfinite (v) ? 0 : 1;
            peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : peak;
        }
    EXPECT_EQ (notFinite, 0);
    EXPECT_GT (peak, 0.1f) << "the export is silent";
    // Sound on every beat: each half second of the export holds some.
    for (int beat = 0; beat < 24; ++beat)
        EXPECT_GT (audio.getMagnitude (0, beat * 24000, 24000), 0.05f) << "no sound in beat " << beat;
    // The fresh instance records its largest capture, eight bars, while the track passes
    // untouched, and dices from bar 9 on, as real-time play does: the first sound between the
    // beat's bursts (where the track is silent) comes just after beat 32.
    ASSERT_GE (reader->lengthInSamples, 48000 * 20);
    // The track as the beat script makes it: a burst of noise on every beat, its generator going
    // on from burst to burst (the bursts it made before the export began are skipped: as many as
    // make the first burst match). The export is that track to the sample until the diced sound
    // comes in.
    int burstPhase = 0;
    while (burstPhase < audio.getNumSamples() && audio.getSample (0, burstPhase) == 0.0f)
        ++burstPhase;
    const auto step = [] (std::uint64_t s) { return (s * 1103515245u + 12345u) & 0x7fffffffu; };
    const auto burstSample = [] (std::uint64_t s, int into) {
        return (float) ((((double) s / 2147483648.0) * 2.0 - 1.0) * 0.5 * (1.0 - into / 2400.0));
    };
    std::uint64_t seed = 1;
    for (int skipped = 0; skipped < 64; ++skipped)
    {
        auto s = seed;
        bool same = true;
        for (int into = 0; into < 100 && same; ++into)
        {
            s = step (s);
            same = std::abs (audio.getSample (0, burstPhase + into) - burstSample (s, into)) < 1.0e-4f;
        }
        if (same)
            break;
        for (int into = 0; into < 2400; ++into)
            seed = step (seed);
    }
    double dicedFrom = -1.0;
    for (int i = burstPhase; i < audio.getNumSamples() && dicedFrom < 0.0; ++i)
    {
        const int into = (i - burstPhase) % 24000;
        float track = 0.0f;
        if (into < 2400)
        {
            seed = step (seed);
            track = burstSample (seed, into);
        }
        if (std::abs (audio.getSample (0, i) - track) > 1.0e-4f)
            dicedFrom = i / 24000.0;
    }
    EXPECT_GE (dicedFrom, 32.45) << "diced from beat " << dicedFrom;
    EXPECT_LT (dicedFrom, 33.0) << "diced from beat " << dicedFrom;

    const auto again = runArdour (scripts.getChildFile ("again-session.lua"), { session.getFullPathName() }, home,
                                  work.getChildFile ("again"), [] {});
    ASSERT_TRUE (again.ok()) << "Ardour " << again.describe() << ":\n" << again.output;
    ASSERT_TRUE (again.output.contains ("ZOLT reloaded")) << again.output;
    const auto restored = parametersPrinted (again.output);
    EXPECT_NEAR (restored.first, 1.0, 1.0e-6);
    EXPECT_NEAR (restored.second, set.second, 1.0e-4);
}
} // namespace
#endif
