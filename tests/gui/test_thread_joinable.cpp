// SThread's joinable mode: Join waits for the worker, a worker never joins or
// cancels itself, and detached workers are refused.
#include "framework/threading/SThread.h"
#include "tests/framework/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using vorn::threading::SThread;

namespace {

// Runs real workers and compares what Join returns with errno values: 0 once a joinable worker has
// ended, ESRCH with nothing to join, EINVAL for a detached worker and EDEADLK from the worker
// itself. A Job on the test's stack links both threads, so a test must join or wait for finished
// before it returns. Workers that use the thread pointer first wait for release, which the test
// sets only after Start has returned.
struct Job {
    SThread* thread = nullptr;
    std::atomic<bool> finished{false};
    std::atomic<bool> onOwnThread{false};
    std::atomic<int> joinFromInside{0};
    std::atomic<bool> release{false};
};

void* SlowJob(void* argument)
{
    auto* job = static_cast<Job*>(argument);
    // The delay exposes a Join that returns early, as finished would still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    job->finished = true;
    return nullptr;
}

void* JoinItself(void* argument)
{
    auto* job = static_cast<Job*>(argument);
    while (!job->release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    job->onOwnThread = job->thread->IsCurrentThread();
    job->joinFromInside = job->thread->Join();
    job->finished = true;
    return nullptr;
}

void* DeleteOwner(void* argument)
{
    auto* job = static_cast<Job*>(argument);
    while (!job->release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete job->thread;  // Cancel on its own thread: detaches instead of cancelling
    // This plain write comes before the atomic store to finished, so a test that has seen finished
    // reads the null pointer without a race.
    job->thread = nullptr;
    job->finished = true;
    return nullptr;
}

TEST(ThreadJoinable, JoinWaitsForTheWorker)
{
    Job job;
    SThread thread(2);
    EXPECT_EQ(thread.Join(), ESRCH);
    ASSERT_TRUE(thread.SetJoinable(true).Start(&SlowJob, &job));
    EXPECT_FALSE(thread.IsCurrentThread());
    EXPECT_EQ(thread.Join(), 0);
    EXPECT_TRUE(job.finished);
    EXPECT_FALSE(thread.IsRunning());
    // The first Join used up the worker, so a second one finds none, just as before Start.
    EXPECT_EQ(thread.Join(), ESRCH);
}

TEST(ThreadJoinable, DetachedWorkersCannotBeJoined)
{
    Job job;
    SThread thread(2);
    ASSERT_TRUE(thread.Start(&SlowJob, &job));
    EXPECT_EQ(thread.Join(), EINVAL);
    ASSERT_TRUE(WaitUntil([&] { return job.finished.load(); }));
}

TEST(ThreadJoinable, AWorkerNeverJoinsItself)
{
    Job job;
    SThread thread(2);
    job.thread = &thread;
    ASSERT_TRUE(thread.SetJoinable(true).Start(&JoinItself, &job));
    job.release = true;
    ASSERT_TRUE(WaitUntil([&] { return job.finished.load(); }));
    EXPECT_TRUE(job.onOwnThread);
    EXPECT_EQ(job.joinFromInside, EDEADLK);
    EXPECT_EQ(thread.Join(), 0);  // still joinable from its owner
}

TEST(ThreadJoinable, AWorkerDeletingItsOwnerDetaches)
{
    Job job;
    job.thread = new SThread(2);
    ASSERT_TRUE(job.thread->SetJoinable(true).Start(&DeleteOwner, &job));
    job.release = true;
    ASSERT_TRUE(WaitUntil([&] { return job.finished.load(); }));
    EXPECT_EQ(job.thread, nullptr);
}

TEST(ThreadJoinable, RestartJoinsTheEndedWorker)
{
    Job first, second;
    SThread thread(2);
    thread.SetJoinable(true);
    ASSERT_TRUE(thread.Start(&SlowJob, &first));
    // The first worker has ended or is about to, but nobody has joined it; the next Start has to
    // deal with that.
    ASSERT_TRUE(WaitUntil([&] { return first.finished.load(); }));
    ASSERT_TRUE(thread.Start(&SlowJob, &second));
    EXPECT_EQ(thread.Join(), 0);
    EXPECT_TRUE(second.finished);
}

}  // namespace
