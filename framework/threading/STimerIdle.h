// The idle timer: one process-wide idle thread that calls every registered idle
// function, then pauses, until the last registration goes.
//
// A registration is periodic (called at every pass, one pass per pause) or on
// demand (called only after a Wake). With on-demand registrations alone the
// idle thread sleeps, without any timed wake-up, until a Wake; passes then
// follow at most one per pause for as long as wakes keep coming.
//
// How SControl drives it:
//   CreateIdleTimer(i, flag):      if none yet, idle timer = new STimerIdle(this, new identifier, i, flag)
//   CreateIdleFunction(slot, data): if there is one, idle timer->SetFunction(slot, data)
//   DestroyIdleFunction():         if there is one, idle timer->RemoveFunction()
//   DestroyIdleTimer():            delete idle timer; idle timer = null
#pragma once

#include <cstddef>

namespace vorn::gui {
class SControl;
}

namespace vorn::threading {

typedef void (*SIdleFunction)(void*);

// One registration: the idle thread reads the function from *slot at every call.
struct SIdleData {
    void* data;
    SIdleFunction* slot;
    bool onDemand = false;  // called only after a Wake
};

class STimerIdle {
public:
    // Editor thread. Starts the idle thread, pausing interval ms between passes,
    // unless an idle timer already runs it (the first one's interval holds).
    STimerIdle(gui::SControl* owner, int identifier, int interval, bool flag);
    // Editor thread. Removes this timer's registration; when none is left, stops
    // the idle thread and waits for it to end (unless called on the idle thread).
    ~STimerIdle();

    STimerIdle(STimerIdle const&) = delete;
    STimerIdle& operator=(STimerIdle const&) = delete;

    // Idle thread: the idle loop. Its argument is the idle timers' shared state,
    // which holds the pause by value; null returns at once.
    static void* timercallback(void* shared);

    // Any thread. Stores slot and data in this idle timer and registers them
    // (once: the same slot and data are kept in one entry).
    void SetFunction(SIdleFunction* slot, void* data);
    // Any thread. Removes this timer's registration; the idle thread keeps running.
    void RemoveFunction();

    // Any thread. The registry itself. Registering returns false for a null slot
    // or an entry already present. Removing returns whether an entry went; when
    // that entry's function is running on the idle thread, it first waits for the
    // call to return, unless called on the idle thread itself.
    static bool Register(SIdleFunction* slot, void* data);
    static bool Unregister(SIdleFunction* slot, void* data);
    // Any thread. Makes the registration of slot and data on demand, or
    // periodic again (which wakes the thread); false when it is not registered.
    static bool SetOnDemand(SIdleFunction* slot, void* data, bool onDemand);
    // Any thread that may make a system call (never the audio thread): asks
    // for a pass soon, with every on-demand registration called. Wakes that
    // come while a pass is due or running are merged into the next pass, which
    // keeps the pause after the last one.
    static void Wake();

    // Library unload (and the library's static clean-up): stops the idle thread,
    // joins it and drops every registration.
    static void ShutDown();

    // Any thread: introspection.
    static std::size_t RegisteredCount();
    static bool IsIdleThreadRunning();
    static int IdlePause();  // ms, of the running idle thread; 0 when none
    static bool OnIdleThread();
    static std::size_t PassCount();  // passes the idle thread has made since the library loaded

    gui::SControl* GetOwner() const { return owner; }
    SIdleFunction* GetSlot() const { return slot; }
    void* GetData() const { return data; }
    int GetIdentifier() const { return identifier; }
    int GetInterval() const { return interval; }
    bool GetFlag() const { return flag; }

private:
    gui::SControl* owner;
    SIdleFunction* slot;
    void* data;
    int identifier;
    int interval;
    bool flag;
};

}  // namespace vorn::threading
