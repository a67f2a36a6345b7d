// The library's worker threads (the update check, problem reports) are over when the last plug-in
// instance has waited for them: the wait joins each thread, so nothing of the worker, not even the
// thread's own end, runs after the wait has returned and the host may let the library go.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"
#include "common/TestSupport.h"
#include "processor/WorkerThreads.h"
#include "services/ReportEndpoint.h"
#include "services/ReportSender.h"
#include "services/UpdateCheck.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Lives on a worker thread from its first step to the very end of the thread, and ends slowly:
// the last code a worker thread runs.
std::atomic<int> threadsEnded { 0 };

struct SlowThreadEnd
{
    bool used = false;
    ~SlowThreadEnd()
    {
        if (! used)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        ++threadsEnded;
    }
};
thread_local SlowThreadEnd slowThreadEnd;

struct Worker
{
    const char* what;
    std::function<void()> start;
};

class WorkerEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        threadsEnded = 0;
        workertesting::setThreadStartHook ([] { slowThreadEnd.used = true; });
        // A list read from a file and a report with no key (kept as a file at once): both workers
        // are done in moments, so only their threads' end is slow.
        const auto list = zolttest::tempHome().getChildFile ("worker-end-list.json");
        list.replaceWithText ("{\"KESTOVAR\": {\"version\": \"1.0.0\"}}");
        updatetesting::overrideList (juce::URL (list).toString (false));
        reporttesting::overrideEndpoint ("http://127.0.0.1:1/report", "");
    }
    void TearDown() override
    {
        workertesting::setThreadStartHook ({});
        workertesting::setWaitBound (3000);
        servicetest::pumpPendingMessages();
        updatetesting::restore();
        reporttesting::restoreEndpoint();
    }

    static const std::vector<Worker>& workers()
    {
        static const std::vector<Worker> all {
            { "the update check", [] {
                 updateCheckFile ("KESTOVAR").deleteFile(); // else the last check is a day fresh
                 startUpdateCheck ("KESTOVAR", "1.0.0");
             } },
            { "a problem report", [] {
                 auto job = std::make_unique<ReportJob>();
                 job->json = "{}";
                 job->productName = "KESTOVAR";
                 startReportSender (std::move (job));
             } },
        };
        return all;
    }
};

TEST_F (WorkerEnd, TheLastInstancesWaitJoinsTheWorkersThreads)
{
    for (const auto& worker : workers())
    {
        threadsEnded = 0;
        attachWorkerThreads();
        worker.start();
        waitForWorkerThreads(); // the last plug-in instance goes
        EXPECT_EQ (threadsEnded.load(), 1) << worker.what << ": its thread was still ending";
        EXPECT_EQ (runningWorkerThreads(), 0) << worker.what;
        servicetest::pumpPendingMessages();
    }
}

TEST_F (WorkerEnd, AWorkerPastTheBoundIsLetGoAndLaterEndsOnItsOwn)
{
    // The worker's first step takes far longer than the wait allows.
    workertesting::setWaitBound (100);
    workertesting::setThreadStartHook ([] {
        slowThreadEnd.used = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    });
    for (const auto& worker : workers())
    {
        threadsEnded = 0;
        attachWorkerThreads();
        worker.start();
        waitForWorkerThreads();
        EXPECT_EQ (runningWorkerThreads(), 1) << worker.what;
        EXPECT_EQ (threadsEnded.load(), 0) << worker.what;
        // It finishes by itself; the next worker then starts, and a wait joins it, as usual.
        EXPECT_TRUE (servicetest::pumpMessagesUntil ([] { return threadsEnded.load() == 1; }, 15000)) << worker.what;
        EXPECT_EQ (runningWorkerThreads(), 0) << worker.what;
    }
    workertesting::setThreadStartHook ([] { slowThreadEnd.used = true; });
    workertesting::setWaitBound (3000);
    threadsEnded = 0;
    attachWorkerThreads();
    workers().front().start();
    waitForWorkerThreads();
    EXPECT_EQ (threadsEnded.load(), 1);
    EXPECT_EQ (runningWorkerThreads(), 0);
}
} // namespace
