// Control timers: ticks on their own thread, restart and stop, no delivery to a
// closing control, and a timer that is stopped or deleted by its own listener.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "framework/gui/windows/SControl.h"
#include "framework/threading/STimer.h"
#include "framework/threading/STimerObject.h"
#include "tests/framework/WaitUntil.h"
#include "tests/gui/ThreadNames.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using vorn::gui::SControl;
using vorn::gui::SEvent;
using vorn::threading::STimer;
using vorn::threading::STimerObject;

namespace {

constexpr unsigned int kLong = 60000;  // ms: a second tick never comes within a test

struct Tick {
    int type, first, second;
    SControl* sender;
    std::thread::id thread;
};

// Listens for timer events; may act during a tick.
class TickListener : public SControl {
public:
    void ParseEvent(SEvent* record) override
    {
        inside = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            ticks.push_back({record->type, record->first, record->second, record->sender, std::this_thread::get_id()});
        }
        ++count;
        if (during) during();
        inside = false;
    }

    std::vector<Tick> Ticks()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ticks;
    }

    std::mutex lock;
    std::vector<Tick> ticks;
    std::atomic<int> count{0};
    std::atomic<bool> inside{false};
    std::function<void()> during;
};

bool TimerThreadsGone() { return ThreadsNamed("vq-timer") == 0; }

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { owner.AddEventListener(&listener, vorn::gui::EVENT_TIMER); }
    void TearDown() override { EXPECT_TRUE(WaitUntil(TimerThreadsGone)); }

    SControl owner;
    TickListener listener;
};

TEST_F(TimerTest, TicksCarryTheTimerEventFromItsOwnThread)
{
    STimer timer(&owner, 7, 0);
    EXPECT_FALSE(timer.IsRunning());
    // A long interval: the first tick must come at once, not after it.
    timer.Start(kLong);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return listener.count == 1; }));
    Tick const tick = listener.Ticks().at(0);
    EXPECT_EQ(tick.type, 9);
    EXPECT_EQ(tick.first, 1);
    EXPECT_EQ(tick.second, 7);
    EXPECT_EQ(tick.sender, &owner);
    EXPECT_NE(tick.thread, std::this_thread::get_id());
    EXPECT_EQ(ThreadsNamed("vq-timer"), 1);
}

TEST_F(TimerTest, StartAgainReplacesTheWorkerAndItsValues)
{
    STimerObject worker;
    worker.Start(&owner, 1, kLong);
    ASSERT_TRUE(WaitUntil([&] { return listener.count == 1; }));
    worker.Start(&owner, 2, kLong);
    ASSERT_TRUE(WaitUntil([&] { return listener.count == 2; }));
    EXPECT_EQ(listener.Ticks().at(1).second, 2);
    EXPECT_EQ(worker.GetIdentifier(), 2);
    EXPECT_EQ(worker.GetInterval(), kLong);
    // The first worker was joined before the second started.
    EXPECT_EQ(ThreadsNamed("vq-timer"), 1);
}

TEST_F(TimerTest, StopEndsTicksAtOnceAndStartResumesThem)
{
    STimer timer(&owner, 3, 0);
    timer.Start(2);
    ASSERT_TRUE(WaitUntil([&] { return listener.count >= 3; }));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    // Joined: no thread, no tick in progress, none later.
    EXPECT_FALSE(listener.inside);
    EXPECT_TRUE(TimerThreadsGone());
    int const stopped = listener.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(listener.count, stopped);
    EXPECT_EQ(timer.GetWorker()->GetIdentifier(), 0);

    timer.Start(kLong);
    ASSERT_TRUE(WaitUntil([&] { return listener.count == stopped + 1; }));
}

TEST_F(TimerTest, NothingIsDeliveredToAClosingControl)
{
    STimer timer(&owner, 4, 0);
    timer.Start(2);
    ASSERT_TRUE(WaitUntil([&] { return listener.count >= 1; }));
    owner.CleanRessources();  // raises the closing flag
    ASSERT_TRUE(owner.IsClosing());
    // A tick already being delivered may finish; none starts afterwards.
    ASSERT_TRUE(WaitUntil([&] { return !listener.inside; }));
    int const closed = listener.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(listener.count, closed + 1);
    int const settled = listener.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(listener.count, settled);
    // The loop still runs until the timer is stopped.
    EXPECT_TRUE(timer.GetWorker()->IsActive());
    EXPECT_EQ(ThreadsNamed("vq-timer"), 1);
}

TEST_F(TimerTest, TheDestructorWaitsForATickInProgress)
{
    auto* timer = new STimer(&owner, 5, 0);
    listener.during = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
    timer->Start(1);
    ASSERT_TRUE(WaitUntil([&] { return listener.inside.load(); }));
    delete timer;  // frees the event record the tick is reading
    EXPECT_FALSE(listener.inside);
    EXPECT_TRUE(TimerThreadsGone());
}

TEST_F(TimerTest, AListenerMayStopRestartOrDeleteItsOwnTimer)
{
    struct Case {
        char const* name;
        int action;  // 0 stop, 1 restart with identifier 9, 2 delete
    };
    for (Case const c : {Case{"stop", 0}, Case{"restart", 1}, Case{"delete", 2}}) {
        SCOPED_TRACE(c.name);
        listener.count = 0;
        {
            std::lock_guard<std::mutex> guard(listener.lock);
            listener.ticks.clear();
        }
        auto* worker = new STimerObject;
        bool deleted = false;
        std::atomic<int> acted{0};
        listener.during = [&] {
            if (acted++ > 0) return;
            if (c.action == 0) worker->Stop();
            if (c.action == 1) worker->Start(&owner, 9, kLong);
            if (c.action == 2) {
                delete worker;
                deleted = true;
            }
        };
        worker->Start(&owner, 8, kLong);
        if (c.action == 1) {
            // The restarted loop sends its first tick without a pause.
            ASSERT_TRUE(WaitUntil([&] { return listener.count == 2; }));
            EXPECT_EQ(listener.Ticks().at(1).second, 9);
        }
        ASSERT_TRUE(WaitUntil([&] { return acted > 0 && !listener.inside; }));
        if (c.action != 1) {
            // The loop ends by itself once the listener returns.
            EXPECT_TRUE(WaitUntil(TimerThreadsGone));
        }
        listener.during = nullptr;
        if (!deleted) delete worker;
        // The worker of a timer deleted by its listener is joined here at the latest.
        STimerObject::ReapOrphans();
        EXPECT_TRUE(TimerThreadsGone());
    }
}

}  // namespace
