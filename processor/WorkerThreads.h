#pragma once
#include <juce_core/juce_core.h>

// The plug-in's short-lived worker threads (problem reports, the update check) must never outlive
// its library. Every processor calls attachWorkerThreads when it is made and waitForWorkerThreads
// when it goes away; when the last one goes, the connections of running workers are cancelled and
// the workers are waited for, at most 3 s.

void attachWorkerThreads();
void waitForWorkerThreads();
// Workers running now.
int runningWorkerThreads();

// A worker counts from beginWorkerThread (before its thread starts) to endWorkerThread (its last
// step); beginWorkerThread is false, and nothing may start, while the library is going away.
bool beginWorkerThread();
void endWorkerThread();

// A worker's open connection, cancelled when the library goes away. watchConnection is false
// when it is going away already (the connection must then not be made).
bool watchConnection (juce::WebInputStream& stream);
void unwatchConnection (juce::WebInputStream& stream);
