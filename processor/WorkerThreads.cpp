#include "processor/WorkerThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
constexpr int workerWaitMs = 3000;

// The running workers and their open connections, so that the last plug-in instance can cancel
// and wait for them.
struct Workers
{
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    int holders = 0;
    bool closing = false;
    std::vector<juce::WebInputStream*> streams;
};

Workers& workers()
{
    static Workers w;
    return w;
}
} // namespace

void attachWorkerThreads()
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    ++w.holders;
}

void waitForWorkerThreads()
{
    auto& w = workers();
    std::unique_lock<std::mutex> guard (w.lock);
    if (w.holders > 0 && --w.holders > 0)
        return;
    if (w.running == 0)
        return;

    w.closing = true;
    for (auto* stream : w.streams)
        stream->cancel();
    w.idle.wait_for (guard, std::chrono::milliseconds (workerWaitMs), [&w] { return w.running == 0; });
    w.closing = false;
}

int runningWorkerThreads()
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    return w.running;
}

bool beginWorkerThread()
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    if (w.closing)
        return false;
    ++w.running;
    return true;
}

void endWorkerThread()
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    --w.running;
    w.idle.notify_all();
}

bool watchConnection (juce::WebInputStream& stream)
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    if (w.closing)
        return false;
    w.streams.push_back (&stream);
    return true;
}

void unwatchConnection (juce::WebInputStream& stream)
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    w.streams.erase (std::remove (w.streams.begin(), w.streams.end(), &stream), w.streams.end());
}
