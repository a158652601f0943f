#include "framework/threading/STimerObject.h"

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SEvent.h"
#include "framework/threading/SThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vorn::threading {

namespace {

// Worker threads whose timer object was deleted by its own listener: they end on
// their own and are joined by the next timer operation on another thread, or at
// the latest by the library's static clean-up, so none outlives the code.
std::mutex orphanLock;
std::vector<SThread*> orphans;

struct OrphanReaper {
    ~OrphanReaper() { STimerObject::ReapOrphans(); }
} reaper;

}  // namespace

// What the timer object and its worker share. Either may be the last to let go:
// a listener may delete its own timer during a tick, and the worker then still
// returns through its loop.
struct STimerObject::Shared {
    std::mutex lock;
    std::condition_variable wake;
    gui::SControl* target = nullptr;
    gui::SEvent event;  // the one record every tick re-sends
    int identifier = 0;
    unsigned int interval = 0;
    bool active = false;  // guarded by lock
    bool restart = false;  // the next tick goes out without a pause; guarded by lock
    std::atomic<int> references{1};

    Shared()
    {
        event.type = gui::EVENT_TIMER;
        event.first = 1;
    }

    void Release()
    {
        if (references.fetch_sub(1) == 1) delete this;
    }

    // The calling thread: one delivery, skipped while the target cleans up.
    void Tick()
    {
        if (target == nullptr) return;
        event.Stamp();
        if (!target->IsClosing()) target->SendEvent(&event);
    }

    // Waits one interval; false once the loop must end.
    bool Pause()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!restart && active)
            wake.wait_for(guard, std::chrono::milliseconds(interval), [this] { return !active || restart; });
        restart = false;
        return active;
    }

    // Points the ticks at target; the caller either holds lock or has no worker.
    void Aim(gui::SControl* newTarget, int newIdentifier, unsigned int newInterval)
    {
        target = newTarget;
        identifier = newIdentifier;
        interval = newInterval;
        event.sender = newTarget;
        event.second = newIdentifier;
        active = true;
    }

    bool Active()
    {
        std::lock_guard<std::mutex> guard(lock);
        return active;
    }
};

STimerObject::STimerObject() : thread(nullptr), shared(new Shared) {}

STimerObject::~STimerObject()
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->active = false;
    }
    shared->wake.notify_all();
    if (thread && thread->IsCurrentThread()) {
        std::lock_guard<std::mutex> guard(orphanLock);
        orphans.push_back(thread);
    } else {
        if (thread) thread->Join();
        delete thread;
        ReapOrphans();
    }
    shared->Release();
}

void STimerObject::ReapOrphans()
{
    std::vector<SThread*> taken;
    {
        std::lock_guard<std::mutex> guard(orphanLock);
        taken.swap(orphans);
    }
    std::vector<SThread*> kept;
    for (SThread* orphan : taken) {
        if (orphan->IsCurrentThread()) {
            kept.push_back(orphan);
            continue;
        }
        orphan->Join();
        delete orphan;
    }
    if (kept.empty()) return;
    std::lock_guard<std::mutex> guard(orphanLock);
    orphans.insert(orphans.end(), kept.begin(), kept.end());
}

void STimerObject::StopWorker()
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->active = false;
    }
    shared->wake.notify_all();
    if (thread == nullptr || thread->IsCurrentThread()) return;
    thread->Join();
    delete thread;
    thread = nullptr;
}

void STimerObject::Start(gui::SControl* target, int identifier, unsigned int interval)
{
    if (thread && thread->IsCurrentThread()) {
        // A listener restarting its own timer: the running loop takes the new values.
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->Aim(target, identifier, interval);
        shared->restart = true;
        return;
    }
    StopWorker();
    ReapOrphans();
    // The old worker is gone: nothing reads these while they change.
    shared->Aim(target, identifier, interval);
    shared->restart = false;

    // Held until the thread object is complete: the worker's first step waits for
    // it, so a listener stopping its timer at the first tick finds its own thread.
    std::lock_guard<std::mutex> guard(shared->lock);
    thread = new SThread(2);
    thread->SetJoinable(true).SetName("vq-timer");
    ++shared->references;
    if (!thread->Start(&STimerObject::Job, shared)) {
        // Counts as running and never ticks.
        shared->Release();
        delete thread;
        thread = nullptr;
    }
}

void STimerObject::Stop()
{
    StopWorker();
    shared->identifier = 0;
}

// Timer thread.
void* STimerObject::Job(void* state)
{
    if (state == nullptr) return nullptr;
    Shared* const shared = static_cast<Shared*>(state);
    while (shared->Active()) {
        shared->Tick();
        if (!shared->Pause()) break;
    }
    shared->Release();
    return nullptr;
}

void STimerObject::Notification() { shared->Tick(); }

void STimerObject::Sleep()
{
    if (thread) shared->Pause();
}

gui::SControl* STimerObject::GetTarget() const { return shared->target; }

int STimerObject::GetIdentifier() const { return shared->identifier; }

unsigned int STimerObject::GetInterval() const { return shared->interval; }

bool STimerObject::IsActive() const { return shared->Active(); }

gui::SEvent* STimerObject::GetEvent() const { return &shared->event; }

}  // namespace vorn::threading
