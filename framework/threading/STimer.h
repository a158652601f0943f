// A control's periodic timer: a worker thread that delivers a timer event
// (type 9, first 1, second the identifier) to the control's listeners.
//
// How SControl drives it:
//   CreateTimer(i, start): StopTimer(true); style |= STYLE_TIMED; timer id = new identifier;
//                          timer = new STimer(this, id, 0); if (start) timer->Start(i);
//   AddTimer(i, start):    EnableEventHandler(9); AddEventListener(this, 9); new STimer as above,
//                          started if asked; returned to the caller, who owns it.
//   StartTimer(i):         timer->Start(i);   StopTimer(destroy): timer->Stop(), delete if destroy.
// The worker reads SControl::IsClosing() and calls SControl::SendEvent(SEvent*).
#pragma once

#include <cstdint>

namespace vorn::gui {
class SControl;
}

namespace vorn::threading {

class STimerObject;

class STimer {
public:
    STimer(gui::SControl* owner, unsigned int identifier, unsigned int startValue);
    // Stops the worker and waits for it (unless called from the worker itself).
    virtual ~STimer();

    STimer(STimer const&) = delete;
    STimer& operator=(STimer const&) = delete;

    // Editor thread (or the worker's own listener). Restarts ticking every interval
    // ms, the first tick at once; running is true afterwards even if no thread started.
    virtual void Start(unsigned int interval);
    // Editor thread (or the worker's own listener). When it returns from another
    // thread than the worker's, no tick is being delivered and none will be.
    virtual void Stop();

    gui::SControl* GetOwner() const { return owner; }
    unsigned int GetInterval() const { return interval; }
    unsigned int GetStartValue() const { return startValue; }
    unsigned int GetIdentifier() const { return identifier; }
    bool IsRunning() const { return running; }
    STimerObject* GetWorker() const { return worker; }

private:
    gui::SControl* owner;
    std::uint32_t interval;
    std::uint32_t startValue;
    std::uint32_t identifier;
    bool running;
    STimerObject* worker;
};

}  // namespace vorn::threading
