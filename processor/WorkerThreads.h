#pragma once
#include <juce_core/juce_core.h>

#include <functional>

// The plug-in's short-lived worker threads (problem reports, the update check) must never outlive
// its library. Every processor calls attachWorkerThreads when it is made and waitForWorkerThreads
// when it goes away; when the last one goes, the connections of running workers are cancelled and
// the workers' threads are joined, waiting at most 3 s for them to finish. Once that wait has
// returned no code of theirs runs any more, so the host may unload the library. A worker still
// busy after 3 s is let go and the library is kept loaded for the rest of the process instead.

void attachWorkerThreads();
void waitForWorkerThreads();
// Workers running now.
int runningWorkerThreads();

// Runs body on a new thread that the library owns and joins; everything the body holds is released
// on that thread before it counts as finished. False, and nothing runs, while the library is going
// away or when no thread can be had.
bool startWorkerThread (std::function<void()> body);

// A worker's open connection, cancelled when the library goes away. watchConnection is false
// when it is going away already (the connection must then not be made).
bool watchConnection (juce::WebInputStream& stream);
void unwatchConnection (juce::WebInputStream& stream);

namespace workertesting
{
// Runs first on every worker thread (a test's thread-local object then lives to the thread's end).
void setThreadStartHook (std::function<void()> hook);
// How long the last instance waits for running workers (3 s unless a test shortens it).
void setWaitBound (int milliseconds);
}
