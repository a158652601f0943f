// A small library that starts the idle thread and is unloaded while it runs.
#include "framework/threading/STimerIdle.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

std::atomic<int> calls{0};
std::atomic<int> sleepMs{0};
vorn::threading::SIdleFunction slot = nullptr;
// Constructed at load, before the idle timers' shared state, so destroyed after
// it at unload: its destructor then finds the state gone and does nothing.
std::unique_ptr<vorn::threading::STimerIdle> timer;

// Idle thread.
void Idle(void*)
{
    ++calls;
    int const ms = sleepMs.load();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Starts the idle thread with one function that sleeps callMs in each call; the
// idle timer is left to the library's static clean-up.
extern "C" __attribute__((visibility("default"))) void vq_start_idle(int callMs)
{
    sleepMs = callMs;
    slot = &Idle;
    timer = std::make_unique<vorn::threading::STimerIdle>(nullptr, 1, 2, false);
    timer->SetFunction(&slot, &calls);
}

extern "C" __attribute__((visibility("default"))) int vq_idle_calls() { return calls.load(); }
