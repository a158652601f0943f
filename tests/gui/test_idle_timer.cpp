// The idle thread: its pause, the registry, removal while a function runs,
// changes made from the idle thread itself, and a clean stop with join.
#include "framework/threading/STimerIdle.h"
#include "tests/framework/WaitUntil.h"
#include "tests/gui/ThreadNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using vorn::threading::SIdleFunction;
using vorn::threading::STimerIdle;

namespace {

using Clock = std::chrono::steady_clock;

// Counts its calls and keeps their times.
struct Recorder {
    std::mutex lock;
    std::vector<Clock::time_point> calls;
    std::atomic<int> count{0};

    static void Call(void* self)
    {
        auto* recorder = static_cast<Recorder*>(self);
        std::lock_guard<std::mutex> guard(recorder->lock);
        recorder->calls.push_back(Clock::now());
        ++recorder->count;
    }

    // The pause is waited for after each pass, so no gap is shorter than it,
    // while a loaded machine makes any gap longer: the shortest gap tells the pause.
    double ShortestGapMs()
    {
        std::lock_guard<std::mutex> guard(lock);
        double shortest = 0;
        for (std::size_t i = 1; i < calls.size(); ++i) {
            double const gap = std::chrono::duration<double, std::milli>(calls[i] - calls[i - 1]).count();
            if (i == 1 || gap < shortest) shortest = gap;
        }
        return shortest;
    }
};

// The worker names itself when it starts, so a fresh one may not show yet.
bool IdleThreadShows()
{
    return WaitUntil([] { return ThreadsNamed("vq-idle") == 1; });
}

bool IdleThreadGone()
{
    return WaitUntil([] { return ThreadsNamed("vq-idle") == 0; });
}

class IdleTimerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        STimerIdle::ShutDown();
        EXPECT_EQ(ThreadsNamed("vq-idle"), 0);
    }
};

TEST_F(IdleTimerTest, FirstIdleTimerFixesThePause)
{
    struct Case {
        int first;
        int second;
        bool fast;  // the pause is the 22 ms one
    };
    for (Case const c : {Case{22, 50, true}, Case{50, 22, false}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        Recorder recorder;
        SIdleFunction slot = &Recorder::Call;
        {
            auto first = std::make_unique<STimerIdle>(nullptr, 1, c.first, false);
            auto second = std::make_unique<STimerIdle>(nullptr, 2, c.second, false);
            second->SetFunction(&slot, &recorder);
            EXPECT_EQ(STimerIdle::IdlePause(), c.first);
            ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 12; }));
            // 22 against 50 ms: the shortest gap lies clearly on one side of 36 ms.
            if (c.fast)
                EXPECT_LT(recorder.ShortestGapMs(), 36.0);
            else
                EXPECT_GT(recorder.ShortestGapMs(), 36.0);
        }
        EXPECT_FALSE(STimerIdle::IsIdleThreadRunning());
        EXPECT_TRUE(IdleThreadGone());
    }
}

TEST_F(IdleTimerTest, RegistrationKeepsOneEntryPerSlotAndData)
{
    STimerIdle timer(nullptr, 1, 22, false);
    SIdleFunction slot = &Recorder::Call;
    SIdleFunction otherSlot = &Recorder::Call;
    Recorder a, b;
    struct Step {
        SIdleFunction* slot;
        void* data;
        bool added;
        std::size_t count;
    };
    for (Step const step : {Step{&slot, &a, true, 1}, Step{&slot, &a, false, 1}, Step{&slot, &b, true, 2},
                            Step{&otherSlot, &a, true, 3}, Step{nullptr, &a, false, 3}}) {
        EXPECT_EQ(STimerIdle::Register(step.slot, step.data), step.added);
        EXPECT_EQ(STimerIdle::RegisteredCount(), step.count);
    }
    EXPECT_TRUE(STimerIdle::Unregister(&slot, &b));
    EXPECT_FALSE(STimerIdle::Unregister(&slot, &b));
    ASSERT_TRUE(WaitUntil([&] { return a.count >= 2; }));
    EXPECT_TRUE(STimerIdle::Unregister(&slot, &a));
    EXPECT_TRUE(STimerIdle::Unregister(&otherSlot, &a));
}

