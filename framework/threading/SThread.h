#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace vorn {
namespace threading {

// A POSIX worker with a priority level, detached (or joinable on request), which
// the owner can cancel.
// Start, Cancel, Detach and the destructor belong to the owner's thread (the host's
// editor thread here); Wait and Resume may be called from any two threads.
class SThread {
public:
    typedef void* (*Routine)(void*);

    explicit SThread(int priority);
    // Cancels a live worker; does not wait for it to end.
    ~SThread();

    SThread(SThread const&) = delete;
    SThread& operator=(SThread const&) = delete;

    // Cancels any current worker, then starts routine(argument) detached. A null
    // routine or argument starts nothing. Returns whether a worker was created.
    bool Start(Routine routine, void* argument);
    // Cancels the worker unless it has already ended by itself.
    void Cancel();
    // Threads start detached, so this reports EINVAL for a live worker; ESRCH when
    // there is none (it never touches the handle of a thread that has gone).
    int Detach();
    // Blocks the calling thread, sleeping in steps of milliseconds, until Resume.
    void Wait(int milliseconds);
    void Resume();
    void Finalize();

    // Names the workers started from now on (at most 15 characters are kept).
    SThread& SetName(char const* name);

    // Joinable mode, for workers whose code must not outlive its owner: workers
    // started from now on are joinable, their owner stops them cooperatively and
    // calls Join. A thread never cancels or joins itself: Cancel, Start and the
    // destructor called on a joinable worker's own thread detach it instead.
    SThread& SetJoinable(bool on);
    bool IsJoinable() const { return joinable; }
    // Waits for a joinable worker to end and releases it (running becomes false).
    // Returns 0, ESRCH when there is no worker, EINVAL for a detached one, EDEADLK
    // when called on the worker itself (which stays joinable).
    int Join();
    // True on the current worker's own thread while it has not ended.
    bool IsCurrentThread() const;

    static int Sleep(int milliseconds);

    // Scheduling priority for a level within the policy's range [min, max].
    static int SchedulingPriority(int level, int min, int max);

    // True from a successful Start until Cancel, also after the routine returned.
    bool IsRunning() const { return running; }
    // True while the current worker's routine has neither returned nor been cancelled.
    bool IsWorkerAlive() const;
    bool IsWaiting() const { return waiting.load(); }
    int GetPriority() const { return priority; }

private:
    struct Worker;

    static void* RunWorker(void* record);
    static void WorkerEnded(Worker* worker);
    static void Release(Worker* worker);
    bool CreateWorker(pthread_attr_t* attributes);
    bool ApplyPriority(pthread_attr_t* attributes) const;
    void CancelWorker();
    void LetGoOfWorker();

    Routine routine;
    void* argument;
    std::atomic<bool> waiting;
    std::int32_t priority;
    bool running;
    pthread_t handle;
    Worker* worker;  // shared with the live worker; null when not running
    char name[16];
    bool joinable;
};

}  // namespace threading
}  // namespace vorn
