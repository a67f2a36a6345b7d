#pragma once
#include <juce_core/juce_core.h>

#include <memory>

// Once a day the full editor asks the maker's site whether a newer release is out: the update
// list (a JSON object keyed by product name) is fetched on a worker thread, the product's entry is
// kept in a cache file, and the newest known release is held in one process-wide record that the
// editor polls. Nothing of it runs in the reduced edition.

namespace updatecheck
{
constexpr juce::int64 checkIntervalMs = 86400000;
constexpr int connectionTimeoutMs = 8000;
constexpr int deadlineMs = 15000;            // for the whole fetch
constexpr int maxAnswerBytes = 256 * 1024;   // the list and the cache are a few kilobytes
constexpr int maxUrlLength = 1024;
constexpr int maxVersionLength = 32;
constexpr int maxNotesLength = 1000;

// A check is running in this process now.
bool isRunning();
}

// The newest known release newer than this one; all empty when none is known. The url always
// begins with "https://" on the maker's host; version and notes are cleaned and short.
struct LatestUpdate
{
    juce::String version, url, notes;
};

// A copy of the record, taken under its lock (any thread).
LatestUpdate getLatestUpdate();

// Message thread: applies the cached entry at once and, when the last successful fetch is more
// than a day old (or its time cannot be right), starts one worker to fetch the list. At most one
// check runs at a time in the process; an empty list address (a build without one) checks nothing.
void startUpdateCheck (const juce::String& productName, const juce::String& currentVersion);

// What a worker owns.
struct UpdateCheckJob
{
    juce::String listAddress, productName, currentVersion;
    juce::File cacheFile;
    int deadlineMs = updatecheck::deadlineMs;
};

// The worker's body: fetch, keep the product's entry, write the cache, hand the result back.
void runUpdateCheck (std::unique_ptr<UpdateCheckJob> job);

// Stores the entry in the record when it names a newer version with an acceptable url, else
// empties the record.
void applyUpdateEntry (const juce::var& entry, const juce::String& currentVersion);

// Dotted versions compared part by part; a part counts by its leading digits (held at a limit
// rather than overflowing), a missing part as 0. Empty texts are never newer.
bool isNewerVersion (const juce::String& candidate, const juce::String& current);

// Message thread: the result line in the activity log.
void logUpdateResult (const juce::String& version, const juce::String& url, const juce::String& notes);

// The cache: "update-check.json" in the product's folder inside the maker's application-data folder.
juce::File updateCheckFile (const juce::String& productName);

// An entry's url is kept only when it is https on the maker's domain (the domain itself or a host
// below it), of bounded length and plain printable ASCII.
bool isAcceptableUpdateUrl (const juce::String& url);

namespace updatetesting
{
// Points the check at a test's own list (a local server, a file) with its own deadline, and
// forgets what the record held; restore goes back to the build settings.
void overrideList (const juce::String& listAddress, int deadlineMs = updatecheck::deadlineMs);
void restore();
}
