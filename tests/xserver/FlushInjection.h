// A host that destroys its window at the worst moment: right before the
// plug-in's next requests leave for the server. The test executable's XFlush
// and XSync stand in front of Xlib's for the library it loads (link with
// ENABLE_EXPORTS and define VQ_FLUSH_INJECTION_FUNCTIONS in one file): while
// armed, on the arming thread, the countdown-th call on a connection other
// than the host's first runs the host's action (which destroys the window
// and waits until the server has done it).
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <functional>
#include <thread>

namespace vqtest {

struct FlushInjection {
    std::function<void()> action;
    Display* host = nullptr;  // its flushes are not counted
    int countdown = INT_MAX;
    int calls = 0;  // flushes and syncs counted while armed
    // The connection of the last call counted (the plug-in's own, when the
    // host's is the one passed to Arm).
    std::atomic<Display*> seen{nullptr};
    // Read by every thread that flushes (the library's own threads too).
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> armed{false};

    static FlushInjection& Get()
    {
        static FlushInjection injection;
        return injection;
    }

    // countdown INT_MAX: only counts.
    static void Arm(Display* host, int countdown, std::function<void()> action)
    {
        FlushInjection& i = Get();
        i.action = std::move(action);
        i.host = host;
        i.countdown = countdown;
        i.calls = 0;
        i.seen = nullptr;
        i.thread = std::this_thread::get_id();
        i.armed = true;
    }
    // How many flushes and syncs were counted.
    static int Disarm()
    {
        Get().armed = false;
        return Get().calls;
    }
    static void BeforeSend(Display* display)
    {
        FlushInjection& i = Get();
        if (!i.armed || display == i.host || std::this_thread::get_id() != i.thread) return;
        ++i.calls;
        i.seen = display;
        if (--i.countdown > 0) return;
        i.armed = false;
        i.action();
    }
};

}  // namespace vqtest

#ifdef VQ_FLUSH_INJECTION_FUNCTIONS
extern "C" __attribute__((visibility("default"))) int XFlush(Display* display)
{
    static auto const real = reinterpret_cast<int (*)(Display*)>(dlsym(RTLD_NEXT, "XFlush"));
    vqtest::FlushInjection::BeforeSend(display);
    return real(display);
}

extern "C" __attribute__((visibility("default"))) int XSync(Display* display, Bool discard)
{
    static auto const real = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(RTLD_NEXT, "XSync"));
    vqtest::FlushInjection::BeforeSend(display);
    return real(display, discard);
}
#endif
