/*
 * Exercises the thread wrapper and the sleep functions with real threads. Worker routines report
 * through a shared Probe, and the tests wait for its counters before they act or judge, so that
 * results do not hang on scheduling. Cancellations pass through a counting replacement of
 * pthread_cancel, which shows whether one was sent at all. Every Probe has to outlive its worker,
 * which is why tests wait for the end count before a local one goes out of scope. The sleep tests
 * cover argument conversion, refused values and interruption by signals.
 */
#include "framework/threading/SThread.h"
#include "framework/threading/Sleep.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "WaitUntil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

// A known sanitizer limit with cancelled threads, not a fault of the code under
// test: AddressSanitizer trips over the cancellation unwind unless
// stack-use-after-return detection is on.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) char const* __asan_default_options()
{
    return "detect_stack_use_after_return=1";
}
#endif

// Every cancellation the code under test sends passes through here first, so
// a test can tell that none went to a worker that had already ended.
namespace {
std::atomic<int> cancelsSent{0};
}

// Takes the place of the library function of the same name. The real one is looked up with
// RTLD_NEXT, which searches behind this definition; calling it by name would recurse without end.
extern "C" int pthread_cancel(pthread_t thread)
{
    using CancelProc = int (*)(pthread_t);
    static CancelProc const real = reinterpret_cast<CancelProc>(dlsym(RTLD_NEXT, "pthread_cancel"));
    // Counted before forwarding, so an attempt shows even if the real call fails.
    ++cancelsSent;
    return real(thread);
}

using vorn::threading::PreciseSleep;
using vorn::threading::PreciseSleepRequest;
using vorn::threading::SThread;
using vorn::threading::ThreadSleep;

namespace {

// What a test worker reports back; it must outlive the worker.
struct Probe {
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    std::atomic<bool> release{false};
    // Linux thread names hold at most 15 characters plus the terminator.
    char name[16] = {};
};

// Counts the end of a worker however it ends, cancellation included.
struct EndCounter {
    explicit EndCounter(Probe& probe) : probe(probe) {}
    ~EndCounter() { ++probe.ends; }
    Probe& probe;
};

void* LoopUntilCancelled(void* argument)
{
    Probe& probe = *static_cast<Probe*>(argument);
    // Must exist before starts goes up: a test that has seen the start may cancel at once and then
    // waits for the end to be counted.
    EndCounter counter(probe);
    ++probe.starts;
    // There is no exit condition; the worker ends when a cancellation takes effect during the
    // sleep.
    for (;;)
        SThread::Sleep(1);
    return nullptr;
}

void* ReturnWhenReleased(void* argument)
{
    Probe& probe = *static_cast<Probe*>(argument);
    EndCounter counter(probe);
    ++probe.starts;
    while (!probe.release.load())
        std::this_thread::yield();
    return nullptr;
}

void* ReturnAtOnce(void* argument)
{
    Probe& probe = *static_cast<Probe*>(argument);
    EndCounter counter(probe);
    ++probe.starts;
    return nullptr;
}

void* RecordName(void* argument)
{
    Probe& probe = *static_cast<Probe*>(argument);
    pthread_getname_np(pthread_self(), probe.name, sizeof probe.name);
    // Raised after the name is written, so a test that sees the count may read the plain array.
    ++probe.ends;
    return nullptr;
}

}  // namespace

TEST(Thread, NewObjectIsIdle)
{
    SThread thread(2);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsWaiting());
    EXPECT_FALSE(thread.IsWorkerAlive());
    EXPECT_EQ(2, thread.GetPriority());
    thread.Cancel();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(ESRCH, thread.Detach());
}

TEST(Thread, NullRoutineOrArgumentStartsNothing)
{
    Probe probe;
    SThread thread(2);
    EXPECT_FALSE(thread.Start(nullptr, &probe));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(&ReturnAtOnce, nullptr));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(0, probe.starts.load());
}

TEST(Thread, NullStartCancelsTheRunningWorker)
{
    Probe probe;
    SThread thread(2);
    ASSERT_TRUE(thread.Start(&LoopUntilCancelled, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.starts == 1; }));
    // A refused Start is not without effect: the worker already running is cancelled although no
    // new one takes its place.
    EXPECT_FALSE(thread.Start(&LoopUntilCancelled, nullptr));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return probe.ends == 1; }));
}

TEST(Thread, StartOnARunningObjectReplacesTheWorker)
{
    Probe first;
    Probe second;
    SThread thread(2);
    ASSERT_TRUE(thread.Start(&LoopUntilCancelled, &first));
    ASSERT_TRUE(WaitUntil([&] { return first.starts == 1; }));
    // Separate probes tell the two workers apart: the first has to end while the second starts and
    // keeps running.
    ASSERT_TRUE(thread.Start(&LoopUntilCancelled, &second));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return first.ends == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return second.starts == 1; }));
    EXPECT_EQ(0, second.ends.load());
    thread.Cancel();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return second.ends == 1; }));
}