TEST_F(IdleTimerTest, TheThreadStopsWithTheLastRegistrationOnly)
{
    Recorder recorder;
    SIdleFunction slot = &Recorder::Call;
    auto first = std::make_unique<STimerIdle>(nullptr, 1, 5, false);
    auto second = std::make_unique<STimerIdle>(nullptr, 2, 5, false);
    first->SetFunction(&slot, &recorder);
    second->SetFunction(&slot, &recorder);  // the same entry again
    EXPECT_EQ(STimerIdle::RegisteredCount(), 1u);

    // Removing the only function keeps the thread, which then walks an empty list.
    first->RemoveFunction();
    EXPECT_TRUE(STimerIdle::IsIdleThreadRunning());
    EXPECT_TRUE(IdleThreadShows());
    int const before = recorder.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.count, before);

    Recorder other;
    second->SetFunction(&slot, &other);
    first.reset();  // the list still holds the second's entry
    EXPECT_TRUE(STimerIdle::IsIdleThreadRunning());
    ASSERT_TRUE(WaitUntil([&] { return other.count >= 2; }));
    second.reset();
    EXPECT_FALSE(STimerIdle::IsIdleThreadRunning());
    // Joined before the destructor returned: the thread is gone at once.
    EXPECT_EQ(ThreadsNamed("vq-idle"), 0);

    // The next idle timer starts a fresh thread with its own pause.
    STimerIdle again(nullptr, 3, 7, false);
    again.SetFunction(&slot, &recorder);
    EXPECT_EQ(STimerIdle::IdlePause(), 7);
    int const now = recorder.count;
    ASSERT_TRUE(WaitUntil([&] { return recorder.count > now; }));
}

// Two editor threads (two hosts' editors, say) making and dropping idle timers
// at once: the shared state is changed under its lock only, which the
// ThreadSanitizer build checks, and the thread ends with the last registration.
TEST_F(IdleTimerTest, TimersMadeOnTwoThreadsAtOnce)
{
    constexpr int kRounds = 150;
    Recorder recorders[2];
    SIdleFunction slot = &Recorder::Call;
    std::atomic<int> ready{0};
    std::vector<std::thread> editors;
    for (int t = 0; t < 2; ++t)
        editors.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                STimerIdle timer(nullptr, t * kRounds + round, 1 + round % 3, false);
                // Every other timer keeps a function for its lifetime, so the
                // thread sometimes outlives one timer and sometimes ends with it.
                if (round % 2 == t) timer.SetFunction(&slot, &recorders[t]);
                std::this_thread::yield();
            }
        });
    for (std::thread& editor : editors)
        editor.join();
    EXPECT_FALSE(STimerIdle::IsIdleThreadRunning());
    EXPECT_EQ(STimerIdle::RegisteredCount(), 0u);
    EXPECT_EQ(ThreadsNamed("vq-idle"), 0) << "joined when the last registration went";
}

// An idle function that is in its call when another thread removes it.
struct SlowFunction {
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};

    static void Call(void* self)
    {
        auto* slow = static_cast<SlowFunction*>(self);
        slow->inside = true;
        slow->entered = true;
        ++slow->calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        slow->inside = false;
    }
};

TEST_F(IdleTimerTest, RemovalWaitsForTheCallInProgress)
{
    auto slow = std::make_unique<SlowFunction>();
    SIdleFunction slot = &SlowFunction::Call;
    {
        STimerIdle timer(nullptr, 1, 1, false);
        timer.SetFunction(&slot, slow.get());
        ASSERT_TRUE(WaitUntil([&] { return slow->entered.load(); }));
        timer.RemoveFunction();
        EXPECT_FALSE(slow->inside);
        int const calls = slow->calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(slow->calls, calls);
    }
    slow.reset();  // what the function used may go now
}

// Idle functions that change the list from the idle thread.
struct SelfRemover {
    SIdleFunction* slot;
    STimerIdle* ownTimer = nullptr;
    std::atomic<int> calls{0};

    static void RemoveItself(void* self)
    {
        auto* remover = static_cast<SelfRemover*>(self);
        ++remover->calls;
        STimerIdle::Unregister(remover->slot, remover);
    }

    static void DestroyOwnTimer(void* self)
    {
        auto* remover = static_cast<SelfRemover*>(self);
        ++remover->calls;
        delete remover->ownTimer;  // removes the last entry: the thread ends itself
        remover->ownTimer = nullptr;
    }
};

TEST_F(IdleTimerTest, FunctionsMayRemoveTheirOwnEntryDuringTheWalk)
{
    STimerIdle timer(nullptr, 1, 2, false);
    SIdleFunction removerSlot = &SelfRemover::RemoveItself;
    SIdleFunction recorderSlot = &Recorder::Call;
    // The last entry removes itself, so a walk that did not re-read the length would step past the end.
    Recorder before;
    SelfRemover first{&removerSlot}, last{&removerSlot};
    STimerIdle::Register(&removerSlot, &first);
    STimerIdle::Register(&recorderSlot, &before);
    STimerIdle::Register(&removerSlot, &last);
    ASSERT_TRUE(WaitUntil([&] { return last.calls == 1 && first.calls == 1 && before.count >= 3; }));
    EXPECT_EQ(STimerIdle::RegisteredCount(), 1u);
    EXPECT_TRUE(STimerIdle::Unregister(&recorderSlot, &before));
}

