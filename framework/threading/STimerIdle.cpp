#include "framework/threading/STimerIdle.h"
#include "framework/threading/ThreadLocal.h"

#include "framework/threading/SThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vorn::threading {

namespace {

// Everything the idle timers of this library share. `lock` guards every field
// except idlethread, which only threads other than the idle thread touch, one at a
// time under `control`. The idle thread never takes `control`, so a thread that
// holds it may wait for the idle thread to end.
struct IdleState {
    std::mutex control;
    std::mutex lock;
    std::condition_variable wake;  // stop requests and ends of idle calls
    std::vector<SIdleData> idledata;
    SThread idlethread{2};
    bool idletimerrunning = false;  // an idle timer wants the thread
    void* (*idlethreadfunc)(void*) = nullptr;
    int pause = 0;  // ms between passes, copied from the idle timer that started the thread
    bool threadExists = false;  // a worker was started and has not been joined
    bool stopRequested = false;
    bool joining = false;  // some thread waits for the worker to end
    bool inCall = false;
    SIdleData calling{nullptr, nullptr};
    // Set by Wake, taken by the idle thread before a pass. Atomic so that a
    // Wake while one is already pending needs neither the lock nor a call
    // into the kernel.
    std::atomic<bool> due{false};
    std::atomic<std::size_t> passes{0};

    IdleState() { idlethread.SetJoinable(true).SetName("vq-idle"); }
    // The library's static clean-up: first made, at the first idle timer, so
    // destroyed before the display and the shared resources its functions use.
    ~IdleState();
};

// Set when the library's static clean-up has destroyed the shared state; idle
// timers destroyed later by other static objects then find nothing to do.
bool stateGone = false;

IdleState* State()
{
    if (stateGone) return nullptr;
    static IdleState state;
    return &state;
}

VORN_THREAD_LOCAL bool onIdleThread = false;

bool SameEntry(SIdleData const& entry, SIdleFunction* slot, void* data)
{
    return entry.slot == slot && entry.data == data;
}

// Not on the idle thread; `control` held. Makes the worker match idletimerrunning:
// starts it, or stops it cooperatively and joins it.
void Reconcile(IdleState& state)
{
    std::unique_lock<std::mutex> guard(state.lock);
    for (;;) {
        if (state.threadExists && !state.stopRequested && state.idletimerrunning) return;
        if (state.threadExists) {
            state.stopRequested = true;
            state.joining = true;
            state.wake.notify_all();
            guard.unlock();
            state.idlethread.Join();
            guard.lock();
            state.joining = false;
            state.threadExists = false;
            continue;
        }
        if (!state.idletimerrunning) return;
        state.stopRequested = false;
        state.idlethreadfunc = &STimerIdle::timercallback;
        // A failed start leaves the timer counting as running; its functions never run.
        state.threadExists = state.idlethread.Start(&STimerIdle::timercallback, &state);
        return;
    }
}

// Idle thread: asks the loop it runs to end after the current call.
void StopFromIdleThread(IdleState& state)
{
    std::lock_guard<std::mutex> guard(state.lock);
    state.stopRequested = true;
}

// Idle thread: a new idle timer while this thread was asked to stop keeps it going,
// unless another thread already waits for it to end (that thread starts a new one).
void ResumeFromIdleThread(IdleState& state, int interval)
{
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.idletimerrunning) return;
    state.idletimerrunning = true;
    state.pause = interval;
    if (!state.joining) state.stopRequested = false;
}

// Idle thread. One walk over the registrations, on-demand ones included when
// woken; false once the thread must stop.
bool IdlePass(IdleState& state, bool woken)
{
    ++state.passes;
    for (std::size_t index = 0;; ++index) {
        SIdleFunction function = nullptr;
        void* data = nullptr;
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.stopRequested) return false;
            if (index >= state.idledata.size()) return true;
            SIdleData const entry = state.idledata[index];
            if (entry.slot == nullptr || *entry.slot == nullptr || (entry.onDemand && !woken)) continue;
            function = *entry.slot;
            data = entry.data;
            state.calling = entry;
            state.inCall = true;
        }
        function(data);
        {
            std::lock_guard<std::mutex> guard(state.lock);
            state.inCall = false;
        }
        state.wake.notify_all();
    }
}

// `lock` held: whether any registration wants a pass at every pause.
bool AnyPeriodic(IdleState const& state)
{
    for (SIdleData const& entry : state.idledata)
        if (!entry.onDemand) return true;
    return false;
}

// Any thread, once idletimerrunning went false: on the idle thread asks its loop
// to end after the current call, on any other thread stops the worker and joins it.
void StopIdleWorker(IdleState& state)
{
    if (onIdleThread) {
        StopFromIdleThread(state);
        return;
    }
    std::lock_guard<std::mutex> control(state.control);
    Reconcile(state);
}

void ShutDownState(IdleState& state)
{
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.idledata.clear();
        state.idletimerrunning = false;
    }
    StopIdleWorker(state);
}

IdleState::~IdleState()
{
    ShutDownState(*this);
    stateGone = true;
}

}  // namespace

