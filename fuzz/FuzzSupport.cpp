#include "fuzz/FuzzSupport.h"
#include "common/TestSupport.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

namespace
{
juce::File& homeFolder()
{
    static juce::File f;
    return f;
}

void removeHome() { homeFolder().deleteRecursively(); }
} // namespace

// The test fixtures the seed maker shares ask for the test HOME.
juce::File zolttest::tempHome() { return homeFolder(); }

namespace zoltfuzz
{
void startProcess()
{
    if (homeFolder() != juce::File())
        return;
    // Claimed with one mkdir under a random name: targets started side by side must never share a
    // home, or the first to finish removes the others' scratch files.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::random_device device;
    for (int attempt = 0; attempt < 1000 && homeFolder() == juce::File(); ++attempt)
    {
        const auto home = base.getChildFile ("zolt-fuzz-home-" + juce::String::toHexString ((juce::int64) (((juce::uint64) device() << 32) ^ device())));
        if (mkdir (home.getFullPathName().toRawUTF8(), 0700) == 0)
            homeFolder() = home;
    }
    if (homeFolder() == juce::File())
        std::abort();
    setenv ("HOME", homeFolder().getFullPathName().toRawUTF8(), 1);
    for (auto* v : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR", "XDG_DESKTOP_DIR" })
        unsetenv (v);
    std::atexit (removeHome);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // Never shut down: JUCE's own statics may be gone by the time exit handlers would run it.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

juce::File scratchFolder()
{
    auto f = homeFolder().getChildFile ("scratch");
    f.createDirectory();
    return f;
}

void fail (const char* what, const char* file, int line)
{
    std::fprintf (stderr, "\nBROKEN: %s (%s:%d)\n", what, file, line);
    std::fflush (stderr);
    std::abort();
}
}
