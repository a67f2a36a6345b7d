#include "processor/WorkerThreads.h"

#include "platform/LibraryLifetime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct Worker
{
    std::thread thread;
    bool finished = false; // its body has returned and released what it held
};

// The library's worker threads and their open connections, so that the last plug-in instance can
// cancel and join them.
struct Workers
{
    std::mutex lock;
    std::condition_variable idle;
    std::list<Worker> threads; // a worker keeps its own entry's place while it runs
    int holders = 0;
    bool closing = false;
    std::vector<juce::WebInputStream*> streams;
    std::function<void()> startHook;
    int waitBoundMs = 3000;
};

Workers& workers()
{
    // Never destroyed: a worker let go after the wait may still come back to it at process exit.
    static auto* w = new Workers();
    return *w;
}

int countRunning (const Workers& w)
{
    return (int) std::count_if (w.threads.begin(), w.threads.end(), [] (const Worker& t) { return ! t.finished; });
}

// Takes the finished workers out of the list (under the lock), to be joined outside it.
std::list<Worker> takeFinished (Workers& w)
{
    std::list<Worker> done;
    for (auto it = w.threads.begin(); it != w.threads.end();)
    {
        auto next = std::next (it);
        if (it->finished)
            done.splice (done.end(), w.threads, it);
        it = next;
    }
    return done;
}

// A finished worker's thread has only its own end left to run.
void join (std::list<Worker>& done)
{
    for (auto& t : done)
        if (t.thread.joinable())
            t.thread.join();
}

void runWorker (Workers& w, std::list<Worker>::iterator self, std::function<void()>& body)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard (w.lock);
        hook = w.startHook;
    }
    if (hook)
        hook();
    hook = nullptr;
    body();
    body = nullptr;

    std::lock_guard<std::mutex> guard (w.lock);
    self->finished = true;
    w.idle.notify_all();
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
    std::list<Worker> done;
    bool letGo = false;
    {
        std::unique_lock<std::mutex> guard (w.lock);
        if (w.holders > 0 && --w.holders > 0)
            return;
        if (w.threads.empty())
            return;

        w.closing = true;
        for (auto* stream : w.streams)
            stream->cancel();
        w.idle.wait_for (guard, std::chrono::milliseconds (w.waitBoundMs), [&w] { return countRunning (w) == 0; });
        done = takeFinished (w);
        // A worker still busy cannot be joined without keeping the host waiting: it is let go, and
        // its entry stays until it has finished.
        for (auto& t : w.threads)
            if (t.thread.joinable())
            {
                t.thread.detach();
                letGo = true;
            }
        w.closing = false;
    }
    join (done);
    // The code a worker that was let go still runs must stay where it is.
    if (letGo)
        platform::keepThisLibraryLoaded();
}

int runningWorkerThreads()
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    return countRunning (w);
}

bool startWorkerThread (std::function<void()> body)
{
    auto& w = workers();
    std::list<Worker> done;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard (w.lock);
        if (! w.closing)
        {
            done = takeFinished (w);
            const auto self = w.threads.emplace (w.threads.end());
            try
            {
                // The worker marks its entry only under the lock held here, so the entry has its
                // thread before the worker can finish.
                self->thread = std::thread ([&w, self, work = std::move (body)]() mutable { runWorker (w, self, work); });
                started = true;
            }
            catch (...)
            {
                w.threads.erase (self);
            }
        }
    }
    join (done);
    return started;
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

void workertesting::setThreadStartHook (std::function<void()> hook)
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    w.startHook = std::move (hook);
}

void workertesting::setWaitBound (int milliseconds)
{
    auto& w = workers();
    std::lock_guard<std::mutex> guard (w.lock);
    w.waitBoundMs = milliseconds;
}
