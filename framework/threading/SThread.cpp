#include "framework/threading/SThread.h"

#include "framework/threading/Sleep.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sched.h>

namespace vorn {
namespace threading {

// What the owner and its worker share. The worker marks itself finished under
// exitLock before its thread ends, and the owner only cancels under the same lock
// while the mark is clear, so no cancellation reaches a detached thread that is gone.
// The record lives until both sides have let go of it.
struct SThread::Worker {
    Routine routine;
    void* argument;
    char name[16];
    std::mutex exitLock;
    bool finished = false;  // guarded by exitLock
    bool ownerGone = false;  // guarded by exitLock
    bool joinable = false;  // its thread was created joinable and is not joined or detached yet
};

namespace {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// A worker cancelled inside a sleep that ThreadSanitizer intercepts spends the
// rest of its life with the sanitizer's interceptors switched off, so the
// sanitizer does not see it take and release the exit lock, and reports the
// record it frees afterwards. These calls replay those lock operations on the
// lock's own synchronisation object; elsewhere they are empty.
inline void ReplayAcquire([[maybe_unused]] std::mutex& lock)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&lock);
#endif
}

inline void ReplayRelease([[maybe_unused]] std::mutex& lock)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&lock);
#endif
}

// Holds a worker's exit lock, on the owner's side or the worker's.
struct ExitGuard {
    explicit ExitGuard(std::mutex& lock) : guard(lock) { ReplayAcquire(lock); }
    ~ExitGuard() { ReplayRelease(*guard.mutex()); }
    ExitGuard(ExitGuard const&) = delete;
    ExitGuard& operator=(ExitGuard const&) = delete;
    std::unique_lock<std::mutex> guard;
};

// Marks the worker finished however its routine ends: by returning, by pthread_exit
// or by cancellation (the cancellation unwinding runs destructors).
struct EndMark {
    explicit EndMark(void (*ended)(void*), void* record) : ended(ended), record(record) {}
    ~EndMark() { ended(record); }
    void (*ended)(void*);
    void* record;
};

}  // namespace

SThread::SThread(int priority)
    : routine(nullptr), argument(nullptr), waiting(false), priority(priority), running(false), handle(pthread_t()),
      worker(nullptr), name{}, joinable(false)
{
}

SThread::~SThread() { Cancel(); }

int SThread::SchedulingPriority(int level, int min, int max)
{
    if (level == 2) return min + ((max - min) >> 1);
    if (level == 3 || level == 4) return max;
    return min;
}

bool SThread::Start(Routine newRoutine, void* newArgument)
{
    if (running) Cancel();
    routine = newRoutine;
    argument = newArgument;
    if (routine == nullptr || argument == nullptr) return false;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    bool const created = ApplyPriority(&attributes) && CreateWorker(&attributes);
    pthread_attr_destroy(&attributes);
    running = created;
    if (created) waiting.store(false);
    return created;
}

bool SThread::ApplyPriority(pthread_attr_t* attributes) const
{
    int policy = 0;
    if (pthread_attr_getschedpolicy(attributes, &policy) != 0) return false;
    int const min = sched_get_priority_min(policy);
    int const max = sched_get_priority_max(policy);
    if (min < 0 || max < 0) return false;
    sched_param parameter;
    std::memset(&parameter, 0, sizeof parameter);
    parameter.sched_priority = SchedulingPriority(priority, min, max);
    pthread_attr_setschedpolicy(attributes, SCHED_OTHER);
    return pthread_attr_setschedparam(attributes, &parameter) == 0;
}

bool SThread::CreateWorker(pthread_attr_t* attributes)
{
    pthread_attr_setdetachstate(attributes, joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
    Worker* const record = new Worker;
    record->joinable = joinable;
    record->routine = routine;
    record->argument = argument;
    std::memcpy(record->name, name, sizeof name);
    if (pthread_create(&handle, attributes, &SThread::RunWorker, record) != 0) {
        delete record;
        return false;
    }
    worker = record;
    return true;
}

// Worker thread.
void* SThread::RunWorker(void* record)
{
    Worker* const self = static_cast<Worker*>(record);
    // Workers are cancelled only at their cancellation points (their sleeps).
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    if (self->name[0] != 0) pthread_setname_np(pthread_self(), self->name);
    EndMark mark([](void* ended) { WorkerEnded(static_cast<Worker*>(ended)); }, self);
    return self->routine(self->argument);
}

// Worker thread, as its last act. Whichever side lets go of the record second
// frees it; the decision is taken under the exit lock.
void SThread::WorkerEnded(Worker* record)
{
    bool ownerGone = false;
    {
        ExitGuard guard(record->exitLock);
        record->finished = true;
        ownerGone = record->ownerGone;
    }
    if (ownerGone) delete record;
}

// Owner's thread: its share of the record goes.
void SThread::Release(Worker* record)
{
    bool finished = false;
    {
        ExitGuard guard(record->exitLock);
        record->ownerGone = true;
        finished = record->finished;
    }
    if (finished) delete record;
}

void SThread::Cancel()
{
    if (running) CancelWorker();
    running = false;
}

void SThread::CancelWorker()
{
    if (worker == nullptr) return;
    bool const self = worker->joinable && pthread_equal(pthread_self(), handle);
    if (!self) {
        ExitGuard guard(worker->exitLock);
        if (!worker->finished) pthread_cancel(handle);
    }
    LetGoOfWorker();
}

// A joinable worker is joined, or detached when this is its own thread; then
// the owner's share of the record goes.
void SThread::LetGoOfWorker()
{
    if (worker->joinable) {
        if (pthread_equal(pthread_self(), handle))
            pthread_detach(handle);
        else
            pthread_join(handle, nullptr);
        worker->joinable = false;
    }
    Release(worker);
    worker = nullptr;
}

SThread& SThread::SetJoinable(bool on)
{
    joinable = on;
    return *this;
}

int SThread::Join()
{
    if (worker == nullptr) return ESRCH;
    if (!worker->joinable) return EINVAL;
    if (pthread_equal(pthread_self(), handle)) return EDEADLK;
    int const result = pthread_join(handle, nullptr);
    worker->joinable = false;
    Release(worker);
    worker = nullptr;
    running = false;
    return result;
}

bool SThread::IsCurrentThread() const
{
    if (worker == nullptr) return false;
    ExitGuard guard(worker->exitLock);
    return !worker->finished && pthread_equal(pthread_self(), handle);
}

int SThread::Detach()
{
    if (worker == nullptr) return ESRCH;
    if (worker->joinable) {
        // Until it is joined or detached, a joinable thread's handle stays valid.
        worker->joinable = false;
        return pthread_detach(handle);
    }
    ExitGuard guard(worker->exitLock);
    return worker->finished ? ESRCH : pthread_detach(handle);
}

bool SThread::IsWorkerAlive() const
{
    if (worker == nullptr) return false;
    ExitGuard guard(worker->exitLock);
    return !worker->finished;
}

void SThread::Wait(int milliseconds)
{
    waiting.store(true);
    do {
        ThreadSleep(milliseconds);
    } while (waiting.load());
}

void SThread::Resume() { waiting.store(false); }

void SThread::Finalize() {}

SThread& SThread::SetName(char const* newName)
{
    std::memset(name, 0, sizeof name);
    if (newName != nullptr) std::strncpy(name, newName, sizeof name - 1);
    return *this;
}

int SThread::Sleep(int milliseconds) { return ThreadSleep(milliseconds); }

}  // namespace threading
}  // namespace vorn
