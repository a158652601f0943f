// The worker of an STimer: one joinable thread that re-stamps one event record
// and delivers it to the target control's listeners every interval.
#pragma once

namespace vorn::gui {
class SControl;
class SEvent;
}  // namespace vorn::gui

namespace vorn::threading {

class SThread;

class STimerObject {
public:
    STimerObject();
    // Stops and joins the worker. Called from the worker itself (a listener
    // deleting its timer), it lets the worker finish on its own: the state the
    // worker uses is shared with it and freed by the last of the two, and the
    // thread is joined later (ReapOrphans).
    virtual ~STimerObject();

    STimerObject(STimerObject const&) = delete;
    STimerObject& operator=(STimerObject const&) = delete;

    // Editor thread. Stops a running worker (waiting for it), then starts a fresh
    // one. From the worker's own thread it retargets the running loop instead, whose
    // next tick then goes out without delay.
    virtual void Start(gui::SControl* target, int identifier, unsigned int interval);
    // Editor thread: ends the loop with a flag and a wake-up (no cancellation) and
    // waits for the worker, unless called from the worker itself. Identifier = 0.
    virtual void Stop();

    // Any thread but theirs: joins the workers whose timer objects were deleted by
    // their own listeners. Timer operations on other threads and the library's
    // static clean-up call it.
    static void ReapOrphans();

    // Timer thread: the worker loop; its argument is the shared state of a timer object.
    static void* Job(void* state);

    // One tick on the calling thread: stamps the record and delivers it unless
    // the target has begun its clean-up.
    void Notification();
    // Waits one interval, or less if the timer is stopped meanwhile.
    void Sleep();

    gui::SControl* GetTarget() const;
    int GetIdentifier() const;
    unsigned int GetInterval() const;
    bool IsActive() const;
    gui::SEvent* GetEvent() const;
    SThread* GetThread() const { return thread; }

    struct Shared;

private:
    void StopWorker();

    SThread* thread;  // null while stopped
    Shared* shared;  // target, event record, identifier, interval, active
};

}  // namespace vorn::threading