STimerIdle::STimerIdle(gui::SControl* newOwner, int newIdentifier, int newInterval, bool newFlag)
    : owner(newOwner), slot(nullptr), data(nullptr), identifier(newIdentifier), interval(newInterval), flag(newFlag)
{
    IdleState* const live = State();
    if (live == nullptr) return;
    IdleState& state = *live;
    if (onIdleThread) {
        ResumeFromIdleThread(state, interval);
        return;
    }
    std::lock_guard<std::mutex> control(state.control);
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.idletimerrunning) return;
        state.idletimerrunning = true;
        state.pause = interval;
    }
    Reconcile(state);
}

STimerIdle::~STimerIdle()
{
    Unregister(slot, data);
    IdleState* const live = State();
    if (live == nullptr) return;
    IdleState& state = *live;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.idletimerrunning || !state.idledata.empty()) return;
        state.idletimerrunning = false;
    }
    StopIdleWorker(state);
}

// Idle thread. A pass, then the pause (which only a stop cuts short, so that
// passes never come closer than the pause), then the next pass; with no
// periodic registration and no Wake since the last pass, a sleep without a
// timeout instead, until a Wake, a periodic registration or a stop.
void* STimerIdle::timercallback(void* shared)
{
    if (shared == nullptr) return nullptr;
    IdleState& state = *static_cast<IdleState*>(shared);
    onIdleThread = true;
    bool woken = state.due.exchange(false);
    while (IdlePass(state, woken)) {
        std::unique_lock<std::mutex> guard(state.lock);
        // The pause is a copy: the idle timer that set it may be gone.
        auto const pause = std::chrono::milliseconds(state.pause > 0 ? state.pause : 0);
        if (state.wake.wait_for(guard, pause, [&] { return state.stopRequested; })) break;
        auto const work = [&] { return state.stopRequested || state.due.load() || AnyPeriodic(state); };
        state.wake.wait(guard, work);
        if (state.stopRequested) break;
        woken = state.due.exchange(false);
    }
    onIdleThread = false;
    return nullptr;
}

void STimerIdle::Wake()
{
    IdleState* const live = State();
    if (live == nullptr || live->due.exchange(true)) return;
    // Taking the lock orders this against the idle thread's test of `due`
    // before it sleeps: either it sees the flag or it is asleep to be told.
    std::lock_guard<std::mutex> guard(live->lock);
    live->wake.notify_all();
}

bool STimerIdle::SetOnDemand(SIdleFunction* slot, void* data, bool onDemand)
{
    IdleState* const live = State();
    if (live == nullptr) return false;
    std::lock_guard<std::mutex> guard(live->lock);
    for (SIdleData& entry : live->idledata) {
        if (!SameEntry(entry, slot, data)) continue;
        entry.onDemand = onDemand;
        if (!onDemand) live->wake.notify_all();
        return true;
    }
    return false;
}

std::size_t STimerIdle::PassCount()
{
    IdleState* const live = State();
    return live == nullptr ? 0 : live->passes.load();
}

void STimerIdle::SetFunction(SIdleFunction* newSlot, void* newData)
{
    slot = newSlot;
    data = newData;
    Register(slot, data);
}

void STimerIdle::RemoveFunction() { Unregister(slot, data); }

bool STimerIdle::Register(SIdleFunction* slot, void* data)
{
    IdleState* const live = State();
    if (slot == nullptr || live == nullptr) return false;
    IdleState& state = *live;
    std::lock_guard<std::mutex> guard(state.lock);
    for (SIdleData const& entry : state.idledata)
        if (SameEntry(entry, slot, data)) return false;
    state.idledata.push_back(SIdleData{data, slot});
    state.wake.notify_all();  // a sleeping idle thread has a periodic registration to serve
    return true;
}

bool STimerIdle::Unregister(SIdleFunction* slot, void* data)
{
    IdleState* const live = State();
    if (live == nullptr) return false;
    IdleState& state = *live;
    std::unique_lock<std::mutex> guard(state.lock);
    for (auto entry = state.idledata.begin(); entry != state.idledata.end(); ++entry) {
        if (!SameEntry(*entry, slot, data)) continue;
        state.idledata.erase(entry);
        // Whoever removes a function may free what it uses once this returns.
        if (!onIdleThread)
            state.wake.wait(guard, [&] { return !state.inCall || !SameEntry(state.calling, slot, data); });
        return true;
    }
    return false;
}

void STimerIdle::ShutDown()
{
    if (IdleState* const state = State()) ShutDownState(*state);
}

std::size_t STimerIdle::RegisteredCount()
{
    IdleState* const state = State();
    if (state == nullptr) return 0;
    std::lock_guard<std::mutex> guard(state->lock);
    return state->idledata.size();
}

bool STimerIdle::IsIdleThreadRunning()
{
    IdleState* const state = State();
    if (state == nullptr) return false;
    std::lock_guard<std::mutex> guard(state->lock);
    return state->idletimerrunning;
}

int STimerIdle::IdlePause()
{
    IdleState* const state = State();
    if (state == nullptr) return 0;
    std::lock_guard<std::mutex> guard(state->lock);
    return state->threadExists && !state->stopRequested ? state->pause : 0;
}

bool STimerIdle::OnIdleThread() { return onIdleThread; }

}  // namespace vorn::threading