TEST_F(IdleTimerTest, AnIdleTimerDestroyedOnTheIdleThreadEndsIt)
{
    SIdleFunction slot = &SelfRemover::DestroyOwnTimer;
    SelfRemover remover{&slot};
    remover.ownTimer = new STimerIdle(nullptr, 1, 2, false);
    remover.ownTimer->SetFunction(&slot, &remover);
    ASSERT_TRUE(WaitUntil([&] { return remover.calls == 1; }));
    ASSERT_TRUE(IdleThreadGone());
    EXPECT_EQ(remover.calls, 1);
    EXPECT_FALSE(STimerIdle::IsIdleThreadRunning());

    // A later idle timer on the editor side reaps the old thread and starts a new one.
    Recorder recorder;
    SIdleFunction recorderSlot = &Recorder::Call;
    STimerIdle next(nullptr, 2, 3, false);
    next.SetFunction(&recorderSlot, &recorder);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 2; }));
    EXPECT_TRUE(IdleThreadShows());
}

TEST_F(IdleTimerTest, ShutDownStopsAndJoinsWhateverIsRegistered)
{
    Recorder recorder;
    SIdleFunction slot = &Recorder::Call;
    auto timer = std::make_unique<STimerIdle>(nullptr, 1, 1, false);
    timer->SetFunction(&slot, &recorder);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 1; }));
    STimerIdle::ShutDown();
    EXPECT_EQ(ThreadsNamed("vq-idle"), 0);
    EXPECT_EQ(STimerIdle::RegisteredCount(), 0u);
    int const calls = recorder.count;
    timer.reset();  // an idle timer outliving the shut-down is harmless
    EXPECT_EQ(recorder.count, calls);
}

}  // namespace

namespace {

// An on-demand registration alone: the idle thread makes no pass until a
// Wake; one Wake gives one call; wakes that keep coming give calls no closer
// than the pause; a periodic registration added later is served without a
// Wake, and one made on demand again stops the passes.
TEST_F(IdleTimerTest, OnDemandFunctionsRunOnlyAfterAWakeAtThePace)
{
    Recorder onDemand;
    Recorder periodic;
    SIdleFunction slot = &Recorder::Call;
    // On demand before the idle thread starts, so that no pass finds it
    // periodic: the thread's first pass, at its start, then calls nothing, and
    // no other pass may follow it. (Switched after the start, the first pass
    // may or may not call it, and when it ends no test can tell.)
    ASSERT_TRUE(STimerIdle::Register(&slot, &onDemand));
    ASSERT_TRUE(STimerIdle::SetOnDemand(&slot, &onDemand, true));
    EXPECT_FALSE(STimerIdle::SetOnDemand(&slot, &periodic, true)) << "not registered";
    std::size_t const beforeStart = STimerIdle::PassCount();
    STimerIdle timer(nullptr, 1, 22, false);
    timer.SetFunction(&slot, &onDemand);  // the entry there already, still on demand
    ASSERT_TRUE(IdleThreadShows());
    ASSERT_TRUE(WaitUntil([&] { return STimerIdle::PassCount() > beforeStart; }));
    int const settled = onDemand.count;
    EXPECT_EQ(settled, 0);
    std::size_t const passes = STimerIdle::PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(onDemand.count, settled) << "called without a wake";
    EXPECT_EQ(STimerIdle::PassCount(), passes) << "the idle thread woke with nothing due";

    STimerIdle::Wake();
    ASSERT_TRUE(WaitUntil([&] { return onDemand.count == settled + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(onDemand.count, settled + 1) << "one wake, one call";

    {
        std::lock_guard<std::mutex> guard(onDemand.lock);
        onDemand.calls.clear();
    }
    // 200 ms of wakes, and longer when a loaded machine gave fewer than three calls in them.
    int const beforeWakes = onDemand.count;
    auto const until = Clock::now() + std::chrono::milliseconds(200);
    auto const limit = Clock::now() + std::chrono::seconds(20);
    while ((Clock::now() < until || onDemand.count - beforeWakes < 3) && Clock::now() < limit) {
        STimerIdle::Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> guard(onDemand.lock);
        ASSERT_GE(onDemand.calls.size(), 3u);
        for (std::size_t i = 1; i < onDemand.calls.size(); ++i)
            EXPECT_GE(onDemand.calls[i] - onDemand.calls[i - 1], std::chrono::milliseconds(21)) << "call " << i;
    }

    STimerIdle::Register(&slot, &periodic);
    ASSERT_TRUE(WaitUntil([&] { return periodic.count >= 3; })) << "a periodic registration needs no wake";
    STimerIdle::SetOnDemand(&slot, &periodic, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::size_t const restPasses = STimerIdle::PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(STimerIdle::PassCount(), restPasses) << "no periodic registration left";
    STimerIdle::Unregister(&slot, &periodic);
}

}  // namespace