TEST(Thread, DestructorCancelsTheWorker)
{
    Probe probe;
    {
        SThread thread(3);
        ASSERT_TRUE(thread.Start(&LoopUntilCancelled, &probe));
        ASSERT_TRUE(WaitUntil([&] { return probe.starts == 1; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return probe.ends == 1; }));
}

TEST(Thread, WorkerThatReturnedIsNotCancelledLater)
{
    // Cancel, a new Start and the destructor each meet a worker that has returned.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Probe probe;
        Probe next;
        // Held by pointer so that the third way can destroy the object before the checks at the
        // end of the round.
        auto thread = std::make_unique<SThread>(2);
        ASSERT_TRUE(thread->Start(&ReturnWhenReleased, &probe));
        EXPECT_TRUE(thread->IsWorkerAlive());
        EXPECT_EQ(EINVAL, thread->Detach());  // already detached, and still there
        probe.release = true;
        ASSERT_TRUE(WaitUntil([&] { return !thread->IsWorkerAlive(); }));
        EXPECT_TRUE(thread->IsRunning()) << "the object is not told that the routine returned";
        // The code has changed from EINVAL, a thread that exists but is already detached, to
        // ESRCH, no such thread. That is how the end of a worker can be told while IsRunning still
        // says true.
        EXPECT_EQ(ESRCH, thread->Detach());
        int const cancelsBefore = cancelsSent.load();
        if (way == 0) {
            thread->Cancel();
            EXPECT_FALSE(thread->IsRunning());
        } else if (way == 1) {
            ASSERT_TRUE(thread->Start(&ReturnAtOnce, &next));
            // Waits for the new worker's last access to next, which goes out of scope with this
            // round.
            EXPECT_TRUE(WaitUntil([&] { return next.ends == 1; }));
        } else {
            thread.reset();
        }
        EXPECT_EQ(cancelsSent.load(), cancelsBefore) << "a cancellation went to a thread that is gone";
        EXPECT_EQ(1, probe.ends.load());
    }
}

TEST(Thread, LiveWorkerIsCancelledOnce)
{
    Probe probe;
    SThread thread(2);
    ASSERT_TRUE(thread.Start(&LoopUntilCancelled, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.starts == 1; }));
    int const cancelsBefore = cancelsSent.load();
    thread.Cancel();
    thread.Cancel();
    // One more, not two: the second Cancel finds no worker left to cancel.
    EXPECT_EQ(cancelsSent.load(), cancelsBefore + 1);
    EXPECT_TRUE(WaitUntil([&] { return probe.ends == 1; }));
}

TEST(Thread, WorkersEndingWhileTheOwnerCancelsOrRestarts)
{
    // Short workers race their own end against Cancel, Start and the destructor.
    // The probe is static: a worker may still be starting when this test ends.
    static Probe probe;
    int const rounds = 300;
    {
        SThread thread(1);
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(thread.Start(&ReturnAtOnce, &probe));
            // Every third worker is cancelled straight after its start; the others meet the next
            // Start or, for the last one, the destructor.
            if (i % 3 == 0) thread.Cancel();
        }
    }
    // Compares the two counters with each other, not with rounds, because a worker cancelled
    // before it counts its start adds to neither.
    EXPECT_TRUE(WaitUntil([&] { return probe.starts.load() == probe.ends.load(); }));
    EXPECT_LE(probe.ends.load(), rounds);
}

TEST(Thread, WorkersCarryTheGivenName)
{
    struct Case {
        char const* name;
        char const* expected;
    };
    for (Case const& c : {Case{"vq-idle", "vq-idle"}, Case{"a-name-longer-than-fifteen", "a-name-longer-t"}}) {
        Probe probe;
        SThread thread(2);
        // Set before Start, since the worker reads its name as soon as it runs.
        thread.SetName(c.name);
        ASSERT_TRUE(thread.Start(&RecordName, &probe));
        ASSERT_TRUE(WaitUntil([&] { return probe.ends == 1; }));
        EXPECT_STREQ(c.expected, probe.name);
    }
}

