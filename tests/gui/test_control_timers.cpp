// A control's timer and idle members: the timer's ticks reach the listeners
// of event type 9 on the timer's thread, a new timer replaces the old one, and
// clean-up stops everything before the control goes.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "editor/SGlobals.h"
#include "framework/threading/STimer.h"
#include "framework/threading/STimerIdle.h"
#include "tests/framework/WaitUntil.h"
#include "tests/gui/WindowTestSupport.h"

#include <atomic>
#include <memory>

// Ticks arrive on another thread while the test thread polls the counters with WaitUntil, so these
// are atomic and compared as lower bounds, not exact counts. The first two tests contrast a timer
// the control owns with one the caller owns. The last follows the count of registered idle
// functions, which is shared by the whole process and must be back at zero at the end.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;

// Counts timer events; ParseEvent runs on the timer's thread.
class Ticking : public SWindow {
public:
    using SWindow::SWindow;
    std::atomic<int> ticks{0};
    std::atomic<int> lastIdentifier{0};
    // The identifier is stored before the count goes up, so a test that has seen the tick also
    // sees its identifier.
    void ParseEvent(SEvent* record) override
    {
        if (record->type != EVENT_TIMER) return;
        lastIdentifier = record->second;
        ++ticks;
    }
};

TEST(ControlTimers, TimerTicksReachTheListeners)
{
    wintest::Library();
    SGlobals globals;
    Ticking control(&globals, nullptr, 1, "timed", 0, 0, 0, 10, 10, 0, false);
    control.EnableEventHandler(EVENT_TIMER);
    control.AddEventListener(&control, EVENT_TIMER);
    // With true the timer runs at once; the later call with false gives a timer that waits for
    // StartTimer.
    control.CreateTimer(5, true);
    EXPECT_TRUE(control.HasStyle(STYLE_TIMED));
    int const first = control.GetTimerId();
    EXPECT_NE(first, 0);
    ASSERT_TRUE(WaitUntil([&] { return control.ticks >= 3; }));
    EXPECT_EQ(control.lastIdentifier, first);

    control.CreateTimer(5, false);
    EXPECT_NE(control.GetTimerId(), first);
    // The count still holds the first timer's ticks, so the new timer is judged by the two that
    // come on top.
    int const stopped = control.ticks;
    control.StartTimer(5);
    ASSERT_TRUE(WaitUntil([&] { return control.ticks >= stopped + 2; }));
    control.StopTimer(true);
    EXPECT_EQ(control.GetTimer(), nullptr);
    EXPECT_EQ(control.GetTimerId(), 0);
    int const after = control.ticks;
    EXPECT_EQ(control.ticks, after);
}

TEST(ControlTimers, AddedTimersBelongToTheCaller)
{
    wintest::Library();
    SGlobals globals;
    Ticking control(&globals, nullptr, 1, "timed", 0, 0, 0, 10, 10, 0, false);
    // The caller owns the returned timer. It is declared after the control and so is destroyed
    // first, even when an assertion leaves the test early; its ticks call into the control.
    std::unique_ptr<vorn::threading::STimer> timer(control.AddTimer(5, true));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(control.GetTimer(), nullptr);
    // Ticks reach the control although this test neither enables the event type nor adds a
    // listener.
    ASSERT_TRUE(WaitUntil([&] { return control.ticks >= 2; }));
    timer.reset();
}

int idleCalls = 0;
void Idle(void*) { ++idleCalls; }

TEST(ControlTimers, IdleFunctionsThroughTheControl)
{
    wintest::Library();
    SGlobals globals;
    // The control is given the address of this variable, not the function itself, so it stands
    // outside the block and outlives the control.
    void (*slot)(void*) = &Idle;
    {
        Ticking control(&globals, nullptr, 1, "idle", 0, 0, 0, 10, 10, 0, false);
        control.CreateIdleFunction(&slot, nullptr);
        EXPECT_EQ(vorn::threading::STimerIdle::RegisteredCount(), 0u) << "no idle timer yet";
        control.CreateIdleTimer(5, false);
        control.CreateIdleFunction(&slot, nullptr);
        EXPECT_EQ(vorn::threading::STimerIdle::RegisteredCount(), 1u);
        // This unregisters the function but keeps the idle timer, so the next registration needs
        // no new CreateIdleTimer.
        control.DestroyIdleFunction();
        EXPECT_EQ(vorn::threading::STimerIdle::RegisteredCount(), 0u);
        control.CreateIdleFunction(&slot, nullptr);
        control.CreateTimer(5, true);
        // The destructor's clean-up stops the timer and the idle thread.
    }
    EXPECT_EQ(vorn::threading::STimerIdle::RegisteredCount(), 0u);
    EXPECT_FALSE(vorn::threading::STimerIdle::IsIdleThreadRunning());
}

}  // namespace