TEST(Thread, PriorityLevelsPickFromThePolicyRange)
{
    struct Case {
        int level;
        int min;
        int max;
        int expected;
    };
    // Level 2 takes the middle in integer arithmetic, (1 + 99) / 2 = 50 and (1 + 2) / 2 = 1.
    // Levels 3 and 4 take the maximum, and other values, -1 and 5 among them, fall back to the
    // minimum.
    Case const cases[] = {
        {2, 1, 99, 50}, {3, 1, 99, 99}, {4, 1, 99, 99}, {0, 1, 99, 1}, {1, 1, 99, 1},
        {5, 1, 99, 1},  {-1, 1, 99, 1}, {2, 0, 0, 0},   {3, 0, 0, 0},  {2, 1, 2, 1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, SThread::SchedulingPriority(c.level, c.min, c.max))
            << "level " << c.level << " in [" << c.min << ", " << c.max << "]";
}

TEST(Thread, WaitReturnsOnlyAfterResume)
{
    SThread thread(2);
    std::atomic<bool> returned{false};
    auto const begin = std::chrono::steady_clock::now();
    // Needs no atomic, as it is read only after the waiter has been joined.
    std::chrono::steady_clock::time_point end;
    std::thread waiter([&] {
        thread.Wait(5);
        end = std::chrono::steady_clock::now();
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return thread.IsWaiting(); }));
    // Six times the 5 ms given to Wait, which shows that this number is the length of one sleep
    // between checks and not a timeout.
    SThread::Sleep(30);
    EXPECT_FALSE(returned.load());
    thread.Resume();
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(thread.IsWaiting());
    EXPECT_GE(end - begin, std::chrono::milliseconds(5)) << "at least one full sleep";
}

TEST(Sleeps, MillisecondSleepsReturnUsleepsResult)
{
    EXPECT_EQ(0, SThread::Sleep(1));
    EXPECT_EQ(0, ThreadSleep(0));
    // -5 ms is -5000 microseconds, which as an unsigned 32-bit number would be 4294962296, about
    // 4295 seconds.
    EXPECT_EQ(0, ThreadSleep(-5)) << "a negative pause is no pause, not 71 minutes";
}

TEST(Sleeps, PreciseSleepSplitsSecondsAndNanoseconds)
{
    struct Case {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    for (Case const& c : {Case{1.25, 1, 250000000}, Case{0.0, 0, 0}, Case{0.5, 0, 500000000}, Case{3.0, 3, 0},
                          Case{0.000001, 0, 1000}}) {
        timespec request{};
        ASSERT_TRUE(PreciseSleepRequest(c.seconds, request)) << c.seconds;
        EXPECT_EQ(c.wholeSeconds, static_cast<long>(request.tv_sec)) << c.seconds;
        // Allows 1 ns either way, since fractions such as 0.000001 have no exact double.
        EXPECT_NEAR(c.nanoseconds, request.tv_nsec, 1) << c.seconds;
    }
}

TEST(Sleeps, PreciseSleepRefusesTimesItCannotSleep)
{
    // -0.25 has a whole part of zero, so testing the truncated seconds alone would let it through.
    // NaN fails every ordered comparison, and 1e300 is beyond any time_t.
    double const refused[] = {-1.0, -0.25, std::nan(""), std::numeric_limits<double>::infinity(), 1e300};
    for (double const seconds : refused) {
        timespec request{};
        EXPECT_FALSE(PreciseSleepRequest(seconds, request)) << seconds;
        // Cleared each round so that EINVAL cannot be left over from the previous value.
        errno = 0;
        EXPECT_EQ(-1, PreciseSleep(seconds)) << seconds;
        EXPECT_EQ(EINVAL, errno) << seconds;
    }
    EXPECT_EQ(0, PreciseSleep(0.001));
}

namespace {

// Atomic because the handler runs on the sleeping thread while the test thread resets and reads
// it.
std::atomic<int> signalsCaught{0};

void CountSignal(int) { ++signalsCaught; }

}  // namespace

TEST(Sleeps, PreciseSleepIsNotShortenedBySignals)
{
    struct sigaction action;
    struct sigaction previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &CountSignal;  // no SA_RESTART: nanosleep returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));
    signalsCaught = 0;

    std::atomic<bool> done{false};
    int result = -2;
    std::chrono::steady_clock::duration slept{};
    std::thread sleeper([&] {
        auto const begin = std::chrono::steady_clock::now();
        result = PreciseSleep(0.2);
        slept = std::chrono::steady_clock::now() - begin;
        done = true;
    });
    // Interrupts the 200 ms sleep about every 10 ms. The handle stays valid even if the thread has
    // just finished, because it is not joined until after the loop.
    while (!done.load()) {
        pthread_kill(sleeper.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sleeper.join();
    // Restored only after the join: the default action of SIGUSR1 would end the process.
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(0, result);
    EXPECT_GT(signalsCaught.load(), 0);
    EXPECT_GE(slept, std::chrono::milliseconds(200));
}
